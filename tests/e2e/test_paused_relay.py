"""A relay stopped while the feeder hands it a warning mails that warning once it goes on."""

import os
import signal
import subprocess
import time

from rumbla import BIN, ini_text
from test_feed import PLACE, TELEGRAMS

PAUSE_S = 15


def test_warning_handed_to_a_stopped_relay_is_mailed_after(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    relay = program.start_listening()
    os.kill(relay.pid, signal.SIGSTOP)
    stopped = time.monotonic()
    try:
        feeder = subprocess.Popen([str(BIN / "rumbla-feed"), *PLACE, str(TELEGRAMS / "warning-areas.xml")],
                                  env=dict(program.env, TZ="Asia/Tokyo"), stderr=subprocess.PIPE, text=True)
        # The feeder says so once it has waited 10 s; the rest of the pause is the scenario.
        assert "still waiting" in feeder.stderr.readline()
        time.sleep(max(0.0, PAUSE_S - (time.monotonic() - stopped)))
    finally:
        os.kill(relay.pid, signal.SIGCONT)
    subject = smtpd.wait_messages(1, timeout=60)[0]["subject"]
    assert subject.endswith("能登半島沖 M7.0 最大:6弱 到達")
    assert feeder.wait(60) == 0
    assert feeder.stderr.read() == ""
