"""Settings files as people write them survive a run of the program."""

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


def test_bytes_of_no_known_encoding_are_left_alone(make_program):
    program = make_program()
    garbage = b"[Contents]\nSubjectTitle=\xff\xfe\xa0\n"
    program.ini.write_bytes(garbage)
    proc = program.start_listening()
    program.companion("post", "close")
    assert proc.wait(20) == 0
    assert program.ini.read_bytes() == garbage
    errors = program.log("RumblaError.log").splitlines()
    assert len(errors) == 1 and "neither UTF-8 nor CP932" in errors[0]
