"""rumbla-feed with the real silence time: a junk flood of 40 s costs a few lines, and a
server that goes silent after it is noticed within 45 s and left for a new socket."""
import re
import signal
import time
from collections import Counter

from test_feed_dmdata import connected


def kind(line):
    """A stderr line without its time stamp and counts."""
    return re.sub(r"[0-9]+", "N", line.split("-dmdata:")[-1])


def test_flood_then_silence(processes):
    fake, feed = connected(processes)
    before = len(feed.err)
    fake.order(flood=40)
    flooded = fake.wait_event("flooded", timeout=60)[0]["frames"]
    assert flooded > 1000
    lines = Counter(kind(line) for line in feed.err[before:])
    assert lines and max(lines.values()) <= 5, lines
    assert any("frame is not JSON" in k for k in lines), lines
    print(f"flood: {flooded} junk frames in 40 s gave {sum(lines.values())} lines: {dict(lines)}")

    fake.process.send_signal(signal.SIGSTOP)
    began = time.monotonic()
    feed.wait_told("dmdata: lost: silent for 40 s, ping unanswered", timeout=50)
    noticed = time.monotonic() - began
    assert 39 < noticed < 45
    print(f"silence noticed after {noticed:.1f} s")
    feed.wait_told("dmdata: connecting", 2, timeout=5)
    fake.process.send_signal(signal.SIGCONT)
    fake.wait_event("open", 2, timeout=30)
