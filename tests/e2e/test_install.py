"""What cmake --install and cpack put on a system, checked with the tools a distribution uses."""

import gzip
import os
import pathlib
import re
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("RUMBLA_BUILD", SOURCE / "build"))
APP_ID = "org.rumbla.relay"
# The project's one version, which every program and man page tells.
VERSION = re.search(r"project\(Rumbla VERSION (\S+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)
# Files only a Debian system wants: they go into the package, not into a /usr/local install.
DEBIAN_ONLY = ["share/doc/rumbla/changelog.Debian.gz", "share/lintian/overrides/rumbla"]
TEST_TOOLS = ["postfix", "dovecot", "pytest", "aiosmtpd", "lintian", "desktop-file-utils", "appstream", "systemd"]
USER_UNIT = "lib/systemd/user/rumbla.service"


def tool(name):
    """The path of a checking tool; make test installs them all, so only a hand-made
    machine lacks one."""
    path = shutil.which(name)
    if path is None:
        pytest.skip("%s is not installed (make test installs it)" % name)
    return path


def run(*args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)
    assert result.returncode == 0, "%s\n%s%s" % (" ".join(map(str, args)), result.stdout, result.stderr)
    return result


def staged_install(tmp_path_factory, prefix):
    root = tmp_path_factory.mktemp("destdir")
    run("cmake", "--install", str(BUILD), "--prefix", prefix, env=dict(os.environ, DESTDIR=str(root)))
    return root / prefix.lstrip("/")


@pytest.fixture(scope="module")
def usr(tmp_path_factory):
    return staged_install(tmp_path_factory, "/usr")


@pytest.fixture(scope="module")
def usr_local(tmp_path_factory):
    return staged_install(tmp_path_factory, "/usr/local")


def programs(usr):
    return sorted(path.name for path in (usr / "bin").iterdir())


def test_installed_tree(usr):
    assert {"rumbla", "rumbla-companion"} <= set(programs(usr))
    for name in programs(usr):
        assert os.access(usr / "bin" / name, os.X_OK), name
    icon = usr / "share/icons/hicolor/scalable/apps" / (APP_ID + ".svg")
    assert icon.read_text(encoding="utf-8").lstrip().startswith("<svg")
    assert (usr / "share/doc/rumbla/copyright").read_text().startswith("Format: ")
    changelog = gzip.decompress((usr / "share/doc/rumbla/changelog.Debian.gz").read_bytes()).decode()
    assert changelog.startswith("rumbla (1.0.0-1) ")
    for name in programs(usr):
        assert name in changelog, name
    assert "initial-upload-closes-no-bugs" in (usr / "share/lintian/overrides/rumbla").read_text()


def test_local_install_leaves_out_the_debian_files(usr, usr_local):
    """The same files as under /usr, less those only a Debian package carries."""
    def tree(root):
        return {str(path.relative_to(root)) for path in root.rglob("*") if not path.is_dir()}
    assert tree(usr_local) == tree(usr) - set(DEBIAN_ONLY)
    assert set(DEBIAN_ONLY) <= tree(usr)


def test_desktop_entry_is_valid(usr):
    entry = usr / "share/applications" / (APP_ID + ".desktop")
    run(tool("desktop-file-validate"), str(entry))
    assert "\nExec=rumbla\n" in entry.read_text(encoding="utf-8")
    assert "\nIcon=%s\n" % APP_ID in entry.read_text(encoding="utf-8")


def test_metainfo_is_valid(usr):
    metainfo = usr / "share/metainfo" / (APP_ID + ".metainfo.xml")
    run(tool("appstreamcli"), "validate", "--no-net", "--pedantic", str(metainfo))
    text = metainfo.read_text(encoding="utf-8")
    assert '<release version="1.0.0"' in text
    assert "<launchable type=\"desktop-id\">%s.desktop</launchable>" % APP_ID in text
    assert re.findall(r"<binary>([^<]*)</binary>", text) == programs(usr)


def test_every_program_has_a_man_page_that_renders(usr):
    tool("man")
    for name in programs(usr):
        page = usr / "share/man/man1" / (name + ".1.gz")
        assert page.exists(), name
        result = run("man", "--warnings", "-l", str(page),
                     env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
        assert result.stderr == "", result.stderr
        assert "NAME" in result.stdout and name in result.stdout
        assert "EXIT STATUS" in result.stdout


@pytest.mark.parametrize("option", ["--version", "-v"])
def test_every_program_and_its_man_page_tell_the_project_version(usr, option):
    for name in programs(usr):
        result = run(str(usr / "bin" / name), option, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        assert (result.stdout, result.stderr) == ("%s %s\n" % (name, VERSION), "")
        page = gzip.decompress((usr / "share/man/man1" / (name + ".1.gz")).read_bytes()).decode()
        [title] = [line for line in page.splitlines() if line.startswith(".TH ")]
        assert '"Rumbla %s"' % VERSION in title, title
        assert r"\-\-version" in page, name


def test_rumbla_man_page_documents_the_options(usr):
    page = gzip.decompress((usr / "share/man/man1/rumbla.1.gz").read_bytes()).decode()
    for option in (r"\-\-help", r"\-\-version", r"\-\-debug", r"\-\-headless", r"\-\-autostart",
                   r"\-\-scramble\-password"):
        assert option in page


def test_user_unit_verifies(usr, tmp_path):
    """The unit as installed, its bare ExecStart pointed at the staged program, passes
    systemd's own check."""
    analyze = tool("systemd-analyze")
    text = (usr / USER_UNIT).read_text(encoding="utf-8")
    assert "\nExecStart=rumbla --headless\n" in text
    assert "\nRestart=on-failure\n" in text
    assert "\nEnvironment=QT_QPA_PLATFORM=offscreen\n" in text
    assert "loginctl enable-linger" in text
    unit = tmp_path / "rumbla.service"
    unit.write_text(text.replace("ExecStart=rumbla ", "ExecStart=%s " % (usr / "bin/rumbla")), encoding="utf-8")
    result = subprocess.run([analyze, "verify", "--man=no", str(unit)], capture_output=True, text=True, timeout=120)
    warnings = [line for line in result.stderr.splitlines() if "rumbla.service" in line]
    assert result.returncode == 0 and not warnings, result.stdout + result.stderr


def test_debian_package(tmp_path):
    tool("dpkg-shlibdeps")
    lintian = tool("lintian")
    run("cpack", "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"), "-B", str(tmp_path))
    [deb] = tmp_path.glob("rumbla_1.0.0-1_*.deb")

    depends = run("dpkg-deb", "-f", str(deb), "Depends").stdout
    for needed in ("libc6", "libqt6core6", "libqt6widgets6", "libqt6network6",  # from the binaries
                   "qt6-qpa-plugins", "qt6-translations-l10n"):                   # loaded at run time
        assert needed in depends

    files = run("dpkg-deb", "-c", str(deb)).stdout
    for path in ["./usr/bin/rumbla", "./usr/share/doc/rumbla/copyright", "./usr/share/man/man1/rumbla.1.gz",
                 "./usr/" + USER_UNIT] + \
            ["./usr/" + path for path in DEBIAN_ONLY]:
        assert path in files

    unpacked = tmp_path / "unpacked"
    run("dpkg-deb", "-x", str(deb), str(unpacked))
    for program in (unpacked / "usr/bin").iterdir():
        assert ", stripped" in run("file", "-b", str(program)).stdout, program.name

    # -I --pedantic: the hardening tags are only informational. The sanitizer build goes
    # without the hardening flags on purpose, so there only errors count.
    hardened = os.environ.get("RUMBLA_SANITIZED") != "1"
    result = subprocess.run([lintian, "-I", "--pedantic", "--fail-on", "error", str(deb)],
                            capture_output=True, text=True, timeout=600)
    errors = [line for line in result.stdout.splitlines()
              if line.startswith("E:") or (hardened and " hardening-" in line)]
    assert result.returncode == 0 and not errors, result.stdout + result.stderr


def test_make_run_installs_no_test_tool():
    """make -n run shows the commands it would run: no mail server, no test tool, tests off."""
    tool("make")
    plan = run("make", "-n", "-C", str(SOURCE), "run").stdout
    assert "-DRUMBLA_BUILD_TESTS=OFF" in plan
    [packages] = re.findall(r"for p in ([^;]*);", plan)
    assert "qt6-base-dev" in packages.split()
    for name in TEST_TOOLS:
        assert name not in packages
