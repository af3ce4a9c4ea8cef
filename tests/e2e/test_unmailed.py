"""A report that cannot be mailed says why, and a mail that cannot be sent properly is not."""

import json

from rumbla import ini_text, report, wait_until


def test_account_without_sender_address_fails_each_mail_without_connecting(smtpd, make_program):
    program = make_program(ini_text(smtpd.port).replace("FromAddress=rumbla@example.jp", "FromAddress="))
    program.start_listening()
    program.send(report(number="1"), report(number="2"))
    def refusals():
        return [line for line in program.log("RumblaError.log").splitlines()
                if "The account has no valid sender address" in line]

    wait_until(lambda: len(refusals()) >= 2, what="two error lines")
    lines = refusals()
    assert len(lines) == 2 and all("-TSendMailForm.SendMail:" in line for line in lines)
    events = [json.loads(line) for line in smtpd.events.read_text(encoding="utf-8").splitlines()]
    assert not any("connect" in event for event in events)


def test_only_the_sender_as_recipient_is_said_once_per_series(smtpd, make_program):
    program = make_program(ini_text(smtpd.port).replace("Address000=taro@example.jp",
                                                        "Address000=rumbla@example.jp"))
    program.start_listening()
    said = "-TSendMailForm.SendEach:送信先が送信者と同じアドレスだけです"

    def lines():
        return [line for line in program.log("RumblaInfo.log").splitlines() if said in line]

    # send returns once the relay has read the lines, and the reason is logged as they are read.
    program.send(report(number="1"), report(number="2"))
    assert len(lines()) == 1
    program.send(report(number="1", eq_id="20140112230000"))
    assert len(lines()) == 2
    assert smtpd.messages() == []
