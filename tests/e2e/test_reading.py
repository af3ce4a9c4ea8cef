"""The reading position survives a restart of the relay and a section made again."""

from rumbla import report, ini_text, wait_until


def test_restarted_relay_mails_no_report_again(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    first = program.start_listening()
    program.send(report(number="1"))
    smtpd.wait_messages(1)
    program.companion("post", "close")
    assert first.wait(20) == 0

    program.start_listening()
    program.send(report(number="2"))
    smtpd.wait_messages(2)
    # The marker of the second run: every report before it has arrived by now.
    program.send(report(number="3"))
    messages = smtpd.wait_messages(3)
    assert len(messages) == 3
    assert [mail["body"].splitlines()[2] for mail in messages] == ["第1報(終)", "第2報(終)", "第3報(終)"]


def test_remade_section_is_read_from_its_first_line(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    program.start_listening()
    program.send(report(number="1"))
    smtpd.wait_messages(1)

    program.companion("remove")
    program.send(report(number="2"))
    messages = smtpd.wait_messages(2)
    assert messages[1]["body"].splitlines()[2] == "第2報(終)"
    wait_until(lambda: "The live section was made again" in program.log("RumblaInfo.log"),
               what="the line about the section made again")
    program.send(report(number="3"))
    messages = smtpd.wait_messages(3)
    assert [mail["body"].splitlines()[2] for mail in messages] == ["第1報(終)", "第2報(終)", "第3報(終)"]
