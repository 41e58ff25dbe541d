"""Shared fixtures for the codec tests."""

from io import BytesIO

import pytest
from kaitaistruct import KaitaiStream


def pytest_configure(config):
    config.addinivalue_line("markers", "slow: long loops (memory, random input); deselect with -m 'not slow'")


def make_stream(data=b""):
    """A read stream over `data`, positioned at its first byte."""
    return KaitaiStream(BytesIO(bytes(data)))


def make_out_stream(n, fill=0):
    """A write stream over exactly `n` bytes of `fill`."""
    return KaitaiStream(BytesIO(bytes([fill]) * n))


@pytest.fixture
def stream():
    return make_stream


@pytest.fixture
def out_stream():
    return make_out_stream
