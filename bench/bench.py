#!/usr/bin/python3
"""Report-to-accepted-mail time of the whole chain against a bare SMTP client.

Starts the test SMTP server and the program in a private folder, sends REPORTS reports one
at a time with `rumbla-companion send` (each waiting for its mail), then has smtplib deliver
the same message to the same server REPORTS times. Prints median and 95th percentile of both
and their ratio. Run after `make build`:  /usr/bin/python3 bench/bench.py
"""

import pathlib
import smtplib
import statistics
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from rumbla import Program, Smtpd, ini_text, report  # noqa: E402

REPORTS = 50


def wait_for(smtpd, count, timeout=30.0):
    deadline = time.monotonic() + timeout
    while len(smtpd.messages()) < count:
        if time.monotonic() > deadline:
            raise SystemExit("no mail for report %d" % count)
        time.sleep(0.0005)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(p / 100 * (len(ordered) - 1)))]


def chain(folder, smtpd):
    program = Program(folder, ini_text(smtpd.port, ConMagValue="0"))
    try:
        program.start_listening()
        times = []
        for i in range(REPORTS):
            program.companion("clear")  # the section holds 31 entries at most
            start = time.perf_counter()
            program.send(report(number=str(i + 1)))
            wait_for(smtpd, i + 1)
            times.append(time.perf_counter() - start)
        return times, smtpd.messages()[-1]
    finally:
        program.close()


def bare(smtpd, message):
    raw = message["raw"].encode("latin-1")
    times = []
    for _ in range(REPORTS):
        start = time.perf_counter()
        with smtplib.SMTP("127.0.0.1", smtpd.port) as client:
            client.sendmail(message["mail_from"], message["rcpt_tos"], raw)
        times.append(time.perf_counter() - start)
    return times


def main():
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        smtpd = Smtpd(folder)
        try:
            chain_times, last = chain(folder, smtpd)
            bare_times = bare(smtpd, last)
        finally:
            smtpd.stop()
    rows = [("report to accepted mail (rumbla)", chain_times), ("bare SMTP delivery (smtplib)", bare_times)]
    for name, values in rows:
        print("%-34s median %7.1f ms   p95 %7.1f ms" % (name, statistics.median(values) * 1000,
                                                         percentile(values, 95) * 1000))
    print("ratio rumbla/bare: median %.1f   p95 %.1f" % (
        statistics.median(chain_times) / statistics.median(bare_times),
        percentile(chain_times, 95) / percentile(bare_times, 95)))


if __name__ == "__main__":
    main()
