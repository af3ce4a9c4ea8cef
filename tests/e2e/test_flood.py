"""A same-user process floods the relay with records and bad connections: the relay stays
small, calms down once it ends, keeps its logs short, and still mails the real report."""

import os
import socket
import struct
import threading
import time

from rumbla import ini_text, report

RECEIVED = 1024 + 63
FLOOD_SECONDS = 10
SANITIZED = os.environ.get("RUMBLA_SANITIZED") == "1"


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(field + " not found")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def flood_records(path, until):
    # Never reads an acknowledgment: the relay must drop them rather than wait.
    chunk = struct.pack("<Iii", RECEIVED, 0, 0) * 4096
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sender:
        sender.connect(str(path))
        sender.settimeout(0.5)
        while time.monotonic() < until:
            try:
                sender.sendall(chunk)
            except socket.timeout:
                pass


def flood_bad_connections(path, until, counted):
    while time.monotonic() < until:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sender:
            sender.connect(str(path))
            sender.sendall(b"\xff" * 12)
        counted[0] += 1


def test_flood_leaves_the_relay_small_quiet_and_mailing(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    proc = program.start_listening()
    program.send(report(number="1"))
    smtpd.wait_messages(1)
    rss_before = status_kb(proc.pid, "VmRSS")

    until = time.monotonic() + FLOOD_SECONDS
    bad = [0]
    floods = [threading.Thread(target=flood_records, args=(program.socket, until)) for _ in range(4)]
    floods.append(threading.Thread(target=flood_bad_connections, args=(program.socket, until, bad)))
    for thread in floods:
        thread.start()
    # A real companion's line in the middle of the flood is read and mailed.
    program.send(report(number="2"))
    for thread in floods:
        thread.join()
    # A report after the flood: once it is mailed, the relay has caught up.
    program.send(report(number="3"))
    messages = smtpd.wait_messages(3)
    assert [mail["body"].splitlines()[2] for mail in messages] == ["第1報(終)", "第2報(終)", "第3報(終)"]

    # The measurement itself: the CPU the caught-up relay uses over 5 s.
    cpu_start = cpu_seconds(proc.pid)
    time.sleep(5)
    cpu_at_rest = cpu_seconds(proc.pid) - cpu_start
    rss_rise_mb = (status_kb(proc.pid, "VmHWM") - rss_before) / 1024
    print("flood figures: RSS before %.1f MB, peak rise %.1f MB, CPU in the quiet 5 s %.2f s, "
          "%d bad connections" % (rss_before / 1024, rss_rise_mb, cpu_at_rest, bad[0]))
    if not SANITIZED:
        assert rss_rise_mb <= 50
        assert cpu_at_rest < 0.2

    # Each kind of complaint is told once, then at most once a minute with a count.
    read_complaints = [line for line in program.log("RumblaError.log").splitlines()
                       if "-CompanionListener.Read:" in line]
    assert bad[0] > 100
    assert 1 <= len(read_complaints) <= 2, read_complaints
    assert proc.poll() is None
