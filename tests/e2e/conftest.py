import pytest

from rumbla import Program, Smtpd


@pytest.fixture
def smtpd(tmp_path):
    server = Smtpd(tmp_path)
    yield server
    server.stop()


@pytest.fixture
def make_program(tmp_path):
    programs = []

    def make(ini=None, name="p", installed=False):
        folder = tmp_path / name
        folder.mkdir()
        program = Program(folder, ini, installed)
        programs.append(program)
        return program

    yield make
    for program in programs:
        program.close()
