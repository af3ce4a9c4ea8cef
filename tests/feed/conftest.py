import pytest

from sources import Fake, Feed


@pytest.fixture
def processes():
    """Starts fakes and feeders; ends every one with the test."""
    started = []

    def start(kind, *args, **kwargs):
        process = (Fake if kind == "fake" else Feed)(*args, **kwargs)
        started.append(process)
        return process

    yield start
    for process in reversed(started):
        process.stop()
