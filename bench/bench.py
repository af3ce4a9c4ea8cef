#!/usr/bin/python3
"""Report-to-accepted-mail time of the whole chain against its peers, on loopback only.

  (a) loopback, plain SMTP, a new connection for every mail (the server closes each one
      after its mail): the program against a bare client (smtplib), REPORTS mails each;
  (b) STARTTLS + AUTH PLAIN through a proxy that forwards every chunk DELAY seconds after
      reading it (one round trip = 2 * DELAY), a series of SERIES reports one second
      apart: the program against msmtp sending the very same message to the same server;
  (c) the program at rest, 10 s after its first mail: wake-ups (context switches of all
      its threads), CPU and resident memory over 30 s, settings window hidden.

In (a) the program's clock starts just before the bench itself writes the report into the
live section and posts Received, as the companion receiver does (no process is started, as
the bare client starts none); the same chain fed by a spawned `rumbla-companion send` is shown
beside it. In (b) the program's clock starts just before `rumbla-companion send` is spawned,
msmtp's just before msmtp is spawned. All clocks stop when the server's 250 to the final "."
reaches the client (through the proxy: when the proxy hands that reply on). Run after
`make test` has built everything:

    /usr/bin/python3 bench/bench.py          (installs msmtp when it is missing)
"""

import asyncio
import base64
import json
import os
import pathlib
import shutil
import smtplib
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from rumbla import BIN, Program, Smtpd, ini_text, report, wait_until  # noqa: E402

REPORTS = int(os.environ.get("BENCH_REPORTS", 50))
SERIES = 10
DELAY = 0.025
USER, PASSWORD = "rumbla", "s3cret-Pass"


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(p / 100 * (len(ordered) - 1)))]


def stored_password(plain):
    """The settings file's scrambled form of a password (ASCII only)."""
    k0, m, a = 14973, 49843, 7977
    out, k = bytearray(), k0
    for byte in plain.encode("ascii"):
        x = byte ^ (k >> 8)
        out.append(x)
        k = ((x + k) * m + a) & 0xFFFF
    return base64.b64encode(bytes(out)).decode()


class DelayProxy:
    """Forwards each chunk DELAY seconds after reading it, in order, both ways. Delays of
    consecutive chunks overlap; they do not add up. Notes when each chunk from the server
    is handed to the client."""

    def __init__(self, target_port, delay):
        self.target_port, self.delay = target_port, delay
        self.to_client = []  # monotonic times of server chunks handed to the client
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        threading.Thread(target=self._run, args=(ready,), daemon=True).start()
        ready.wait()

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        server = self.loop.run_until_complete(asyncio.start_server(self._client, "127.0.0.1", 0))
        self.port = server.sockets[0].getsockname()[1]
        ready.set()
        self.loop.run_forever()

    async def _client(self, reader, writer):
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
        for w in (writer, up_writer):
            w.transport.get_extra_info("socket").setsockopt(6, 1, 1)  # TCP_NODELAY
        await asyncio.gather(self._pipe(reader, up_writer, None), self._pipe(up_reader, writer, self.to_client))

    async def _pipe(self, reader, writer, notes):
        queue = asyncio.Queue()

        async def forward():
            while True:
                due, chunk = await queue.get()
                if chunk is None:
                    break
                await asyncio.sleep(max(0.0, due - time.monotonic()))
                writer.write(chunk)
                if notes is not None:
                    notes.append(time.monotonic())
            writer.close()

        task = asyncio.ensure_future(forward())
        try:
            while chunk := await reader.read(65536):
                queue.put_nowait((time.monotonic() + self.delay, chunk))
        except ConnectionError:
            pass
        queue.put_nowait((0, None))
        await task

    def reply_reached_client(self, accepted_at):
        wait_until(lambda: any(t >= accepted_at for t in self.to_client), 10, "the proxied reply")
        return min(t for t in self.to_client if t >= accepted_at)


class TrustingProgram(Program):
    """The program seeing only the test authority as the system's trusted roots: a private
    mount over the certificate folder, for this process alone."""

    def __init__(self, folder, ini, ca):
        super().__init__(folder, ini)
        self.trust = folder / "trust"
        self.trust.mkdir()
        shutil.copy(ca, self.trust / "ca.pem")
        subprocess.run(["openssl", "rehash", str(self.trust)], check=True)

    def start(self, *args):
        proc = subprocess.Popen(["unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/ssl/certs && exec "$@"',
                                 str(self.trust), str(self.dir / "rumbla"), *args], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        return proc


def program_ini(port, tls):
    ini = ini_text(port, ConMagValue="0")
    if tls:
        ini = ini.replace("FromAddress=rumbla@example.jp",
                          "FromAddress=rumbla@example.jp\r\nAuth=1\r\nAuthAuto=0\r\nAuthPlain=1\r\nSSL=1\r\n"
                          "Username=%s\r\nPassword=%s" % (USER, stored_password(PASSWORD)))
    return ini


LIVE_SECTION = "8C841548-1936-4281-BA7E-23093C290879"
RECEIVED = 0x0400 + 63  # WM_USER + 63


def inject(program, line):
    """The companion's own way in: the line as entry 0 of the emptied live section (text at
    offset 260, then the header that counts it), then Received, waiting for its
    acknowledgment."""
    text = line.encode("utf-16-le")
    starts = [260, 260 + len(text)] + [0] * 30
    sizes = [len(text)] + [0] * 31
    with open(program.socket.parent / LIVE_SECTION, "r+b") as section:
        section.seek(260)
        section.write(text)
        section.seek(0)
        section.write(struct.pack("<i32i32i", 1, *starts, *sizes))
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as channel:
        channel.connect(str(program.socket))
        record = struct.pack("<Iii", RECEIVED, 0, 0)
        channel.sendall(record)
        ack = b""
        while len(ack) < len(record):
            chunk = channel.recv(len(record) - len(ack))
            if not chunk:
                break
            ack += chunk


def inject_report(program, smtpd, number):
    """Time from the report's arrival in the section to the server's acceptance of its mail."""
    count = len(smtpd.messages())
    program.companion("clear")  # the program reads from entry 0 again
    start = time.monotonic()
    inject(program, report(number=str(number)))
    message = smtpd.wait_messages(count + 1, timeout=30)[-1]
    return start, message


def send_report(program, smtpd, number):
    """Time from spawning the companion to the server's acceptance of the report's mail."""
    count = len(smtpd.messages())
    program.companion("clear")  # the section holds 31 entries at most
    time.sleep(0.05)  # let the program handle the clear before the clock starts
    start = time.monotonic()
    program.send(report(number=str(number)))
    exited = time.monotonic()
    message = smtpd.wait_messages(count + 1, timeout=30)[-1]
    return start, exited, message


def chain_loopback(folder, smtpd):
    program = Program(folder / "a", program_ini(smtpd.port, tls=False))
    program.start_listening()
    try:
        times, spawned, after_companion = [], [], []
        for i in range(REPORTS):
            start, message = inject_report(program, smtpd, i + 1)
            times.append(message["t"] - start)
            wait_until(lambda: closed(smtpd, message["conn"]), 10, "the connection's end")
            start, exited, message = send_report(program, smtpd, REPORTS + i + 1)
            spawned.append(message["t"] - start)
            after_companion.append(message["t"] - exited)
            wait_until(lambda: closed(smtpd, message["conn"]), 10, "the connection's end")
        return times, spawned, after_companion, message
    finally:
        program.close()


def closed(smtpd, conn):
    lines = smtpd.events.read_text(encoding="utf-8").split("\n")[:-1]
    return any(json.loads(line).get("closed") == conn for line in lines)


def companion_start():
    """The companion's own start and end, which every report of the chain includes."""
    times = []
    for _ in range(REPORTS):
        start = time.monotonic()
        subprocess.run([str(BIN / "rumbla-companion"), "--help"], capture_output=True, check=True)
        times.append(time.monotonic() - start)
    return times


def bare_loopback(smtpd, message):
    raw = message["raw"].encode("latin-1")
    times = []
    for _ in range(REPORTS):
        count = len(smtpd.messages())
        start = time.monotonic()
        with smtplib.SMTP("127.0.0.1", smtpd.port) as client:
            client.sendmail(message["mail_from"], message["rcpt_tos"], raw)
        times.append(smtpd.wait_messages(count + 1)[-1]["t"] - start)
    return times


def chain_series(folder, smtpd, proxy):
    program = TrustingProgram(folder / "b", program_ini(proxy.port, tls=True), folder / "b" / "certs" / "ca.pem")
    proc = program.start_listening()
    try:
        times, first = [], None
        t0 = time.monotonic() + 1
        for i in range(SERIES):
            time.sleep(max(0.0, t0 + i - time.monotonic()))
            start, _, message = send_report(program, smtpd, i + 1)
            first = first or message
            times.append(proxy.reply_reached_client(message["t"]) - start)
        return times, first, program, proc
    except BaseException:
        print(program.log("RumblaError.log"), program.log("RumblaInfo.log"), file=sys.stderr)
        program.close()
        raise


def msmtp_series(folder, smtpd, proxy, message):
    conf = folder / "msmtprc"
    conf.write_text("account bench\nhost 127.0.0.1\nport %d\ntls on\ntls_starttls on\ntls_trust_file %s\n"
                    "auth plain\nuser %s\npassword %s\nfrom %s\naccount default : bench\n"
                    % (proxy.port, folder / "certs" / "ca.pem", USER, PASSWORD, message["mail_from"]))
    conf.chmod(0o600)
    raw = message["raw"].encode("latin-1")
    times = []
    t0 = time.monotonic() + 1
    for i in range(SERIES):
        time.sleep(max(0.0, t0 + i - time.monotonic()))
        count = len(smtpd.messages())
        start = time.monotonic()
        subprocess.run(["msmtp", "-C", str(conf), "-f", message["mail_from"], *message["rcpt_tos"]],
                       input=raw, check=True, timeout=30)
        accepted = smtpd.wait_messages(count + 1)[-1]["t"]
        times.append(proxy.reply_reached_client(accepted) - start)
    return times


def at_rest(pid):
    def switches():
        counts = {}
        for task in pathlib.Path("/proc/%d/task" % pid).iterdir():
            status = (task / "status").read_text().splitlines()
            counts[task.name] = sum(int(line.split()[1]) for line in status
                                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        return counts

    def cpu_ticks():
        fields = pathlib.Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def rss_mb():
        for line in pathlib.Path("/proc/%d/status" % pid).read_text().splitlines():
            if line.startswith("VmRSS"):
                return int(line.split()[1]) / 1024

    s0, c0, t0 = switches(), cpu_ticks(), time.monotonic()
    time.sleep(30)
    s1, c1, t1 = switches(), cpu_ticks(), time.monotonic()
    hz = os.sysconf("SC_CLK_TCK")
    woken = sum(count - s0.get(task, 0) for task, count in s1.items())  # threads may come and go
    return woken / (t1 - t0), (c1 - c0) / hz / (t1 - t0) * 100, rss_mb()


def row(name, values, rtt=None):
    med, p95 = statistics.median(values) * 1000, percentile(values, 95) * 1000
    trips = "   %5.1f RTT" % (med / (rtt * 1000)) if rtt else ""
    print("%-44s median %7.1f ms   p95 %7.1f ms%s" % (name, med, p95, trips))


def main():
    if not shutil.which("msmtp"):
        subprocess.run(["apt-get", "install", "-y", "-q", "--no-install-recommends", "msmtp"], check=True)
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        (folder / "a").mkdir()
        (folder / "b").mkdir()
        plain = Smtpd(folder, "--close-after-mail")
        try:
            chain_times, spawned_times, after_companion, last = chain_loopback(folder, plain)
            bare_times = bare_loopback(plain, last)
            spawn_times = companion_start()
        finally:
            plain.stop()

        tls = Smtpd(folder / "b", "--starttls", "--pipelining", "--cert", "good")
        proxy = DelayProxy(tls.port, DELAY)
        program = None
        try:
            series, first, program, proc = chain_series(folder, tls, proxy)
            time.sleep(10)
            wakeups, cpu, rss = at_rest(proc.pid)
            msmtp_times = msmtp_series(folder / "b", tls, proxy, first)
        finally:
            if program:
                program.close()
            tls.stop()

    rtt = 2 * DELAY
    print("(a) loopback, new connection per mail, %d mails" % REPORTS)
    row("    rumbla: report to accepted mail", chain_times)
    row("    bare client (smtplib)", bare_times)
    row("    rumbla fed by a spawned rumbla-companion", spawned_times)
    row("    rumbla-companion start alone", spawn_times)
    row("    rumbla from the companion's exit", after_companion)
    print("    rumbla - bare: median %+.1f ms   p95 %+.1f ms" % (
        (statistics.median(chain_times) - statistics.median(bare_times)) * 1000,
        (percentile(chain_times, 95) - percentile(bare_times, 95)) * 1000))
    print("(b) %.0f ms round trip, STARTTLS + AUTH PLAIN, PIPELINING, %d reports 1 s apart" % (rtt * 1000, SERIES))
    row("    rumbla: report to accepted mail", series, rtt)
    row("    msmtp: start to accepted mail", msmtp_times, rtt)
    print("    rumbla first mail (cold) %.1f ms = %.1f RTT; msmtp median + 3 RTT = %.1f ms" % (
        series[0] * 1000, series[0] / rtt, (statistics.median(msmtp_times) + 3 * rtt) * 1000))
    print("    ratio rumbla/msmtp: median %.2f   p95 %.2f" % (
        statistics.median(series) / statistics.median(msmtp_times),
        percentile(series, 95) / percentile(msmtp_times, 95)))
    print("(c) at rest, 10 s after the first mail, 30 s: %.2f wake-ups/s   CPU %.3f %%   RSS %.1f MB"
          % (wakeups, cpu, rss))


if __name__ == "__main__":
    main()
