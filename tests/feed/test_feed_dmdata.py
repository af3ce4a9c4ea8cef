"""rumbla-feed --source dmdata against a local DM-D.S.S. stand-in."""
import base64
import datetime
import json
import signal
import time
from zoneinfo import ZoneInfo

import pytest

from sources import SANITIZED, TELEGRAMS, telegram

KEY = "dmdata-secret-7f3a9c"
FORECAST_LINE_START = "0,20240302090021,2,0,20240302090031,"


def dmdata(processes, fake, *args, key_file=None, status=None):
    options = ["--source", "dmdata", "--dmdata-api", f"http://127.0.0.1:{fake.http}/v2", *args]
    if status:
        options += ["--status-file", str(status)]
    if key_file:
        return processes("feed", options + ["--dmdata-key-file", str(key_file)])
    return processes("feed", options, key=KEY)


def connected(processes, *args):
    """A DM-D.S.S. stand-in and a feeder connected to it."""
    fake = processes("fake", "dmdata")
    feed = dmdata(processes, fake, *args)
    fake.wait_event("open")
    feed.wait_told("dmdata: connected")
    return fake, feed


def assert_key_kept(feed, *files):
    shown = "\n".join(feed.out + feed.err) + "".join(f.read_text() for f in files if f.exists())
    assert KEY not in shown
    assert base64.b64encode(f"{KEY}:".encode()).decode() not in shown
    if feed.process.poll() is None:
        assert KEY.encode() not in feed.cmdline()


@pytest.mark.parametrize("args, classes, test", [
    ([], ["eew.forecast", "eew.warning"], "no"),
    (["--dmdata-classes", "warning", "--drills"], ["eew.warning"], "including"),
])
def test_socket_start_pings_and_telegrams(processes, tmp_path, args, classes, test):
    fake = processes("fake", "dmdata")
    key_file = tmp_path / "key"
    key_file.write_text(KEY + "\n")
    status = tmp_path / "status.json"
    feed = dmdata(processes, fake, *args, key_file=key_file, status=status)

    post = fake.wait_event("http", method="POST")[0]
    assert post["path"] == "/v2/socket"
    assert post["headers"]["Authorization"] == "Basic " + base64.b64encode(f"{KEY}:".encode()).decode()
    assert json.loads(post["body"]) == {"classifications": classes, "types": ["VXSE43", "VXSE44", "VXSE45"],
                                        "test": test, "appName": "rumbla", "formatMode": "raw"}
    opened = fake.wait_event("open")[0]
    assert opened["protocol"] == "dmdata.v2" and opened["path"] == "/v2/websocket?ticket=T1"
    feed.wait_told("dmdata: connected to ws://127.0.0.1:")
    assert not feed.told("ticket=")

    fake.order(ping="abc-1")
    fake.wait_event("recv", text='{"pingId":"abc-1","type":"pong"}')

    # gzip and plain base64; the same delivery id twice is read once.
    fake.order(data=str(TELEGRAMS / "forecast.xml"), id="d1")
    fake.order(data=str(TELEGRAMS / "forecast.xml"), id="d1")
    fake.order(data=str(TELEGRAMS / "warning-areas.xml"), id="d2", compression=None)
    feed.wait_for(lambda: len(feed.out) == 2, what="two lines")
    assert feed.out[0].startswith(FORECAST_LINE_START)
    assert feed.out[1].startswith("0,20240101161010,4,")
    feed.wait_told("dmdata: forwarded 20240101161010")
    assert len(feed.told("dmdata: forwarded")) == 2

    feed.wait_for(lambda: status.exists() and json.loads(status.read_text())["sources"]["dmdata"]["socketId"] == "1",
                  what="the socket id in the status file")
    entry = json.loads(status.read_text())["sources"]["dmdata"]
    assert entry["state"] == "connected" and entry["reason"] is None and entry["retryAt"] is None
    # Counts follow within 10 s, without a change of state.
    feed.wait_for(lambda: json.loads(status.read_text())["sources"]["dmdata"]["forwardedToday"] == 2, timeout=15,
                  what="the count in the status file")
    entry = json.loads(status.read_text())["sources"]["dmdata"]
    assert entry["lastFrame"] and entry["day"] == datetime.datetime.now(ZoneInfo("Asia/Tokyo")).strftime("%Y-%m-%d")
    assert_key_kept(feed, status)


def test_error_close_then_new_socket_and_unclean_drop(processes):
    fake = processes("fake", "dmdata")
    feed = dmdata(processes, fake)
    fake.wait_event("open")
    fake.order(send=json.dumps({"type": "error", "error": "Server error.", "code": 4503, "close": True}))
    feed.wait_told("code 4503: Server error.")
    fake.order(close=1000)
    fake.wait_event("open", 2)
    # The server ended the first socket itself: nothing to close.
    assert fake.events("http", method="DELETE") == []
    assert [e["path"] for e in fake.events("open")] == ["/v2/websocket?ticket=T1", "/v2/websocket?ticket=T2"]

    fake.order(drop=True)
    assert fake.wait_event("http", method="DELETE")[0]["path"] == "/v2/socket/2"
    fake.wait_event("open", 3)
    methods = [e["method"] for e in fake.events("http")]
    assert methods == ["POST", "POST", "DELETE", "POST"]
    feed.wait_told("dmdata: lost: ")
    assert_key_kept(feed)


@pytest.mark.parametrize("status, message, stopped_line", [
    (401, "Authorization required.", "the API key was refused (401 Authorization required.)"),
    (402, "No contract.", "the contract does not cover eew.forecast, eew.warning (402 No contract.)"),
    (403, "Insufficient scope for eew.get.warning.", "the API key may not start a socket for eew.forecast, eew.warning"),
])
def test_refusal_stops_the_only_source(processes, tmp_path, status, message, stopped_line):
    fake = processes("fake", "dmdata")
    fake.order(rest=[status, {"status": "error", "error": {"message": message, "code": status}}])
    state = tmp_path / "status.json"
    feed = dmdata(processes, fake, status=state)
    assert feed.process.wait(20) == 3
    feed.wait_told("dmdata: stopped: ")
    assert len(feed.told("stopped")) == 1
    assert feed.told(stopped_line)
    assert len(fake.events("http", method="POST")) == 1
    entry = json.loads(state.read_text())["sources"]["dmdata"]
    assert entry["state"] == "stopped" and stopped_line in entry["reason"]
    assert_key_kept(feed, state)


# The first pause is 1 s +-20 %; a full contract waits a minute at least.
@pytest.mark.parametrize("status, line, least_s, most_s", [
    (409, "every connection of the contract is in use (409", 60, 60),
    (429, "too many requests (429", 0.8, 1.2),
    (500, "socket start answered 500", 0.8, 1.2),
])
def test_busy_answers_wait(processes, tmp_path, status, line, least_s, most_s):
    fake = processes("fake", "dmdata")
    fake.order(rest=[status, {"status": "error", "error": {"message": "busy", "code": status}}])
    state = tmp_path / "status.json"
    feed = dmdata(processes, fake, status=state)
    feed.wait_told(line)
    waiting = float(feed.told(line)[0].split("waiting ")[1].split(" s")[0])
    assert least_s <= waiting <= most_s
    if status == 409:
        entry = json.loads(state.read_text())["sources"]["dmdata"]
        assert entry["state"] == "waiting" and line in entry["reason"] and entry["retryAt"]
    else:
        fake.wait_event("open")


def test_stale_socket_of_the_last_run_is_closed(processes, tmp_path):
    fake = processes("fake", "dmdata")
    state = tmp_path / "status.json"
    state.write_text(json.dumps({"version": 1, "sources": {"dmdata": {"state": "connected", "socketId": "77"}}}))
    feed = dmdata(processes, fake, status=state)
    fake.wait_event("open")
    assert [(e["method"], e["path"]) for e in fake.events("http")][:1] == [("DELETE", "/v2/socket/77")]
    feed.wait_told("dmdata: connected")


def test_termination_closes_the_socket(processes):
    fake, feed = connected(processes)
    began = time.monotonic()
    feed.process.send_signal(signal.SIGTERM)
    assert feed.process.wait(5) == 0
    assert time.monotonic() - began < 2
    assert fake.wait_event("closed")[0]["code"] == 1000
    assert fake.wait_event("http", method="DELETE")[0]["path"] == "/v2/socket/1"


def test_silent_server_is_noticed(processes):
    fake, feed = connected(processes, "--silence-seconds", "3")
    fake.process.send_signal(signal.SIGSTOP)
    began = time.monotonic()
    feed.wait_told("dmdata: lost: silent for 4 s, ping unanswered", timeout=10)
    assert 3.5 < time.monotonic() - began < 6
    fake.process.send_signal(signal.SIGCONT)
    # The ping it sent, then a new socket after the old one is closed.
    fake.wait_event("recv")
    assert json.loads(fake.events("recv")[0]["text"])["type"] == "ping"
    fake.wait_event("open", 2)
    assert fake.events("http", method="DELETE")[0]["path"] == "/v2/socket/1"


def test_frame_over_a_mebibyte_is_refused(processes):
    fake, feed = connected(processes)
    before = feed.rss_kib()
    fake.order(big=100_000_000)
    feed.wait_told("frame over 1 MiB refused")
    fake.wait_event("open", 2)
    feed.wait_told("dmdata: connected", 2)
    assert len(feed.told("frame over 1 MiB refused")) == 1
    grown = feed.rss_kib() - before
    print(f"a 100 MB frame: resident memory grew {grown} KiB")
    if not SANITIZED:
        assert grown < 20 * 1024


def test_burst_in_order(processes, tmp_path):
    fake, feed = connected(processes)
    paths = [telegram(tmp_path, serial) for serial in range(1, 21)]
    began = time.monotonic()
    for serial, path in enumerate(paths, 1):
        fake.order(data=str(path), id=f"burst{serial}")
    assert time.monotonic() - began < 1
    feed.wait_for(lambda: len(feed.out) == 20, what="20 lines")
    assert [line.split(",")[2] for line in feed.out] == [str(n) for n in range(1, 21)]


def test_refused_source_beside_ws_keeps_the_feeder(processes):
    fake = processes("fake", "dmdata")
    fake.order(rest=[401, {"status": "error", "error": {"message": "Authorization required.", "code": 401}}])
    feed = dmdata(processes, fake, "--ws", f"ws://127.0.0.1:{fake.ws}/raw")
    feed.wait_told("dmdata: stopped: the API key was refused")
    feed.wait_told("ws: connected to ")
    assert feed.process.poll() is None
