"""What a caller's own code can do while a codec runs, and what it must see.

Each intrusion runs twice: on the codec's own classes over the runtime's own stream
(where the codecs take their shortcuts) and on trivial subclasses of the record and
of KaitaiStream (where every field goes through its own call). Both runs must give
the same outcome: the same result or error, the same fields, the same stream
positions and the same bytes written. The intrusions of caller code that runs in
the middle of a run, and of sizes and counts, run a third time on the plain Python
codecs of bench/reference, which must give that outcome too.
"""

import builtins
import enum
import functools
import gc
import importlib
import inspect
import itertools
import os
import pathlib
import pkgutil
import re
import sys
import textwrap
import types
from decimal import Decimal
from io import BytesIO

import kaitaistruct
import pytest
from kaitaistruct import ConsistencyError, KaitaiStream

import zarn_frame_protocol
from zarn_frame_protocol.generated import (zarn_data, zarn_event_log_request, zarn_frame, zarn_message,
                                           zarn_profile_log_1_record, zarn_profile_log_1_response,
                                           zarn_profile_log_record_status, zarn_profile_three_phase_interval_record,
                                           zarn_profile_three_phase_interval_record_status,
                                           zarn_profile_three_phase_intervals_block_header,
                                           zarn_profile_three_phase_intervals_response_block,
                                           zarn_profile_three_phase_intervals_response_frame)
from conftest import ENUM_VALUES_CALLED, FORCED_GENERIC, run_python, runtime_calls

FRAME = bytes.fromhex("7e10010a0b0c020d0e0f0101ffc8021234")
RF = zarn_data.ZarnData.RecordFormat


def trivial(cls):
    """A subclass of `cls` that adds nothing, named as `cls`."""
    return type(cls.__name__, (cls,), {})


PLAIN = {"data": zarn_data.ZarnData, "frame": zarn_frame.ZarnFrame, "msg": zarn_message.ZarnMessage,
         "time": zarn_message.ZarnMessage.TimeRec, "u4": zarn_message.ZarnMessage.U4leValueRec,
         "default": zarn_message.ZarnMessage.DefaultRec, "stream": KaitaiStream, "pl1": zarn_profile_log_1_response.ZarnProfileLog1Response,
         "pl1rec": zarn_profile_log_1_record.ZarnProfileLog1Record,
         "status": zarn_profile_log_record_status.ZarnProfileLogRecordStatus,
         "event": zarn_event_log_request.ZarnEventLogRequest,
         "tpf": zarn_profile_three_phase_intervals_response_frame.ZarnProfileThreePhaseIntervalsResponseFrame,
         "tpr": zarn_profile_three_phase_interval_record.ZarnProfileThreePhaseIntervalRecord,
         "tps": zarn_profile_three_phase_interval_record_status.ZarnProfileThreePhaseIntervalRecordStatus,
         "tph": zarn_profile_three_phase_intervals_block_header.ZarnProfileThreePhaseIntervalsBlockHeader,
         "block": zarn_profile_three_phase_intervals_response_block.ZarnProfileThreePhaseIntervalsResponseBlock}
SUB = {k: trivial(v) for k, v in PLAIN.items()}
BENCH = pathlib.Path(__file__).resolve().parent.parent / "bench"


@functools.cache
def reference_classes():
    """The same classes from the plain Python codecs of bench/reference."""
    sys.path.insert(0, str(BENCH))
    try:
        mod = {name: importlib.import_module("reference." + name) for name in (
            "zarn_data", "zarn_frame", "zarn_message", "zarn_profile_log_1_response", "zarn_profile_log_1_record",
            "zarn_profile_log_record_status", "zarn_profile_three_phase_intervals_response_frame",
            "zarn_profile_three_phase_interval_record", "zarn_profile_three_phase_interval_record_status",
            "zarn_profile_three_phase_intervals_block_header", "zarn_profile_three_phase_intervals_response_block")}
    finally:
        sys.path.remove(str(BENCH))
    msg = mod["zarn_message"].ZarnMessage
    return {"data": mod["zarn_data"].ZarnData, "frame": mod["zarn_frame"].ZarnFrame, "msg": msg,
            "time": msg.TimeRec, "u4": msg.U4leValueRec, "default": msg.DefaultRec, "stream": KaitaiStream,
            "pl1": mod["zarn_profile_log_1_response"].ZarnProfileLog1Response,
            "pl1rec": mod["zarn_profile_log_1_record"].ZarnProfileLog1Record,
            "status": mod["zarn_profile_log_record_status"].ZarnProfileLogRecordStatus,
            "tpf": mod["zarn_profile_three_phase_intervals_response_frame"].ZarnProfileThreePhaseIntervalsResponseFrame,
            "tpr": mod["zarn_profile_three_phase_interval_record"].ZarnProfileThreePhaseIntervalRecord,
            "tps": mod["zarn_profile_three_phase_interval_record_status"].ZarnProfileThreePhaseIntervalRecordStatus,
            "tph": mod["zarn_profile_three_phase_intervals_block_header"].ZarnProfileThreePhaseIntervalsBlockHeader,
            "block": mod["zarn_profile_three_phase_intervals_response_block"].ZarnProfileThreePhaseIntervalsResponseBlock}


def snapshot(obj, depth=0):
    """The record's own fields in their order, nested records as their fields, streams left out."""
    if isinstance(obj, kaitaistruct.KaitaiStruct) and depth < 5:
        return [(k, snapshot(v, depth + 1)) for k, v in vars(obj).items()
                if type(k) is str and k not in ("_io", "_parent", "_root")]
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
        elif isinstance(o, KaitaiStream):
            seen.append(("stream", o.pos(), o.bits_left, o.bits, o.bits_write_mode, o.bits_le))
        else:
            seen.append(snapshot(o))
    return result, seen


def data_record(c, content, len_data=None, io_cls=None):
    bio = BytesIO(content)
    rec = c["data"](len(content) if len_data is None else len_data, (io_cls or c["stream"])(bio))
    return rec, bio


def out_frame(c, fmt=RF.default, key=None):
    """A frame ready to write; `key`, when given, goes into its made __dict__ before its fields."""
    data = c["data"](4)
    data.format, data.message = fmt, b"\xff\xc8\x02"
    f = c["frame"]()
    if key is not None:
        vars(f)[key] = 1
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


def read_to_end(c, mp, *, how):
    """A payload read to the end of its stream, with the stream's reader or bit state not as made."""
    bio = BytesIO(b"\x01\x02\xfe\xff")
    io = c["stream"](bio)
    if how == "patched":
        mp.setattr(KaitaiStream, "read_bytes_full", lambda self: self.read_bytes(2))
    elif how == "set":
        io.read_bytes_full = lambda: b"set"
    elif how == "bits":
        io.read_bits_int_be(3)
    rec = c["default"](io)
    return outcome(lambda: rec._read() or rec, rec, io, bio)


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


def huge_length(c, mp, *, op, length=2 ** 63):
    f = c["frame"](c["stream"](BytesIO(FRAME)))
    f._m_len_data = length
    if op == "read":
        return outcome(lambda: f._read() or f, f)
    f = out_frame(c)
    f._m_len_data = length
    return outcome(lambda: f._write(c["stream"](BytesIO(bytearray(17)))), f)


def room_beyond_memory(c, mp):
    """A frame whose data field's room cannot be had: `bytearray(self.len_data)` raises MemoryError, and
    nothing else is reported (through sys.excepthook or sys.unraisablehook) while the room is given up."""
    reported = []
    mp.setattr(sys, "excepthook", lambda kind, exc, tb: reported.append(kind.__name__))
    mp.setattr(sys, "unraisablehook", lambda u: reported.append(u.exc_type.__name__))
    results = []
    for _ in range(5):
        f = out_frame(c)
        f._m_len_data = 2 ** 50  # beyond any machine's address space
        out = BytesIO(bytearray(17))
        io = c["stream"](out)
        # Objects of a bytearray object's size freed just before, every byte set: a room
        # object given up before it was whole would be read from their memory.
        litter = [bytes([1]) * n for n in (23, 31) for _ in range(100)]
        del litter
        results.append(outcome(lambda: f._write(io), out))
    return results, reported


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


class Note:
    """A `_fetch_instances` of the caller's that notes its calls."""

    def __init__(self, calls, name):
        self.calls, self.name = calls, name

    def __call__(self, *args):
        self.calls.append((self.name, [type(a).__name__ for a in args]))

    def __repr__(self):
        return f"Note({self.name})"


def fetch_replaced(c, mp, *, target, how):
    """A child's `_fetch_instances` replaced on its class or set on the instance, seen by a write."""
    calls = []
    if target == "frame":
        rec, cls, size = out_frame(c), c["data"], 17
        child = rec.data
    else:
        rec, _ = profile_log(c, mp)
        rec._read()
        cls, size, child = c["status"], len(PROFILE_LOG_1), rec.records[1].status
    if how == "instance":
        child._fetch_instances = Note(calls, "instance")
    else:
        mp.setattr(cls, "_fetch_instances", Note(calls, "class"))
    out = BytesIO(bytearray(size))
    return outcome(lambda: (rec._write(c["stream"](out)), calls)[1], rec, out)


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


# ---------------------------------------------------------------- caller code inside a run, sizes and counts
# These also run on the plain Python codecs (PYTHON_INTRUSIONS below).

STATUS_FLAGS = ["unused_4", "unused_5", "unused_6", "unused_7", "unused_8", "unused_9", "unused_10", "reset",
                "valid_data", "power_fail", "minor_time_error", "major_time_error", "comms_error", "unused_1",
                "unused_2", "unused_3"]


def record_over(c, kind, content):
    """A record of `kind` over a stream of `content`, with the stream."""
    io = c["stream"](BytesIO(content))
    sized = {"data", "tpf"}
    return (c[kind](len(content), io) if kind in sized else c[kind](io)), io


def finaliser_seeks(c, mp, *, kind, field, content, to, dict_first=False):
    """The value a read's store drops moves the stream: the rest of the read starts there. With
    `dict_first`, the record's attributes are in its made __dict__."""
    rec, io = record_over(c, kind, content)
    if dict_first:
        vars(rec)

    class Old:
        def __del__(self):
            rec._io.seek(to)
    setattr(rec, field, Old())
    return outcome(lambda: rec._read() or rec, rec, io)


def message_finaliser_patches_record(c, mp):
    """The message's old payload record, dropped, changes the payload class's read."""
    u4 = c["msg"].U4leValueRec

    class Old:
        def __del__(self):
            mp.setattr(u4, "_read", lambda self: setattr(self, "value", "patched"))
    m = c["msg"](4, c["msg"].ObjectIdType.tariff_active_price, c["stream"](BytesIO(b"\x01\x02\x03\x04")))
    m.message = Old()
    return outcome(lambda: m._read() or m, m)


def bit_mode_finaliser(c, mp, *, attr, op):
    """The old value of a bit-mode attribute of the stream, which the bit reader or writer replaces first."""
    seen = []
    bio = BytesIO(b"\x01\x80\x55" if op == "read" else bytearray(3))
    io = c["stream"](bio)

    class Old:
        def __bool__(self):
            return False

        def __del__(self):
            seen.append(bio.tell())
            bio.seek(1)
    setattr(io, attr, Old())
    rec = c["status"](io)
    if op == "read":
        return outcome(lambda: rec._read() or rec, rec, io), seen
    for i, flag in enumerate(STATUS_FLAGS):
        setattr(rec, flag, i % 3 == 0)
    return outcome(lambda: rec._write__seq(io), rec, io, bio), seen


def colliding_key(name, seen, at):
    """A key whose hash is that of the text `name` and whose __eq__ notes where `at()` stands.

    How many times one lookup compares it depends on the dict's layout, which differs
    between our records and the plain codecs' (whose hook adds `_dirty`): where they
    ran counts, not how often (see where_run)."""
    class Key:
        def __hash__(self):
            return hash(name)

        def __eq__(self, other):
            seen.append((other, at()))
            return False
    return Key()


def where_run(seen):
    """`seen` with repeats in a row taken once."""
    return [k for k, _ in itertools.groupby(seen)]


def dict_key_runs_code(c, mp, *, kind, name, content):
    """A key in the record's made __dict__, ahead of `name`, whose __eq__ runs at every load and store of it."""
    io = c["stream"](BytesIO(content))
    rec = c[kind](len(content)) if kind in ("data", "tpf") else c[kind]()
    seen = []
    vars(rec)[colliding_key(name, seen, io.pos)] = 1
    rec._io = io
    seen.clear()
    return outcome(lambda: rec._read() or rec, rec, io), where_run(seen)


def dict_key_runs_code_on_write(c, mp, *, kind, name):
    out = BytesIO(bytearray(17))
    seen = []
    key = colliding_key(name, seen, out.tell)
    if kind == "frame":
        rec = out_frame(c, key=key)
    else:
        rec = c["pl1rec"]()
        vars(rec)[key] = 1
        rec.timestamp, rec.import_a, rec.import_b = 1, 2, 3
        rec.status = c["status"](KaitaiStream(BytesIO(b"\x01\x80")))
        rec.status._read()
    seen.clear()
    return outcome(lambda: rec._write(c["stream"](out)), out), where_run(seen)


def value_map_key_runs_code(c, mp):
    """A key of the enumeration's value map whose __eq__ runs when the format byte is looked up."""
    bio = BytesIO(b"\x02\xff\xc8\x02")
    seen = []
    mp.setitem(c["data"].RecordFormat._value2member_map_, colliding_key(2, seen, bio.tell), "never")
    rec = c["data"](4, c["stream"](bio))
    return outcome(lambda: rec._read() or rec, rec, bio), where_run(seen)


def namespace_key_runs_code(c, mp):
    """A key of the data module's namespace, ahead of `ZarnData`, whose __eq__ runs at each lookup of that name."""
    module = sys.modules[next(k.__module__ for k in c["data"].__mro__ if k.__module__.endswith("zarn_data"))]
    bio = BytesIO(b"\x01\xff\xc8\x02\x05\xff")
    seen = []
    namespace = vars(module)
    owner = namespace["ZarnData"]
    mp.delitem(namespace, "ZarnData")
    mp.setitem(namespace, colliding_key("ZarnData", seen, bio.tell), None)
    mp.setitem(namespace, "ZarnData", owner)
    seen.clear()
    io = c["stream"](bio)
    first, second = c["data"](4, io), c["data"](2, io)
    return outcome(lambda: (first._read(), second._read()) and (first, second), bio), where_run(seen)


def namespace_key_added_after_shortcut(c, mp):
    """A key of the message module's namespace, ahead of `ZarnMessage`, added after a read took its shortcut
    there: the next read runs the key's __eq__ where Python looks the name up, at the day of the week."""
    module = sys.modules[next(k.__module__ for k in c["time"].__mro__ if k.__module__.endswith("zarn_message"))]
    namespace = vars(module)
    namespace[0] = None  # its table made general, all its keys str again
    del namespace[0]
    content = bytes.fromhex("180c1f173b3b04")
    first = read_rec(c, "time", content)
    bio = BytesIO(content)
    seen = []
    owner = namespace["ZarnMessage"]
    mp.delitem(namespace, "ZarnMessage")
    mp.setitem(namespace, colliding_key("ZarnMessage", seen, bio.tell), None)
    mp.setitem(namespace, "ZarnMessage", owner)
    seen.clear()
    rec = c["time"](c["stream"](bio))
    return first, outcome(lambda: rec._read() or rec, rec, bio), where_run(seen)


def stream_dict_held_other_key(c, mp):
    """A write stream whose made __dict__ once held a key other than a str: its attributes are looked up
    where they lie, in that dict."""
    out = BytesIO(bytearray(7))
    io = c["stream"](out)
    d = vars(io)
    d[0] = 0
    del d[0]
    rec = c["time"]()
    rec.year, rec.month, rec.date, rec.hour, rec.minute, rec.second = 26, 12, 17, 9, 30, 0
    rec.day_of_week = c["msg"].DayOfWeekType.thursday
    return outcome(lambda: (rec._write__seq(io), io.pos())[1], rec, out)


def same_nan_checked(c, mp):
    """`self.intervals[i].num_channels != self.block_header.num_channel_ids` with one NaN on both sides:
    Python's `!=` takes no shortcut for an object compared with itself."""
    blk = c["block"](c["stream"](BytesIO(BLOCK)))
    blk._read()
    nan = float("nan")
    blk.block_header.num_channel_ids = nan
    for interval in blk.intervals:
        interval.num_channels = nan
    return outcome(lambda: blk._check() or blk, blk)


def module_of(cls, name):
    """The module `name` (ours or the plain codecs') that defines `cls` or one of its bases."""
    return sys.modules[next(k.__module__ for k in cls.__mro__ if k.__module__.endswith(name))]


def put_ahead(mp, namespace, key, name):
    """`key` put into `namespace` ahead of `name` (when bound there), so that a lookup of `name` compares it."""
    if name in namespace:
        value = namespace[name]
        mp.delitem(namespace, name)
        mp.setitem(namespace, key, "collides")
        mp.setitem(namespace, name, value)
    else:
        mp.setitem(namespace, key, "collides")
    return key


def namespace_key(mp, namespace, name, action):
    """A key of `namespace` with the hash of `name`, ahead of it, whose __eq__ runs `action` the first time it
    runs once all is set up (see SameHash); the caller disarms it when done."""
    key = put_ahead(mp, namespace, SameHash(name, None), name)
    key.action = action
    return key


def armed(key, run, *watched):
    """The outcome of `run`, the key's action dropped after it (monkeypatch compares the key again as it
    undoes)."""
    try:
        return outcome(run, *watched)
    finally:
        key.action = None


def frame_write_namespace_key(c, mp, *, module, name, stream, to):
    """A frame write, with a key of a module's namespace whose __eq__ moves the frame stream or the child stream
    (the data record's) when a name of the same hash is looked up there: where, if anywhere, the Python code
    looks it up."""
    out = BytesIO(bytearray(17))
    io = c["stream"](out)
    f = out_frame(c)

    def move():
        (io if stream == "frame" else io.child_streams[-1]).seek(to)
    key = namespace_key(mp, vars(module_of(c[module], "zarn_" + module)), name, move)
    return armed(key, lambda: f._write(io), f, out)


def frame_read_namespace_key(c, mp, *, name):
    """A frame read, with a key of the frame module's namespace whose __eq__ moves the frame stream to 12 when
    `name` is looked up there (before the data record is built)."""
    bio = BytesIO(FRAME_PLUS)
    f = c["frame"](c["stream"](bio))
    key = namespace_key(mp, vars(module_of(c["frame"], "zarn_frame")), name, lambda: bio.seek(12))
    return armed(key, lambda: f._read() or f, f, bio)


def frame_write_without_data_class(c, mp):
    """The data module's `ZarnData` deleted: writing a frame whose data record is built looks it up nowhere."""
    mp.delitem(vars(module_of(c["data"], "zarn_data")), "ZarnData")
    out = BytesIO(bytearray(17))
    f = out_frame(c)
    return outcome(lambda: f._write(c["stream"](out)), f, out)


def profile_log_write_namespace_key(c, mp):
    """A profile-log-1 response written, with a key of the record module's namespace, ahead of the record's class
    name, that moves the stream to 58 when that name is looked up there."""
    rec, _ = profile_log(c, mp)
    rec._read()
    out = BytesIO(bytearray(60))
    namespace = vars(module_of(c["pl1rec"], "zarn_profile_log_1_record"))
    key = namespace_key(mp, namespace, "ZarnProfileLog1Record", lambda: out.seek(58))
    return armed(key, lambda: rec._write__seq(c["stream"](out)), out)


class ActsWhen:
    """A key with the hash of `name` whose __eq__ runs `action` the first time it runs while `when()` holds."""

    def __init__(self, name, when, action):
        self.name, self.when, self.action = name, when, action

    def __hash__(self):
        return hash(self.name)

    def __eq__(self, other):
        if self.action and self.when():
            action, self.action = self.action, None
            action()
        return NotImplemented


def profile_log_write_dict_key(c, mp, *, name):
    """A profile-log-1 response written, with a key in its made __dict__, ahead of `name`, that moves the stream
    to 58 when `name` is looked up once two records are written."""
    rec, _ = profile_log(c, mp)
    rec._read()
    out = BytesIO(bytearray(60))
    d = vars(rec)
    value = d.pop(name)
    d[ActsWhen(name, lambda: out.tell() == 32, lambda: out.seek(58))] = "collides"
    d[name] = value
    return outcome(lambda: rec._write__seq(c["stream"](out)), out)


def child_stream_moved_at(c, mp, *, where):
    """A frame write in which a key whose __eq__ moves the child stream to 1, once it is attached, sits in the
    frame module's namespace ahead of `KaitaiStream` (looked up again for the write-back handler) or in the
    frame's made __dict__ ahead of `data`."""
    out = BytesIO(bytearray(17))
    io = c["stream"](out)
    f = out_frame(c)
    name = "KaitaiStream" if where == "namespace" else "data"
    key = ActsWhen(name, lambda: io.child_streams, lambda: io.child_streams[-1].seek(1))
    put_ahead(mp, vars(module_of(c["frame"], "zarn_frame")) if where == "namespace" else vars(f), key, name)
    return armed(key, lambda: f._write(io), f, out)


def namespace_key_counted(c, mp, *, module, name):
    """Where a key of a namespace, ahead of `name`, runs, and how often: at each lookup of the name that the
    Python code makes there and nowhere else (the message's dispatch and base step, the names of the struct
    base's hook, the module's name that our traceback entries show)."""
    content = b"\x2c\x01\x00\x00\xff" if module == "message" else FRAME_PLUS if module == "kaitaistruct" else \
        b"\x7f" + FRAME[1:]
    bio = BytesIO(content)
    seen = []
    namespace = vars(kaitaistruct) if module == "kaitaistruct" else vars(
        module_of(c["msg"] if module == "message" else c["frame"], "zarn_" + module))
    put_ahead(mp, namespace, colliding_key(name, seen, bio.tell), name)
    seen.clear()
    try:
        if module == "message":
            m = c["msg"](4, getattr(c["msg"].ObjectIdType, U4LE_ID), c["stream"](bio))
            out = BytesIO(bytearray(4))
            return (outcome(lambda: m._read() or m, m, bio), outcome(lambda: m._write__seq(c["stream"](out)), out),
                    len(seen))
        f = c["frame"](c["stream"](bio))
        return outcome(lambda: f._read() or f, f), len(seen), where_run(seen)
    finally:
        seen.clear()


def runtime_namespace_changed(c, mp, *, name):
    """The runtime's methods look names up in their module's namespace: a profile log read and written after a
    change there finds what they would, `KaitaiStream` a subclass with the packers of u4le and u4be swapped, or
    `bytearray` set, which the bit writers call before the builtin."""
    calls = []
    if name == "KaitaiStream":
        mp.setattr(kaitaistruct, "KaitaiStream", type("KaitaiStream", (KaitaiStream,), {
            "packer_u4le": KaitaiStream.packer_u4be, "packer_u4be": KaitaiStream.packer_u4le}))
    else:
        mp.setattr(kaitaistruct, "bytearray", lambda *a: calls.append(a) or bytearray(*a), raising=False)
    r, bio = profile_log(c, mp)
    out = BytesIO(bytearray(len(PROFILE_LOG_1)))
    return outcome(lambda: r._read() or r, r, bio), outcome(lambda: r._write__seq(c["stream"](out)), out), calls


def raw_data_read_back(c, mp, *, how):
    """`BytesIO(self._raw_data)`: the data record is read from what the store left, which a frame class's
    __setattr__ or the old value's finaliser made another value (format 5, event_log)."""
    bio = BytesIO(FRAME)
    if how == "__setattr__":
        class Frame(c["frame"]):
            def __setattr__(self, key, value):
                super().__setattr__(key, b"\x05" + value[1:] if key == "_raw_data" else value)
        f = Frame(c["stream"](bio))
    else:
        f = c["frame"](c["stream"](bio))

        class Old:
            def __del__(self):
                f._raw_data = b"\x05\xaa\xbb\xcc"
        f._raw_data = Old()
    return outcome(lambda: f._read() or f, f, bio)


def raw_data_replaced_by_length_comparison(c, mp):
    """The write-back handler writes `self._raw_data` as it stands after comparing its length with len_data."""
    f = out_frame(c)

    class Length(int):
        def __ne__(self, other):
            f._raw_data = b"\x09\x08\x07\x06"
            return False
    f._m_len_data = Length(4)
    out = BytesIO(bytearray(17))
    return outcome(lambda: f._write(c["stream"](out)), f, out)


def size_operator_patches_reader(c, mp):
    """`self._io.read_bytes(self.len_data - 1)`: the reader is taken before the size's operator runs."""
    bio = BytesIO(b"\x01abcdefgh")
    io = c["stream"](bio)

    class Length(int):
        def __sub__(self, other):
            io.read_bytes = lambda n: b"X" * n
            return int(self) - other
        __add__ = __sub__  # (a sum with the negated constant must not be taken for it either)
    rec = c["data"](Length(6), io)
    return outcome(lambda: rec._read() or rec, rec, io)


def conversion_patches_writer(c, mp):
    """`self._io.write_bits_int_be(1, int(self.<flag>))`: the writer is taken before the conversion runs."""
    out = BytesIO(bytearray(2))
    io = c["stream"](out)

    class Flag:
        def __int__(self):
            io.write_bits_int_be = lambda n, v: None
            return 1
    rec = c["status"]()
    for i, flag in enumerate(STATUS_FLAGS):
        setattr(rec, flag, Flag() if i == 3 else True)
    return outcome(lambda: rec._write__seq(io), out, io)


def old_stream_moves_child_stream(c, mp):
    """The data record's old stream, dropped when its write adopts the child stream, moves that stream."""
    f = out_frame(c)

    class Old:
        def __del__(self):
            f.data._io.seek(1)
    f.data._io = Old()
    out = BytesIO(bytearray(17))
    return outcome(lambda: f._write(c["stream"](out)), f, out)


class SubtractsOneMore(int):
    def __sub__(self, other):
        return int(self) - other - 1


class OnlySubtracts:
    def __repr__(self):
        return "OnlySubtracts()"

    def __ge__(self, other):
        return True

    def __sub__(self, other):
        return 6 - other


def sized(c, mp, *, kind, len_data, op):
    """A size computed from `len_data` as the Python expression `len_data - k` computes it."""
    if op == "check":
        rec = c[kind](len_data)
        if kind == "tpf":
            rec.frame_data = b"abc"
        else:
            rec.format, rec.message = c["data"].RecordFormat.default, b"abc"
        return outcome(lambda: rec._check() or rec)
    io = c["stream"](BytesIO(b"\x01\x02abcdefgh"))
    rec = c[kind](len_data, io)
    return outcome(lambda: rec._read() or rec, rec, io)


def counted(c, mp, *, count):
    """`for i in range(self.num_channels)`: read item by item, to the end of the stream if need be."""
    io = c["stream"](BytesIO(bytes(range(1, 12))))
    rec = c["tpr"](count, io)
    return outcome(lambda: rec._read() or rec, rec, io)


def bit_compared_with_zero(c, mp):
    """A truth flag is `read_bits_int_be(1) != 0`, whatever the reader gives."""
    mp.setattr(KaitaiStream, "read_bits_int_be", lambda self, n: "")
    rec, io = record_over(c, "status", b"\x01\x80")
    return outcome(lambda: rec._read() or rec, rec)


def number_compared_as_python_does(c, mp):
    """`not 0 <= value <= 127` with the value's own comparisons."""
    class Number(int):
        def __le__(self, other):
            return True
        __ge__ = __le__
    rec = c["tpf"](4)
    rec.block_is_last_flag, rec.block_number, rec.frame_is_last_flag, rec.frame_number = True, Number(200), 0, 3
    rec.frame_data = b"ab"
    out = BytesIO(bytearray(4))
    return outcome(lambda: rec._write__seq(c["stream"](out)), out)


class Count(int):
    """A count of the caller's: `range()` takes it as the int it is."""
    def __index__(self):
        return 1


def seeks_on_drop(io, to):
    class Old:
        def __del__(self):
            io.seek(to)
    return Old()


def list_read(c, mp, *, kind, count=3, content=bytes(range(1, 16)), patch=None, old=False):
    """A list of plain values read: the channel values of an interval, or the identifiers of a block header."""
    if kind == "tph":
        content = content[:6] + bytes([count]) + content[7:]
    io = c["stream"](BytesIO(content))
    rec = c["tpr"](count, io) if kind == "tpr" else c["tph"](io)
    if old:
        setattr(rec, "channel_data" if kind == "tpr" else "channel_ids", [seeks_on_drop(io, 1)])
    if patch:
        mp.setattr(KaitaiStream, patch, lambda self, *a: b"\x01\x02\x03" if a else 7)
    return outcome(lambda: rec._read() or rec, rec, io)


def list_write(c, mp, *, kind, items, size=64, patch=None, items_cls=list):
    """A list of plain values written, as `for i in range(len(...)): self._io.write_...(self.<list>[i])`."""
    out = BytesIO(bytearray(size))
    io = c["stream"](out)
    items = items_cls(items(io) if callable(items) else items)
    if kind == "tpr":
        rec = c["tpr"](len(items))
        rec.channel_data = items
        rec.status = c["tps"](c["stream"](BytesIO(b"\x01\x80")))
        rec.status._read()
    else:
        rec = c["tph"]()
        rec.block_start_time, rec.interval_duration = 1, 2
        rec.channel_ids = items
        rec.num_channel_ids = len(rec.channel_ids)
    if patch:
        mp.setattr(KaitaiStream, patch, lambda self, v: self.write_bytes(b"WXYZ"[:len(v) if kind == "tph" else 4]))
    return outcome(lambda: rec._write__seq(io), rec, out)


class SeeksOnIndex:
    def __init__(self, io):
        self.io = io

    def __index__(self):
        self.io.seek(40)
        return 9

    def __repr__(self):
        return "SeeksOnIndex()"


def seeking_item(io):
    return [1, SeeksOnIndex(io._io), 3]


class SeekingList(list):
    def __getitem__(self, i):
        if i == 1:
            self.io.seek(20)
        return super().__getitem__(i)


def seeking_list(c, mp, *, kind):
    def make(io):
        items = SeekingList([5, 6, 7] if kind == "tpr" else [b"abc", b"def", b"ghi"])
        items.io = io._io
        return items
    return list_write(c, mp, kind=kind, items=make, items_cls=lambda x: x)


def writer_setting_list(c, mp, *, kind):
    """A list whose __getitem__ gives the stream a writer of its own: `self._io.<writer>(self.<list>[i])` has
    taken the writer before the item, so the new one writes the next item."""
    def make(io):
        class SettingList(list):
            def __getitem__(self, i):
                if i == 1:
                    io.write_u4le = lambda v: io.write_bytes(b"WXYZ")
                    io.write_bytes = lambda v: KaitaiStream.write_bytes(io, v[::-1])
                return super().__getitem__(i)
        return SettingList([5, 6, 7] if kind == "tpr" else [b"abc", b"def", b"ghi"])
    return list_write(c, mp, kind=kind, items=make, items_cls=lambda x: x)


LIST_INTRUSIONS = {
    **{f"{kind} list read, {what}": functools.partial(list_read, kind=kind, **kw)
       for kind in ("tpr", "tph")
       for what, kw in (("whole", {}), ("short stream mid-list", {"count": 6 if kind == "tph" else 4}),
                        ("count beyond the stream", {"count": 2 ** 70 if kind == "tpr" else 255}),
                        ("an old item's finaliser moves the stream", {"old": True}),
                        ("reader patched", {"patch": "read_u4le" if kind == "tpr" else "read_bytes"}))},
    "tpr list read, an int subclass count": functools.partial(list_read, kind="tpr", count=Count(2)),
    **{f"tpr list write, {what}": functools.partial(list_write, kind="tpr", **kw)
       for what, kw in (("whole", {"items": [1, 2, 3]}),
                        ("a value out of range mid-list", {"items": [1, 2 ** 32, 3]}),
                        ("a negative value mid-list", {"items": [1, -1, 3]}),
                        ("a value not a number mid-list", {"items": [1, "x", 3]}),
                        ("a bool mid-list", {"items": [1, True, 3]}),
                        ("short stream mid-list", {"items": [1, 2, 3], "size": 6}),
                        ("a value's conversion moves the stream", {"items": seeking_item}),
                        ("writer patched", {"items": [1, 2, 3], "patch": "write_u4le"}))},
    **{f"tph list write, {what}": functools.partial(list_write, kind="tph", **kw)
       for what, kw in (("whole", {"items": [b"abc", b"def"]}),
                        ("odd lengths", {"items": [b"abcd", b"", b"ef"]}),
                        ("a value not bytes mid-list", {"items": [b"abc", bytearray(b"def"), 3]}),
                        ("short stream mid-list", {"items": [b"abc", b"def", b"ghi"], "size": 12}),
                        ("writer patched", {"items": [b"abc", b"def"], "patch": "write_bytes"}))},
    **{f"{kind} list write, a list subclass moves the stream": functools.partial(seeking_list, kind=kind)
       for kind in ("tpr", "tph")},
    **{f"{kind} list write, a list subclass sets a writer": functools.partial(writer_setting_list, kind=kind)
       for kind in ("tpr", "tph")},
}


# ---------------------------------------------------------------- values read back and released as Python does


def defined_in(cls, suffix):
    """The module that defines `cls`, or the base of it whose module name ends with `suffix`."""
    return sys.modules[next(k.__module__ for k in cls.__mro__ if k.__module__.endswith(suffix))]


class Text(bytes):
    """Bytes whose own decode answers."""

    def decode(self, *args):
        return "decoded %r" % (args,)


def text_read(c, mp, *, record, wrap):
    """A text payload whose reader, set on the stream, gives another object: `(<read>).decode("ASCII")`."""
    bio = BytesIO(b"0123456789abcdefghij")
    io = c["stream"](bio)
    name = "read_bytes" if record == "PrepayTokenSendRec" else "read_bytes_full"
    real = getattr(io, name)
    setattr(io, name, lambda *args: wrap(real(*args)))
    rec = getattr(c["msg"], record)(io)
    return outcome(lambda: rec._read() or rec, rec, bio)


class Noting:
    """A record's stand-in that notes its `_read` and its comparisons."""

    def __init__(self, seen):
        self.seen = seen

    def __repr__(self):
        return "Noting()"

    def _read(self):
        self.seen.append("stand-in read")

    def __eq__(self, other):
        self.seen.append("stand-in compared")
        return True


def noting_replacement(seen, rec, name):
    """An old value whose finaliser stores a stand-in in its place."""
    class Old:
        def __del__(self):
            setattr(rec, name, Noting(seen))
    return Old()


def status_built_then_dropped(c, mp):
    """`self.status = <Status>(self._io)` drops an old status that stores another: the status built goes
    with the store, before `self.status._read()`."""
    seen = []
    module = vars(defined_in(c["pl1rec"], "zarn_profile_log_1_record"))["zarn_profile_log_record_status"]

    class Status(c["status"]):
        def __init__(self, *args):
            super().__init__(*args)
            self._root = None  # (its own root would keep it until the collector runs)

        def __del__(self):
            seen.append("built status released")
    mp.setattr(module, "ZarnProfileLogRecordStatus", Status)
    bio = BytesIO(PROFILE_LOG_1[4:18])
    rec = c["pl1rec"](c["stream"](bio))
    rec.status = noting_replacement(seen, rec, "status")
    return outcome(lambda: rec._read() or rec, rec, bio), seen


def payload_built_then_dropped(c, mp):
    """`self.message = ZarnMessage.<Payload>(...)` drops an old payload that stores another: the payload
    built goes with the store, before `self.message._read()`."""
    seen = []
    owner = vars(defined_in(c["msg"], "zarn_message"))["ZarnMessage"]

    class Payload(owner.U4leValueRec):
        def __del__(self):
            seen.append("built payload released")
    mp.setattr(owner, "U4leValueRec", Payload)
    m, bio = message_of(c)
    m.message = noting_replacement(seen, m, "message")
    return outcome(lambda: m._read() or m, m, bio), seen


def value_read_then_dropped(c, mp):
    """`self.frame_delimeter = self._io.read_bytes(1)` drops an old value that stores another: the value
    read goes with the store, before the test of the contents compares the stand-in."""
    seen = []
    bio = BytesIO(FRAME)
    io = c["stream"](bio)
    real, first = io.read_bytes, [True]

    class Byte(bytes):
        def __del__(self):
            seen.append("value read released")

    def read_bytes(n):
        wrap, first[:] = (Byte if first else bytes), []
        return wrap(real(n))
    io.read_bytes = read_bytes
    f = c["frame"](io)
    f.frame_delimeter = noting_replacement(seen, f, "frame_delimeter")
    return outcome(lambda: f._read() or f, f, bio), seen


def child_owner_replaced(c, mp):
    """`<module>.<Status>(self._io)`: the module (here an object of the caller's) is let go once the class
    is taken from it, so replacing it while the status reads releases it then."""
    seen = []
    namespace = vars(defined_in(c["pl1rec"], "zarn_profile_log_1_record"))
    module = namespace["zarn_profile_log_record_status"]

    class Status(c["status"]):
        def _read(self):
            namespace["zarn_profile_log_record_status"] = module
            seen.append("status read")
            super()._read()

    class Owner:
        ZarnProfileLogRecordStatus = Status

        def __del__(self):
            seen.append("owner released")
    mp.setitem(namespace, "zarn_profile_log_record_status", Owner())
    bio = BytesIO(PROFILE_LOG_1[4:18])
    rec = c["pl1rec"](c["stream"](bio))
    return outcome(lambda: rec._read() or rec, rec, bio), seen


def child_list_local(c, mp):
    """`_t = <Record>(self._io); _t._read(); self.records.append(_t)`: each record stays held by `_t` until
    the next one is built, the last until the read returns."""
    seen = []
    holder = {}
    namespace = vars(defined_in(c["pl1"], "zarn_profile_log_1_response"))

    class Record(c["pl1rec"]):
        def __init__(self, *args):
            super().__init__(*args)
            self._root = None  # (its own root would keep it until the collector runs)
            self.index = sum(1 for event in seen if event[0] == "built")
            if len(holder["r"].records) == 2:
                holder["r"].records = ["kept"]  # the two records read so far go with the list, unless held
            seen.append(("built", self.index))

        def __del__(self):
            seen.append(("released", self.index))
    mp.setattr(namespace["zarn_profile_log_1_record"], "ZarnProfileLog1Record", Record)
    bio = BytesIO(PROFILE_LOG_1)
    r = holder["r"] = c["pl1"](c["stream"](bio))
    return outcome(lambda: r._read() or r, r, bio), list(seen)  # (the response goes with the collector)


class Compared:
    """A value whose comparison stores another in its place (`replace`, when given) and finds a difference;
    its release is noted."""

    def __init__(self, seen, replace=None):
        self.seen, self.replace = seen, replace

    def __repr__(self):
        return "Compared()"

    def __ne__(self, other):
        if self.replace:
            self.replace()
        self.seen.append("compared")
        return True

    def __eq__(self, other):
        return not self.__ne__(other)

    def __del__(self):
        self.seen.append("compared value released")


def noting_errors(mp, module, seen):
    """The runtime's errors, as the module names them, replaced by subclasses that note when they are made."""
    class Consistency(kaitaistruct.ConsistencyError):
        def __init__(self, *args, **kwargs):
            seen.append("error made")
            super().__init__(*args, **kwargs)

    class NotEqual(kaitaistruct.ValidationNotEqualError):
        def __init__(self, *args):
            seen.append("error made")
            super().__init__(*args)
    mp.setattr(module, "kaitaistruct", types.SimpleNamespace(ConsistencyError=Consistency,
                                                             ValidationNotEqualError=NotEqual))


def compared_then_raised(c, mp, *, where):
    """A comparison that finds a difference: its two sides go with it, before the error loads them anew."""
    seen = []
    if where == "frame delimiter":
        noting_errors(mp, defined_in(c["frame"], "zarn_frame"), seen)
        f = c["frame"](c["stream"](BytesIO(FRAME)))
        io = f._io
        real, first = io.read_bytes, [True]

        def read_bytes(n):
            if first:
                first.clear()
                return Compared(seen, lambda: setattr(f, "frame_delimeter", b"\x7f"))
            return real(n)
        io.read_bytes = read_bytes
        return outcome(lambda: f._read() or f), seen
    if where == "data size":
        class Length:
            def __ge__(self, other):
                return True

            def __sub__(self, other):
                return Compared(seen)
        noting_errors(mp, defined_in(c["data"], "zarn_data"), seen)
        rec = c["data"](Length())
        rec.format, rec.message = RF.default, b"abc"
        return outcome(rec._check), seen
    if where == "message link":
        noting_errors(mp, defined_in(c["msg"], "zarn_message"), seen)
        m, _ = message_of(c)
        m._read()
        m._root = "the message's root"
        m.message._root = Compared(seen, lambda: setattr(m.message, "_root", "replaced"))
        return outcome(m._check), seen
    noting_errors(mp, defined_in(c["block"], "zarn_profile_three_phase_intervals_response_block"), seen)
    block = c["block"](c["stream"](BytesIO(BLOCK)))
    block._read()
    first = block.intervals[0]
    first.num_channels = Compared(seen, lambda: setattr(first, "num_channels", 5))
    return outcome(block._check), seen


def flag_compared_after_read(c, mp):
    """`self._io.read_bits_int_be(1) != 0`: the stream and its reader go with the call, before the
    comparison."""
    seen = []
    holder = {}

    class Flag(int):
        def __ne__(self, other):
            holder["rec"]._io = c["stream"](BytesIO(b"\xff\xff"))
            seen.append("flag compared")
            return int(self) != other

    class Stream(c["stream"]):
        def read_bits_int_be(self, n):
            value = super().read_bits_int_be(n)
            return Flag(value) if self.pos() == 1 and self.bits_left == 7 else value

        def __del__(self):
            seen.append("stream released")
    rec = holder["rec"] = c["tps"](Stream(BytesIO(b"\x01\x80")))
    return outcome(lambda: rec._read() or rec, rec), seen


def object_id_replaced(c, mp, *, op):
    """`_on = self.object_id` holds the identifier until the method returns: replaced while the payload
    runs, its old value goes then."""
    M = c["msg"]
    seen = []
    member = getattr(M.ObjectIdType, U4LE_ID)
    bio = BytesIO(b"\x2c\x01\x00\x00\xff" if op == "read" else bytearray(5))

    class Id:
        def __eq__(self, other):
            return other is member

        def __del__(self):
            seen.append(("identifier released", bio.tell()))

    def replace():
        seen.append("identifier replaced")
        m.object_id = member
    io = c["stream"](bio)
    m = M(4, Id(), io)
    if op == "read":
        real = io.read_u4le
        io.read_u4le = lambda: replace() or real()
        run = lambda: m._read() or m
    else:
        m.message = M.U4leValueRec()
        m.message.value = 7
        if op == "write":
            real = io.write_u4le
            io.write_u4le = lambda v: replace() or real(v)
            run = lambda: m._write__seq(io)
        else:
            class Root:
                def __ne__(self, other):
                    replace()
                    return False

            class Parent:
                def __ne__(self, other):
                    seen.append("parent compared")
                    return False
            m.message._root, m.message._parent = Root(), Parent()
            run = m._check
    return outcome(run, bio), seen


class Loud(bytes):
    """A payload whose length is noted where it is taken."""

    def __len__(self):
        Loud.seen.append("len(message)")
        return bytes.__len__(self)


def data_check_loads(c, mp):
    """`if self.len_data >= 1: if len(self.message) != self.len_data - 1: ...`: two loads of len_data, the
    format's presence not tested, as its check has nothing to test."""
    seen = Loud.seen = []
    mp.setattr(c["data"], "len_data", property(lambda self: seen.append("len_data") or 4, lambda self, v: None),
               raising=False)
    rec = c["data"](4)
    rec.format, rec.message = RF.default, Loud(b"abc")
    seen.clear()
    return outcome(lambda: rec._check()), seen


def data_write_locals(c, mp):
    """`_io, v = self._io, self.format.value; _io.write_u1(v)`: `v` stays until the message's pair replaces
    it, once the message is taken."""
    out = BytesIO(bytearray(4))
    holder = {}

    class Value(int):
        def __del__(self):
            holder["rec"].message = b"new"

    class Fmt(enum.Enum):
        default = 1

        @property
        def value(self):
            return Value(1)
    rec = holder["rec"] = c["data"](4)
    rec.format, rec.message = Fmt.default, b"old"
    return outcome(lambda: rec._write__seq(c["stream"](out)), rec, out)


def list_write_locals(c, mp):
    """`_io, v = self._io, self.version_bytes[i]; _io.write_u1(v)`: each item stays until the next one's
    pair replaces it, the last until the write returns."""
    seen = []
    out = BytesIO(bytearray(3))

    class Byte(int):
        def __del__(self):
            seen.append(("released", int(self), out.tell()))

    class Items(list):
        def __getitem__(self, i):
            seen.append(("taken", i))
            return Byte(super().__getitem__(i))
    rec = c["msg"].FirmwareRec()
    rec.version_bytes = Items([1, 2, 3])
    return outcome(lambda: rec._write__seq(c["stream"](out)), out), seen

def class_namespace(cls):
    """The dict behind `cls.__dict__`, which a caller reaches through the collector."""
    return gc.get_referents(vars(cls))[0]


def signature_namespace_replaced(c, mp):
    """`inspect.signature` of a record's method whose namespace holds a key that hashes as `__signature__` and
    whose __eq__ gives the function other namespaces (the old one goes, then one holding a signature of "x"
    comes, which may take its place in memory): the search goes on in the namespace it began in."""
    fn = c["data"]._read

    def replace():
        fn.__dict__ = {}
        fn.__dict__ = {"__signature__": "x"}
    key = SameHash("__signature__", replace)
    mp.setattr(fn, "__dict__", {key: 1})  # held by the function alone
    return outcome(lambda: str(inspect.signature(fn))), repr(fn.__dict__)


def setattr_from_new_bases(c, mp, *, collect=False, refill=False):
    """A record subclass whose mixin's namespace holds a key that hashes as `__setattr__` and whose __eq__ gives
    the subclass other bases, one of them with a `__setattr__` (and, with `collect`, lets the collector free
    the old MRO; with `refill`, then makes a tuple of the old MRO's size, all of the new base, which takes the
    freed MRO's memory from the tuple free list): the store that looked past the struct base's hook goes as it
    found, every later one through the new bases' `__setattr__`."""
    seen = []
    kept = []

    class Mixin:
        pass

    class Logging:
        def __setattr__(self, key, value):
            seen.append(key)
            object.__setattr__(self, key, value)

    class X(c["data"], Mixin):
        pass

    size = len(X.__mro__)

    def rebase():
        X.__bases__ = (c["data"], Logging)
        if collect:
            gc.collect()
        if refill:
            kept.append(tuple([Logging] * size))
    class_namespace(Mixin)[SameHash("__setattr__", rebase)] = 1

    def run():
        rec = X(4, c["stream"](BytesIO(b"\x01\xff\xc8\x02")))
        rec._read()
        return rec
    return outcome(run), seen


def handler_writer_replaced_by_its_value(c, mp):
    """`parent.write_bytes(self._raw_data)` in the write-back handler: a key of the frame's made __dict__ ahead
    of `_raw_data` sets a `write_bytes` of its own on the frame stream as that value is taken (the handler's
    third look at it), after the writer was taken."""
    out = BytesIO(bytearray(17))
    io = c["stream"](out)
    f = out_frame(c)
    seen = []
    looks = []
    key = ActsWhen("_raw_data", lambda: looks.append(1) or len(looks) == 3,
                   lambda: mp.setattr(io, "write_bytes", Logged("set on the stream", seen), raising=False))
    put_ahead(mp, vars(f), key, "_raw_data")
    looks.clear()  # counted from the write on (putting the key in may compare it with a key the class shares)
    return outcome(lambda: f._write(io), f, out), seen


class AddPatchesSeek(int):
    """A len_data whose addition to the stream's position sets a `seek` of the stream's own."""

    def __radd__(self, other):
        if self.patch:
            patch, self.patch = self.patch, None
            patch()
        return int(self) + other


def child_room_seek_taken_first(c, mp):
    """`self._io.seek(self._io.pos() + self.len_data)`: the seek is taken before its argument is computed,
    whose addition sets a `seek` of the stream's own."""
    out = BytesIO(bytearray(17))
    io = c["stream"](out)
    f = out_frame(c)
    seen = []
    length = AddPatchesSeek(4)
    length.patch = lambda: mp.setattr(io, "seek", Logged("set on the stream", seen), raising=False)
    f._m_len_data = length
    return outcome(lambda: f._write(io), f, out), seen


def handler_class_key_adds_property(c, mp):
    """A key of the write-back handler class's namespace that hashes as `__init__` and whose __eq__ gives the
    class a property `pos`, when the class is called: the handler's store of `pos` goes through it."""
    seen = []
    H = KaitaiStream.WriteBackHandler

    def add_property():
        mp.setattr(H, "pos", property(lambda self: vars(self)["pos"],
                                      lambda self, v: seen.append(v) or vars(self).__setitem__("pos", v)),
                   raising=False)
    key = put_ahead(mp, class_namespace(H), SameHash("__init__", None), "__init__")
    mp.setattr(H, "untouched", None, raising=False)  # the class's lookups made afresh, past the key
    out = BytesIO(bytearray(17))
    f = out_frame(c)
    key.action = add_property
    return armed(key, lambda: f._write(c["stream"](out)), f, out), seen


def value_getter_looked_up(c, mp):
    """A key of Enum's `value` property's dict, ahead of `fget` (in a dict of its own, so that the property's
    own stays as it was), that runs where the property looks its getter up, as a TimeRec writes its day."""
    prop = enum.Enum.__dict__["value"]
    seen = []
    d = dict(vars(prop))
    getter = d.pop("fget")
    d[colliding_key("fget", seen, lambda: None)] = None
    d["fget"] = getter
    mp.setattr(prop, "__dict__", d)
    seen.clear()
    return time_out(c), len(seen)


def written_beyond_size(c, mp, *, what):
    """A write into a stream whose `_size` is -2**63, standing at 1: Python finds -2**63 - 1 bytes left there
    and raises, in the first field's write (the run of a frame's header, a payload's value, a list's items)."""
    out = BytesIO(bytearray(18))
    io = c["stream"](out)
    io._size = -2 ** 63
    io.seek(1)
    if what == "frame":
        rec = out_frame(c)
    elif what == "value":
        rec = c["u4"]()
        rec.value = 0x01020304
    else:
        rec = c["tpr"](3)
        rec.channel_data = [1, 2, 3]
        rec.status = c["tps"](c["stream"](BytesIO(b"\x01\x80")))
        rec.status._read()
    return outcome(lambda: rec._write__seq(io), rec, out, io)


def written_where_bytesio_cannot_grow(c, mp, *, what, shared):
    """A write into a stream whose `_size` is the largest Py_ssize_t, standing where the bytes of the first fields
    (the frame's eleven-byte header, a list's three items), taken together, would end there: BytesIO cannot
    compute a buffer for that end. The first field's own write fails as BytesIO fails it for its smaller end:
    OverflowError for a buffer shared with the initial bytes, MemoryError for one of its own (which BytesIO
    then drops, closing itself)."""
    content = bytes(4)
    out = BytesIO(content if shared else bytearray(content))
    io = c["stream"](out)
    io._size = 2 ** 63 - 1
    if what == "frame":
        rec, size = out_frame(c), 11
    else:
        rec, size = c["tpr"](3), 12
        rec.channel_data = [1, 2, 3]
        rec.status = c["tps"](c["stream"](BytesIO(b"\x01\x80")))
        rec.status._read()
    out.seek(2 ** 63 - 1 - size)
    return outcome(lambda: rec._write__seq(io), rec), out.closed or out.tell() - 2 ** 63


def written_back_beyond_size(c, mp, *, size):
    """The frame's write-back (its data's 4 bytes at 11) into its stream, whose `_size` was set to `size` once the
    frame was written."""
    out = BytesIO(bytearray(17))
    io = c["stream"](out)
    f = out_frame(c)

    def run():
        f._write__seq(io)
        f._fetch_instances()
        io._size = size
        io.write_back_child_streams()
        return f
    return outcome(run, f, out, io)


def signature_set_to_none(c, mp):
    """`fn.__signature__ = None`, which inspect takes for none set: it computes the signature."""
    fns = (c["data"].__init__, c["frame"]._write__seq)
    for fn in fns:
        fn.__signature__ = None
    try:
        return outcome(lambda: [str(inspect.signature(fn)) for fn in fns])
    finally:
        for fn in fns:
            del fn.__signature__


def written_past_content(c, mp):
    """A write into a BytesIO standing past its content: the gap is zeros, as BytesIO.write makes it. (Its
    content made at run time, so that the BytesIO holds it alone, as a shortcut of its write would need.)"""
    out = BytesIO(bytes([0xAA]) * 17)
    io = c["stream"](out)
    out.truncate(10)
    out.seek(12)
    rec = c["u4"]()
    rec.value = 0x01020304
    return outcome(lambda: rec._write__seq(io), rec, out)


class Flipping(BytesIO):
    """A BytesIO whose read() gives each byte with its low bit flipped."""

    def read(self, n=-1):
        return bytes(b ^ 1 for b in super().read(n))


def read_through_own_read(c, mp, *, kind, how):
    """A record read over a BytesIO whose read() is its own (a subclass's, or one set on the instance) gets what
    that read() gives."""
    content = bytes(b ^ 1 for b in (FRAME if kind == "frame" else bytes.fromhex("180c1f173b3b04")))
    if how == "subclass":
        bio = Flipping(content)
    else:
        bio = BytesIO(content)
        read = bio.read
        bio.read = lambda n=-1: bytes(b ^ 1 for b in read(n))
    rec = c[kind](c["stream"](bio))
    return outcome(lambda: rec._read() or rec, rec, bio)


def raw_data_shortened_by_setattr(c, mp):
    """A frame class whose __setattr__ stores `_raw_data` a byte short: the write-back measures `_raw_data` as
    stored, and finds 3 where len_data is 4."""
    class Frame(c["frame"]):
        def __setattr__(self, key, value):
            super().__setattr__(key, value[:-1] if key == "_raw_data" else value)
    f = out_frame(dict(c, frame=Frame))
    out = BytesIO(bytearray(17))
    return outcome(lambda: f._write(c["stream"](out)), f, out)


def frame_read_len_data_changed_at_data_lookup(c, mp):
    """`zarn_data.ZarnData(self.len_data, ...)`: a key of the frame module's namespace, colliding with `zarn_data`,
    whose __eq__ sets the frame's len_data to 2 before that argument is taken."""
    bio = BytesIO(FRAME_PLUS)
    f = c["frame"](c["stream"](bio))
    key = namespace_key(mp, vars(module_of(c["frame"], "zarn_frame")), "zarn_data",
                        lambda: setattr(f, "_m_len_data", 2))
    return armed(key, lambda: f._read() or f, f, bio)


def frame_into_stream_dict_held_other_key(c, mp):
    """A frame written into a stream whose made __dict__ once held a key other than a str: the write's
    attachment of the data's stream finds `child_streams` there."""
    out = BytesIO(bytearray(17))
    io = c["stream"](out)
    d = vars(io)
    d[0] = 0
    del d[0]
    f = out_frame(c)
    return outcome(lambda: (f._write(io), io.pos(), len(io.child_streams))[1:], f, out)



def read_without_linecache(c, mp, *, content):
    """A read that fails while `linecache.cache` is gone: the traceback entry that the engine adds for the failing
    field cannot be listed, and the read's own error is the one that propagates."""
    import linecache
    mp.delattr(linecache, "cache")
    bio = BytesIO(content)
    rec = c["frame"](c["stream"](bio))
    return outcome(lambda: rec._read() or rec, rec, bio)

FRAME_PLUS = FRAME + b"\x99\x98"
PYTHON_INTRUSIONS = {
    "Enum's value property, a key of its dict ahead of fget": value_getter_looked_up,
    "inspect.signature, the function's namespace replaced during the search": signature_namespace_replaced,
    **{f"a __setattr__ brought in by new bases{', the old MRO collected' if collect else ''}":
       functools.partial(setattr_from_new_bases, collect=collect) for collect in (False, True)},
    "a __setattr__ brought in by new bases, the old MRO's memory taken by a tuple of the new base":
        functools.partial(setattr_from_new_bases, refill=True),
    "write-back handler, the writer taken before its value": handler_writer_replaced_by_its_value,
    "frame write, the child's room seek taken before its argument": child_room_seek_taken_first,
    "write-back handler class, a namespace key gives it a property": handler_class_key_adds_property,
    **LIST_INTRUSIONS,
    **{f"a dropped value's finaliser moves the stream, frame {field}":
       functools.partial(finaliser_seeks, kind="frame", field=field, content=FRAME_PLUS, to=2)
       for field in ("frame_delimeter", "destination_address", "control", "_raw_data", "data", "crc16")},
    **{f"a dropped value's finaliser moves the stream, {kind} {field}":
       functools.partial(finaliser_seeks, kind=kind, field=field, content=b"\x01\x80\x55\xaa", to=1)
       for kind, field in (("status", "unused_4"), ("status", "reset"), ("status", "valid_data"),
                           ("tps", "unused_3"), ("tps", "log_reset"))},
    "a dropped value's finaliser moves the stream, profile log record": functools.partial(
        finaliser_seeks, kind="pl1rec", field="import_a", content=bytes(range(1, 20)), to=3),
    "a dropped value's finaliser moves the stream, data format": functools.partial(
        finaliser_seeks, kind="data", field="format", content=bytes(range(1, 9)), to=5),
    "a dropped value's finaliser moves the stream, three-phase frame": functools.partial(
        finaliser_seeks, kind="tpf", field="frame_number", content=bytes(range(1, 9)), to=1),
    "a dropped payload record's finaliser patches the payload class": message_finaliser_patches_record,
    "bits_write_mode's old value, read": functools.partial(bit_mode_finaliser, attr="bits_write_mode", op="read"),
    "bits_write_mode's old value, write": functools.partial(bit_mode_finaliser, attr="bits_write_mode", op="write"),
    "bits_le's old value, write": functools.partial(bit_mode_finaliser, attr="bits_le", op="write"),
    **{f"a __dict__ key's __eq__ runs at {kind} {name}":
       functools.partial(dict_key_runs_code, kind=kind, name=name, content=content)
       for kind, name, content in (("frame", "control", FRAME), ("frame", "_m_len_data", FRAME),
                                   ("frame", "_io", FRAME), ("status", "reset", b"\x01\x80"),
                                   ("status", "_io", b"\x01\x80"), ("pl1rec", "import_a", bytes(range(1, 20))),
                                   ("data", "message", bytes(range(1, 9))), ("data", "_io", bytes(range(1, 9))))},
    **{f"a __dict__ key's __eq__ runs at {kind} {name}, write":
       functools.partial(dict_key_runs_code_on_write, kind=kind, name=name)
       for kind, name in (("frame", "source_address"), ("frame", "crc16"), ("pl1rec", "import_a"),
                          ("pl1rec", "_io"))},
    "a value map key's __eq__ runs": value_map_key_runs_code,
    "a namespace key's __eq__ runs": namespace_key_runs_code,
    "a namespace key's __eq__ runs, the key added after a read": namespace_key_added_after_shortcut,
    "a stream whose dict once held another key, write": stream_dict_held_other_key,
    "one NaN compared with itself in a check": same_nan_checked,
    "a data room beyond memory, write": room_beyond_memory,
    **{f"a stream's _size of -2**63 at 1, {what} write": functools.partial(written_beyond_size, what=what)
       for what in ("frame", "value", "list")},
    **{f"frame write-back, the stream's _size set to {size}": functools.partial(written_back_beyond_size, size=size)
       for size in (14, -2 ** 63)},
    **{f"{what} write ending at the largest Py_ssize_t, {'a shared' if shared else 'its own'} buffer":
       functools.partial(written_where_bytesio_cannot_grow, what=what, shared=shared)
       for what in ("frame", "list") for shared in (True, False)},
    "length of the largest C integer, read": lambda c, mp: huge_length(c, mp, op="read", length=2 ** 63 - 1),
    "__signature__ set to None": signature_set_to_none,
    "a write past the BytesIO's content": written_past_content,
    **{f"{kind} read through a read() of the {how}'s": functools.partial(read_through_own_read, kind=kind, how=how)
       for kind in ("frame", "time") for how in ("subclass", "instance")},
    "frame write-back, a __setattr__ that shortens _raw_data": raw_data_shortened_by_setattr,
    "frame read, a namespace key's __eq__ at zarn_data sets len_data": frame_read_len_data_changed_at_data_lookup,
    "a frame written into a stream whose dict once held another key": frame_into_stream_dict_held_other_key,
    **{f"frame read without linecache.cache, {what}": functools.partial(read_without_linecache, content=content)
       for what, content in (("short", FRAME[:9]), ("bad delimiter", b"\x7f" + FRAME[1:]))},
    "a dropped value's finaliser moves the stream, TimeRec month in a made dict": functools.partial(
        finaliser_seeks, kind="time", field="month", content=bytes.fromhex("180c1f173b3b04"), to=0, dict_first=True),
    **{f"frame write, a {module} module namespace key's __eq__ at {name} moves the {stream} stream":
       functools.partial(frame_write_namespace_key, module=module, name=name, stream=stream, to=to)
       for module, name, stream, to in (("data", "ZarnData", "frame", 16), ("data", "ZarnData", "child", 3),
                                        ("frame", "KaitaiStream", "frame", 12), ("frame", "BytesIO", "frame", 12),
                                        ("frame", "__name__", "frame", 12), ("frame", "__builtins__", "child", 3))},
    **{f"frame read, a namespace key's __eq__ at {name} moves the stream":
       functools.partial(frame_read_namespace_key, name=name) for name in ("zarn_data", "KaitaiStream", "BytesIO")},
    "frame write, ZarnData deleted from the data module": frame_write_without_data_class,
    "profile log write, a namespace key's __eq__ at the record class moves the stream":
        profile_log_write_namespace_key,
    **{f"profile log write, a __dict__ key's __eq__ at {name} moves the stream":
       functools.partial(profile_log_write_dict_key, name=name) for name in ("records", "_io")},
    **{f"frame read, _raw_data read back after a store that {how} changes":
       functools.partial(raw_data_read_back, how=how) for how in ("__setattr__", "finaliser")},
    "frame write-back, len_data's __ne__ replaces _raw_data": raw_data_replaced_by_length_comparison,
    **{f"frame write, a key's __eq__ at {name} moves the child stream":
       functools.partial(child_stream_moved_at, where=where)
       for where, name in (("namespace", "KaitaiStream"), ("__dict__", "data"))},
    **{f"a {module} namespace key's __eq__ at {name} runs where Python's lookups run it":
       functools.partial(namespace_key_counted, module=module, name=name)
       for module, name in (("message", "ZarnMessage"), ("kaitaistruct", "ReadWriteKaitaiStruct"),
                            ("frame", "__name__"))},
    **{f"the runtime's namespace, {name} set": functools.partial(runtime_namespace_changed, name=name)
       for name in ("KaitaiStream", "bytearray")},
    "the size's operator patches the reader": size_operator_patches_reader,
    "the flag's conversion patches the writer": conversion_patches_writer,
    "an old stream's finaliser moves the child stream": old_stream_moves_child_stream,
    **{f"size of {kind} from {len_data!r}, {op}": functools.partial(sized, kind=kind, len_data=len_data, op=op)
       for kind in ("tpf", "data") for op in ("check", "read")
       for len_data in (-2 ** 63, 2 ** 63, SubtractsOneMore(6), OnlySubtracts())},
    **{f"count of {count}": functools.partial(counted, count=count) for count in (2 ** 63, 2 ** 100, -2 ** 63)},
    "a bit compared with zero": bit_compared_with_zero,
    **{f"_fetch_instances of a {target} child replaced on its {how}":
       functools.partial(fetch_replaced, target=target, how=how)
       for target in ("frame", "profile log") for how in ("class", "instance")},
    **{f"read to the end, {how}": functools.partial(read_to_end, how=how) for how in ("plain", "patched", "set", "bits")},
    "a number compared as Python does": number_compared_as_python_does,
    **{f"text read, {record} given {wrap.__name__}": functools.partial(text_read, record=record, wrap=wrap)
       for record in ("PrepayTokenSendRec", "SerialRec") for wrap in (Text, memoryview)},
    "a child built, then dropped by its store": status_built_then_dropped,
    "a payload built, then dropped by its store": payload_built_then_dropped,
    "a value read, then dropped by its store": value_read_then_dropped,
    "a child's owner, replaced while the child reads": child_owner_replaced,
    "the children of a list, held by the loop's local": child_list_local,
    **{f"the message's object_id, replaced while its payload runs, {op}":
       functools.partial(object_id_replaced, op=op) for op in ("read", "write", "check")},
    "the data record's check loads len_data twice": data_check_loads,
    "the data record's write holds its last value": data_write_locals,
    "a list of bytes' write holds its last item": list_write_locals,
    **{f"a comparison's sides released before its error, {where}":
       functools.partial(compared_then_raised, where=where)
       for where in ("frame delimiter", "data size", "message link", "block channels")},
    "a flag's stream released before its comparison": flag_compared_after_read,
}


def without_dirty(x):
    """An outcome without the struct base's `_dirty` flag, which its hook sets on every store of the plain codecs."""
    if isinstance(x, list):
        return [without_dirty(v) for v in x if not (isinstance(v, tuple) and len(v) == 2 and v[0] == "_dirty")]
    if isinstance(x, tuple):
        return tuple(without_dirty(v) for v in x)
    return x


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
    "a dropped value's finaliser moves the stream, event log request": functools.partial(
        finaliser_seeks, kind="event", field="object_id", content=bytes(range(1, 9)), to=6),
    **PYTHON_INTRUSIONS,
}


@pytest.fixture(autouse=True)
def namespaces_keep_their_order():
    """Module namespaces in the order they had before the test: a key put ahead of a name and taken away again
    leaves the name at the end, which later tests of a module's namespace would see."""
    watched = [m for name, m in list(sys.modules.items())
               if name.startswith(("zarn_frame_protocol", "reference")) and hasattr(m, "__dict__")]
    before = {id(m): list(vars(m)) for m in watched}
    yield
    for m in watched:
        d = vars(m)
        order = [k for k in before[id(m)] if k in d]
        order += [k for k in d if k not in set(order)]
        if list(d) != order:
            items = [(k, d[k]) for k in order]
            d.clear()
            d.update(items)


def outcomes(intrude, monkeypatch, *class_sets):
    """The intrusion's outcome with each set of classes, each undoing its own patches."""
    found = []
    for classes in class_sets:
        with monkeypatch.context() as mp:
            found.append(intrude(classes, mp))
    return found


@pytest.mark.parametrize("name", INTRUSIONS)
def test_own_classes_behave_as_subclasses(monkeypatch, name):
    plain, sub = outcomes(INTRUSIONS[name], monkeypatch, PLAIN, SUB)
    assert plain == sub


@pytest.mark.parametrize("name", PYTHON_INTRUSIONS)
def test_own_classes_behave_as_plain_python(monkeypatch, name):
    plain, python = outcomes(PYTHON_INTRUSIONS[name], monkeypatch, PLAIN, reference_classes())
    assert without_dirty(plain) == without_dirty(python)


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
    ("size of tpf from -9223372036854775808, read",
     ("InvalidArgumentError", "frame_data would be -9223372036854775810 bytes long: "
                              "len_data is -9223372036854775808, below 2")),
    ("size of tpf from -9223372036854775808, check",
     ("ConsistencyError", "Check failed: frame_data, expected: -9223372036854775810, actual: 3")),
    ("count of 9223372036854775808", "EndOfStreamError"),
    ("one NaN compared with itself in a check",
     ("ConsistencyError", "Check failed: intervals, expected: nan, actual: nan")),
])
def test_sound_outcomes(monkeypatch, name, expected):
    result = INTRUSIONS[name](PLAIN, monkeypatch)[0]
    assert (result[0] if isinstance(expected, str) else result) == expected


def test_a_finaliser_that_moves_the_stream_is_seen_where_it_runs():
    for cls in (PLAIN["event"], SUB["event"]):
        rec = cls(KaitaiStream(BytesIO(bytes(range(1, 9)))))

        class Old:
            def __del__(self):
                rec._io.seek(6)
        rec.object_id = Old()
        rec._read()
        assert (rec.object_id, rec.log_idx, rec._io.pos()) == (b"\x01\x02\x03", 7, 7)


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


# ---------------------------------------------------------------- fast paths against plain Python too
# These intrusions also run on the plain Python codecs of bench/reference: the exact
# class, the trivial subclass and plain Python must give the same outcome. Each takes
# the classes and the module whose globals the frame's write looks up.

U4LE_ID = "tariff_active_price"  # a U4leValueRec payload


def message_of(c, payload=b"\x2c\x01\x00\x00", tail=b"\xff"):
    M = c["msg"]
    bio = BytesIO(payload + tail)
    return M(len(payload), getattr(M.ObjectIdType, U4LE_ID), c["stream"](bio)), bio


def payload_finaliser(c, mp, *, target):
    """The payload a re-read drops runs code once the new one is stored, before its _read is looked up."""
    m, bio = message_of(c)

    class Old:
        def __del__(self):
            rec = m.message
            if target == "class":
                mp.setattr(type(rec), "_read", lambda self: setattr(self, "value", "class's"))
            else:
                rec._read = Logged("instance's _read", [], lambda args: setattr(rec, "value", "instance's"))
    m.message = Old()
    return outcome(lambda: m._read() or m, m, bio)


def payload_method_replaced(c, mp, *, op, target):
    m, _ = message_of(c)
    m._read()
    rec = m.message
    name = {"write": "_write__seq", "fetch": "_fetch_instances"}[op]
    seen = []
    if target == "class":
        mp.setattr(type(rec), name, lambda self, *a: seen.append(("class", len(a))))
    elif target == "colliding key":
        # Looking the method up among the payload's own attributes patches its class.
        def patch():
            seen.append("looked up")
            mp.setattr(type(rec), name, Logged("class's", seen))
        vars(rec)[SameHash(name, patch)] = 1
    else:
        setattr(rec, name, Logged("instance's", seen))
    out = BytesIO(bytearray(4))
    run = (lambda: m._write__seq(c["stream"](out)) or m) if op == "write" else (lambda: m._fetch_instances() or m)
    return outcome(run, m, out), seen


def payload_class_altered(c, mp, *, how):
    """The payload class changed before the read: how its instances are made and stored into."""
    seen = []
    cls = getattr(c["msg"], "U4leValueRec")
    if how == "__init__":
        init = cls.__init__

        def patched(self, *args):
            seen.append(len(args))
            init(self, *args)
        mp.setattr(cls, "__init__", patched)
    elif how == "__new__":
        mp.setattr(cls, "__new__", staticmethod(lambda k, *a: seen.append(len(a)) or object.__new__(k)), raising=False)
    else:
        def setattr_(self, key, value):
            seen.append(key)
            object.__setattr__(self, key, value)
        mp.setattr(cls, "__setattr__", setattr_)
    m, bio = message_of(c)
    return outcome(lambda: m._read() or m, m, bio), seen


class Logged:
    """A callable that notes its calls in `seen`, shown by its label."""

    def __init__(self, label, seen, result=None):
        self.label, self.seen, self.result = label, seen, result

    def __repr__(self):
        return self.label

    def __call__(self, *args):
        self.seen.append((self.label, len(args)))
        return self.result(args) if self.result else None


class SameHash:
    """A key that shares a name's hash; comparing it with that name runs `action`."""

    def __init__(self, name, action):
        self.name, self.action = name, action

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        return "SameHash(%r)" % self.name

    def __eq__(self, other):
        if isinstance(other, SameHash):  # as outcomes compare
            return self.name == other.name
        if self.action:
            action, self.action = self.action, None
            action()
        return NotImplemented


def stream_lookup_patches_payload(c, mp):
    """`self.message._write__seq(self._io)`: taking `self._io` replaces the method already taken."""
    m, _ = message_of(c)
    m._read()
    seen = []
    key = SameHash("_io", None)
    d = vars(m)
    io = d.pop("_io")
    d[key] = "collides"  # probed before `_io` from now on
    d["_io"] = io
    key.action = lambda: mp.setattr(type(m.message), "_write__seq", lambda self, io: seen.append("late"))
    out = BytesIO(bytearray(4))
    return outcome(lambda: m._write__seq(c["stream"](out)) or m, m, out), seen


def handler_class_altered(c, mp, *, how):
    """The runtime's write-back handler class changed in place; KaitaiStream itself stays as it is."""
    seen = []
    H = KaitaiStream.WriteBackHandler
    if how == "__setattr__":
        def setattr_(self, key, value):
            seen.append(key)
            object.__setattr__(self, key, value)
        mp.setattr(H, "__setattr__", setattr_, raising=False)
    elif how == "property":
        mp.setattr(H, "pos", property(lambda self: self.where + 1, lambda self, v: setattr(self, "where", v)),
                   raising=False)
    elif how == "__new__":
        mp.setattr(H, "__new__", staticmethod(lambda k, *a: seen.append(len(a)) or object.__new__(k)), raising=False)
    elif how == "__init__":
        init = H.__init__

        def patched(self, pos, handler):
            seen.append(pos)
            init(self, pos, handler)
        mp.setattr(H, "__init__", patched)
    else:
        def other(self, pos, handler):
            self.pos = pos + 1
            self.handler = handler
        mp.setattr(H.__init__, "__code__", other.__code__)
    out = BytesIO(bytearray(17))
    f = out_frame(c)
    return outcome(lambda: f._write(c["stream"](out)), f, out), seen


def frame_stream_class_records(c, mp):
    """The frame module's KaitaiStream, for the child stream, a class of the caller's that logs its stores."""
    seen = []

    class Logging(KaitaiStream):
        def __setattr__(self, key, value):
            seen.append(key)
            super().__setattr__(key, value)
    mp.setattr(c["frame_mod"], "KaitaiStream", Logging)
    out = BytesIO(bytearray(17))
    f = out_frame(c)
    return outcome(lambda: f._write(c["stream"](out)), f, out), seen


def frame_write_runtime_altered(c, mp, *, what):
    """The child stream's attachment or its BytesIO in the caller's hands."""
    seen = []
    if what == "add_child_stream":
        add = KaitaiStream.add_child_stream

        def logged(self, child):
            seen.append(child.pos())
            child.seek(1)
            add(self, child)
        mp.setattr(KaitaiStream, "add_child_stream", logged)
    else:
        class Logging(BytesIO):
            def __init__(self, *args):
                seen.append(len(args))
                super().__init__(*args)
        mp.setattr(c["frame_mod"], "BytesIO", Logging)
    out = BytesIO(bytearray(17))
    f = out_frame(c)
    return outcome(lambda: f._write(c["stream"](out)), f, out), seen


def frame_write_bytesio_closed(c, mp, *, when):
    """A BytesIO of the frame write closed, or its buffer exported, where the write looks at its position or
    takes its content."""
    out = BytesIO(bytearray(17))
    f = out_frame(c)
    io = c["stream"](out)
    views = []

    def child_bio():
        return io.child_streams[0]._io

    def run():
        if when == "frame":
            out.close()
        if when == "frame truncated":
            out.truncate(5)
        view = out.getbuffer() if when == "frame exported" else None
        if when in ("child", "child exported"):
            # The data record's old stream goes as the record takes the new one.
            class Old:
                def __del__(self):
                    if when == "child":
                        child_bio().close()
                    else:
                        views.append(child_bio().getbuffer())
            f.data._io = Old()
        f._write__seq(io)
        f._fetch_instances()
        if when == "before write-back":
            child_bio().close()
        child_view = child_bio().getbuffer() if when.startswith("exported") else None
        io.write_back_child_streams()
        if when == "exported, then written through":
            child_view[0] = 0x55  # into the child's buffer: `_raw_data`, taken from it, stays as it was
        del view, child_view
        return f
    result = outcome(run, f)
    return result, out.closed or out.getvalue()


def frame_write_dict_made(c, mp, *, collide):
    """The frame's attributes in a dict of their own; with `collide`, looking `control` up moves the stream."""
    out = BytesIO(bytearray(18))
    f = out_frame(c)
    d = vars(f)
    if collide:
        control = d.pop("control")
        d[SameHash("control", lambda: out.seek(1))] = "collides"
        d["control"] = control
    return outcome(lambda: f._write(c["stream"](out)), f, out)


# What the engine takes to be as it was at load: the enumerations' call and their
# members' `value` (the metaclass, Enum's `value` property, the functions they run),
# the struct base hook's `super`, a stream's readers. Each row changes one of them.

BLOCK = bytes.fromhex("80510100" "0807" "02" "010203" "040506" "0200") + \
    b"".join(bytes([i, 0, 0, 0, 2 * i, 1, 0, 0, i, 0x80]) for i in range(2))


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
    rec.format, rec.message = c["data"].RecordFormat.profile_log_1, b"\xff\xc8\x02"
    return written(c, rec, 4)


def time_rec(c):
    rec = c["time"]()
    rec.year, rec.month, rec.date, rec.hour, rec.minute, rec.second = 26, 12, 17, 9, 30, 0
    rec.day_of_week = c["msg"].DayOfWeekType.thursday
    return rec


def time_out(c):
    return written(c, time_rec(c), 7)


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


def enum_missing_rewritten(c, mp):
    """Enum's `_missing_` rewritten in place: a value no member has gives the first member."""
    def missing(cls, value):
        return next(iter(cls))
    mp.setattr(enum.Enum._missing_.__func__, "__code__", missing.__code__)
    return enum_reads(c)


def member_map_emptied(c, mp):
    """The enumerations' member maps emptied in place: a call then no longer looks a value up."""
    maps = [(m, dict(m)) for m in (c["data"].RecordFormat._member_map_, c["msg"].DayOfWeekType._member_map_)]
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
    elif how in ("member", "member's dict"):  # what the getter returns, changed on the members written
        for member in (c["data"].RecordFormat.profile_log_1, c["msg"].DayOfWeekType.thursday):
            if how == "member's dict":
                vars(member)
            mp.setattr(member, "_value_", 6)
    else:  # a `value` of the module's own enumerations
        for en in (c["data"].RecordFormat, c["msg"].DayOfWeekType):
            mp.setattr(en, "value", property(lambda self: 6), raising=False)
    return enum_writes(c)


def enum_type_descriptor_shadows_member(c, mp):
    """EnumType given a data descriptor named as the firmware member: `ZarnMessage.ObjectIdType.firmware_version`,
    as the message's dispatch looks it up, is then the descriptor's value, which no case equals."""
    M = c["msg"]
    firmware = M.ObjectIdType.firmware_version
    mp.setattr(enum.EnumType, "firmware_version", property(lambda cls: "shadowed"), raising=False)
    bio = BytesIO(b"\x01\x02\x03\xff")
    m = M(4, firmware, c["stream"](bio))
    return outcome(lambda: m._read() or m, m, bio), type(m.message).__name__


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


def tpf_out(c, **fields):
    """A three-phase response frame written into 4 bytes of AA, with `fields` over sound values."""
    rec = c["tpf"](4)
    rec.block_is_last_flag, rec.block_number, rec.frame_is_last_flag, rec.frame_number = True, 1, False, 0
    rec.frame_data = b"\x01\x02"
    for name, value in fields.items():
        setattr(rec, name, value)
    out = BytesIO(bytearray(b"\xaa" * 4))
    io = c["stream"](out)
    return lambda: rec._write__seq(io), io, out


def data_check(c):
    rec = c["data"](4)
    rec.format, rec.message = c["data"].RecordFormat.profile_log_1, b"\xff\xc8\x02"
    return rec._check, rec


def time_write(c):
    rec, out = time_rec(c), BytesIO(bytearray(7))
    io = c["stream"](out)
    return lambda: rec._write__seq(io), rec, out


def stream_read(c, key, content):
    rec = c[key](c["stream"](BytesIO(content)))
    return lambda: rec._read() or rec, rec


def code_rewritten(fn, new):
    """`fn`'s code replaced by `new`'s while the run goes on, as `fn.__code__ = ...` does."""
    def patch(mp):
        mp.setattr(fn, "__code__", new.__code__)
    return patch


class ZeroInt(int):
    """An `int` whose every call gives 0."""
    def __new__(cls, *args, **kwargs):
        return super().__new__(cls, 0)


def builtin_replaced(name, replacement):
    def patch(mp):
        mp.setattr(builtins, name, replacement)
    return patch


def builtin_shadowed(name, replacement):
    """A global `name` set on the data record's module, ours and the plain one alike, where it shadows the
    builtin of that name for the module's code."""
    def patch(mp):
        for module in ("zarn_frame_protocol.generated.zarn_data", "reference.zarn_data"):
            mp.setattr(sys.modules[module], name, replacement, raising=False)
    return patch


# Caller code that the records' C++ code does not follow, as CPython's own accelerator modules
# do not: builtins replaced or shadowed by a module global, and the code of a runtime stream
# method rewritten in place where a record on the runtime's own stream reads or writes a run of
# fields in one piece. The plain
# Python codec follows each; `super`, followed, is the row "builtins.super replaced" above.
NOT_FOLLOWED = {
    "builtins.len": (builtin_replaced("len", lambda obj: 0), data_check),
    "zarn_data.len, a module global": (builtin_shadowed("len", lambda obj: 0), data_check),
    "builtins.range": (builtin_replaced("range", lambda *args: iter(())),
                       lambda c: stream_read(c, "pl1", PROFILE_LOG_1)),
    "builtins.int": (builtin_replaced("int", ZeroInt), lambda c: tpf_out(c)),
    "builtins.isinstance": (builtin_replaced("isinstance", lambda obj, cls: False),
                            lambda c: tpf_out(c, block_number=128)),
    "KaitaiStream.read_u1's code": (code_rewritten(KaitaiStream.read_u1, lambda self: 7),
                                    lambda c: stream_read(c, "time", bytes.fromhex("180c1f173b3b04"))),
    "KaitaiStream.write_u1's code": (code_rewritten(KaitaiStream.write_u1, lambda self, v: self.write_bytes(b"\x07")),
                                     time_write),
}


@pytest.mark.parametrize("name", NOT_FOLLOWED)
def test_replaced_builtins_and_rewritten_code_are_not_followed(monkeypatch, plain_python, name):
    if FORCED_GENERIC and name == "KaitaiStream.write_u1's code":  # the time record's day of the week
        pytest.skip(ENUM_VALUES_CALLED)
    patch, operation = NOT_FOLLOWED[name]

    def run(c, patched):
        step, *watched = operation(c)
        if not patched:
            return outcome(step, *watched)

        def under_patch():  # the outcome is taken once the patch is undone
            with monkeypatch.context() as mp:
                patch(mp)
                return step()
        return outcome(under_patch, *watched)

    c = dict(plain_python, tpf=reference_classes()["tpf"])
    unpatched = run(PLAIN, False)
    assert without_dirty(run(c, False)) == without_dirty(unpatched)
    assert run(PLAIN, True) == unpatched
    followed = run(c, True)
    assert without_dirty(followed) != without_dirty(unpatched)
    if not name.endswith("'s code"):
        assert run(SUB, True) == unpatched
    else:  # a subclass goes field by field through the stream's methods, and so runs the code they have
        assert without_dirty(run(SUB, True)) == without_dirty(followed)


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
    "read_bits_int_be, status word": dict(key="tps", name="read_bits_int_be", content=b"\x01\x80"),
}

ENGINE_TRUST_INTRUSIONS = {
    "EnumType.__call__ patched": enumeration_call_patched,
    "EnumType given a data descriptor named as a member": enum_type_descriptor_shadows_member,
    "Enum.__new__ rewritten in place": enum_new_rewritten,
    "Enum._missing_ rewritten in place": enum_missing_rewritten,
    "KaitaiStream.resolve_enum rewritten in place": resolve_enum_rewritten,
    "our enumerations' member maps emptied": member_map_emptied,
    "enum.property.__get__ patched": lambda c, mp: value_property_patched(c, mp, how="class"),
    "Enum's value getter replaced": lambda c, mp: value_property_patched(c, mp, how="getter"),
    "Enum's value getter rewritten in place": lambda c, mp: value_property_patched(c, mp, how="getter code"),
    "our enumerations given a value of their own": lambda c, mp: value_property_patched(c, mp, how="own"),
    "members written given another _value_": lambda c, mp: value_property_patched(c, mp, how="member"),
    "members written given another _value_ in their made dicts":
        lambda c, mp: value_property_patched(c, mp, how="member's dict"),
    "builtins.super replaced": super_replaced,
    **{"reader set on the stream: " + label: functools.partial(reader_set_on_stream, **row)
       for label, row in READERS.items()},
    **{"reader set on the stream, its dict made: " + label:
       functools.partial(reader_set_on_stream, **row, dict_first=True) for label, row in READERS.items()},
}

FAST_PATH_INTRUSIONS = {
    "a dropped payload's finaliser patches the payload class's _read":
        lambda c, mp: payload_finaliser(c, mp, target="class"),
    "a dropped payload's finaliser gives the new payload its own _read":
        lambda c, mp: payload_finaliser(c, mp, target="instance"),
    "payload with its own _write__seq": lambda c, mp: payload_method_replaced(c, mp, op="write", target="instance"),
    **{f"payload's {op} looked up past a colliding key of its own":
       functools.partial(payload_method_replaced, op=op, target="colliding key") for op in ("write", "fetch")},
    "payload class's _write__seq patched": lambda c, mp: payload_method_replaced(c, mp, op="write", target="class"),
    "payload with its own _fetch_instances":
        lambda c, mp: payload_method_replaced(c, mp, op="fetch", target="instance"),
    "payload class's _fetch_instances patched":
        lambda c, mp: payload_method_replaced(c, mp, op="fetch", target="class"),
    "payload class's __init__ patched": lambda c, mp: payload_class_altered(c, mp, how="__init__"),
    "payload class given a __setattr__": lambda c, mp: payload_class_altered(c, mp, how="__setattr__"),
    "taking the message's stream patches the payload's _write__seq": stream_lookup_patches_payload,
    "write-back handler class given a __setattr__": lambda c, mp: handler_class_altered(c, mp, how="__setattr__"),
    "write-back handler class given a property pos": lambda c, mp: handler_class_altered(c, mp, how="property"),
    "write-back handler class's __init__ patched": lambda c, mp: handler_class_altered(c, mp, how="__init__"),
    "write-back handler's __init__ given other code": lambda c, mp: handler_class_altered(c, mp, how="code"),
    "the frame module's KaitaiStream logs its stores": frame_stream_class_records,
    "KaitaiStream.add_child_stream patched": lambda c, mp: frame_write_runtime_altered(c, mp, what="add_child_stream"),
    "the frame module's BytesIO a class of the caller's": lambda c, mp: frame_write_runtime_altered(c, mp, what="bio"),
    **{f"frame write, a BytesIO closed: {when}": functools.partial(frame_write_bytesio_closed, when=when)
       for when in ("frame", "child", "before write-back")},
    "frame write, the child's buffer exported before the data record writes":
        functools.partial(frame_write_bytesio_closed, when="child exported"),
    "frame write, the child's buffer exported at the write-back":
        functools.partial(frame_write_bytesio_closed, when="exported"),
    "frame write, the child's buffer exported at the write-back, then written through":
        functools.partial(frame_write_bytesio_closed, when="exported, then written through"),
    "frame write, the frame's buffer exported": functools.partial(frame_write_bytesio_closed, when="frame exported"),
    "frame write, the frame's BytesIO truncated": functools.partial(frame_write_bytesio_closed, when="frame truncated"),
    "frame write, the frame's dict made": lambda c, mp: frame_write_dict_made(c, mp, collide=False),
    "frame write, looking control up moves the stream": lambda c, mp: frame_write_dict_made(c, mp, collide=True),
    **ENGINE_TRUST_INTRUSIONS,
}


# A class given a __new__ keeps calling it through Python once that is taken away
# again: these run in an interpreter of their own.
FRESH_INTERPRETER_INTRUSIONS = {
    "payload class given a __new__": lambda c, mp: payload_class_altered(c, mp, how="__new__"),
    "write-back handler class given a __new__": lambda c, mp: handler_class_altered(c, mp, how="__new__"),
}


def frame_over_bytesio_at_load(c, calls):
    """A frame read, then one written, with the BytesIO that `io.BytesIO` named when the runtime and the codecs
    loaded (see BYTESIO_AT_LOAD): the streams over that class where it is a BytesIO, else over `_io.BytesIO`.
    `calls`: what that class's methods were asked."""
    import _io
    import io
    make = io.BytesIO if issubclass(io.BytesIO, _io.BytesIO) else _io.BytesIO
    bio = make(FRAME)
    f = c["frame"](c["stream"](bio))
    read = outcome(lambda: f._read() or f, f)
    out = make(bytearray(17))
    g = out_frame(c)
    written = outcome(lambda: g._write(c["stream"](out)), g)
    return read, bio.tell(), written, out.getvalue(), calls


# What `io.BytesIO` names when the runtime and the codecs load, set by the first lines of a fresh interpreter:
# the shortcuts are the C type `_io.BytesIO`'s alone, and the codecs load and run with any other.
BYTESIO_AT_LOAD = {
    "a subclass that logs its calls": """
        class Logging(io.BytesIO):
            def read(self, *args):
                calls.append(("read",) + args)
                return super().read(*args)

            def write(self, b):
                calls.append(("write", len(b)))
                return super().write(b)
        io.BytesIO = Logging
    """,
    "io.StringIO": "io.BytesIO = io.StringIO",
    # The C module's own name rebound: the shortcuts know the C type by what it is, not by that name.
    "a subclass under _io.BytesIO": """
        import _io

        class Logging(_io.BytesIO):
            def read(self, *args):
                calls.append(("read",) + args)
                return super().read(*args)
        _io.BytesIO = Logging
    """,
}


@pytest.mark.parametrize("name", BYTESIO_AT_LOAD)
def test_bytesio_named_otherwise_at_load(name):
    script = textwrap.dedent("""
        import io, sys
        calls = []
    """) + textwrap.dedent(BYTESIO_AT_LOAD[name]) + textwrap.dedent("""
        import pytest
        sys.path[:0] = [%r, %r]
        import test_hostile_callers as t
        run = %r
        if run == "plain python":
            c = t.plain_python_classes()
        else:
            c = dict(t.PLAIN if run == "plain" else t.SUB, frame_mod=t.zarn_frame)
        print(repr(t.frame_over_bytesio_at_load(c, calls)))
    """)
    seen = []
    for run in ("plain", "sub", "plain python"):
        res = run_python(script % (str(BENCH), str(BENCH.parent / "tests"), run))
        assert res.returncode == 0, res.stderr
        seen.append(__import__("ast").literal_eval(res.stdout.strip()))
    assert seen[0] == seen[1]
    assert without_dirty(seen[0]) == without_dirty(seen[2])


def plain_python_classes():
    """The classes of the plain Python codecs in bench/reference, as the intrusions take them."""
    import importlib
    frame_mod = importlib.import_module("reference.zarn_frame")
    msg = importlib.import_module("reference.zarn_message").ZarnMessage
    return {"frame": frame_mod.ZarnFrame, "data": importlib.import_module("reference.zarn_data").ZarnData,
            "msg": msg, "time": msg.TimeRec, "stream": KaitaiStream, "frame_mod": frame_mod,
            "pl1": importlib.import_module("reference.zarn_profile_log_1_response").ZarnProfileLog1Response,
            "tps": importlib.import_module("reference.zarn_profile_three_phase_interval_record_status")
            .ZarnProfileThreePhaseIntervalRecordStatus,
            "block": importlib.import_module("reference.zarn_profile_three_phase_intervals_response_block")
            .ZarnProfileThreePhaseIntervalsResponseBlock}


@pytest.fixture
def plain_python(monkeypatch):
    monkeypatch.syspath_prepend(str(BENCH))
    return plain_python_classes()


@pytest.mark.parametrize("name", FAST_PATH_INTRUSIONS)
def test_fast_paths_behave_as_subclasses_and_plain_python(monkeypatch, plain_python, name):
    intrude = FAST_PATH_INTRUSIONS[name]
    outcomes = []
    for c in (dict(PLAIN, frame_mod=zarn_frame), dict(SUB, frame_mod=zarn_frame), plain_python):
        with monkeypatch.context() as mp:
            outcomes.append(intrude(c, mp))
    assert outcomes[0] == outcomes[1]
    # Plain Python's own stores go through the struct base's hook, which marks the record.
    assert without_dirty(outcomes[0]) == without_dirty(outcomes[2])


@pytest.mark.parametrize("name", FRESH_INTERPRETER_INTRUSIONS)
def test_fast_paths_behave_so_in_a_fresh_interpreter(name):
    script = textwrap.dedent("""
        import importlib, sys
        import pytest
        sys.path[:0] = [%r, %r]
        import test_hostile_callers as t
        from kaitaistruct import KaitaiStream
        run, name = %r, %r
        if run == "plain python":
            c = t.plain_python_classes()
        else:
            c = dict(t.PLAIN if run == "plain" else t.SUB, frame_mod=t.zarn_frame)
        print(repr(t.FRESH_INTERPRETER_INTRUSIONS[name](c, pytest.MonkeyPatch())))
    """)
    seen = []
    for run in ("plain", "sub", "plain python"):
        res = run_python(script % (str(BENCH), str(BENCH.parent / "tests"), run, name))
        assert res.returncode == 0, res.stderr
        seen.append(__import__("ast").literal_eval(res.stdout.strip()))
    assert seen[0] == seen[1]
    assert without_dirty(seen[0]) == without_dirty(seen[2])


def test_rows_where_attributes_still_sit_beside_their_objects():
    """Some rows above once more in a fresh interpreter, where a stream's new attribute still joins the keys
    its class shares and Enum's value property has no dict of its own (later in a long run, the attribute or
    one that monkeypatch sets goes into a dict of the object's own, which the engine reads another way)."""
    script = textwrap.dedent("""
        import sys
        import pytest
        sys.path[:0] = [%r, %r]
        import test_hostile_callers as t
        for name in t.ENGINE_TRUST_INTRUSIONS:
            if name.startswith("reader set on the stream: ") or name == "Enum's value getter replaced":
                with pytest.MonkeyPatch.context() as mp:
                    t.test_fast_paths_behave_as_subclasses_and_plain_python(mp, t.plain_python_classes(), name)
        print("ok")
    """) % (str(BENCH), str(BENCH.parent / "tests"))
    res = run_python(script)
    assert res.returncode == 0 and res.stdout.strip() == "ok", res.stdout + res.stderr


def test_no_function_of_ours_is_python_code():
    # Nothing the engine relies on is a Python function whose code a caller could swap.
    ours = [f for f in gc.get_objects() if isinstance(f, types.FunctionType)
            and f.__code__.co_filename.startswith("<zarn")]
    assert ours == []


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


def test_shortcuts_come_back_once_a_patch_is_undone(monkeypatch):
    # After the patching above (undone), the plain frame read is again one piece.
    f = zarn_frame.ZarnFrame(KaitaiStream(BytesIO(FRAME)))
    assert runtime_calls(f._read) == []
    with monkeypatch.context() as mp:
        mp.setattr(zarn_frame.ZarnFrame, "len_data", property(lambda self: 4))
        f = zarn_frame.ZarnFrame(KaitaiStream(BytesIO(FRAME)))
        assert runtime_calls(f._read) != []
    f = zarn_frame.ZarnFrame(KaitaiStream(BytesIO(FRAME)))
    assert runtime_calls(f._read) == []


@pytest.mark.skipif(FORCED_GENERIC, reason=ENUM_VALUES_CALLED)  # the data record's format
def test_frame_write_makes_its_handler_without_a_call():
    # After the rows above (a key put into and taken out of the handler class's namespace
    # among them), the frame's write on the plain runtime stream still runs none of the
    # runtime's Python code: the write-back handler is made by hand.
    f = zarn_frame.ZarnFrame(KaitaiStream(BytesIO(FRAME)))
    f._read()
    io = KaitaiStream(BytesIO(bytearray(len(FRAME))))
    assert runtime_calls(lambda: f._write__seq(io)) == []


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
    res = run_python(script)
    assert res.stdout.strip() == "ok", res.stderr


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
    res = run_python(script, env=dict(os.environ, PYTHONMALLOC="malloc"))
    assert res.returncode == 0 and res.stdout.strip() == "ok", res.stderr


@pytest.mark.parametrize("kind", ["plain", "sub"])
def test_check_sees_what_a_checked_field_changed(kind):
    """The frame's check measures its byte fields where they lie; caller code run by the data field's check
    (here a `len_data` property that shortens the check sum) is seen by the fields after it."""
    classes = PLAIN if kind == "plain" else SUB
    frame = classes["frame"](classes["stream"](BytesIO(FRAME)))
    frame._read()

    class Data:
        @property
        def len_data(self):
            frame.crc16 = b"\x00"
            return 4

    frame.data = Data()
    with pytest.raises(ConsistencyError) as info:
        frame._check()
    assert (info.value.id, info.value.actual, info.value.expected) == ("crc16", 1, 2)


# ---------------------------------------------------------------- record graphs that hold themselves
# The engine calls itself without Python frames; each of its levels counts as one (src/core/recursion.hpp), so
# that a cycle raises RecursionError where the plain code's frames run out, with the stream where its calls leave
# it, also with the Python stack already deep or the recursion limit lowered; with the limit raised, where the
# plain code's frames take no C stack and go on, the engine stops at its share of the C recursion budget. Each
# row runs in a fresh interpreter, where a crash is possible, and makes its operation twice: the interpreter stays
# usable after the error.

def twice(run, *watched):
    """The outcome of `run()`, then of `run()` again, addresses left out of what they show (records that hold
    themselves show one at the depth where their snapshot stops)."""
    def addressless(x):
        if isinstance(x, str):
            return re.sub(r"<[\w.]*?(\w+) object at 0x[0-9a-f]+>", r"<\1 object>", x)
        return type(x)(addressless(v) for v in x) if isinstance(x, (tuple, list)) else x
    return addressless(outcome(run, *watched)), addressless(outcome(run, *watched))


def message_holding_itself(c, mp, *, op):
    m = c["msg"](7, c["msg"].ObjectIdType.time, c["stream"](BytesIO(bytes.fromhex("180c1f173b3b02"))))
    m._read()
    m.message = m
    if op == "fetch":
        return twice(lambda: m._fetch_instances() or m, m)
    out = BytesIO(bytearray(7))
    return twice(lambda: m._write(c["stream"](out)), m, out)


def response_among_its_records(c, mp, *, op, room=40000):
    r = c["pl1"](c["stream"](BytesIO(PROFILE_LOG_1)))
    r._read()
    r.records[0] = r
    if op == "fetch":
        return twice(lambda: r._fetch_instances() or r, r)
    out = BytesIO(bytearray(room))
    return twice(lambda: r._write(c["stream"](out)), r, out)


def record_class_bound_to_response(c, mp, *, size=40000):
    """The response module's record class, as its module holds it, is the response's class: each record read
    is a response, which reads records."""
    records = vars(module_of(c["pl1"], "zarn_profile_log_1_response"))["zarn_profile_log_1_record"]
    mp.setattr(records, "ZarnProfileLog1Record", c["pl1"])
    bio = BytesIO(bytes(size))
    r = c["pl1"](c["stream"](bio))
    return twice(lambda: r._read() or r, r, bio)


def records_module_bound_to_response_module(c, mp, *, op, size=40000):
    """The response module's name for its records' module bound to the response's own module, where the record
    class's name is bound to the response's class: our engine reads (writes, fetches) each record through the
    response module's own record API, with no call of our functions between the levels."""
    r = c["pl1"](c["stream"](BytesIO(PROFILE_LOG_1)))
    r._read()
    module = module_of(c["pl1"], "zarn_profile_log_1_response")
    mp.setattr(module, "zarn_profile_log_1_record", module)
    mp.setattr(module, "ZarnProfileLog1Record", c["pl1"], raising=False)
    if op == "read":
        bio = BytesIO(bytes(size))
        r = c["pl1"](c["stream"](bio))
        return twice(lambda: r._read() or r, r, bio)
    r.records[0] = r
    if op == "fetch":
        return twice(lambda: r._fetch_instances() or r, r)
    out = BytesIO(bytearray(size))
    return twice(lambda: r._write(c["stream"](out)), r, out)


def frames_in_use():
    f, n = sys._getframe(), 0
    while f is not None:
        f, n = f.f_back, n + 1
    return n


def at_depth(depth, run):
    """`run()`, `depth` Python frames below the caller."""
    return run() if depth <= 0 else at_depth(depth - 1, run)


def with_stack(stack, run):
    """`run()` on a Python stack already deep (40 frames left), with the recursion limit lowered (60 frames left)
    or raised to 100000, or as it is."""
    limit = sys.getrecursionlimit()
    try:
        if stack == "deep":
            return at_depth(limit - frames_in_use() - 40, run)
        if stack == "low":
            sys.setrecursionlimit(frames_in_use() + 60)
        elif stack == "high":
            sys.setrecursionlimit(100000)
        return run()
    finally:
        sys.setrecursionlimit(limit)


RECURSION_INTRUSIONS = {
    **{f"a message that is its own payload, {op}": functools.partial(message_holding_itself, op=op)
       for op in ("fetch", "write")},
    **{f"a profile-log-1 response among its own records, {op}": functools.partial(response_among_its_records, op=op)
       for op in ("fetch", "write")},
    "the profile-log-1 record class bound to the response's, read": record_class_bound_to_response,
    **{f"the records' module bound to the response's, {op}":
       functools.partial(records_module_bound_to_response_module, op=op) for op in ("read", "write", "fetch")},
}
# With the limit raised, the plain code's cycles that read or write go on to the stream's end, beyond the engine's
# C budget: these rows run there with streams that end first, after 400 levels (the sanitizer's build stops its
# levels after 500).
SHORT_STREAMS = {"a profile-log-1 response among its own records, write":
                 functools.partial(response_among_its_records, op="write", room=1600),
                 "the profile-log-1 record class bound to the response's, read":
                 functools.partial(record_class_bound_to_response, size=1600),
                 **{f"the records' module bound to the response's, {op}":
                    functools.partial(records_module_bound_to_response_module, op=op, size=1600)
                    for op in ("read", "write")}}
# The sanitizer's build charges its heavier levels more of the C budget (src/core/recursion.hpp), which then runs
# out before the Python frames of the default recursion limit do.
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


STACKS = ("as it is", "deep", "low", "high")


def recursion_runs():
    """Every (row, stack) that the tests below compare, and the table its row comes from."""
    runs = {(name, stack): "SHORT_STREAMS" if stack == "high" and name in SHORT_STREAMS else "RECURSION_INTRUSIONS"
            for name in RECURSION_INTRUSIONS for stack in STACKS}
    runs.update({(name, "beyond"): "RECURSION_INTRUSIONS" for name in SHORT_STREAMS})
    return runs


def recurse_all(run):
    """The outcome of every run of recursion_runs() on the classes of `run`, in this interpreter."""
    c = plain_python_classes() if run == "plain python" else dict(PLAIN if run == "plain" else SUB)
    found = {}
    for (name, stack), rows in recursion_runs().items():
        with pytest.MonkeyPatch.context() as mp:
            row = globals()[rows][name]
            found[name, stack] = with_stack("high" if stack == "beyond" else stack, lambda: row(c, mp))
    return found


@pytest.fixture(scope="module")
def recursed():
    """recurse_all() of our classes, their trivial subclasses and the plain codec, each in an interpreter of its
    own, side by side."""
    script = textwrap.dedent("""
        import sys
        sys.path[:0] = [%r, %r]
        import test_hostile_callers as t
        print(repr(t.recurse_all(%r)))
    """)

    def run(which):
        res = run_python(script % (str(BENCH), str(BENCH.parent / "tests"), which))
        assert res.returncode == 0, res.stderr[-3000:]
        return __import__("ast").literal_eval(res.stdout.strip())
    with __import__("concurrent.futures").futures.ThreadPoolExecutor(3) as pool:
        return dict(zip(("plain", "sub", "plain python"), pool.map(run, ("plain", "sub", "plain python"))))


def recursion_stem(found):
    """An outcome with RecursionError's text cut after "maximum recursion depth exceeded": what follows names the
    check that tripped (a Python frame's, or one of the interpreter's C calls'), which depends on where the C
    budget stands when the Python frames run out."""
    if isinstance(found, tuple) and len(found) == 2 and found[0] == "RecursionError":
        return ("RecursionError", found[1].split(" while ")[0])
    if isinstance(found, (tuple, list)):
        return type(found)(recursion_stem(v) for v in found)
    return found


@pytest.mark.parametrize("stack", STACKS)
@pytest.mark.parametrize("name", RECURSION_INTRUSIONS)
def test_cycles_recurse_as_plain_python(recursed, name, stack):
    seen = [recursion_stem(recursed[run][name, stack]) for run in ("plain", "sub", "plain python")]
    if FORCED_GENERIC or (SANITIZED and stack == "as it is"):
        # Without the thread state's counters the engine's levels take the C budget alone, and the sanitizer's
        # take more of it: the error comes, but not where the plain code's frames run out.
        classes = [(s[0][0][0], s[1][0][0]) for s in seen]
        assert classes == [classes[2]] * 3
        return
    assert seen[0] == seen[1]
    assert without_dirty(seen[0]) == without_dirty(seen[2])
    if recursion_runs()[name, stack] == "RECURSION_INTRUSIONS":
        assert seen[0][0][0][0] == "RecursionError"


@pytest.mark.parametrize("name", SHORT_STREAMS)
def test_cycles_stop_at_the_c_budget_beyond_the_recursion_limit(recursed, name):
    """With the limit raised to 100000, the engine's levels stop at their share of the C budget, well before the
    C stack runs out, where the plain code's frames, which take no C stack, go on to the stream's end."""
    ours, sub, python = (recursed[run][name, "beyond"] for run in ("plain", "sub", "plain python"))
    assert ours[0][0][0] == sub[0][0][0] == "RecursionError" and ours[1][0] == ours[0][0]
    assert python[0][0][0] == "EndOfStreamError"


@pytest.mark.parametrize("stack", ["as it is", "high"])
def test_a_rendering_that_shows_itself_raises_recursion_error(stack):
    """str() of a record shown as one of its own fields: our presentation class and a trivial subclass raise
    RecursionError, and the interpreter goes on."""
    script = textwrap.dedent("""
        import sys
        from io import BytesIO
        from kaitaistruct import KaitaiStream
        sys.path[:0] = [%r, %r]
        import test_hostile_callers as t
        from zarn_frame_protocol.zarn_profile_log_1_response import ZarnProfileLog1Response
        found = []
        for cls in (ZarnProfileLog1Response, t.trivial(ZarnProfileLog1Response)):
            r = cls(KaitaiStream(BytesIO(t.PROFILE_LOG_1)))
            r._read()
            r.request_timestamp = r
            found.append(t.with_stack(%r, lambda: (t.outcome(lambda: str(r)), t.outcome(lambda: str(r)))))
        r.request_timestamp = 7
        print(repr(t.recursion_stem(found)), str(r).startswith("ZarnProfileLog1Response(request_timestamp=7,"))
    """) % (str(BENCH), str(BENCH.parent / "tests"), stack)
    res = run_python(script)
    assert res.returncode == 0, res.stderr[-3000:]
    found, usable = res.stdout.rsplit(" ", 1)
    found = __import__("ast").literal_eval(found)
    assert found[0] == found[1] and found[0][0] == found[0][1] and usable.strip() == "True"
    assert found[0][0][0] == ("RecursionError", "maximum recursion depth exceeded")


NEAR_LIMIT_RECORDS = {"frame": (FRAME, lambda c: ()), "msg": (bytes.fromhex("180c1f173b3b02"),
                                                             lambda c: (7, c["msg"].ObjectIdType.time)),
                      "pl1": (PROFILE_LOG_1, lambda c: ()), "block": (BLOCK, lambda c: ())}


def near_the_limit(c, key, op):
    """The record `key` read (or written) with 0 to 15 Python frames left: each outcome, and what the record and
    the stream hold after it."""
    content, params = NEAR_LIMIT_RECORDS[key]
    found = []
    limit = sys.getrecursionlimit()
    for left in range(16):
        bio = BytesIO(content)
        rec = c[key](*params(c), c["stream"](bio))
        out = BytesIO(bytearray(len(content)))
        if op == "write":
            rec._read()
        run = (lambda: rec._read() or rec) if op == "read" else (lambda: rec._write(c["stream"](out)))
        sys.setrecursionlimit(frames_in_use() + left)
        try:
            run()
            result = "ok"
        except RecursionError:
            result = "RecursionError"
        finally:
            sys.setrecursionlimit(limit)
        found.append((result, outcome(lambda: None, rec, bio if op == "read" else out)[1]))
    return found


@pytest.mark.skipif(FORCED_GENERIC, reason="ZARN_FORCE_GENERIC=1: the engine's levels take the C budget alone")
@pytest.mark.parametrize("op", ["read", "write"])
@pytest.mark.parametrize("key", NEAR_LIMIT_RECORDS)
def test_near_the_recursion_limit_records_stop_where_plain_python_does(key, op):
    """With each of the last 16 frames before the limit, our class, a trivial subclass and the plain codec raise
    RecursionError at the same field (the engine's shortcuts stand back there, and its constructions take the
    frames of the plain code's), and leave the record and the stream alike."""
    ours, sub, python = (near_the_limit(c, key, op) for c in (PLAIN, SUB, reference_classes()))
    assert ours == sub
    assert without_dirty(ours) == without_dirty(python)
    assert {result for result, _ in ours} == {"ok", "RecursionError"}
