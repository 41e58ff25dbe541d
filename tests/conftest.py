"""Shared fixtures for the codec tests."""

import gc
import importlib.util
import os
import pathlib
import subprocess
import sys
from io import BytesIO

import pytest
import kaitaistruct
from kaitaistruct import ConsistencyError, KaitaiStream

import zarn_frame_protocol

PACKAGE = "zarn_frame_protocol"
# The package under test: where each run of the Makefile says it must be found (the
# checkout, the installed wheel, the sanitizer's tree), else wherever it imported from.
PACKAGE_HOME = pathlib.Path(os.environ.get("ZARN_TEST_PACKAGE_DIR")
                            or pathlib.Path(zarn_frame_protocol.__file__).parent).resolve()
# The directory that holds it: what a fresh interpreter needs on its path.
PACKAGE_ROOT = PACKAGE_HOME.parent


def pytest_configure(config):
    config.addinivalue_line("markers", "slow: long loops (memory, random input); deselect with -m 'not slow'")
    found = pathlib.Path(zarn_frame_protocol.__file__).resolve()
    if found != PACKAGE_HOME / "__init__.py":
        raise pytest.UsageError(f"{PACKAGE} imports from {found.parent}, not from the package under test,"
                                f" {PACKAGE_HOME}")


def pytest_collection_modifyitems(items):
    """The check of where every imported module came from runs last, after every test has imported what it
    needs."""
    last = [item for item in items if item.name == "test_every_imported_module_is_the_package_under_tests_own"]
    items[:] = [item for item in items if item not in last] + last


# Under ZARN_FORCE_GENERIC=1 every module's load finds none of CPython's private layouts that it relies on for its
# shortcuts (src/core/cpython.hpp), and goes the generic way: attributes through the interpreter's own dicts of
# them, changes told by the interpreter's watchers, the engine's recursion levels taking their share of the C
# budget alone, not the thread state's Python frames. The shortcuts are taken there too, but for an enumeration
# member's value, which goes through Enum's `value` property, whose dict the engine leaves to the enum module.
FORCED_GENERIC = os.environ.get("ZARN_FORCE_GENERIC", "") not in ("", "0")
ENUM_VALUES_CALLED = "ZARN_FORCE_GENERIC=1: an enumeration member's value goes through Enum's value property"


def run_python(code, cwd=PACKAGE_ROOT, **kwargs):
    """Runs `code` in a fresh interpreter, by default one that imports the package under test; returns the
    completed process, its output as text."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, cwd=cwd, **kwargs)


def runtime_calls(run):
    """The names of the runtime's Python functions that `run()` calls, each call once, nested calls too."""
    calls = []

    def profile(frame, event, arg):
        if event == "call" and frame.f_code.co_filename == kaitaistruct.__file__:
            calls.append(frame.f_code.co_name)
    sys.setprofile(profile)
    try:
        run()
    finally:
        sys.setprofile(None)
    return calls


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


def load_fresh(name):
    """A new instance of the module `name`, loaded with whatever the test has set up."""
    found = importlib.util.find_spec(name)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def error_of(call, *args):
    """None when `call(*args)` returns, else the class of what it raised."""
    try:
        call(*args)
        return None
    except Exception as exc:
        return type(exc)


def check_outcome(rec):
    """What `rec._check()` gives: None, a ConsistencyError's (id, actual, expected), or another error's class."""
    try:
        rec._check()
        return None
    except ConsistencyError as exc:
        return (exc.id, exc.actual, exc.expected)
    except Exception as exc:
        return type(exc)


class Recorder:
    """An object whose attribute reads are logged; `fail` names attributes that are missing."""

    def __init__(self, log, tag, fail=(), **fields):
        self._log, self._tag, self._fail, self._fields = log, tag, fail, fields

    def __getattr__(self, name):
        self._log.append((self._tag, name))
        if name in self._fail:
            raise AttributeError(name)
        return self._fields[name]


def _rss_bytes():
    with open("/proc/self/statm") as fh:
        return int(fh.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def assert_memory_flat(cycle, shared, rounds):
    """Runs `cycle(i)` `rounds` times after a warm-up and asserts that neither the
    reference counts of `shared` objects, nor the allocated blocks, nor the resident
    memory grow."""
    for i in range(2000):
        cycle(i)
    gc.collect()
    refs = [sys.getrefcount(o) for o in shared]
    blocks, rss = sys.getallocatedblocks(), _rss_bytes()
    for i in range(rounds):
        cycle(i)
    gc.collect()
    assert max(sys.getrefcount(o) - r for o, r in zip(shared, refs)) < 100
    assert sys.getallocatedblocks() - blocks < 1000
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):  # the sanitizer's quarantine keeps freed memory resident
        assert _rss_bytes() - rss < 2 * 1024 * 1024


@pytest.fixture
def patch_message_class(monkeypatch):
    """Replace the message module's global `ZarnMessage` by a subclass with the given
    class attributes (undone at teardown)."""
    from zarn_frame_protocol.generated import zarn_message

    def install(**attrs):
        patched = type("ZarnMessage", (zarn_message.ZarnMessage,), attrs)
        monkeypatch.setattr(zarn_message, "ZarnMessage", patched)
        return patched
    return install


# Lines that tests leave for the end of the run (a count of generated cases, say), shown even with -q.
SUMMARY = []


def pytest_terminal_summary(terminalreporter):
    for line in SUMMARY:
        terminalreporter.write_line(line)
