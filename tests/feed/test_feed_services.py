"""rumbla-feed --source wolfx and --source p2pquake against local stand-ins: live reports,
the catch-up after each connection, repeats, and both at once."""
import datetime
import json
import subprocess
import time

import pytest

from sources import TELEGRAMS

JST = datetime.timezone(datetime.timedelta(hours=9))


def jst(seconds_ago):
    return (datetime.datetime.now(JST) - datetime.timedelta(seconds=seconds_ago)).strftime("%Y/%m/%d %H:%M:%S")


def wolfx_report(event, serial, seconds_ago=5, warning=False):
    return {"type": "jma_eew", "Title": "緊急地震速報（警報）" if warning else "緊急地震速報（予報）",
            "CodeType": "Ｍ、最大予測震度及び主要動到達予測時刻の緊急地震速報",
            "Issue": {"Source": "東京", "Status": "通常"}, "EventID": event, "Serial": serial,
            "AnnouncedTime": jst(seconds_ago), "OriginTime": jst(seconds_ago + 10), "Hypocenter": "千葉県北西部",
            "Latitude": 35.7, "Longitude": 140.1, "Magunitude": 5.5, "Depth": 70, "MaxIntensity": "5弱",
            "Accuracy": {"Epicenter": "IPF 法（5 点以上）", "Depth": "IPF 法（5 点以上）", "Magnitude": "防災科研システム"},
            "MaxIntChange": {"String": "不明、未設定時、キャンセル時", "Reason": "不明、未設定時、キャンセル時"},
            "WarnArea": [{"Chiiki": "東京都２３区", "Shindo1": "5弱", "Shindo2": "4", "Time": "120000",
                          "Type": "警報", "Arrive": False}] if warning else [],
            "isSea": False, "isTraining": False, "isAssumption": False, "isWarn": warning, "isFinal": False,
            "isCancel": False, "OriginalText": ""}


def p2p_warning(message_id, event, serial, seconds_ago=5):
    return {"code": 556, "id": message_id, "time": jst(seconds_ago) + ".123", "cancelled": False, "test": False,
            "issue": {"eventId": event, "serial": str(serial), "time": jst(seconds_ago)},
            "earthquake": {"originTime": jst(seconds_ago + 10), "arrivalTime": jst(seconds_ago + 8), "condition": "",
                           "hypocenter": {"name": "千葉県北西部", "reduceName": "千葉県", "latitude": 35.7,
                                          "longitude": 140.1, "depth": 70, "magnitude": 5.5}},
            "areas": [{"pref": "東京都", "name": "東京都２３区", "scaleFrom": 45, "scaleTo": 45, "kindCode": "10",
                       "arrivalTime": None}]}


def events_serials(lines):
    return [tuple(line.split(",")[1:3]) for line in lines]


def test_wolfx_reports_pings_and_catch_up(processes):
    fake = processes("fake", "wolfx")
    fake.order(latest=wolfx_report("20261216120001", 1))
    feed = processes("feed", ["--source", "wolfx", "--wolfx-url", f"ws://127.0.0.1:{fake.ws}/jma_eew",
                              "--silence-seconds", "3"])
    fake.wait_event("recv", text="query_jmaeew")
    feed.wait_for(lambda: len(feed.out) == 1, what="the latest report")
    feed.wait_told("wolfx: forwarded 20261216120001 #1 forecast, ")
    fake.order(send=json.dumps(wolfx_report("20261216120001", 2), ensure_ascii=False))
    feed.wait_for(lambda: len(feed.out) == 2, what="a live report")
    # A silent link gets the text ping; the answer keeps the connection.
    fake.wait_event("recv", 2, timeout=15, text="ping")
    assert len(fake.events("open")) == 1

    # After a new connection the latest report is asked for again: the one forwarded
    # already is not forwarded twice, one issued too long ago not at all.
    fake.order(latest=wolfx_report("20261216120001", 2))
    fake.order(drop=True)
    fake.wait_event("recv", 2, text="query_jmaeew")
    fake.order(latest=wolfx_report("20261216120009", 1, seconds_ago=600))
    fake.order(drop=True)
    fake.wait_event("recv", 3, text="query_jmaeew")
    feed.wait_told("wolfx:a catch-up report issued 60")
    fake.order(send=json.dumps(wolfx_report("20261216120001", 3), ensure_ascii=False))
    feed.wait_for(lambda: len(feed.out) == 3, what="the third report")
    assert events_serials(feed.out) == [("20261216120001", "1"), ("20261216120001", "2"), ("20261216120001", "3")]


def test_p2pquake_warnings_repeats_and_history(processes):
    fake = processes("fake", "p2pquake")
    fake.order(history=[p2p_warning("h2", "20261216130001", 1), {"code": 551, "id": "q1"},
                        p2p_warning("h1", "20261216130000", 1, seconds_ago=600)])
    feed = processes("feed", ["--source", "p2pquake", "--p2pquake-url", f"ws://127.0.0.1:{fake.ws}/v2/ws",
                              "--p2pquake-api", f"http://127.0.0.1:{fake.http}/v2"])
    assert fake.wait_event("http", method="GET")[0]["path"] == "/v2/history?codes=556&limit=10"
    feed.wait_for(lambda: len(feed.out) == 1, what="the recent warning of the history")
    feed.wait_told("p2pquake:a catch-up report issued 60")
    feed.wait_told("p2pquake: forwarded 20261216130001 #1 warning, ")

    live = json.dumps(p2p_warning("x1", "20261216130001", 2), ensure_ascii=False)
    fake.order(send=json.dumps({"code": 551, "id": "q2", "time": jst(1)}))
    fake.order(send=live)
    fake.order(send=live)
    feed.wait_for(lambda: len(feed.out) == 2, what="the live warning")

    # After a drop the history is read again; what came before is not forwarded twice.
    fake.order(history=[p2p_warning("h3", "20261216130001", 3), p2p_warning("x1", "20261216130001", 2)])
    fake.order(drop=True)
    fake.wait_event("http", 2, method="GET")
    feed.wait_for(lambda: len(feed.out) == 3, what="the warning issued while the link was down")
    fake.order(send=json.dumps(p2p_warning("x4", "20261216130001", 4), ensure_ascii=False))
    feed.wait_for(lambda: len(feed.out) == 4, what="the next live warning")
    assert events_serials(feed.out) == [("20261216130001", str(n)) for n in (1, 2, 3, 4)]


def test_same_report_from_two_services_gives_one_line(processes):
    dmdata = processes("fake", "dmdata")
    p2p = processes("fake", "p2pquake")
    feed = processes("feed", ["--source", "dmdata", "--source", "p2pquake",
                              "--dmdata-api", f"http://127.0.0.1:{dmdata.http}/v2",
                              "--p2pquake-url", f"ws://127.0.0.1:{p2p.ws}/v2/ws",
                              "--p2pquake-api", f"http://127.0.0.1:{p2p.http}/v2"], key="k")
    feed.wait_told("dmdata: connected")
    feed.wait_told("p2pquake: connected")
    dmdata.order(data=str(TELEGRAMS / "warning-areas.xml"), id="d1")
    feed.wait_told("dmdata: forwarded 20240101161010 #4 warning")
    p2p.order(send=json.dumps(p2p_warning("w4", "20240101161010", 4), ensure_ascii=False))
    p2p.order(send=json.dumps(p2p_warning("w5", "20240101161010", 5), ensure_ascii=False))
    feed.wait_told("p2pquake: forwarded 20240101161010 #5 warning")
    feed.wait_for(lambda: len(feed.out) == 2, what="two lines")
    assert events_serials(feed.out) == [("20240101161010", "4"), ("20240101161010", "5")]
    assert not feed.told("p2pquake: forwarded 20240101161010 #4")


@pytest.mark.parametrize("drills", [False, True])
def test_test_deliveries_only_with_drills(processes, drills):
    fake = processes("fake", "p2pquake")
    feed = processes("feed", ["--source", "p2pquake", "--p2pquake-url", f"ws://127.0.0.1:{fake.ws}/v2/ws",
                              "--p2pquake-api", f"http://127.0.0.1:{fake.http}/v2"] + (["--drills"] if drills else []))
    feed.wait_told("p2pquake: connected")
    fake.order(send=json.dumps(dict(p2p_warning("t1", "20261216150001", 1), test=True), ensure_ascii=False))
    fake.order(send=json.dumps(p2p_warning("t2", "20261216150002", 1), ensure_ascii=False))
    feed.wait_for(lambda: any(",20261216150002," in line for line in feed.out), what="the line of the live warning")
    assert [event for event, _ in events_serials(feed.out)] == (["20261216150001"] if drills else []) + ["20261216150002"]


def test_end_of_standard_input_ends_only_with_its_option(processes):
    fake = processes("fake", "wolfx")
    url = ["--source", "wolfx", "--wolfx-url", f"ws://127.0.0.1:{fake.ws}/jma_eew"]
    piped = processes("feed", url + ["--exit-with-stdin"], stdin=subprocess.PIPE)
    # Without the option an input at its end from the start, as /dev/null under a service, changes nothing.
    detached = processes("feed", url, stdin=subprocess.DEVNULL)
    fake.wait_event("open", 2)
    fake.order(send=json.dumps(wolfx_report("20261216160001", 1), ensure_ascii=False))
    for feed in (piped, detached):
        feed.wait_for(lambda feed=feed: len(feed.out) == 1, what="the report")

    began = time.monotonic()
    piped.process.stdin.close()
    assert piped.process.wait(5) == 0
    assert time.monotonic() - began < 2
    assert fake.wait_event("closed")[0]["code"] == 1000
    assert detached.process.poll() is None
