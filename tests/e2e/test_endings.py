"""The program ends cleanly on signals and keeps running when its logs cannot be written."""

import signal
import socket
import subprocess
import struct

import pytest

from rumbla import WORKED_LINE, Smtpd, ini_text, report, wait_until

RECEIVED = 0x0400 + 63  # WM_USER + 63


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP])
def test_signal_runs_the_approved_close(smtpd, make_program, signum):
    program = make_program(ini_text(smtpd.port))
    proc = program.start_listening()
    program.send(WORKED_LINE)
    smtpd.wait_messages(1)
    proc.send_signal(signum)
    assert proc.wait(20) == 0
    lines = program.ini.read_bytes().decode("utf-8-sig").splitlines()
    # Written by the program: every section, including keys the test's file did not hold.
    assert "; written by the end-to-end tests" not in lines
    for line in ("[SendMail]", "NotSendToSelf=1", "[AddressList]", "Address000=taro@example.jp",
                 "[Account000]", "[Contents]", "MapURL=1"):
        assert line in lines


def test_end_sends_the_queued_reports_too(tmp_path, make_program):
    slow = Smtpd(tmp_path, "--delay", "0.2")
    try:
        program = make_program(ini_text(slow.port))
        proc = program.start_listening()
        program.send(report(number="1"), report(number="2"), report(number="3"))
        proc.send_signal(signal.SIGHUP)
        assert proc.wait(30) == 0
        bodies = [mail["body"].splitlines()[2] for mail in slow.messages()]
        assert bodies == ["第1報(終)", "第2報(終)", "第3報(終)"]
        assert program.log("RumblaInfo.log").count("relay:Sending Completed") == 3
        assert program.log("RumblaError.log") == ""
    finally:
        slow.stop()


def test_full_disk_at_the_end_keeps_the_settings_file(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    before = program.ini.read_bytes()
    program.companion("create")  # the section is the companion's: no room needed for it
    proc = program.start_listening(file_size=len(before) // 2, stderr=subprocess.PIPE)
    proc.send_signal(signal.SIGTERM)
    _, errors = proc.communicate(timeout=20)
    assert proc.returncode == 0
    assert program.ini.read_bytes() == before
    assert list(program.dir.glob("Rumbla.ini*")) == [program.ini]
    told = errors + program.log("RumblaError.log")
    assert "TRumblaMainForm.FormDestroy:Cannot write file" in told, told


def test_debug_instance_leaves_the_settings_file_to_the_running_one(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    first = program.start_listening()
    debug = program.start("--debug")
    wait_until(lambda: "CompanionListener.Listen:" in program.log("RumblaError.log"),
               what="the debug instance's start beside the first")
    # The running instance saves a change; the debug one still holds the file as it read it.
    changed = program.ini.read_bytes().replace(b"ConMagValue=10", b"ConMagValue=9")
    program.ini.write_bytes(changed)
    debug.send_signal(signal.SIGTERM)
    assert debug.wait(20) == 0
    assert program.ini.read_bytes() == changed
    assert "Another instance runs: the settings file is left to it" in program.log("RumblaInfo.log")

    # Alone, a debug instance writes the file as any instance does.
    program.companion("post", "close")
    assert first.wait(20) == 0
    alone = program.start("--debug")
    wait_until(lambda: program.log("RumblaError.log").count("CompanionListener.Listen:") == 1
               and program.socket.exists(), what="the debug instance alone")
    alone.send_signal(signal.SIGTERM)
    assert alone.wait(20) == 0
    assert "NotSendToSelf=1" in program.ini.read_bytes().decode("utf-8-sig")


def test_unwritable_logs_leave_the_program_running(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    for name in ("RumblaError.log", "RumblaInfo.log"):
        (program.dir / name).mkdir()
    proc = program.start_listening()

    # A record cut short: the program logs it (to standard error now) and goes on.
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sender:
        sender.connect(str(program.socket))
        sender.sendall(struct.pack("<I", RECEIVED)[:3])
    # A debug second start finds the socket in use and runs on.
    errors = program.dir.parent / "debug-stderr.txt"
    with errors.open("wb") as stream:
        debug = program.start("debug", stderr=stream)
    wait_until(lambda: b"CompanionListener.Listen:" in errors.read_bytes(),
               what="the debug instance's error line on standard error")
    assert debug.poll() is None

    program.send(WORKED_LINE)
    smtpd.wait_messages(1)
    assert proc.poll() is None
    program.companion("post", "close")
    assert proc.wait(20) == 0
    assert debug.poll() is None
