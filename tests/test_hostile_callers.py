"""What a caller's own code can do while a codec runs, and what it must see.

Each intrusion runs twice: on the codec's own classes over the runtime's own stream
(where the codecs take their shortcuts) and on trivial subclasses of the record and
of KaitaiStream (where every field goes through its own call). Both runs must give
the same outcome: the same result or error, the same fields, the same stream
positions and the same bytes written.
"""

import builtins
import enum
import gc
import importlib
import os
import pkgutil
import subprocess
import sys
import textwrap
import types
from decimal import Decimal
from io import BytesIO
from pathlib import Path

import kaitaistruct
import pytest
from kaitaistruct import ConsistencyError, KaitaiStream

import zarn_frame_protocol
from zarn_frame_protocol.generated import (zarn_data, zarn_frame, zarn_message, zarn_profile_log_1_record,
                                           zarn_profile_log_1_response, zarn_profile_log_record_status,
                                           zarn_profile_three_phase_interval_record_status,
                                           zarn_profile_three_phase_intervals_response_block)

FRAME = bytes.fromhex("7e10010a0b0c020d0e0f0101ffc8021234")
RF = zarn_data.ZarnData.RecordFormat


def trivial(cls):
    """A subclass of `cls` that adds nothing, named as `cls`."""
    return type(cls.__name__, (cls,), {})


PLAIN = {"data": zarn_data.ZarnData, "frame": zarn_frame.ZarnFrame, "msg": zarn_message.ZarnMessage,
         "time": zarn_message.ZarnMessage.TimeRec, "u4": zarn_message.ZarnMessage.U4leValueRec,
         "stream": KaitaiStream, "pl1": zarn_profile_log_1_response.ZarnProfileLog1Response,
         "pl1rec": zarn_profile_log_1_record.ZarnProfileLog1Record,
         "status": zarn_profile_log_record_status.ZarnProfileLogRecordStatus}
SUB = {k: trivial(v) for k, v in PLAIN.items()}


def snapshot(obj, depth=0):
    """The record's own fields in their order, nested records as their fields, streams left out."""
    if isinstance(obj, kaitaistruct.KaitaiStruct) and depth < 5:
        return [(k, snapshot(v, depth + 1)) for k, v in vars(obj).items() if k not in ("_io", "_parent", "_root")]
    if isinstance(obj, KaitaiStream):
        return "<stream>"
    if isinstance(obj, (list, tuple)):
        return [snapshot(v, depth + 1) for v in obj]
    return repr(obj)


def outcome(run, *watched):
    """What `run()` gives, then what can be seen of the objects and BytesIOs watched."""
    try:
        result = ("ok", snapshot(run()))
    except Exception as exc:  # the error's class and text are part of the outcome
        result = (type(exc).__name__, str(exc))
    seen = []
    for o in watched:
        if isinstance(o, BytesIO):
            seen.append(("bytesio", o.tell(), o.getvalue()))
        else:
            seen.append(snapshot(o))
    return result, seen


def data_record(c, content, len_data=None, io_cls=None):
    bio = BytesIO(content)
    rec = c["data"](len(content) if len_data is None else len_data, (io_cls or c["stream"])(bio))
    return rec, bio


def out_frame(c, fmt=RF.default):
    data = c["data"](4)
    data.format, data.message = fmt, b"\xff\xc8\x02"
    f = c["frame"]()
    f.frame_delimeter, f.frame_length = b"\x7e", 16
    f.destination_device_type, f.destination_address = b"\x01", b"\x0a\x0b\x0c"
    f.source_device_type, f.source_address = b"\x02", b"\x0d\x0e\x0f"
    f.control, f.data, f.crc16 = 1, data, b"\x12\x34"
    return f


# ---------------------------------------------------------------- the intrusions
# Each takes the classes to use and pytest's monkeypatch, and returns the outcome.


def resolver_replaces_stream(c, mp, *, raise_after):
    bio = BytesIO(b"\x01\xff\xc8\x02")
    holder = {}

    class Evil(c["stream"]):
        @staticmethod
        def resolve_enum(en, v):
            holder["rec"]._io._io = BytesIO(bytes(8))
            if raise_after:
                raise RuntimeError("resolver failed")
            return en(v)
    mp.setattr(zarn_data, "KaitaiStream", Evil)
    rec = holder["rec"] = c["data"](4, c["stream"](bio))
    return outcome(lambda: rec._read() or rec, rec, bio)


def resolver_moves_stream(c, mp):
    bio = BytesIO(b"\x01\xff\xc8\x02\x07\x07")
    holder = {}

    class Evil(c["stream"]):
        @staticmethod
        def resolve_enum(en, v):
            holder["rec"]._io.seek(3)
            return en(v)
    mp.setattr(zarn_data, "KaitaiStream", Evil)
    rec = holder["rec"] = c["data"](4, c["stream"](bio))
    return outcome(lambda: rec._read() or rec, rec, bio)


def time_resolver_replaces_stream(c, mp):
    bio = BytesIO(bytes.fromhex("180c1f173b3b02ff"))
    holder = {}

    class Evil(c["stream"]):
        @staticmethod
        def resolve_enum(en, v):
            holder["rec"]._io._io = BytesIO(b"\x05")
            return v
    mp.setattr(zarn_message, "KaitaiStream", Evil)
    rec = holder["rec"] = c["time"](c["stream"](bio))
    return outcome(lambda: rec._read() or rec, rec, bio)


def time_value_property_moves_stream(c, mp):
    out = BytesIO(bytearray(8))
    holder = {}

    class Day(enum.Enum):
        monday = 1

        @property
        def value(self):
            holder["io"].seek(6)
            return 1
    rec = c["time"]()
    rec.year, rec.month, rec.date, rec.hour, rec.minute, rec.second = 26, 12, 17, 9, 30, 0
    rec.day_of_week = Day.monday
    io = holder["io"] = c["stream"](out)
    return outcome(lambda: rec._write__seq(io), rec, out)


def frame_data_resolver_moves_frame_stream(c, mp):
    bio = BytesIO(FRAME + b"\x99\x98")
    holder = {}

    class Evil(KaitaiStream):
        @staticmethod
        def resolve_enum(en, v):
            holder["frame"]._io.seek(5)
            return en(v)
    mp.setattr(zarn_data, "KaitaiStream", Evil)
    f = holder["frame"] = c["frame"](c["stream"](bio))
    return outcome(lambda: f._read() or f, f, bio)


def error_class_replaces_stream(c, mp):
    bio = BytesIO(b"\x7f" + bytes(20))
    holder = {}

    class Error(kaitaistruct.ValidationNotEqualError):
        def __init__(self, *args):
            holder["frame"]._io._io = BytesIO(bytes(3))
            super().__init__(*args)
    mp.setattr(zarn_frame, "kaitaistruct", types.SimpleNamespace(ValidationNotEqualError=Error))
    f = holder["frame"] = c["frame"](c["stream"](bio))
    return outcome(lambda: f._read() or f, f, bio)


def bad_delimiter(c, mp, *, size):
    bio = BytesIO(b"\x7f" + bytes(size))
    f = c["frame"](c["stream"](bio))
    return outcome(lambda: f._read() or f, f, bio)


def consistency_error_moves_stream(c, mp):
    out = BytesIO(bytearray(17))
    holder = {}

    class Error(ConsistencyError):
        def __init__(self, *args, **kwargs):
            holder["io"].seek(0)
            super().__init__(*args, **kwargs)
    mp.setattr(zarn_frame, "kaitaistruct", types.SimpleNamespace(ConsistencyError=Error))
    f = out_frame(c)
    f.data.message = b"\xff"  # the child stream keeps a zero byte: content and room still agree
    f._m_len_data = 5         # but the frame reserves five
    io = holder["io"] = c["stream"](out)
    return outcome(lambda: f._write(io), f, out)


def value_property(c, mp, *, action):
    out = BytesIO(bytearray(17))
    holder = {}

    class Fmt(enum.Enum):
        default = 1

        @property
        def value(self):
            if action == "seek":
                holder["frame"]._io.seek(16)
            else:
                holder["frame"]._io._io = BytesIO(bytearray(40))
            return 1
    f = holder["frame"] = out_frame(c, Fmt.default)
    io = c["stream"](out)
    return outcome(lambda: f._write(io), f, out)


def data_value_property_replaces_stream(c, mp):
    out = BytesIO(bytearray(4))
    holder = {}

    class Fmt(enum.Enum):
        default = 1

        @property
        def value(self):
            holder["data"]._io._io = BytesIO(bytearray(4))
            return 1
    d = holder["data"] = c["data"](4)
    d.format, d.message = Fmt.default, b"\xff\xc8\x02"
    return outcome(lambda: d._write__seq(c["stream"](out)), d, out)


class Len:
    """A data length that is not an int, whose comparisons and sums run code."""

    def __init__(self, n, on_use):
        self.n, self.on_use = n, on_use

    def __repr__(self):
        return "Len(%d)" % self.n

    def __ge__(self, other):
        self.on_use()
        return self.n >= other

    def __add__(self, other):
        self.on_use()
        return self.n + other

    def __index__(self):
        self.on_use()
        return self.n


def parameter_runs_code(c, mp):
    bio = BytesIO(b"\x01\xff\xc8\x02")
    holder = {}

    def on_use():
        holder["rec"]._io._io = BytesIO(b"\x03\x01\x02\x03")
    rec = holder["rec"] = c["data"](Len(4, on_use), c["stream"](bio))
    return outcome(lambda: rec._read() or rec, rec, bio)


def children_append(c, mp, *, action):
    out = BytesIO(bytearray(17))

    class Children(list):
        def append(self, item):
            if action == "seek":
                out.seek(16)
            else:
                item._io = BytesIO(bytearray(b"\x05" * 4))
            super().append(item)
    io = c["stream"](out)
    io.child_streams = Children()
    f = out_frame(c)
    return outcome(lambda: f._write(io), f, out)


def runtime_method_patched(c, mp, *, target):
    mp.setattr(KaitaiStream, "read_u1", lambda self: 0x7E)
    mp.setattr(KaitaiStream, "write_u4le", lambda self, v: self.write_bytes(b"WXYZ"))
    if target == "data":
        rec, bio = data_record(c, b"\x01\xff\xc8\x02")
        return outcome(lambda: rec._read() or rec, rec, bio)
    if target == "frame":
        bio = BytesIO(FRAME)
        f = c["frame"](c["stream"](bio))
        return outcome(lambda: f._read() or f, f, bio)
    if target == "time":
        bio = BytesIO(bytes.fromhex("180c1f173b3b02"))
        rec = c["time"](c["stream"](bio))
        return outcome(lambda: rec._read() or rec, rec, bio)
    out = BytesIO(bytearray(4))
    rec = c["u4"]()
    rec.value = 5
    return outcome(lambda: rec._write__seq(c["stream"](out)), rec, out)


def instance_method_set(c, mp, *, name):
    bio = BytesIO(FRAME)
    io = c["stream"](bio)
    setattr(io, name, {"read_bytes": lambda n: b"\x7e" * n, "read_u1": lambda: 0x7F,
                       "size": lambda: 3}[name])
    f = c["frame"](io)
    return outcome(lambda: f._read() or f, f, bio)


def stray_bits(c, mp, *, op):
    if op == "read":
        bio = BytesIO(FRAME)
        io = c["stream"](bio)
        io.bits = 5
        f = c["frame"](io)
        return outcome(lambda: (f._read(), io.bits)[1], f, bio)
    out = BytesIO(bytearray(7))
    io = c["stream"](out)
    io.bits = 5
    rec = c["time"]()
    rec.year, rec.month, rec.date, rec.hour, rec.minute, rec.second = 26, 12, 17, 9, 30, 0
    rec.day_of_week = zarn_message.ZarnMessage.DayOfWeekType.thursday
    return outcome(lambda: (rec._write__seq(io), io.bits)[1], rec, out)


def instance_method_set_on_output(c, mp):
    out = BytesIO(bytearray(17))
    io = c["stream"](out)
    io.write_bytes = lambda b: io._io.write(b[::-1])
    f = out_frame(c)
    return outcome(lambda: f._write(io), f, out)


def len_data_property_replaced(c, mp, *, op):
    mp.setattr(zarn_frame.ZarnFrame, "len_data", property(lambda self: 2))
    if op == "read":
        bio = BytesIO(FRAME)
        f = c["frame"](c["stream"](bio))
        return outcome(lambda: f._read() or f, f, bio)
    out = BytesIO(bytearray(17))
    f = out_frame(c)
    f.data = c["data"](2)
    f.data.format, f.data.message = RF.default, b"\xff"
    return outcome(lambda: f._write(c["stream"](out)), f, out)


def struct_base_hook_patched(c, mp, *, record="frame"):
    seen = []
    base_hook = kaitaistruct.ReadWriteKaitaiStruct.__setattr__

    def hook(self, key, value):
        seen.append(key)
        base_hook(self, key, value)
    mp.setattr(kaitaistruct.ReadWriteKaitaiStruct, "__setattr__", hook)
    if record == "profile log":
        rec, bio = profile_log(c, mp)
    else:
        bio = BytesIO(FRAME)
        rec = c["frame"](c["stream"](bio))
    res = outcome(lambda: rec._read() or rec, rec, bio)
    return res, seen


def huge_length(c, mp, *, op):
    f = c["frame"](c["stream"](BytesIO(FRAME)))
    f._m_len_data = 2 ** 63
    if op == "read":
        return outcome(lambda: f._read() or f, f)
    f = out_frame(c)
    f._m_len_data = 2 ** 63
    return outcome(lambda: f._write(c["stream"](BytesIO(bytearray(17)))), f)


def size_check(c, mp, *, len_data, message):
    rec = c["data"](len_data)
    rec.format, rec.message = RF.default, message
    return outcome(lambda: rec._check())


PROFILE_LOG_1 = bytes.fromhex("5f000001" + "".join("%02x000000" % (i + 1) + status + "%02x000000%02x000000" % (16 + i, 32 + i)
                                                for i, status in enumerate(["0100", "0000", "0180", "00c0"])))


def profile_log(c, mp, content=PROFILE_LOG_1):
    """A profile-log-1 response over `content`, its children of the run's own classes."""
    mp.setattr(zarn_profile_log_1_record, "ZarnProfileLog1Record", c["pl1rec"])
    mp.setattr(zarn_profile_log_record_status, "ZarnProfileLogRecordStatus", c["status"])
    bio = BytesIO(content)
    return c["pl1"](c["stream"](bio)), bio


def profile_log_read(c, mp, *, content=PROFILE_LOG_1, dict_first=False):
    r, bio = profile_log(c, mp, content)
    if dict_first:
        vars(r)
    return outcome(lambda: r._read() or r, r, bio)


def finaliser_patches_status(c, mp):
    """A value dropped by a store runs code that gives the class a property."""
    bio = BytesIO(b"\x01\x80")
    word = c["status"](c["stream"](bio))
    seen = []

    class Dropped:
        def __del__(self):
            mp.setattr(c["status"], "reset", property(lambda s: "patched", lambda s, v: seen.append(v)),
                       raising=False)
    word.unused_4 = Dropped()
    return outcome(lambda: word._read() or word, word, bio), seen


def profile_log_stream_altered(c, mp, *, how):
    r, bio = profile_log(c, mp)
    if how == "dict":
        vars(r._io)
    elif how == "deleted":
        del r._io.write_back_handler
    else:
        r._io.extra = 1
    return outcome(lambda: r._read() or r, r, bio)


def finaliser_replaces_status(c, mp):
    """The status word a re-read drops runs code that stores another in its place."""
    bio = BytesIO(PROFILE_LOG_1[4:18])
    mp.setattr(zarn_profile_log_record_status, "ZarnProfileLogRecordStatus", c["status"])
    rec = c["pl1rec"](c["stream"](bio))

    class Dropped:
        def __del__(self):
            rec.status = "replaced"
    rec.status = Dropped()
    return outcome(lambda: rec._read() or rec, rec, bio)


def caller_record_replaces_list(c, mp):
    """A record class of the caller's replaces the response's list while it fills."""
    holder = {}

    class Record(c["pl1rec"]):
        def __init__(self, *args):
            super().__init__(*args)
            if len(holder["r"].records) == 2:
                holder["r"].records = ["kept"]
    r, bio = profile_log(c, mp)
    holder["r"] = r
    mp.setattr(zarn_profile_log_1_record, "ZarnProfileLog1Record", Record)
    return outcome(lambda: r._read() or r, r, bio)


def caller_status_reads_more(c, mp):
    """A status class of the caller's takes a byte of the stream before its own."""
    class Status(c["status"]):
        def _read(self):
            self.extra = self._io.read_u1()
            super()._read()
    r, bio = profile_log(c, mp, PROFILE_LOG_1 + b"\xaa\xbb\xcc\xdd")
    mp.setattr(zarn_profile_log_record_status, "ZarnProfileLogRecordStatus", Status)
    return outcome(lambda: r._read() or r, r, bio)


INTRUSIONS = {
    "profile log read": profile_log_read,
    "profile log read, its dict made first": lambda c, mp: profile_log_read(c, mp, dict_first=True),
    "profile log read, short stream": lambda c, mp: profile_log_read(c, mp, content=PROFILE_LOG_1[:37]),
    "profile log read, struct base hook patched": lambda c, mp: struct_base_hook_patched(c, mp, record="profile log"),
    "a dropped value's finaliser patches the status class": finaliser_patches_status,
    "a dropped status word's finaliser replaces it": finaliser_replaces_status,
    "a record class of the caller's replaces the list": caller_record_replaces_list,
    "profile log read, the stream's dict made": lambda c, mp: profile_log_stream_altered(c, mp, how="dict"),
    "profile log read, a stream attribute deleted": lambda c, mp: profile_log_stream_altered(c, mp, how="deleted"),
    "profile log read, a stream attribute added": lambda c, mp: profile_log_stream_altered(c, mp, how="added"),
    "a status class of the caller's reads more": caller_status_reads_more,
    "resolver replaces the stream and fails": lambda c, mp: resolver_replaces_stream(c, mp, raise_after=True),
    "resolver replaces the stream": lambda c, mp: resolver_replaces_stream(c, mp, raise_after=False),
    "resolver moves the stream": resolver_moves_stream,
    "data resolver moves the frame stream": frame_data_resolver_moves_frame_stream,
    "TimeRec resolver replaces the stream": time_resolver_replaces_stream,
    "TimeRec value property moves the stream": time_value_property_moves_stream,
    "error class replaces the stream": error_class_replaces_stream,
    "bad delimiter, long stream": lambda c, mp: bad_delimiter(c, mp, size=300),
    "bad delimiter, 16 bytes behind": lambda c, mp: bad_delimiter(c, mp, size=16),
    "bad delimiter, short stream": lambda c, mp: bad_delimiter(c, mp, size=4),
    "consistency error moves the stream": consistency_error_moves_stream,
    "value property moves the frame stream": lambda c, mp: value_property(c, mp, action="seek"),
    "value property replaces the frame stream": lambda c, mp: value_property(c, mp, action="replace"),
    "value property replaces the data stream": data_value_property_replaces_stream,
    "parameter comparisons run code": parameter_runs_code,
    "child_streams append moves the stream": lambda c, mp: children_append(c, mp, action="seek"),
    "child_streams append replaces the child's BytesIO": lambda c, mp: children_append(c, mp, action="replace"),
    "KaitaiStream.read_u1 patched, data": lambda c, mp: runtime_method_patched(c, mp, target="data"),
    "KaitaiStream.read_u1 patched, frame": lambda c, mp: runtime_method_patched(c, mp, target="frame"),
    "KaitaiStream.read_u1 patched, TimeRec": lambda c, mp: runtime_method_patched(c, mp, target="time"),
    "KaitaiStream.write_u4le patched, U4leValueRec": lambda c, mp: runtime_method_patched(c, mp, target="u4"),
    "read_bytes set on the stream": lambda c, mp: instance_method_set(c, mp, name="read_bytes"),
    "read_u1 set on the stream": lambda c, mp: instance_method_set(c, mp, name="read_u1"),
    "size set on the stream": lambda c, mp: instance_method_set(c, mp, name="size"),
    "write_bytes set on the stream": instance_method_set_on_output,
    "stray bits on the stream, read": lambda c, mp: stray_bits(c, mp, op="read"),
    "stray bits on the stream, write": lambda c, mp: stray_bits(c, mp, op="write"),
    "len_data property replaced, read": lambda c, mp: len_data_property_replaced(c, mp, op="read"),
    "len_data property replaced, write": lambda c, mp: len_data_property_replaced(c, mp, op="write"),
    "struct base hook patched": struct_base_hook_patched,
    "length beyond a C integer, read": lambda c, mp: huge_length(c, mp, op="read"),
    "length beyond a C integer, write": lambda c, mp: huge_length(c, mp, op="write"),
    "size check with a decimal length": lambda c, mp: size_check(c, mp, len_data=Decimal(4), message=b"abc"),
    "size check with a huge length": lambda c, mp: size_check(c, mp, len_data=2 ** 70, message=b"abc"),
}


@pytest.mark.parametrize("name", INTRUSIONS)
def test_own_classes_behave_as_subclasses(monkeypatch, name):
    intrude = INTRUSIONS[name]
    with monkeypatch.context() as mp:
        plain = intrude(PLAIN, mp)
    with monkeypatch.context() as mp:
        sub = intrude(SUB, mp)
    assert plain == sub


@pytest.mark.parametrize("name, expected", [
    ("bad delimiter, long stream", ("ValidationNotEqualError", "/seq/0: at pos 1: validation failed: not equal, "
                                    "expected b'~', but got b'\\x7f'")),
    ("resolver replaces the stream and fails", ("RuntimeError", "resolver failed")),
    ("value property moves the frame stream", ("EndOfStreamError",
                                               "requested to write 2 bytes, but only 1 bytes left in the stream")),
    ("size check with a decimal length", ("ok", "None")),
    ("size check with a huge length", ("ConsistencyError", "Check failed: message, expected: "
                                       "1180591620717411303423, actual: 3")),
    ("length beyond a C integer, read", "EndOfStreamError"),
    ("length beyond a C integer, write", "OverflowError"),
])
def test_sound_outcomes(monkeypatch, name, expected):
    result = INTRUSIONS[name](PLAIN, monkeypatch)[0]
    assert (result[0] if isinstance(expected, str) else result) == expected


def test_bad_delimiter_keeps_the_byte(stream):
    for io in (SUB["stream"](BytesIO(b"\x7f\x10")), KaitaiStream(BytesIO(b"\x7f\x10"))):
        f = zarn_frame.ZarnFrame(io)
        with pytest.raises(kaitaistruct.ValidationNotEqualError):
            f._read()
        assert f.frame_delimeter == b"\x7f" and io.pos() == 1


def test_struct_base_hook_is_honoured(monkeypatch):
    _, seen = struct_base_hook_patched(PLAIN, monkeypatch)
    assert {"frame_delimeter", "frame_length", "data", "crc16"} <= set(seen)


def test_a_refusing_setattr_leaves_the_message_unchanged(stream):
    class Refusing(zarn_message.ZarnMessage):
        def __setattr__(self, key, value):
            if key == "message":
                raise AttributeError("read-only")
            super().__setattr__(key, value)
    m = Refusing(4, zarn_message.ZarnMessage.ObjectIdType.tariff_active_price, stream(b"\x01\x02\x03\x04"))
    with pytest.raises(AttributeError, match="read-only"):
        m._read()
    assert "message" not in vars(m)


def test_a_class_as_self_is_stored_into_properly():
    class X:
        len_data = ["a"]
    assert X.len_data == ["a"]
    zarn_data.ZarnData.__init__(X, 4)
    assert X.len_data == 4 and X._io is None


def test_handler_prototype_cannot_be_called():
    protos = [o for o in gc.get_objects()
              if type(o).__name__ == "function" and getattr(o, "__qualname__", "").endswith("<locals>.handler")
              and getattr(o, "__module__", "") == zarn_frame.__name__]
    a, b = KaitaiStream(BytesIO(bytes(4))), KaitaiStream(BytesIO(bytes(4)))
    assert protos
    for proto in protos:
        try:
            proto(a, b)
        except Exception:  # the handlers of earlier writes may fail as they will; none may crash
            pass


def stream_calls(run):
    """The Python-level KaitaiStream methods that `run()` calls."""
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


def test_shortcuts_come_back_once_a_patch_is_undone(monkeypatch):
    # After the patching above (undone), the plain frame read is again one piece.
    f = zarn_frame.ZarnFrame(KaitaiStream(BytesIO(FRAME)))
    assert stream_calls(f._read) == []
    with monkeypatch.context() as mp:
        mp.setattr(zarn_frame.ZarnFrame, "len_data", property(lambda self: 4))
        f = zarn_frame.ZarnFrame(KaitaiStream(BytesIO(FRAME)))
        assert stream_calls(f._read) != []
    f = zarn_frame.ZarnFrame(KaitaiStream(BytesIO(FRAME)))
    assert stream_calls(f._read) == []


def test_round_trip_in_a_fresh_interpreter():
    script = textwrap.dedent("""
        import sys, kaitaistruct
        from kaitaistruct import KaitaiStream, BytesIO
        from zarn_frame_protocol.generated.zarn_frame import ZarnFrame
        raw = bytes.fromhex(%r)
        calls = []
        f = ZarnFrame(KaitaiStream(BytesIO(raw + b"tail")))
        sys.setprofile(lambda fr, ev, arg: ev == "call" and fr.f_code.co_filename == kaitaistruct.__file__
                       and calls.append(fr.f_code.co_name))
        f._read()
        sys.setprofile(None)
        assert calls == [], calls
        out = KaitaiStream(BytesIO(bytearray(len(raw))))
        f._write(out)
        assert out.to_byte_array() == raw
        assert f.len_data == 4 and f.data.message == bytes.fromhex("ffc802") and f.crc16 == bytes.fromhex("1234")
        print("ok")
    """ % FRAME.hex())
    root = __import__("pathlib").Path(__file__).resolve().parent.parent
    res = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, cwd=root)
    assert res.stdout.strip() == "ok", res.stderr


# ---------------------------------------------------------------- against the plain Python codecs
# Each class of fault runs three times: on our own classes (the engine's shortcuts), on
# trivial subclasses of them (call by call) and on the plain Python codecs in bench/reference,
# which show what Python itself does. All three must agree.

BENCH = Path(__file__).resolve().parent.parent / "bench"
BLOCK = bytes.fromhex("80510100" "0807" "02" "010203" "040506" "0200") + \
    b"".join(bytes([i, 0, 0, 0, 2 * i, 1, 0, 0, i, 0x80]) for i in range(2))
OWN = {"data": zarn_data.ZarnData, "frame": zarn_frame.ZarnFrame, "time": zarn_message.ZarnMessage.TimeRec,
       "pl1": zarn_profile_log_1_response.ZarnProfileLog1Response,
       "block": zarn_profile_three_phase_intervals_response_block.ZarnProfileThreePhaseIntervalsResponseBlock,
       "tpstatus": zarn_profile_three_phase_interval_record_status.ZarnProfileThreePhaseIntervalRecordStatus}


def kits():
    """The three sets of classes: our own, trivial subclasses of them, the plain Python codecs."""
    if str(BENCH) not in sys.path:
        sys.path.insert(0, str(BENCH))
    ref = {name: importlib.import_module("reference." + name) for name in (
        "zarn_data", "zarn_frame", "zarn_message", "zarn_profile_log_1_response",
        "zarn_profile_three_phase_intervals_response_block", "zarn_profile_three_phase_interval_record_status")}
    theirs = {"data": ref["zarn_data"].ZarnData, "frame": ref["zarn_frame"].ZarnFrame,
              "time": ref["zarn_message"].ZarnMessage.TimeRec,
              "pl1": ref["zarn_profile_log_1_response"].ZarnProfileLog1Response,
              "block": ref["zarn_profile_three_phase_intervals_response_block"]
              .ZarnProfileThreePhaseIntervalsResponseBlock,
              "tpstatus": ref["zarn_profile_three_phase_interval_record_status"]
              .ZarnProfileThreePhaseIntervalRecordStatus}
    out = {}
    for label, classes, stream in (("own", OWN, KaitaiStream), ("subclass", {k: trivial(v) for k, v in OWN.items()},
                                                                 trivial(KaitaiStream)), ("plain Python", theirs,
                                                                                          KaitaiStream)):
        kit = dict(classes, stream=stream)
        kit["RF"] = kit["data"].RecordFormat
        kit["Day"] = (zarn_message.ZarnMessage if label != "plain Python" else
                      ref["zarn_message"].ZarnMessage).DayOfWeekType
        out[label] = kit
    return out


def without_dirty(seen):
    """An outcome without the struct base's `_dirty` flag, which our codecs' own stores do not set."""
    if isinstance(seen, list):
        return [without_dirty(v) for v in seen if not (isinstance(v, tuple) and len(v) == 2 and v[0] == "_dirty")]
    if isinstance(seen, tuple):
        return tuple(without_dirty(v) for v in seen)
    return seen


def read_rec(c, key, content, *params, stream_setup=None):
    bio = BytesIO(content)
    io = c["stream"](bio)
    if stream_setup:
        stream_setup(io)
    rec = c[key](*params, io)
    return outcome(lambda: rec._read() or rec, rec, bio)


def round_trip(c, key, content, *params):
    """`content` read, then written into a stream of its size: both outcomes."""
    bio = BytesIO(content)
    rec = c[key](*params, c["stream"](bio))
    first = outcome(lambda: rec._read() or rec, rec, bio)
    out = BytesIO(bytearray(len(content)))
    return first, outcome(lambda: rec._write(c["stream"](out)), out)


def written(c, rec, size):
    out = BytesIO(bytearray(size))
    return outcome(lambda: rec._write__seq(c["stream"](out)), rec, out)


def data_out(c):
    rec = c["data"](4)
    rec.format, rec.message = c["RF"].profile_log_1, b"\xff\xc8\x02"
    return written(c, rec, 4)


def time_out(c):
    rec = c["time"]()
    rec.year, rec.month, rec.date, rec.hour, rec.minute, rec.second = 26, 12, 17, 9, 30, 0
    rec.day_of_week = c["Day"].thursday
    return written(c, rec, 7)


def enum_reads(c):
    return (read_rec(c, "data", b"\x03\xff\xc8\x02", 4), read_rec(c, "data", b"\x09\xff", 2),
            read_rec(c, "time", bytes.fromhex("180c1f173b3b04")), read_rec(c, "frame", FRAME))


def enum_writes(c):
    return data_out(c), time_out(c)


def enumeration_call_patched(c, mp):
    call = enum.EnumType.__call__

    def patched(cls, value, *args, **kwargs):
        if cls.__name__ in ("RecordFormat", "DayOfWeekType"):
            return "%s(%r)" % (cls.__name__, value)
        return call(cls, value, *args, **kwargs)
    mp.setattr(enum.EnumType, "__call__", patched)
    return enum_reads(c)


def enum_new_rewritten(c, mp):
    def new(cls, value):
        return "new %r" % (value,)
    mp.setattr(enum.Enum.__new__, "__code__", new.__code__)
    return enum_reads(c)


def member_map_emptied(c, mp):
    """The enumerations' member maps emptied in place: a call then no longer looks a value up."""
    maps = [(m, dict(m)) for m in (c["RF"]._member_map_, c["Day"]._member_map_)]
    for m, _ in maps:
        m.clear()
    try:
        return enum_reads(c)
    finally:
        for m, saved in maps:
            m.update(saved)


def resolve_enum_rewritten(c, mp):
    def resolve_enum(enum_obj, value):
        return ("resolved", value)
    mp.setattr(KaitaiStream.resolve_enum, "__code__", resolve_enum.__code__)
    return enum_reads(c)


def value_property_patched(c, mp, *, how):
    prop = enum.Enum.__dict__["value"]
    if how == "class":
        get = enum.property.__get__
        mp.setattr(enum.property, "__get__",
                   lambda self, inst, owner=None: 6 if inst is not None and self is prop else get(self, inst, owner))
    elif how == "getter":
        # Set and put back by hand: monkeypatch would give the property a dict of its own,
        # and the getter is to be changed where it stands.
        getter = prop.fget
        prop.fget = lambda self: 6
        try:
            return enum_writes(c)
        finally:
            prop.fget = getter
    elif how == "getter code":
        mp.setattr(prop.fget, "__code__", (lambda self: 6).__code__)
    else:  # a `value` of the module's own enumerations
        for en in (c["RF"], c["Day"]):
            mp.setattr(en, "value", property(lambda self: 6), raising=False)
    return enum_writes(c)


def super_replaced(c, mp):
    seen = []
    real = builtins.super

    class Super(real):
        def __init__(self, *args):
            seen.append(args[0].__name__)
            real.__init__(self, *args)
    mp.setattr(builtins, "super", Super)
    results = (round_trip(c, "frame", FRAME), round_trip(c, "block", BLOCK),
               read_rec(c, "pl1", PROFILE_LOG_1), data_out(c), time_out(c))
    mp.undo()
    return results, seen


def reader_set_on_stream(c, mp, *, key, name, content, params=(), dict_first=False):
    """A stream given a reader of its own, beside its other attributes or in its made dict."""
    def setup(io):
        if dict_first:
            vars(io)
        real = getattr(io, name)
        setattr(io, name, lambda *args: real(*args) ^ 5)
    return read_rec(c, key, content, *params, stream_setup=setup)


READERS = {
    "read_u1, data": dict(key="data", name="read_u1", content=b"\x03\xff\xc8\x02", params=(4,)),
    "read_u1, TimeRec": dict(key="time", name="read_u1", content=bytes.fromhex("180c1f173b3b04")),
    "read_u2le, block": dict(key="block", name="read_u2le", content=BLOCK),
    "read_u4le, profile log": dict(key="pl1", name="read_u4le", content=PROFILE_LOG_1),
    "read_bits_int_be, status word": dict(key="tpstatus", name="read_bits_int_be", content=b"\x01\x80"),
}


AGAINST_PLAIN_PYTHON = {
    "EnumType.__call__ patched": enumeration_call_patched,
    "Enum.__new__ rewritten in place": enum_new_rewritten,
    "KaitaiStream.resolve_enum rewritten in place": resolve_enum_rewritten,
    "our enumerations' member maps emptied": member_map_emptied,
    "enum.property.__get__ patched": lambda c, mp: value_property_patched(c, mp, how="class"),
    "Enum's value getter replaced": lambda c, mp: value_property_patched(c, mp, how="getter"),
    "Enum's value getter rewritten in place": lambda c, mp: value_property_patched(c, mp, how="getter code"),
    "our enumerations given a value of their own": lambda c, mp: value_property_patched(c, mp, how="own"),
    "builtins.super replaced": super_replaced,
}
for label, row in READERS.items():
    AGAINST_PLAIN_PYTHON["reader set on the stream: " + label] = \
        lambda c, mp, row=row: reader_set_on_stream(c, mp, **row)
    AGAINST_PLAIN_PYTHON["reader set on the stream, its dict made: " + label] = \
        lambda c, mp, row=row: reader_set_on_stream(c, mp, **row, dict_first=True)


@pytest.mark.parametrize("name", AGAINST_PLAIN_PYTHON)
def test_own_classes_behave_as_plain_python(monkeypatch, name):
    results = {}
    for label, kit in kits().items():
        with monkeypatch.context() as mp:
            results[label] = AGAINST_PLAIN_PYTHON[name](kit, mp)
    assert results["own"] == results["subclass"]
    # Our codecs' stores skip the struct base's hook, which only sets `_dirty`, unless
    # something the hook relies on has changed (then `_dirty` shows as in Python).
    strict = name == "builtins.super replaced"
    view = (lambda x: x) if strict else without_dirty
    assert view(results["own"]) == view(results["plain Python"])


def test_rows_in_a_fresh_interpreter():
    """Some rows above once more in a fresh interpreter, where an object's attributes still sit beside it
    (later in a long run a stream's new attribute, or one that monkeypatch sets, goes into a dict of the
    object's own, which the engine reads another way)."""
    script = textwrap.dedent("""
        import sys
        sys.path.insert(0, "tests")
        import pytest
        import test_hostile_callers as t
        for name in t.AGAINST_PLAIN_PYTHON:
            if name.startswith("reader set on the stream: ") or name == "Enum's value getter replaced":
                with pytest.MonkeyPatch.context() as mp:
                    t.test_own_classes_behave_as_plain_python(mp, name)
        print("ok")
    """)
    root = Path(__file__).resolve().parent.parent
    res = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, cwd=root)
    assert res.returncode == 0 and res.stdout.strip() == "ok", res.stdout + res.stderr


# ---------------------------------------------------------------- what the engine holds


def our_extension_modules():
    mods = []
    for pkg in (zarn_frame_protocol, zarn_frame_protocol.generated):
        for info in pkgutil.iter_modules(pkg.__path__):
            m = importlib.import_module(pkg.__name__ + "." + info.name)
            if isinstance(getattr(m, "__loader__", None), importlib.machinery.ExtensionFileLoader):
                mods.append(m)
    return mods


def held_by(module):
    """What a module's state holds (not its namespace), and what the tuples and lists among it hold."""
    seen, todo = {}, [o for o in gc.get_referents(module) if o is not vars(module)]
    while todo:
        o = todo.pop()
        if id(o) not in seen:
            seen[id(o)] = o
            if type(o) in (tuple, list):
                todo.extend(gc.get_referents(o))
    return list(seen.values())


def test_nothing_the_engine_holds_can_be_changed_from_python():
    mods = our_extension_modules()
    assert len(mods) >= 30
    for m in mods:
        held = held_by(m)
        # What anyone reaches anyway: module namespaces, and the attributes of the classes held.
        public = {id(vars(x)) for x in list(sys.modules.values())}
        for o in held:
            if isinstance(o, type):
                for k in o.__mro__ + type(o).__mro__:
                    public.update(id(v) for v in vars(k).values())
        private = [o for o in held if id(o) not in public]
        assert not [o for o in private if isinstance(o, (list, dict, set, bytearray))], m.__name__
        # Functions of the runtime's and the standard library's are theirs to change, and
        # Python honours a change: only functions of our own making would be ours.
        assert not [o for o in held if isinstance(o, types.FunctionType)
                    and not os.path.isfile(o.__code__.co_filename)], m.__name__


def test_engine_internals_out_of_reach_in_a_fresh_interpreter():
    """What a caller can reach through the collector and change, changed; the frame reads and writes as before."""
    script = textwrap.dedent("""
        import gc, importlib, pkgutil, types
        from io import BytesIO
        from kaitaistruct import KaitaiStream
        import zarn_frame_protocol, zarn_frame_protocol.generated
        from zarn_frame_protocol.generated.zarn_frame import ZarnFrame
        raw = bytes.fromhex(%r)

        def round_trip():
            f = ZarnFrame(KaitaiStream(BytesIO(raw)))
            f._read()
            out = KaitaiStream(BytesIO(bytearray(len(raw))))
            f._write(out)
            return {k: v for k, v in vars(f).items() if not k.startswith("_")}.keys(), out.to_byte_array()

        before = round_trip()
        def noop(*a, **k):
            return None
        mods = [importlib.import_module(p.__name__ + "." + i.name) for p in
                (zarn_frame_protocol, zarn_frame_protocol.generated) for i in pkgutil.iter_modules(p.__path__)]
        held = [o for m in mods for o in gc.get_referents(m) if o is not vars(m)]
        held += [x for o in held if type(o) is tuple for x in o]
        for f in gc.get_objects():
            if type(f) is types.FunctionType and f.__code__.co_filename.startswith("<zarn"):
                f.__code__ = noop.__code__
        for o in held:
            if type(o) is list:
                o[:] = [b"\\xff" * 300] * len(o)
        assert round_trip() == before

        # The class's __init__ replaced, and anything held that mirrors the class made to
        # mirror the replacement: the original is gone, the replacement runs.
        calls = []
        original = ZarnFrame.__dict__["__init__"]
        ZarnFrame.__init__ = lambda self, *args: calls.append(args)
        for o in held:
            if type(o) is dict and o.get("__init__") is original:
                o["__init__"] = ZarnFrame.__dict__["__init__"]
        del original, o
        gc.collect()
        f = ZarnFrame(KaitaiStream(BytesIO(raw)))
        assert len(calls) == 1 and vars(f) == {}, (calls, vars(f))
        print("ok")
    """ % FRAME.hex())
    root = Path(__file__).resolve().parent.parent
    env = dict(os.environ, PYTHONMALLOC="malloc")
    res = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, cwd=root, env=env)
    assert res.returncode == 0 and res.stdout.strip() == "ok", res.stderr
