"""A report written by the companion becomes a mail in a real mailbox."""

from rumbla import WORKED_LINE, Smtpd, ini_text, report, wait_until

MAP_LINK = "https://maps.google.com/maps?t=k&ll=36.0,136.0&q=39.26,146.42&z=5&output=classic&dg=opt"
MARKER_ID = "20991231235959"


def assert_quiet(program, smtpd, count):
    """Nothing beyond `count` mails came: a marker report of a new series, sent last, is
    mailed next, and mails go out in order."""
    program.companion("clear")
    program.send(report(mag="9.9", eq_id=MARKER_ID, areas="341"))
    mails = smtpd.wait_messages(count + 1)
    assert len(mails) == count + 1, [m["subject"] for m in mails]
    assert mails[count]["subject"].split()[2] == "M9.9"


def test_worked_example_arrives(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    program.start_listening()
    program.send(WORKED_LINE)
    [mail] = smtpd.wait_messages(1)
    assert mail["subject"] == "(Test)地震 三陸沖 M7.2 最大:5弱 到達"
    assert mail["rcpt_tos"] == ["taro@example.jp"]
    lines = mail["body"].splitlines()
    assert lines[0].startswith("(") and lines[0].endswith(" 現在)")
    assert lines[1] == ""
    assert lines[2:13] == ["第3報(終)", "発生:2014/01/12 21:45:22", "震央:三陸沖", "規模:7.2",
                           "深さ:30km", "予想:1.2", "精度:テリトリー法（中）", "警報:",
                           "岩手県沿岸北部 岩手県沿岸南部 宮城県北部", "", MAP_LINK]
    assert len(lines) == 13


def test_series_is_tested_once_until_init(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    program.start_listening()
    program.send(report(mag="4.0", number="1", final="0"), report(mag="5.5", number="2", final="0"))
    first = smtpd.wait_messages(1)
    assert [m["subject"] for m in first] == ["(Test)地震 三陸沖 M5.5 最大:5弱 到達"]
    program.send(report(mag="0.0", number="3"))
    assert smtpd.wait_messages(2)[1]["subject"] == "(Test)地震 三陸沖 M0.0 最大:5弱 到達"

    program.companion("clear")  # empties the list and posts init
    program.send(report(mag="4.0", eq_id="20140112220000"), report(mag="6.0", eq_id="20140112220000"))
    mails = smtpd.wait_messages(3)
    assert_quiet(program, smtpd, 3)
    assert mails[2]["subject"] == "(Test)地震 三陸沖 M6.0 最大:5弱 到達"


def test_one_received_reads_every_new_line(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    program.start_listening()
    program.companion("add", *(report(mag=m, number=n) for m, n in (("5.1", "1"), ("5.2", "2"), ("5.3", "3"))))
    program.companion("post", "received")
    mails = smtpd.wait_messages(3)
    assert [m["subject"].split()[2] for m in mails] == ["M5.1", "M5.2", "M5.3"]


def test_cancel_after_a_mailed_report(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    program.start_listening()
    program.send(report(mag="6.0"), report(kind="3"))
    mails = smtpd.wait_messages(2)
    assert mails[1]["subject"] == "キャンセル報"
    assert mails[1]["body"].splitlines() == ["速報(ID:20140112214522)は", "キャンセル（取り消し）されました。"]


def test_companion_conditions_and_area_code(smtpd, make_program):
    program = make_program(ini_text(smtpd.port, UseShakeyeCondition="1"))
    program.start_listening()
    # Magnitude 4.0, intensity 5.0, warnings only, intensity row on.
    program.companion("post", "popup", str(8 + 65536 * 10), "5")
    program.send(report(mag="9.0", areas="210211"), report(mag="3.0", areas="340341342"))
    [mail] = smtpd.wait_messages(1)
    assert mail["subject"].split()[2] == "M3.0"

    program.companion("clear")  # empties the list and posts init
    program.companion("post", "area", "1000")
    program.send(report(mag="4.1", areas="340341342"))
    program.companion("post", "area", "341")
    program.send(report(mag="4.2", areas="340341342"))
    mails = smtpd.wait_messages(2)
    assert_quiet(program, smtpd, 2)
    assert mails[1]["subject"].split()[2] == "M4.2"


def test_short_line_mails_nothing(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    program.start_listening()
    program.send("2,201401122145", report(mag="6.0"))
    mails = smtpd.wait_messages(1)
    assert_quiet(program, smtpd, 1)
    assert mails[0]["subject"].split()[2] == "M6.0"


def test_close_guard_and_debug_start(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    first = program.start_listening()
    second = program.start()
    assert second.wait(10) == 0
    debug = program.start("debug")
    # The debug instance finds the socket in use, says so, and runs on.
    wait_until(lambda: "CompanionListener.Listen" in program.log("RumblaError.log"),
               what="the debug instance's error line")
    assert debug.poll() is None

    program.companion("post", "close")
    assert first.wait(20) == 0
    text = program.ini.read_bytes().decode("utf-8-sig")
    assert "; written by the end-to-end tests" not in text
    # Keys the file did not hold are added by the settings window at its destruction.
    assert "NotSendToSelf=1" in text.splitlines()
    assert debug.poll() is None


def test_close_finishes_the_mail_in_hand(tmp_path, make_program):
    slow = Smtpd(tmp_path, "--delay", "0.5")
    try:
        program = make_program(ini_text(slow.port))
        proc = program.start_listening()
        program.send(WORKED_LINE)
        wait_until(lambda: "Connected" in program.log("RumblaInfo.log"), what="the mail in hand")
        program.companion("post", "close")
        assert proc.wait(30) == 0
        assert len(slow.messages()) == 1
        assert "relay:Sending Completed" in program.log("RumblaInfo.log")
    finally:
        slow.stop()
