"""The relay runs its own rumbla-feed for the sources ticked in its settings file, against the
local stand-ins of the services."""

import base64
import json
import os
import pathlib
import signal
import subprocess
import sys
import time

import pytest

from rumbla import BIN, ini_text, report, wait_until

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "feed"))
from sources import PLACE, Fake  # noqa: E402
from test_feed_services import wolfx_report  # noqa: E402

KEY = "dmdata-secret-e2e-4b1d"


@pytest.fixture
def fakes():
    started = []

    def start(mode):
        fake = Fake(mode)
        started.append(fake)
        return fake

    yield start
    for fake in started:
        fake.stop()


def feeding(make_program, smtpd, **feed):
    """A program that mails every report, with rumbla-feed beside it and the [Feed] section given."""
    place = {"Latitude": PLACE[1], "Longitude": PLACE[3]}
    section = ["[Feed]"] + ["%s=%s" % item for item in {**place, **feed}.items()]
    program = make_program(ini_text(smtpd.port, ConMagValue="0") + "\r\n".join(section) + "\r\n")
    program.add_feeder()
    program.env["TZ"] = "Asia/Tokyo"
    return program


def feeders(parent):
    """The rumbla-feed processes whose parent is parent."""
    found = []
    for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            text = stat.read_text()
        except OSError:
            continue
        name, rest = text[text.index("(") + 1:text.rindex(")")], text[text.rindex(")") + 2:].split()
        if name == "rumbla-feed" and int(rest[1]) == parent and rest[0] != "Z":
            found.append(int(stat.parent.name))
    return found


def gone(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().split(")")[-1].split()[0] == "Z"
    except OSError:
        return True


def wolfx_warning(fake, event, magnitude=5.5):
    fake.order(send=json.dumps(dict(wolfx_report(event, 1), Magunitude=magnitude), ensure_ascii=False))


def test_child_relays_comes_back_and_dies_with_the_relay(smtpd, make_program, fakes):
    wolfx = fakes("wolfx")
    program = feeding(make_program, smtpd, Wolfx="1", WolfxUrl=f"ws://127.0.0.1:{wolfx.ws}/jma_eew")
    relay = program.start_listening()
    first = wait_until(lambda: feeders(relay.pid), what="the feeder child")
    wolfx.wait_event("open")
    wolfx_warning(wolfx, "20261216170001")
    smtpd.wait_messages(1)

    os.kill(first[0], signal.SIGKILL)
    began = time.monotonic()
    second = wait_until(lambda: [pid for pid in feeders(relay.pid) if pid not in first], timeout=10,
                        what="a new feeder child")
    assert time.monotonic() - began < 2, "the first pause is 1 s"
    wolfx.wait_event("open", 2)
    wolfx_warning(wolfx, "20261216170002")
    mails = smtpd.wait_messages(2)
    assert len(mails) == 2
    assert "rumbla-feed:wolfx: connected" in program.log("RumblaInfo.log")

    # A killed relay leaves no feeder behind.
    relay.kill()
    relay.wait(10)
    wait_until(lambda: gone(second[0]), what="the feeder to end with the relay")


def test_no_source_no_child(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    program.add_feeder()
    relay = program.start_listening()
    program.send(report())
    smtpd.wait_messages(1)
    assert feeders(relay.pid) == []
    # Not even one that ended at once.
    assert "rumbla-feed" not in program.log("RumblaInfo.log") + program.log("RumblaError.log")


def test_key_only_in_the_childs_environment(smtpd, make_program, fakes):
    dmdata = fakes("dmdata")
    stored = subprocess.run([str(BIN / "rumbla"), "--scramble-password"], input=KEY + "\n", capture_output=True,
                            text=True, timeout=30, check=True).stdout.strip()
    program = feeding(make_program, smtpd, DMData="1", DMDataKey=stored,
                      DMDataApi=f"http://127.0.0.1:{dmdata.http}/v2")
    relay = program.start_listening()
    post = dmdata.wait_event("http", method="POST")[0]
    assert post["headers"]["Authorization"] == "Basic " + base64.b64encode(f"{KEY}:".encode()).decode()
    dmdata.wait_event("open")
    child = wait_until(lambda: feeders(relay.pid), what="the feeder child")[0]
    assert KEY.encode() in pathlib.Path(f"/proc/{child}/environ").read_bytes()
    for cmdline in pathlib.Path("/proc").glob("[0-9]*/cmdline"):
        try:
            assert KEY.encode() not in cmdline.read_bytes(), cmdline
        except OSError:
            pass

    # The normal end: the feeder closes its socket, and no file the relay wrote holds the key.
    program.companion("post", "close")
    assert relay.wait(20) == 0
    assert dmdata.wait_event("closed")[0]["code"] == 1000
    assert gone(child)
    written = [program.state / name for name in ("RumblaInfo.log", "RumblaError.log", "SendMail.log", "Rumbla.ini")]
    written.append(program.socket.parent / "rumbla-feed.status.json")
    assert "rumbla-feed:dmdata: connected" in program.log("RumblaInfo.log")
    for path in written:
        if path.exists():
            assert KEY not in path.read_text(encoding="utf-8", errors="replace"), path


def test_companion_and_child_store_at_once(smtpd, make_program, fakes):
    wolfx = fakes("wolfx")
    program = feeding(make_program, smtpd, Wolfx="1", WolfxUrl=f"ws://127.0.0.1:{wolfx.ws}/jma_eew")
    program.start_listening()
    wolfx.wait_event("open")
    companion = subprocess.Popen([str(BIN / "rumbla-companion"), "send", "-"], stdin=subprocess.PIPE,
                                 env=program.env, text=True)
    count = 10
    try:
        for i in range(count):
            companion.stdin.write(report(mag="7.%d" % i, eq_id="201401122145%02d" % i) + "\n")
            companion.stdin.flush()
            wolfx_warning(wolfx, "202612161800%02d" % i, magnitude=5.0 + i / 10)
        companion.stdin.close()
        assert companion.wait(60) == 0
    finally:
        if companion.poll() is None:
            companion.kill()
    mails = smtpd.wait_messages(2 * count, timeout=60)
    magnitudes = sorted(mail["subject"].split()[2] for mail in mails)
    assert magnitudes == sorted(["M7.%d" % i for i in range(count)] + ["M5.%d" % i for i in range(count)])


def test_sources_cut_off_warn_until_one_is_back(smtpd, make_program, fakes):
    wolfx = fakes("wolfx")
    program = feeding(make_program, smtpd, Wolfx="1", WolfxUrl=f"ws://127.0.0.1:{wolfx.ws}/jma_eew",
                      AlarmSeconds="2")
    program.start_listening()
    wolfx.wait_event("open")

    wolfx.order(refuse=True, drop=True)
    warning = "TRumblaMainForm.TrayState:warning: 受信元に接続できません: Wolfx"
    wait_until(lambda: warning in program.log("RumblaInfo.log"), what="the warning state")
    assert wolfx.events("refused")
    assert program.log("RumblaInfo.log").count(warning) == 1

    wolfx.order(refuse=False)
    wolfx.wait_event("open", 2, timeout=90)
    wait_until(lambda: "TRumblaMainForm.TrayState:no warning" in program.log("RumblaInfo.log"),
               what="the warning state to clear")
