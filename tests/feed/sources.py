"""rumbla-feed's live sources against the fake services of fakesources.py, both run as
child processes whose lines are gathered as they come."""
import json
import os
import signal
import subprocess
import threading
import time
from pathlib import Path

HERE = Path(__file__).parent
TELEGRAMS = HERE / "telegrams"
FEED = Path(os.environ.get("RUMBLA_BIN", HERE.parent.parent / "build" / "bin")) / "rumbla-feed"
PLACE = ["--lat", "35.68", "--lon", "139.77"]
SANITIZED = os.environ.get("RUMBLA_SANITIZED") == "1"


class Lines:
    """A child process whose standard output and error are read line by line."""

    def __init__(self, args, env=None, stdin=None):
        self.process = subprocess.Popen(args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env)
        self.out, self.err = [], []
        self.changed = threading.Condition()
        for stream, lines in ((self.process.stdout, self.out), (self.process.stderr, self.err)):
            threading.Thread(target=self._read, args=(stream, lines), daemon=True).start()

    def _read(self, stream, lines):
        for raw in stream:
            with self.changed:
                lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.changed.notify_all()

    def wait_for(self, test, timeout=20, what="condition"):
        """Waits until test() holds, else fails with what and the lines so far."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while not test():
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"waited {timeout} s for {what}\nout: {self.out}\nerr: {self.err}")
                self.changed.wait(min(left, 0.2))

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGCONT)
            self.process.kill()
        self.process.wait()


class Fake(Lines):
    """fakesources.py in one mode; events() are its lines read as JSON."""

    def __init__(self, mode):
        super().__init__(["/usr/bin/python3", str(HERE / "fakesources.py"), mode], stdin=subprocess.PIPE)
        self.wait_for(lambda: self.out, what="the fake to listen")
        first = json.loads(self.out[0])
        self.http, self.ws = first["http"], first["ws"]

    def events(self, kind=None, **match):
        found = [json.loads(line) for line in self.out]
        return [e for e in found if (kind is None or e["event"] == kind)
                and all(e.get(k) == v for k, v in match.items())]

    def wait_event(self, kind, count=1, timeout=20, **match):
        self.wait_for(lambda: len(self.events(kind, **match)) >= count, timeout, f"{count} {kind} {match}")
        return self.events(kind, **match)

    def order(self, **command):
        done = len(self.events("done"))
        self.process.stdin.write((json.dumps(command, ensure_ascii=False) + "\n").encode())
        self.process.stdin.flush()
        self.wait_event("done", done + 1)


class Feed(Lines):
    """rumbla-feed --print in Japan time with the given arguments."""

    def __init__(self, args, key=None, stdin=None):
        env = {k: v for k, v in os.environ.items() if k != "RUMBLA_DMDATA_KEY"}
        env["TZ"] = "Asia/Tokyo"
        if key is not None:
            env["RUMBLA_DMDATA_KEY"] = key
        super().__init__([str(FEED)] + PLACE + ["--print"] + args, env=env, stdin=stdin)

    def told(self, text):
        return [line for line in self.err if text in line]

    def wait_told(self, text, count=1, timeout=20):
        self.wait_for(lambda: len(self.told(text)) >= count, timeout, f"{count} x {text!r} on stderr")

    def rss_kib(self):
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        raise AssertionError("no VmRSS")

    def cmdline(self):
        return Path(f"/proc/{self.process.pid}/cmdline").read_bytes()


def telegram(tmp_path, serial, name="forecast.xml"):
    """The forecast telegram as report number serial, in a file of its own."""
    path = tmp_path / f"serial{serial}.xml"
    text = (TELEGRAMS / name).read_text(encoding="utf-8")
    path.write_text(text.replace("<Serial>2</Serial>", f"<Serial>{serial}</Serial>"), encoding="utf-8")
    return path
