"""rumbla-companion as a feeder: many lines at once, past the end of the section."""

import subprocess

from rumbla import BIN, ini_text, report


def test_lines_piped_at_once_all_arrive_in_order(smtpd, make_program):
    program = make_program(ini_text(smtpd.port))
    program.start_listening()
    # 45 lines wrap the 31-entry section; each its own earthquake, told apart by magnitude.
    magnitudes = ["%.1f" % (5.0 + i / 10) for i in range(45)]
    lines = [report(mag=m, eq_id="201401122145%02d" % i) for i, m in enumerate(magnitudes)]
    fed = subprocess.run([str(BIN / "rumbla-companion"), "send", "-"], input="\n".join(lines) + "\n",
                         env=program.env, capture_output=True, text=True, timeout=120)
    assert fed.returncode == 0, fed.stderr
    mails = smtpd.wait_messages(45, timeout=120)
    assert [m["subject"].split()[2] for m in mails] == ["M" + m for m in magnitudes]
