"""An installed program run by an ordinary user: the executable's folder belongs to root,
so settings and logs go to the user's own folders."""

import os
import pathlib
import pwd
import shutil
import subprocess
import tempfile

import pytest

from rumbla import BIN, WORKED_LINE, Smtpd, ini_text, report, wait_until


def free_uid(taken=()):
    for uid in range(61000, 62000):
        if uid in taken:
            continue
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
    raise AssertionError("no free user id")


class OtherUser:
    """A throw-away user id with its own home and runtime folder, and a root-owned 0755
    copy of the binaries, under a folder that user may enter."""

    def __init__(self, taken=()):
        if os.geteuid() != 0:
            pytest.skip("needs root to run a process as another user")
        if shutil.which("setpriv") is None:
            pytest.skip("setpriv (util-linux) is not installed")
        self.uid = free_uid(taken)
        self.base = pathlib.Path(tempfile.mkdtemp(prefix="rumbla-user-"))
        self.base.chmod(0o755)
        self.bin = self.base / "bin"
        self.bin.mkdir(mode=0o755)
        for name in ("rumbla", "rumbla-companion"):
            shutil.copy(BIN / name, self.bin / name)
            (self.bin / name).chmod(0o755)
        self.home = self.mkdir("home", 0o755)
        runtime = self.mkdir("run", 0o700)
        self.socket = runtime / "RumblaForShakeye.sock"
        self.env = {"PATH": "/usr/bin:/bin", "HOME": str(self.home), "XDG_RUNTIME_DIR": str(runtime),
                    "QT_QPA_PLATFORM": "offscreen", "LANG": "C.UTF-8"}
        self.procs = []

    def mkdir(self, relative, mode):
        path = self.base / relative
        path.mkdir(parents=True, mode=mode)
        os.chown(path, self.uid, self.uid)
        return path

    def command(self, name, *args):
        return ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.uid, "--clear-groups", "--",
                str(self.bin / name), *args]

    def companion(self, *args, check=True):
        result = subprocess.run(self.command("rumbla-companion", *args), env=self.env,
                                capture_output=True, text=True, timeout=30)
        assert not check or result.returncode == 0, result.stderr
        return result

    def start(self):
        proc = subprocess.Popen(self.command("rumbla"), env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.procs.append(proc)
        return proc

    def close(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait(10)
        self.companion("remove", check=False)
        shutil.rmtree(self.base)


@pytest.fixture
def other_user():
    user = OtherUser()
    yield user
    user.close()


def settings_for(user, port):
    if not (user.base / "home/.config").exists():
        user.mkdir("home/.config", 0o700)
    folder = user.mkdir("home/.config/Rumbla", 0o700)
    settings = folder / "Rumbla.ini"
    settings.write_bytes(b"\xef\xbb\xbf" + ini_text(port).encode("utf-8"))
    os.chown(settings, user.uid, user.uid)
    return settings


def test_installed_program_keeps_its_files_in_the_users_folders(smtpd, other_user):
    config = other_user.mkdir("home/.config", 0o700)
    settings = settings_for(other_user, smtpd.port)

    other_user.companion("create")
    proc = other_user.start()
    wait_until(other_user.socket.exists, what="the program's socket")
    other_user.companion("send", WORKED_LINE)
    [mail] = smtpd.wait_messages(1)
    assert mail["subject"] == "(Test)地震 三陸沖 M7.2 最大:5弱 到達"

    other_user.companion("post", "close")
    assert proc.wait(30) == 0, proc.stderr.read()

    # Written back at the normal end, with keys the hand-made file did not have.
    written = settings.read_bytes().decode("utf-8-sig")
    assert "NotSendToSelf=" in written and "Address000=taro@example.jp" in written
    assert settings.stat().st_uid == other_user.uid and settings.stat().st_mode & 0o077 == 0
    state = other_user.home / ".local/state/Rumbla"
    assert "relay:Sending Completed" in (state / "RumblaInfo.log").read_text(encoding="utf-8")
    assert state.stat().st_uid == other_user.uid and state.stat().st_mode & 0o777 == 0o700
    assert sorted(p.name for p in other_user.bin.iterdir()) == ["rumbla", "rumbla-companion"]
    assert sorted(p.name for p in config.iterdir()) == ["Rumbla"]


def test_two_users_each_run_a_relay_at_once(tmp_path, smtpd):
    (tmp_path / "second").mkdir()
    second_server = Smtpd(tmp_path / "second")
    users = []
    try:
        first = OtherUser()
        users.append(first)
        second = OtherUser(taken={first.uid})
        users.append(second)
        for user, server in ((first, smtpd), (second, second_server)):
            settings_for(user, server.port)
            user.start()
        for user in users:
            wait_until(user.socket.exists, what="each user's socket")
        # Both relays run at once; each user's report reaches only that user's server.
        first.companion("send", report(mag="6.1"))
        second.companion("send", report(mag="6.2"))
        assert smtpd.wait_messages(1)[0]["subject"].split()[2] == "M6.1"
        assert second_server.wait_messages(1)[0]["subject"].split()[2] == "M6.2"
        for user in users:
            user.companion("post", "close")
        assert [proc.wait(30) for user in users for proc in user.procs] == [0, 0]
        assert len(smtpd.messages()) == 1 and len(second_server.messages()) == 1
    finally:
        for user in users:
            user.close()
        second_server.stop()
