"""Settings files as people write them survive a run of the program."""

import re

import pytest

from rumbla import WORKED_LINE, ini_text


def test_hand_written_utf8_keeps_its_japanese(smtpd, make_program):
    # As a Linux editor writes it: UTF-8 without a byte-order mark, LF line ends.
    program = make_program()
    program.ini.write_bytes(ini_text(smtpd.port).replace("\r\n", "\n").encode("utf-8"))
    proc = program.start_listening()
    program.send(WORKED_LINE)
    [mail] = smtpd.wait_messages(1)
    assert mail["subject"] == "(Test)地震 三陸沖 M7.2 最大:5弱 到達"

    program.companion("post", "close")
    assert proc.wait(20) == 0
    data = program.ini.read_bytes()
    assert not data.startswith(b"\xef\xbb\xbf") and b"\r" not in data
    lines = data.decode("utf-8").split("\n")
    assert "Subject=震央地名,マグニチュード,最大震度,S波の猶予時間," in lines
    assert "NotSendToSelf=1" in lines


def test_damaged_file_still_mails_and_is_left_alone(smtpd, make_program):
    # UTF-8 with stray bytes in a comment, the account's name and the second recipient's address.
    program = make_program()
    text = ini_text(smtpd.port).replace("AddressCount=1", "AddressCount=2").replace(
        "Check000=1", "Check000=1\r\nAddress001=hanako@example.jp\r\nCheck001=1")
    damaged = text.encode("utf-8").replace(b"; written", b"; \xff written").replace(
        b"Name=relay", b"Name=re\xfflay").replace(b"hanako", b"hana\xffko")
    program.ini.write_bytes(damaged)
    proc = program.start_listening()
    program.send(WORKED_LINE)
    [mail] = smtpd.wait_messages(1)
    assert mail["rcpt_tos"] == ["taro@example.jp"]
    assert mail["subject"] == "(Test)地震 三陸沖 M7.2 最大:5弱 到達"

    program.companion("post", "close")
    assert proc.wait(20) == 0
    assert program.ini.read_bytes() == damaged
    assert not (program.dir / "Rumbla.ini.bad").exists()
    lines = ", ".join(str(n) for n, line in enumerate(damaged.split(b"\r\n"), 1) if b"\xff" in line)
    errors = program.log("RumblaError.log").splitlines()
    assert len(errors) == 1 and "lines %s " % lines in errors[0], errors


def run_until_closed(program):
    proc = program.start_listening()
    program.companion("post", "close")
    assert proc.wait(20) == 0


@pytest.mark.parametrize("installed, encoding, line_end", [
    (True, "utf-8", "\n"),      # the user's own file, for the user's editor and grep
    (False, "cp932", "\r\n"),  # a portable copy, as the Windows program writes it
], ids=["installed", "portable"])
def test_first_start_writes_the_file_for_its_place(make_program, installed, encoding, line_end):
    program = make_program(installed=installed)
    run_until_closed(program)
    data = program.ini.read_bytes()
    assert not data.startswith(b"\xef\xbb\xbf")
    text = data.decode(encoding)
    assert text.count(line_end) == text.count("\n") and "SubjectTitle=地震" + line_end in text
    if not installed:
        return

    # Edited by hand: a Japanese value changed, a key taken out. The program reads the
    # value back and writes the file again, with the key, in the same form.
    edited = re.sub(r"MapURL=\d\n", "", text.replace("SubjectTitle=地震", "SubjectTitle=揺れ注意"))
    assert edited != text and "MapURL=" not in edited
    program.ini.write_bytes(edited.encode("utf-8"))
    run_until_closed(program)
    written = program.ini.read_bytes().decode("utf-8")
    assert "\r" not in written and "SubjectTitle=揺れ注意\n" in written and "MapURL=" in written
