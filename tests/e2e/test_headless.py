"""The program without a display: it falls back to the offscreen platform and relays."""

import subprocess

import pytest

from rumbla import WORKED_LINE, ini_text, wait_until

NO_DISPLAY = "TRumblaProgram.Start:No display: running headless on the offscreen platform"


@pytest.mark.parametrize("args, display, told", [
    ([], None, True),                                 # nothing to open: Qt falls back
    (["--headless", "--debug"], ":99", False),       # asked for: the display is never tried
])
def test_runs_headless_and_mails_a_report(smtpd, make_program, args, display, told):
    program = make_program(ini_text(smtpd.port))
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        program.env.pop(name, None)
    if display:
        program.env["DISPLAY"] = display
    proc = program.start_listening(*args, stderr=subprocess.PIPE)
    program.send(WORKED_LINE)
    [mail] = smtpd.wait_messages(1)
    assert mail["subject"] == "(Test)地震 三陸沖 M7.2 最大:5弱 到達"
    program.companion("post", "close")
    _, errors = proc.communicate(timeout=20)
    assert proc.returncode == 0
    assert (NO_DISPLAY in program.log("RumblaInfo.log")) == told
    said = [line for line in errors.splitlines() if "No display" in line]
    assert said == (["rumbla: No display: running headless on the offscreen platform"] if told else [])
    assert program.log("RumblaError.log") == ""
