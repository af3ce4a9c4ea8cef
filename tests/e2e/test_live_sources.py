"""Two live services carrying one series, through rumbla-feed into the running program:
one mail per forecast update and one per warning, whichever service brings it first."""

import json
import pathlib
import sys

import pytest

from rumbla import ini_text

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "feed"))
from sources import FEED, PLACE, TELEGRAMS, Fake, Lines, telegram  # noqa: E402
from test_feed_services import wolfx_report  # noqa: E402

EVENT = "20240101161010"


@pytest.fixture
def services():
    fakes = [Fake("dmdata"), Fake("wolfx")]
    yield fakes
    for fake in fakes:
        fake.stop()


def test_one_mail_per_update_and_per_warning(smtpd, make_program, services, tmp_path):
    dmdata, wolfx = services
    program = make_program(ini_text(smtpd.port, ConMagValue="0"))
    program.start_listening()
    env = dict(program.env, TZ="Asia/Tokyo", RUMBLA_DMDATA_KEY="e2e-key")
    feed = Lines([str(FEED), *PLACE, "--source", "dmdata", "--dmdata-api", f"http://127.0.0.1:{dmdata.http}/v2",
                  "--source", "wolfx", "--wolfx-url", f"ws://127.0.0.1:{wolfx.ws}/jma_eew"], env=env)
    try:
        dmdata.wait_event("open")
        wolfx.wait_event("open")

        def forwarded(source, serial):
            text = f"{source}: forwarded {EVENT} #{serial} "
            feed.wait_for(lambda: any(text in line for line in feed.err), what=text)

        dmdata.order(data=str(TELEGRAMS / "same-serial-forecast.xml"), id="f4")
        forwarded("dmdata", 4)
        # The same forecast update again, from the other service and as its ground-motion telegram.
        wolfx.order(send=json.dumps(wolfx_report(EVENT, 4), ensure_ascii=False))
        dmdata.order(data=str(TELEGRAMS / "same-serial-ground-motion.xml"), id="g4")
        # The warning counts on its own: its number 4 is no repeat of forecast 4.
        dmdata.order(data=str(TELEGRAMS / "warning-areas.xml"), id="w4")
        feed.wait_for(lambda: sum(f"forwarded {EVENT} #4 " in line for line in feed.err) == 2, what="the warning")
        wolfx.order(send=json.dumps(wolfx_report(EVENT, 5, warning=True), ensure_ascii=False))
        forwarded("wolfx", 5)
        later = telegram(tmp_path, 5, "same-serial-forecast.xml")
        later.write_text(later.read_text(encoding="utf-8").replace("<Serial>4</Serial>", "<Serial>5</Serial>"),
                         encoding="utf-8")
        dmdata.order(data=str(later), id="f5")

        # A report of another earthquake on each link marks the end of what came before on it.
        wolfx.order(send=json.dumps(wolfx_report("20261216000001", 1), ensure_ascii=False))
        dmdata.order(data=str(TELEGRAMS / "forecast.xml"), id="marker")
        feed.wait_for(lambda: any("forwarded 20261216000001 #1" in line for line in feed.err)
                      and any("forwarded 20240302090021 #2" in line for line in feed.err), what="both markers")
        mails = smtpd.wait_messages(5)
        assert len(mails) == 5, [mail["subject"] for mail in mails]
        series = [mail["body"].splitlines()[2] for mail in mails[:3]]
        assert series == ["第4報", "第4報", "第5報"]
        assert "警報" in mails[1]["body"] and "東京都２３区" not in mails[0]["body"]
    finally:
        feed.stop()
