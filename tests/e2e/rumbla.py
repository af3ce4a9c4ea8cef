"""Drives the real binaries: the program in a private folder, the companion stand-in and
the test SMTP server of tests/mail."""

import json
import os
import pathlib
import resource
import shutil
import signal
import subprocess
import time

BIN = pathlib.Path(os.environ.get("RUMBLA_BIN", pathlib.Path(__file__).resolve().parents[2] / "build" / "bin"))
SMTPD = pathlib.Path(__file__).resolve().parents[1] / "mail" / "testsmtpd.py"

WORKED_LINE = ("2,20140112214522,3,1,20140112214545,20140112214552,20140112214522,三陸沖,288,"
               "39.26N 146.42E,7.2,30,1.2,5弱,62.8,124.5,1,210211220,OK")


def report(mag="7.2", kind="2", number="3", final="1", areas="210211220", eq_id="20140112214522"):
    items = WORKED_LINE.split(",")
    items[0], items[1], items[2], items[3], items[10], items[17] = kind, eq_id, number, final, mag, areas
    return ",".join(items)


def wait_until(condition, timeout=20.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Smtpd:
    def __init__(self, folder: pathlib.Path, *switches):
        self.events = folder / "smtpd-events.jsonl"
        self.events.touch()
        self.proc = subprocess.Popen(["/usr/bin/python3", str(SMTPD), "serve", str(folder / "certs"),
                                      str(self.events), *switches],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline().split()[1])

    def messages(self):
        # The last piece may be a line the server is still writing.
        lines = self.events.read_text(encoding="utf-8").split("\n")[:-1]
        return [event["message"] for event in map(json.loads, lines) if "message" in event]

    def wait_messages(self, count, timeout=20.0):
        return wait_until(lambda: len(self.messages()) >= count and self.messages(), timeout,
                          "%d delivered mails" % count)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


def ini_text(port, **overrides):
    """A settings file: one account on the local server, one checked recipient and the
    subject and body items of the worked example."""
    send_mail = {"UseShakeyeCondition": "0", "MagEnabled": "1", "ConMagValue": "10",
                 "AccountCount": "1", "AccountIndex": "0"}
    send_mail.update(overrides)
    lines = ["; written by the end-to-end tests", "[SendMail]"]
    lines += ["%s=%s" % item for item in send_mail.items()]
    lines += ["", "[AddressList]", "AddressCount=1", "Address000=taro@example.jp", "Check000=1",
              "", "[Account000]", "Name=relay", "Server=127.0.0.1", "Port=%d" % port,
              "FromName=Rumbla", "FromAddress=rumbla@example.jp",
              "", "[Contents]",
              "Subject=震央地名,マグニチュード,最大震度,S波の猶予時間,",
              "Body=報番号,地震発生時刻,震央地名,マグニチュード,震源の深さ,現在地の予想震度,精度,警報発令地域,",
              "MapURL=1", ""]
    return "\r\n".join(lines)


LIVE_SECTION = "8C841548-1936-4281-BA7E-23093C290879"


class Program:
    """The program copied into a private folder, with a private runtime folder. installed: the
    folder is laid out as an installed tree, so the settings and logs go to the user's folders."""

    def __init__(self, folder: pathlib.Path, ini=None, installed=False):
        self.dir = folder / ("usr/bin" if installed else "exe")
        self.dir.mkdir(parents=True)
        shutil.copy2(BIN / "rumbla", self.dir / "rumbla")
        runtime = folder / "run"
        runtime.mkdir(mode=0o700)
        self.socket = runtime / "RumblaForShakeye.sock"
        self.env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime), QT_QPA_PLATFORM="offscreen")
        self.state = self.dir
        self.ini = self.dir / "Rumbla.ini"
        if installed:
            metainfo = folder / "usr/share/metainfo/org.rumbla.relay.metainfo.xml"
            metainfo.parent.mkdir(parents=True)
            metainfo.touch()
            self.env.update(XDG_CONFIG_HOME=str(folder / "config"), XDG_STATE_HOME=str(folder / "state"))
            self.state = folder / "state/Rumbla"
            self.ini = folder / "config/Rumbla/Rumbla.ini"
        if ini is not None:
            self.ini.write_bytes(b"\xef\xbb\xbf" + ini.encode("utf-8"))
        self.procs = []

    def add_feeder(self):
        """rumbla-feed beside the program, where it starts its own feeder."""
        shutil.copy2(BIN / "rumbla-feed", self.dir / "rumbla-feed")

    def companion(self, *args, check=True):
        result = subprocess.run([str(BIN / "rumbla-companion"), *args], env=self.env,
                                capture_output=True, text=True, timeout=30)
        if check:
            assert result.returncode == 0, result.stderr
        return result

    def start(self, *args, stderr=subprocess.DEVNULL, file_size=None):
        """Starts an instance; the first one is waited for until it listens. file_size: the
        room left on the disk for any file the instance writes, as a full disk leaves it."""
        def full_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a write past the limit fails instead
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, resource.RLIM_INFINITY))
        proc = subprocess.Popen([str(self.dir / "rumbla"), *args], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=stderr, text=True,
                                preexec_fn=full_disk if file_size is not None else None)
        self.procs.append(proc)
        return proc

    def start_listening(self, *args, **options):
        """The program makes its live section; the companion comes later."""
        proc = self.start(*args, **options)
        wait_until(self.socket.exists, what="the program's socket")
        section = self.socket.parent / LIVE_SECTION
        assert section.stat().st_size == 32768 and section.stat().st_mode & 0o777 == 0o600
        return proc

    def send(self, *lines):
        self.companion("send", *lines)

    def log(self, name):
        path = self.state / name
        return path.read_text(encoding="utf-8") if path.exists() else ""

    def close(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.send_signal(signal.SIGKILL)
                proc.wait(10)
        self.companion("remove", check=False)
