"""Telegrams fed by rumbla-feed into the running program become the right mails."""

import pathlib
import subprocess

from rumbla import BIN, ini_text

TELEGRAMS = pathlib.Path(__file__).resolve().parents[1] / "feed" / "telegrams"
PLACE = ["--lat", "35.68", "--lon", "139.77"]


def feed(program, *args, stdin=None):
    env = dict(program.env, TZ="Asia/Tokyo")
    result = subprocess.run([str(BIN / "rumbla-feed"), *PLACE, *args], env=env, input=stdin,
                            capture_output=True, timeout=120)
    assert result.returncode == 0, result.stderr.decode()
    assert result.stderr == b""


def test_warning_cancel_and_drill(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    program.start_listening()
    feed(program, "--area", "390", *(str(TELEGRAMS / name) for name in ("warning-areas.xml", "cancel.xml", "drill.xml")))
    warning, cancel, drill = [mail["subject"] for mail in smtpd.wait_messages(3)]
    assert warning.endswith("能登半島沖 M7.0 最大:6弱 到達") and not warning.startswith("(")
    assert cancel == "キャンセル報"
    assert drill.startswith("(訓練)") and "東京湾 M7.3 最大:7" in drill


def test_stream_of_45_telegrams_arrives_in_order(smtpd, make_program):
    # Magnitude 0 passes the conditions, so the first report opens the series and every
    # report after it is mailed: one mail per line the program read.
    program = make_program(ini_text(smtpd.port, ConMagValue="0"))
    program.start_listening()
    forecast = (TELEGRAMS / "forecast.xml").read_bytes()
    stream = b"".join(forecast.replace(b"<Serial>2</Serial>", b"<Serial>%d</Serial>" % n) + b"\n"
                      for n in range(1, 46))
    feed(program, "-", stdin=stream)
    mails = smtpd.wait_messages(45, timeout=120)
    assert len(mails) == 45
    assert [mail["body"].splitlines()[2] for mail in mails] == ["第%d報" % n for n in range(1, 46)]


def test_cancel_fed_by_a_later_run_rides_on_the_warning(smtpd, make_program):
    # One run per telegram, as a script calls it: the series is the section's, not the run's.
    program = make_program(ini_text(smtpd.port))
    program.start_listening()
    feed(program, "--area", "390", str(TELEGRAMS / "warning-areas.xml"))
    smtpd.wait_messages(1)
    feed(program, "--area", "390", str(TELEGRAMS / "cancel.xml"))
    warning, cancel = [mail["subject"] for mail in smtpd.wait_messages(2)]
    assert warning.endswith("能登半島沖 M7.0 最大:6弱 到達")
    assert cancel == "キャンセル報"
