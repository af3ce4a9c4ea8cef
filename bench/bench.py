#!/usr/bin/python3
"""Report-to-accepted-mail time of the whole chain against its peers, on loopback only.

  (a) loopback, plain SMTP, a new connection for every mail (the server closes each one
      after its mail): the program against a bare client (smtplib), REPORTS mails each;
  (b) STARTTLS + AUTH PLAIN through a proxy that forwards every chunk DELAY seconds after
      reading it (one round trip = 2 * DELAY), a series of SERIES reports one second
      apart: the program against msmtp sending the very same message to the same server;
  (c) the program at rest, 10 s after its first mail: wake-ups (context switches of all
      its threads), CPU and resident memory over 30 s, settings window hidden;
  (d) as (b), against the test Postfix of tests/mail (CHUNKING, STARTTLS, AUTH through
      Dovecot) behind the same proxy, the program beside msmtp, with the client and server
      flights of each of the program's mails (a flight: a run of chunks from one side
      before the other side sends anything);
  (e) the first mailed report of an earthquake, each from a fresh start of the program (no
      session kept from before, the start not timed): after a report of the same
      earthquake below the magnitude condition 2 s earlier, on which the program opens
      its session ahead, and cold, with no earlier report; msmtp, always cold, from (d);
  (f) one mail to 1000 recipients on a session opened ahead as in (e), beside Postfix's
      own time for the same mail on loopback without the proxy (the whole transaction
      written at once, as the program writes it, to the reply to BDAT).

In (a) the program's clock starts just before the bench itself writes the report into the
live section and posts Received, as the companion receiver does (no process is started, as
the bare client starts none); the same chain fed by a spawned `rumbla-companion send` is shown
beside it. Otherwise the program's clock starts just before `rumbla-companion send` is
spawned, msmtp's just before msmtp is spawned. All clocks stop when the server's reply to the
final "." or BDAT reaches the client (through the proxy: when the proxy hands that reply on).
The proxy's flights tell which reply that is: for the program, the last server flight since
its clock started, as it keeps the session open and sends nothing after a mail; for msmtp,
the last server flight but one of its connection, as it sends QUIT only once it has that
reply, and the server answers QUIT and closes in the last one. Run as root (the test Postfix
needs it) after `make test` has built everything:

    /usr/bin/python3 bench/bench.py          (installs msmtp when it is missing)
"""

import asyncio
import base64
import contextlib
import itertools
import json
import os
import pathlib
import shutil
import smtplib
import socket
import ssl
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
EARTHQUAKES, COLD = 7, 10
RECIPIENT = "taro@rumbla.test"
MANY = ["r%03d@rumbla.test" % i for i in range(1000)]
EQ_IDS = itertools.count(20261216000001)  # a new earthquake each time
POSTFIX = pathlib.Path(__file__).resolve().parents[1] / "tests" / "mail" / "testpostfix.py"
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


class Flight:
    """A run of chunks from one side before the other side sends anything: when each of its
    chunks was read and when each was handed on."""

    def __init__(self, side):
        self.side, self.reads, self.handed = side, [], []


class DelayProxy:
    """Forwards each chunk DELAY seconds after reading it, in order, both ways. Delays of
    consecutive chunks overlap; they do not add up. Notes the flights of every connection
    (in connections, in the order the connections were made)."""

    def __init__(self, target_port, delay):
        self.target_port, self.delay = target_port, delay
        self.connections = []  # per connection, its flights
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
        flights = []
        self.connections.append(flights)
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
        for w in (writer, up_writer):
            w.transport.get_extra_info("socket").setsockopt(6, 1, 1)  # TCP_NODELAY
        await asyncio.gather(self._pipe(reader, up_writer, "client", flights),
                             self._pipe(up_reader, writer, "server", flights))

    async def _pipe(self, reader, writer, side, flights):
        queue = asyncio.Queue()

        async def forward():
            while True:
                due, chunk, flight = await queue.get()
                if chunk is None:
                    break
                await asyncio.sleep(max(0.0, due - time.monotonic()))
                writer.write(chunk)
                flight.handed.append(time.monotonic())
            writer.close()

        task = asyncio.ensure_future(forward())
        try:
            while chunk := await reader.read(65536):
                now = time.monotonic()
                if not flights or flights[-1].side != side:
                    flights.append(Flight(side))
                flights[-1].reads.append(now)
                queue.put_nowait((now + self.delay, chunk, flights[-1]))
        except ConnectionError:
            pass
        queue.put_nowait((0, None, None))
        await task

    def flights_since(self, start):
        """The flights begun after start, over all connections, once the proxy is idle."""
        time.sleep(4 * self.delay)  # whatever was read is handed on by then
        return [f for flights in self.connections for f in flights if f.reads[0] >= start]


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


def program_ini(port, tls, mag="0", recipients=None):
    """mag: the magnitude condition in half units; recipients: the AddressList, when not the
    worked example's one."""
    ini = ini_text(port, ConMagValue=mag)
    if recipients:
        ini = ini.replace("AddressCount=1\r\nAddress000=taro@example.jp\r\nCheck000=1", "\r\n".join(
            ["AddressCount=%d" % len(recipients)]
            + ["Address%03d=%s\r\nCheck%03d=1" % (i, address, i) for i, address in enumerate(recipients)]))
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


def send_report(program, smtpd, number, **fields):
    """Time from spawning the companion to the server's acceptance of the report's mail."""
    count = len(smtpd.messages())
    program.companion("clear")  # the section holds 31 entries at most
    time.sleep(0.05)  # let the program handle the clear before the clock starts
    start = time.monotonic()
    program.send(report(number=str(number), **fields))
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


@contextlib.contextmanager
def logs_on_failure(program):
    try:
        yield
    except BaseException:
        print(program.log("RumblaError.log"), program.log("RumblaInfo.log"), file=sys.stderr)
        raise


def program_mail(proxy, start):
    """When the proxy handed the program the server's reply to its mail, the client and
    server flights since start, and the server's own time for the mail as the proxy saw it
    (from handing it the mail's last chunk to reading the reply's last). The program keeps
    its session open after a mail and sends nothing more, so the reply is the last server
    flight since start."""
    flights = proxy.flights_since(start)
    replies = [f for f in flights if f.side == "server"]
    own = flights[-1].reads[-1] - flights[-2].handed[-1]
    return replies[-1].handed[-1], len(flights) - len(replies), len(replies), own


def series(program, mailbox, proxy):
    """SERIES reports one second apart: per mail, its time and its client and server flights,
    and the first mail as the server has it."""
    times, flights, first = [], [], None
    with logs_on_failure(program):
        t0 = time.monotonic() + 1
        for i in range(SERIES):
            time.sleep(max(0.0, t0 + i - time.monotonic()))
            start, _, message = send_report(program, mailbox, i + 1)
            first = first or message
            end, clients, servers, _ = program_mail(proxy, start)
            times.append(end - start)
            flights.append((clients, servers))
    return times, flights, first


def msmtp_series(folder, proxy, mailbox, raw, mail_from, rcpts):
    """msmtp sending raw SERIES times, one second apart, each on a new connection. Its clock
    stops when the proxy hands it the server's reply to the final ".": the last server flight
    but one since its start (its connection is the only one talking), as msmtp sends QUIT only once it has that reply and the server
    answers QUIT and closes in the last one."""
    conf = folder / "msmtprc"
    conf.write_text("account bench\nhost 127.0.0.1\nport %d\ntls on\ntls_starttls on\ntls_trust_file %s\n"
                    "auth plain\nuser %s\npassword %s\nfrom %s\naccount default : bench\n"
                    % (proxy.port, folder / "certs" / "ca.pem", USER, PASSWORD, mail_from))
    conf.chmod(0o600)
    times = []
    t0 = time.monotonic() + 1
    for i in range(SERIES):
        time.sleep(max(0.0, t0 + i - time.monotonic()))
        count = len(mailbox.messages())
        start = time.monotonic()
        subprocess.run(["msmtp", "-C", str(conf), "-f", mail_from, *rcpts], input=raw, check=True, timeout=30)
        mailbox.wait_messages(count + 1)
        replies = [f for f in proxy.flights_since(start) if f.side == "server"]
        times.append(replies[-2].handed[-1] - start)
    return times


class Postfix:
    """The test Postfix of tests/mail (STARTTLS required, AUTH through Dovecot, CHUNKING),
    delivering every address @rumbla.test into one Maildir, whose files are its messages."""

    def __init__(self, certs):
        self.proc = subprocess.Popen(["/usr/bin/python3", str(POSTFIX), "serve", str(certs), USER, PASSWORD],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        values = dict(self.proc.stdout.readline().split() for _ in range(3))
        self.port, self.maildir = int(values["PORT"]), pathlib.Path(values["MAILDIR"])

    def messages(self):
        if not self.maildir.exists():
            return []
        return sorted(self.maildir.iterdir(), key=lambda path: path.stat().st_mtime_ns)

    def wait_messages(self, count, timeout=20.0):
        return wait_until(lambda: len(self.messages()) >= count and self.messages(), timeout,
                          "%d delivered mails" % count)

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(60)


def submitted(path):
    """A delivered mail as its sender wrote it: without the headers Postfix put on top."""
    lines, added = path.read_bytes().split(b"\n"), True
    while added:
        added = lines[0].startswith((b"Return-Path:", b"X-Original-To:", b"Delivered-To:", b"Received:"))
        if added:
            lines.pop(0)
            while lines[0][:1] in (b" ", b"\t"):
                lines.pop(0)
    return b"\n".join(lines)


def first_mails(folder, mailbox, proxy, recipients, count, warm):
    """The first mailed report of count earthquakes, each from a fresh start of the program, so
    that no session is kept from before. warm: a report of the same earthquake below the
    magnitude condition (M5.0) came 2 s earlier, on which the program opened the session.
    Per mail: its time, its client and server flights and the server's own time; and how
    many sessions were opened ahead."""
    times, flights, own, opened = [], [], [], 0
    for _ in range(count):
        eq_id = str(next(EQ_IDS))
        program = TrustingProgram(folder / eq_id, program_ini(proxy.port, True, "10", recipients),
                                  folder / "certs" / "ca.pem")
        program.start_listening()
        try:
            with logs_on_failure(program):
                if warm:
                    program.send(report(mag="3.0", number="1", final="0", eq_id=eq_id))
                    time.sleep(2)
                start, _, _ = send_report(program, mailbox, 2, eq_id=eq_id)
                end, clients, servers, server = program_mail(proxy, start)
            times.append(end - start)
            flights.append((clients, servers))
            own.append(server)
            opened += "Opening Session" in program.log("RumblaInfo.log")
        finally:
            program.close()
    return times, flights, own, opened


def server_time(port, ca, message, mail_from, rcpts):
    """Postfix's own time for a mail on loopback, without the proxy: from writing MAIL FROM,
    every RCPT TO and BDAT LAST with the message at once, as the program does, on an
    authenticated session, to the reply to BDAT."""
    body = message.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    payload = (b"MAIL FROM:<%s>\r\n" % mail_from.encode()
               + b"".join(b"RCPT TO:<%s>\r\n" % rcpt.encode() for rcpt in rcpts)
               + b"BDAT %d LAST\r\n" % len(body) + body)
    with smtplib.SMTP("127.0.0.1", port) as client:
        client.starttls(context=ssl.create_default_context(cafile=str(ca)))
        client.ehlo()
        client.login(USER, PASSWORD)
        start = time.monotonic()
        client.send(payload)
        codes = [client.getreply()[0] for _ in range(len(rcpts) + 2)]
        end = time.monotonic()
    assert set(codes) == {250}, codes
    return end - start


def postfix_runs(folder):
    """(d), (e) and (f) against the test Postfix behind the proxy."""
    postfix = Postfix(folder / "certs")
    proxy = DelayProxy(postfix.port, DELAY)
    try:
        program = TrustingProgram(folder / "d", program_ini(proxy.port, True, recipients=[RECIPIENT]),
                                  folder / "certs" / "ca.pem")
        program.start_listening()
        try:
            d_times, d_flights, first = series(program, postfix, proxy)
        finally:
            program.close()
        msmtp_times = msmtp_series(folder, proxy, postfix, submitted(first), "rumbla@example.jp", [RECIPIENT])
        warm = first_mails(folder, postfix, proxy, [RECIPIENT], EARTHQUAKES, True)
        cold = first_mails(folder, postfix, proxy, [RECIPIENT], COLD, False)
        count = len(postfix.messages())
        many = first_mails(folder, postfix, proxy, MANY, 1, True)
        message = submitted(postfix.wait_messages(count + len(MANY), 120)[-1])
        own = []
        for _ in range(3):
            count = len(postfix.messages())
            own.append(server_time(postfix.port, folder / "certs" / "ca.pem", message, "rumbla@example.jp", MANY))
            postfix.wait_messages(count + len(MANY), 120)  # no delivery beside the next mail
        return d_times, d_flights, msmtp_times, warm, cold, many, own
    finally:
        postfix.stop()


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


def ratio(times, peer):
    print("    ratio rumbla/msmtp: median %.2f   p95 %.2f" % (
        statistics.median(times) / statistics.median(peer), percentile(times, 95) / percentile(peer, 95)))


def flights(name, counts):
    print("%-44s %s" % (name, " ".join("%d/%d" % pair for pair in counts)))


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
        program = TrustingProgram(folder / "b", program_ini(proxy.port, tls=True), folder / "b" / "certs" / "ca.pem")
        try:
            proc = program.start_listening()
            series_times, _, first = series(program, tls, proxy)
            time.sleep(10)
            wakeups, cpu, rss = at_rest(proc.pid)
            msmtp_times = msmtp_series(folder / "b", proxy, tls, first["raw"].encode("latin-1"),
                                       first["mail_from"], first["rcpt_tos"])
        finally:
            program.close()
            tls.stop()
        d_times, d_flights, d_msmtp, warm, cold, many, own = postfix_runs(folder / "b")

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
    row("    rumbla: report to accepted mail", series_times, rtt)
    row("    msmtp: start to accepted mail", msmtp_times, rtt)
    print("    rumbla first mail (cold) %.1f ms = %.1f RTT; msmtp median + 3 RTT = %.1f ms" % (
        series_times[0] * 1000, series_times[0] / rtt, (statistics.median(msmtp_times) + 3 * rtt) * 1000))
    ratio(series_times, msmtp_times)
    print("(c) at rest, 10 s after the first mail, 30 s: %.2f wake-ups/s   CPU %.3f %%   RSS %.1f MB"
          % (wakeups, cpu, rss))
    print("(d) %.0f ms round trip, Postfix: CHUNKING, STARTTLS + AUTH PLAIN, %d reports 1 s apart"
          % (rtt * 1000, SERIES))
    row("    rumbla: report to accepted mail", d_times, rtt)
    row("    msmtp: start to accepted mail", d_msmtp, rtt)
    ratio(d_times, d_msmtp)
    flights("    rumbla flights (client/server) per mail", d_flights)
    print("(e) first mailed report of an earthquake, Postfix, %.0f ms round trip" % (rtt * 1000))
    row("    rumbla, M3.0 report 2 s before (%d/%d opened ahead)" % (warm[3], EARTHQUAKES), warm[0], rtt)
    flights("    rumbla flights (client/server) per mail", warm[1])
    row("    rumbla cold, fresh start per mail", cold[0], rtt)
    row("    msmtp (always cold), from (d)", d_msmtp, rtt)
    print("    ratio rumbla/msmtp median: opened ahead %.2f   cold %.2f" % (
        statistics.median(warm[0]) / statistics.median(d_msmtp), statistics.median(cold[0]) / statistics.median(d_msmtp)))
    print("(f) one mail to %d recipients, Postfix, session opened ahead" % len(MANY))
    row("    rumbla: report to accepted mail", many[0], rtt)
    flights("    rumbla flights (client/server)", many[1])
    row("    Postfix's own time, loopback, no proxy", own)
    row("    Postfix's own time seen at the proxy", many[2])
    print("    rumbla - Postfix's own time: %.1f RTT (loopback)   %.1f RTT (at proxy)" % (
        (statistics.median(many[0]) - statistics.median(own)) / rtt,
        (statistics.median(many[0]) - statistics.median(many[2])) / rtt))


if __name__ == "__main__":
    main()
