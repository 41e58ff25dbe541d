"""A failing read, write or check names its record, operation and field in the traceback.

Each case fails once on our codec and once on the plain Python codec it stands for
(bench/reference): the exception must come out the same (class, arguments, text,
notes, cause, context), and our traceback must carry an entry per record operation
that the error passed out of, each at a line naming the field.
"""

import importlib
import pathlib
import sys
import traceback

import pytest
from kaitaistruct import BytesIO, KaitaiStream

from zarn_frame_protocol.generated import (zarn_frame, zarn_message, zarn_profile_log_1_response,
                                           zarn_profile_three_phase_intervals_response_block)

BENCH = pathlib.Path(__file__).resolve().parent.parent / "bench"
FRAME = bytes.fromhex("7e11010a0b0c020d0e0f0101ffc802011234")


def frame_read(mod, raw):
    return lambda: mod.ZarnFrame(KaitaiStream(BytesIO(raw)))._read()


def read_then(mod, op, **changes):
    """Reads the sample frame, sets `changes` and then checks or writes it."""
    def run():
        frame = mod.ZarnFrame(KaitaiStream(BytesIO(FRAME)))
        frame._read()
        for name, value in changes.items():
            setattr(frame, name, value)
        if op == "check":
            frame._check()
        else:
            frame._write(KaitaiStream(BytesIO(bytearray(len(FRAME)))))
    return run


def frame_write(mod, **changes):
    return read_then(mod, "write", **changes)


def frame_check(mod, **changes):
    return read_then(mod, "check", **changes)


def message_read(mod, name, payload):
    msg_cls = mod.ZarnMessage
    return lambda: msg_cls(len(payload), getattr(msg_cls.ObjectIdType, name), KaitaiStream(BytesIO(payload)))._read()


def profile_log_1_read(mod, raw):
    return lambda: mod.ZarnProfileLog1Response(KaitaiStream(BytesIO(raw)))._read()


def block_write(mod):
    def run():
        raw = bytes.fromhex("100e0000" "0807" "01" "010203" "0100" "2a000000" "0080")
        block = mod.ZarnProfileThreePhaseIntervalsResponseBlock(KaitaiStream(BytesIO(raw)))
        block._read()
        block.intervals[0].channel_data[0] = 2 ** 40
        block._write(KaitaiStream(BytesIO(bytearray(len(raw)))))
    return run


# (case, module, run, entries that our traceback must show, innermost last)
CASES = [
    ("write: a value out of range", "zarn_frame", lambda m: frame_write(m, control=300),
     [("ZarnFrame._write__seq", "self.control")]),
    ("write: bytes of the wrong type", "zarn_frame", lambda m: frame_write(m, crc16=7),
     [("ZarnFrame._write__seq", "self.crc16")]),
    ("read: a short header", "zarn_frame", lambda m: frame_read(m, FRAME[:9]),
     [("ZarnFrame._read", "self.source_address")]),
    ("read: a bad delimiter", "zarn_frame", lambda m: frame_read(m, b"\x7f" + FRAME[1:]),
     [("ZarnFrame._read", "self.frame_delimeter")]),
    ("read: no check sum", "zarn_frame", lambda m: frame_read(m, FRAME[:-2]),
     [("ZarnFrame._read", "self.crc16")]),
    ("read: a negative data length", "zarn_frame", lambda m: frame_read(m, FRAME[:1] + b"\x0b" + FRAME[2:]),
     [("ZarnFrame._read", "self.data")]),
    ("check: a bad delimiter", "zarn_frame", lambda m: frame_check(m, frame_delimeter=b"\x00"),
     [("ZarnFrame._check", "self.frame_delimeter")]),
    ("read: a payload record that runs short", "zarn_message", lambda m: message_read(m, "time", b"\x01\x02"),
     [("ZarnMessage._read", "self.message"), ("ZarnMessage.TimeRec._read", "self.date")]),
    ("read: a child of a list that runs short", "zarn_profile_log_1_response",
     lambda m: profile_log_1_read(m, bytes(4 + 16 + 10)),
     [("ZarnProfileLog1Response._read", "self.records"), ("ZarnProfileLog1Record._read", "self.import_b")]),
    ("write: an item of a list of values", "zarn_profile_three_phase_intervals_response_block", block_write,
     [("ZarnProfileThreePhaseIntervalsResponseBlock._write__seq", "self.intervals"),
      ("ZarnProfileThreePhaseIntervalRecord._write__seq", "self.channel_data")]),
]

OURS = {"zarn_frame": zarn_frame, "zarn_message": zarn_message,
        "zarn_profile_log_1_response": zarn_profile_log_1_response,
        "zarn_profile_three_phase_intervals_response_block": zarn_profile_three_phase_intervals_response_block}


def failure(run):
    with pytest.raises(Exception) as info:
        run()
    return info.value


def exception_facts(exc):
    return (type(exc), exc.args, str(exc), getattr(exc, "__notes__", None),
            type(exc.__cause__), type(exc.__context__), exc.__suppress_context__)


@pytest.fixture(scope="module")
def reference():
    """The plain Python codecs, imported afresh and dropped afterwards: instances of their classes shape the
    attribute layout that later instances share, which other tests compare."""
    def ours(name):
        return name == "reference" or name.startswith("reference.")
    saved = {name: mod for name, mod in sys.modules.items() if ours(name)}
    for name in saved:
        del sys.modules[name]
    sys.path.insert(0, str(BENCH))
    try:
        yield lambda name: importlib.import_module("reference." + name)
    finally:
        sys.path.remove(str(BENCH))
        for name in [name for name in sys.modules if ours(name)]:
            del sys.modules[name]
        sys.modules.update(saved)


@pytest.mark.parametrize("case, module, make, entries", CASES, ids=[c[0] for c in CASES])
def test_entries_name_record_operation_and_field(case, module, make, entries, reference):
    ours = failure(make(OURS[module]))
    theirs = failure(make(reference(module)))
    assert exception_facts(ours) == exception_facts(theirs)
    shown = [(f.name, f.line) for f in traceback.extract_tb(ours.__traceback__)
             if f.filename.startswith("zarn_frame_protocol/")]
    assert shown == entries


def test_printed_traceback_shows_the_field():
    text = "".join(traceback.format_exception(failure(frame_write(zarn_frame, control=300))))
    assert 'File "zarn_frame_protocol/generated/zarn_frame", line' in text
    assert "in ZarnFrame._write__seq\n    self.control\n" in text


def test_notes_and_chained_errors_pass_unchanged():
    class Loud:
        def __index__(self):
            try:
                raise KeyError("inner")
            except KeyError as inner:
                err = ValueError("outer")
                err.add_note("a note")
                raise err from inner

    exc = failure(frame_write(zarn_frame, control=Loud()))
    assert type(exc) is ValueError and exc.args == ("outer",)
    assert exc.__notes__ == ["a note"]
    assert type(exc.__cause__) is KeyError and exc.__cause__ is exc.__context__
    names = [f.name for f in traceback.extract_tb(exc.__traceback__)]
    assert names[-1] == "__index__" and "ZarnFrame._write__seq" in names
