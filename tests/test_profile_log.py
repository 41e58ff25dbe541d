"""Profile-log codecs: the request, the response of logs 1 and 2, the record status word,
the profile-log-1 record and the profile-log-1 response."""

import importlib
import io as host_io
import pathlib
import random
import sys
import types

import kaitaistruct
import pytest
from kaitaistruct import ConsistencyError, EndOfStreamError, KaitaiStream, ReadWriteKaitaiStruct

from zarn_frame_protocol.generated import (
    zarn_profile_log_1_record,
    zarn_profile_log_1_response,
    zarn_profile_log_record_status,
    zarn_profile_log_request,
    zarn_profile_log_response,
)
from zarn_frame_protocol.generated.zarn_profile_log_1_record import ZarnProfileLog1Record
from zarn_frame_protocol.generated.zarn_profile_log_1_response import ZarnProfileLog1Response
from zarn_frame_protocol.generated.zarn_profile_log_record_status import ZarnProfileLogRecordStatus
from zarn_frame_protocol.generated.zarn_profile_log_request import ZarnProfileLogRequest
from zarn_frame_protocol.generated.zarn_profile_log_response import ZarnProfileLogResponse
from conftest import assert_memory_flat, check_outcome, load_fresh, make_out_stream, make_stream

BENCH = pathlib.Path(__file__).resolve().parent.parent / "bench"
LINKS = ["_io", "_parent", "_root"]
RUNTIME_NAMES = ["kaitaistruct", "ReadWriteKaitaiStruct", "KaitaiStream", "BytesIO"]
METHODS = ["__init__", "_read", "_fetch_instances", "_write__seq", "_check"]
ABSENT = object()

FLAGS = ["unused_4", "unused_5", "unused_6", "unused_7", "unused_8", "unused_9", "unused_10", "reset",
         "valid_data", "power_fail", "minor_time_error", "major_time_error", "comms_error",
         "unused_1", "unused_2", "unused_3"]

# The 60-byte response: request time stamp 258, then four records.
RESPONSE = bytes.fromhex(
    "00000102"
    "01000000" "0080" "10000000" "20000000"
    "02000000" "0000" "11000000" "21000000"
    "03000000" "0180" "12000000" "22000000"
    "04000000" "00c0" "13000000" "23000000")
RECORD = RESPONSE[4:18]
TRUE_FLAGS = [{"valid_data"}, set(), {"reset", "valid_data"}, {"valid_data", "power_fail"}]


def fields(obj):
    return {k: v for k, v in vars(obj).items() if k not in LINKS}


def true_flags(word):
    return {name for name in FLAGS if getattr(word, name) is True}


def new_status(*true):
    w = ZarnProfileLogRecordStatus()
    for name in FLAGS:
        setattr(w, name, name in true)
    return w


def new_record(timestamp=1, import_a=16, import_b=32, status=None):
    r = ZarnProfileLog1Record()
    r.timestamp, r.import_a, r.import_b = timestamp, import_a, import_b
    r.status = new_status("valid_data") if status is None else status
    return r


def new_response(n=4):
    r = ZarnProfileLog1Response()
    r.request_timestamp = 258
    r.records = [new_record(i + 1, 16 + i, 32 + i) for i in range(n)]
    return r


def written(rec, size, call="_write"):
    io = make_out_stream(size)
    getattr(rec, call)(io)
    return io.to_byte_array()


class SubStream(KaitaiStream):
    """A stream of another type than KaitaiStream."""


# ---------------------------------------------------------------- modules and classes

MODULES = [
    (zarn_profile_log_request, "ZarnProfileLogRequest", [], ["_io", "_parent", "_root"],
     "Profile log request message. Uses ZarnData formats 0x03 and 0x04 so be sure to set that in the "
     "wrapping ZarnData."),
    (zarn_profile_log_response, "ZarnProfileLogResponse", [], ["len_data", "_io", "_parent", "_root"],
     "Profile log response for profile logs 1 and 2."),
    (zarn_profile_log_record_status, "ZarnProfileLogRecordStatus", [], ["_io", "_parent", "_root"],
     "Profile log records have 2 bytes reserved for setting status flags.\n"
     "This type defines the flags in the 2 bytes.\n"),
    (zarn_profile_log_1_record, "ZarnProfileLog1Record", ["zarn_profile_log_record_status"],
     ["_io", "_parent", "_root"], None),
    (zarn_profile_log_1_response, "ZarnProfileLog1Response", ["zarn_profile_log_1_record"],
     ["_io", "_parent", "_root"], None),
]


@pytest.mark.parametrize("module, name, imported, params, doc", MODULES, ids=[m[1] for m in MODULES])
class TestModules:
    def test_namespace(self, module, name, imported, params, doc):
        names = [n for n in vars(module) if not (n.startswith("__") and n.endswith("__"))]
        assert names == RUNTIME_NAMES + imported + [name]
        assert module.kaitaistruct is kaitaistruct and module.KaitaiStream is KaitaiStream
        assert module.BytesIO is host_io.BytesIO
        for child in imported:
            assert getattr(module, child) is sys.modules["zarn_frame_protocol.generated." + child]
        assert module.__doc__.startswith("The codec of ")

    def test_class(self, module, name, imported, params, doc):
        cls = getattr(module, name)
        assert cls.__bases__ == (ReadWriteKaitaiStruct,)
        assert (cls.__name__, cls.__qualname__, cls.__module__) == (name, name, module.__name__)
        assert list(vars(cls)) == ["__module__", "__doc__"] + METHODS
        if doc is None:
            assert "Profile logs are a special type" in cls.__doc__
        else:
            assert cls.__doc__.startswith(doc)
        for meth in METHODS[1:]:
            assert getattr(cls, meth).__doc__ is None

    def test_construction(self, module, name, imported, params, doc):
        cls = getattr(module, name)
        own = [7] if "len_data" in params else []
        obj = cls(*own)
        assert list(vars(obj)) == ["_io", "_parent", "_root"] + (["len_data"] if own else [])
        assert obj._io is None and obj._parent is None and obj._root is obj
        s, parent, root = make_stream(b"\x00" * 100), object(), object()
        by_kw = cls(*own, _root=root, _parent=parent, _io=s)
        assert (by_kw._io, by_kw._parent, by_kw._root) == (s, parent, root)
        for false_root in (None, False, 0, "", b"", []):
            obj = cls(*own, s, parent, false_root)
            assert obj._root is obj and obj._parent is parent
        assert s.pos() == 0
        with pytest.raises(TypeError):
            cls(*own, s, None, None, None)
        with pytest.raises(TypeError):
            cls(*own, stream=s)
        if own:
            with pytest.raises(TypeError):
                cls()

    @pytest.mark.parametrize("api", [(0, 8, 9), (0, 1)])
    def test_old_runtime_is_refused(self, monkeypatch, module, name, imported, params, doc, api):
        monkeypatch.setattr(kaitaistruct, "API_VERSION", api)
        monkeypatch.setattr(kaitaistruct, "__version__", "0.8.9")
        with pytest.raises(Exception) as exc:
            load_fresh(module.__name__)
        assert type(exc.value) is Exception
        assert str(exc.value) == "Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have 0.8.9"

    def test_runtime_without_api_version_loads(self, monkeypatch, module, name, imported, params, doc):
        monkeypatch.delattr(kaitaistruct, "API_VERSION")
        fresh = load_fresh(module.__name__)
        assert getattr(fresh, name) is not getattr(module, name)


@pytest.mark.parametrize("module, child", [(zarn_profile_log_1_record, "zarn_profile_log_record_status"),
                                           (zarn_profile_log_1_response, "zarn_profile_log_1_record")])
def test_a_missing_child_module_keeps_the_module_from_loading(monkeypatch, module, child):
    monkeypatch.setitem(sys.modules, "zarn_frame_protocol.generated." + child, None)
    monkeypatch.delattr(sys.modules["zarn_frame_protocol.generated"], child, raising=False)
    with pytest.raises(ImportError):
        load_fresh(module.__name__)


# ---------------------------------------------------------------- profile-log request


class TestRequest:
    @pytest.mark.parametrize("data, timestamp", [("00000102", 258), ("ffffffff", 4294967295),
                                                 ("00000000", 0), ("0000010203", 258)])
    def test_read(self, data, timestamp):
        s = make_stream(bytes.fromhex(data))
        r = ZarnProfileLogRequest(s)
        assert r._read() is None
        assert fields(r) == {"timestamp": timestamp}
        assert s.pos() == 4

    def test_short_stream(self):
        r = ZarnProfileLogRequest(make_stream(b"\x00\x01\x02"))
        with pytest.raises(EndOfStreamError):
            r._read()
        assert fields(r) == {}

    @pytest.mark.parametrize("timestamp, wire", [(258, "00000102"), (1, "00000001"), (4294967295, "ffffffff")])
    def test_write_is_big_endian(self, timestamp, wire):
        r = ZarnProfileLogRequest()
        r.timestamp = timestamp
        assert r._check() is None
        assert written(r, 4) == bytes.fromhex(wire)

    @pytest.mark.parametrize("timestamp", [ABSENT, 4294967296, -1, "1"])
    def test_check_never_fails_the_writer_does(self, timestamp):
        r = ZarnProfileLogRequest()
        if timestamp is not ABSENT:
            r.timestamp = timestamp
        assert r._check() is None and r._fetch_instances() is None
        io = make_out_stream(4)
        with pytest.raises(AttributeError if timestamp is ABSENT else Exception):
            r._write__seq(io)
        assert io.to_byte_array() == bytes(4)

    def test_without_stream(self):
        r = ZarnProfileLogRequest()
        r.timestamp = 1
        for call in (r._read, r._write__seq):
            with pytest.raises(AttributeError):
                call()


# ---------------------------------------------------------------- profile-log response (logs 1 and 2)

PAYLOAD = bytes(range(80))
FULL = bytes.fromhex("02010000") + PAYLOAD


class TestResponse:
    @pytest.mark.parametrize("len_data, payload, pos", [
        (85, PAYLOAD, 84), (6, PAYLOAD, 84), (200, PAYLOAD, 84),
        (5, ABSENT, 4), (0, ABSENT, 4), (-3, ABSENT, 4), (True, ABSENT, 4), (False, ABSENT, 4), (5.5, PAYLOAD, 84),
    ])
    def test_read_and_presence_test(self, len_data, payload, pos):
        s = make_stream(FULL + b"\xee")
        r = ZarnProfileLogResponse(len_data, s)
        assert r._read() is None
        assert r.timestamp == 258
        assert getattr(r, "payload", ABSENT) == payload
        assert s.pos() == pos

    def test_boolean_true_as_the_one_positional_argument(self):
        r = ZarnProfileLogResponse(True, _io=make_stream(FULL))
        r._read()
        assert fields(r) == {"len_data": True, "timestamp": 258}

    @pytest.mark.parametrize("data, set_fields", [(b"", set()), (FULL[:3], set()), (FULL[:4], {"timestamp"}),
                                                  (FULL[:50], {"timestamp"}), (FULL[:83], {"timestamp"})])
    def test_short_stream(self, data, set_fields):
        r = ZarnProfileLogResponse(85, make_stream(data))
        with pytest.raises(EndOfStreamError):
            r._read()
        assert set(fields(r)) - {"len_data"} == set_fields

    @pytest.mark.parametrize("len_data", [None, "text"])
    def test_unorderable_len_data(self, len_data):
        r = ZarnProfileLogResponse(len_data, make_stream(FULL))
        with pytest.raises(TypeError):
            r._read()
        assert r.timestamp == 258 and "payload" not in vars(r)
        r.payload = PAYLOAD
        with pytest.raises(TypeError):
            r._check()
        io = make_out_stream(84)
        with pytest.raises(TypeError):
            r._write__seq(io)
        assert io.to_byte_array() == bytes.fromhex("02010000") + bytes(80)

    def test_round_trip(self):
        r = ZarnProfileLogResponse(85, make_stream(FULL))
        r._read()
        assert r._check() is None
        assert written(r, 84) == FULL

    @pytest.mark.parametrize("len_data, payload, outcome", [
        (85, PAYLOAD, None),
        (85, bytes(79), ("payload", 79, 80)),
        (85, bytes(81), ("payload", 81, 80)),
        (6, b"", ("payload", 0, 80)),
        (85, ABSENT, AttributeError),
        (85, 7, TypeError),
        (5, bytes(3), None),
        (5, ABSENT, None),
        (True, bytes(3), None),
    ])
    def test_check(self, len_data, payload, outcome):
        r = ZarnProfileLogResponse(len_data)
        if payload is not ABSENT:
            r.payload = payload
        assert check_outcome(r) == outcome

    @pytest.mark.parametrize("len_data, payload, size", [(85, bytes(79), 83), (85, bytes(81), 85), (5, bytes(80), 4),
                                                        (5, b"", 4)])
    def test_writer_writes_the_payload_as_it_is(self, len_data, payload, size):
        r = ZarnProfileLogResponse(len_data)
        r.timestamp, r.payload = 258, b"\x11" * len(payload)
        io = make_out_stream(90)
        r._write__seq(io)
        assert io.pos() == size
        assert io.to_byte_array()[:size] == bytes.fromhex("02010000") + r.payload[:size - 4]

    def test_write_failures(self):
        r = ZarnProfileLogResponse(85)
        io = make_out_stream(84)
        with pytest.raises(AttributeError):
            r._write__seq(io)
        assert io.pos() == 0
        r.timestamp = 258
        with pytest.raises(AttributeError):
            r._write__seq(io)
        assert io.to_byte_array()[:4] == bytes.fromhex("02010000")
        r.payload = bytes(81)
        with pytest.raises(EndOfStreamError):
            r._write__seq(make_out_stream(84))

    def test_len_data_is_evaluated_anew(self):
        r = ZarnProfileLogResponse(85, make_stream(FULL + b"\x09\x00\x00\x00"))
        r._read()
        r.len_data = 5
        r._read()
        assert r.timestamp == 9 and r.payload == PAYLOAD  # the earlier payload stays
        assert written(r, 4, "_write__seq") == b"\x09\x00\x00\x00"
        r.payload = b"x"
        assert r._check() is None


# ---------------------------------------------------------------- record status word

SINGLE_FLAG_WRITES = [("comms_error", "0008"), ("minor_time_error", "0020"), ("major_time_error", "0010"),
                      ("power_fail", "0040"), ("unused_10", "0200"), ("reset", "0100"), ("valid_data", "0080"),
                      ("unused_4", "8000"), ("unused_3", "0001")]


class TestStatusWord:
    @pytest.mark.parametrize("data, true", [("0000", set()), ("ffff", set(FLAGS)), ("0180", {"reset", "valid_data"}),
                                            ("8001", {"unused_4", "unused_3"})])
    def test_read(self, data, true):
        w = ZarnProfileLogRecordStatus(make_stream(bytes.fromhex(data)))
        assert w._read() is None
        assert list(vars(w)) == LINKS + FLAGS
        assert all(type(getattr(w, n)) is bool for n in FLAGS)
        assert true_flags(w) == true

    @pytest.mark.parametrize("flag, wire", SINGLE_FLAG_WRITES)
    def test_single_flag_writes(self, flag, wire):
        assert written(new_status(flag), 2) == bytes.fromhex(wire)

    def test_every_pair_of_bytes_round_trips(self):
        w = ZarnProfileLogRecordStatus()
        for value in range(0x10000):
            data = value.to_bytes(2, "big")
            w._io = make_stream(data)
            w._read()
            io = make_out_stream(2)
            w._write__seq(io)
            assert io.to_byte_array() == data, data.hex()

    def test_integers_write_as_booleans(self):
        w = new_status()
        w.reset, w.valid_data = 1, 0
        assert written(w, 2) == b"\x01\x00"

    def test_ends_on_a_byte_boundary(self):
        s = make_stream(bytes.fromhex("0180aabbccdd"))
        w = ZarnProfileLogRecordStatus(s)
        w._read()
        assert s.pos() == 2 and s.read_u1() == 0xAA

    def test_one_byte_left(self):
        w = ZarnProfileLogRecordStatus(make_stream(b"\xff"))
        with pytest.raises(EndOfStreamError):
            w._read()
        assert list(vars(w)) == LINKS + FLAGS[:8]

    def test_fresh_word(self):
        w = ZarnProfileLogRecordStatus()
        assert w._check() is None and w._fetch_instances() is None
        with pytest.raises(AttributeError, match="unused_4"):
            w._write__seq(make_out_stream(2))
        with pytest.raises(AttributeError):
            ZarnProfileLogRecordStatus()._read()

    @pytest.mark.parametrize("value, error", [(None, TypeError), ("x", ValueError), (ABSENT, AttributeError)])
    def test_bad_flag(self, value, error):
        w = new_status()
        if value is ABSENT:
            del w.power_fail
        else:
            w.power_fail = value
        with pytest.raises(error):
            w._write__seq(make_out_stream(2))


# ---------------------------------------------------------------- profile-log-1 record


class TestRecord:
    def test_read(self):
        s = make_stream(RECORD + bytes(6))
        r = ZarnProfileLog1Record(s)
        assert r._read() is None
        assert list(vars(r)) == LINKS + ["timestamp", "status", "import_a", "import_b"]
        assert (r.timestamp, r.import_a, r.import_b) == (1, 16, 32)
        assert type(r.status) is ZarnProfileLogRecordStatus and true_flags(r.status) == {"valid_data"}
        assert (r.status._io, r.status._parent, r.status._root) == (s, None, r.status)
        assert s.pos() == 14
        first = r.status
        s.seek(0)
        r._read()
        assert r.status is not first

    def test_write(self):
        r = new_record(258, 258, 258)
        io = make_out_stream(14)
        assert r._check() is None
        r._write(io)
        assert io.to_byte_array() == bytes.fromhex("02010000" "0080" "02010000" "02010000")
        assert r._io is io and r.status._io is io
        assert written(new_record(), 14) == RECORD

    @pytest.mark.parametrize("n, set_fields, flags", [
        (0, [], 0), (3, [], 0), (4, ["timestamp", "status"], 0), (5, ["timestamp", "status"], 8),
        (6, ["timestamp", "status"], 16), (9, ["timestamp", "status"], 16),
        (10, ["timestamp", "status", "import_a"], 16), (13, ["timestamp", "status", "import_a"], 16),
    ])
    def test_short_stream(self, n, set_fields, flags):
        r = ZarnProfileLog1Record(make_stream(RECORD[:n]))
        with pytest.raises(EndOfStreamError):
            r._read()
        assert list(fields(r)) == set_fields
        if "status" in set_fields:
            assert list(fields(r.status)) == FLAGS[:flags]

    @pytest.mark.parametrize("missing, size", [("timestamp", 0), ("status", 4), ("import_a", 6), ("import_b", 10)])
    def test_missing_field(self, missing, size):
        r = new_record()
        delattr(r, missing)
        io = make_out_stream(14)
        with pytest.raises(AttributeError):
            r._write__seq(io)
        assert io.pos() == size
        assert io.to_byte_array()[:size] == RECORD[:size]

    def test_fresh_record(self):
        r = ZarnProfileLog1Record()
        assert r._check() is None
        with pytest.raises(AttributeError):
            r._fetch_instances()
        io = make_out_stream(14)
        with pytest.raises(AttributeError):
            r._write__seq(io)
        assert io.pos() == 0

    def test_number_out_of_range(self):
        r = new_record(import_b=2 ** 32)
        with pytest.raises(Exception) as exc:
            r._write__seq(make_out_stream(14))
        assert not isinstance(exc.value, AttributeError)

    def test_fetch_passes_on_to_the_status_word(self, monkeypatch):
        r = new_record()
        calls = []
        r.status = types.SimpleNamespace(_fetch_instances=lambda: calls.append(1))
        assert r._fetch_instances() is None and calls == [1]

    def test_status_class_is_looked_up_at_each_read(self, monkeypatch):
        made = []

        class FakeWord:
            def __init__(self, *args, **kwargs):
                made.append((args, kwargs))
                self._io = args[0]

            def _read(self):
                self.two = self._io.read_u2be()

        fake_module = types.SimpleNamespace(ZarnProfileLogRecordStatus=FakeWord)
        monkeypatch.setattr(zarn_profile_log_1_record, "zarn_profile_log_record_status", fake_module)
        s = make_stream(RECORD)
        r = ZarnProfileLog1Record(s)
        r._read()
        assert made == [((s,), {})] and r.status.two == 0x0080 and r.import_b == 32
        monkeypatch.delattr(fake_module, "ZarnProfileLogRecordStatus")
        s.seek(0)
        with pytest.raises(AttributeError):
            r._read()
        assert s.pos() == 4

    def test_status_writes_into_the_record_stream(self):
        calls = []
        r = new_record()
        r.status = types.SimpleNamespace(_write__seq=lambda io: calls.append(io))
        io = make_out_stream(14)
        r._write__seq(io)
        assert calls == [io] and io.pos() == 12


# ---------------------------------------------------------------- profile-log-1 response


class TestProfileLog1Response:
    def test_read(self):
        s = make_stream(RESPONSE + b"\x01\x02\x03\x04")
        r = ZarnProfileLog1Response(s)
        assert r._read() is None
        assert list(vars(r)) == LINKS + ["request_timestamp", "records"]
        assert r.request_timestamp == 258 and type(r.records) is list
        assert [(x.timestamp, x.import_a, x.import_b) for x in r.records] == [(i, 15 + i, 31 + i) for i in range(1, 5)]
        assert [true_flags(x.status) for x in r.records] == TRUE_FLAGS
        for x in r.records:
            assert type(x) is ZarnProfileLog1Record
            assert (x._io, x._parent, x._root) == (s, None, x)
            assert (x.status._io, x.status._parent, x.status._root) == (s, None, x.status)
        assert s.pos() == 60

    def test_byte_orders(self):
        data = bytes.fromhex("00000102" "02010000") + RESPONSE[8:]
        r = ZarnProfileLog1Response(make_stream(data))
        r._read()
        assert r.request_timestamp == 258 and r.records[0].timestamp == 258
        assert written(r, 60) == data

    def test_round_trip(self):
        r = ZarnProfileLog1Response(make_stream(RESPONSE))
        r._read()
        assert r._check() is None and r._fetch_instances() is None
        assert written(r, 60) == RESPONSE
        assert written(new_response(), 60)[:4] == bytes.fromhex("00000102")

    @pytest.mark.parametrize("n", [0, 3, 4, 17, 18, 31, 32, 45, 46, 59])
    def test_short_stream_keeps_the_records_read_whole(self, n):
        r = ZarnProfileLog1Response(make_stream(RESPONSE[:n]))
        with pytest.raises(EndOfStreamError):
            r._read()
        if n < 4:
            assert fields(r) == {}
        else:
            assert r.request_timestamp == 258
            assert [x.timestamp for x in r.records] == list(range(1, (n - 4) // 14 + 1))

    def test_read_replaces_the_list(self):
        r = ZarnProfileLog1Response(make_stream(RESPONSE + RESPONSE[:10]))
        r._read()
        first = r.records
        with pytest.raises(EndOfStreamError):
            r._read()
        assert r.records is not first and r.records == [] and len(first) == 4

    @pytest.mark.parametrize("records, outcome", [
        (4, None), (3, ("records", 3, 4)), (0, ("records", 0, 4)), (5, ("records", 5, 4)),
        ([1, "x", None, 2.0], None), (ABSENT, AttributeError), (7, TypeError),
    ])
    def test_check(self, records, outcome):
        r = ZarnProfileLog1Response()
        if isinstance(records, int) and records != 7:
            r.records = [object()] * records
        elif records is not ABSENT:
            r.records = records
        assert check_outcome(r) == outcome

    @pytest.mark.parametrize("n", [0, 3, 4, 5])
    def test_writer_writes_every_element(self, n):
        r = new_response(n)
        io = make_out_stream(80)
        r._write__seq(io)
        assert io.pos() == 4 + 14 * n
        assert io.to_byte_array()[:4 + 14 * min(n, 4)] == written(new_response(), 60)[:4 + 14 * min(n, 4)]

    def test_write_sets_the_stream_of_every_child(self):
        r = new_response()
        io = make_out_stream(60)
        r._write__seq(io)
        assert r._io is io
        assert all(x._io is io and x.status._io is io for x in r.records)

    def test_write_failures(self):
        r = ZarnProfileLog1Response()
        io = make_out_stream(60)
        with pytest.raises(AttributeError):
            r._write__seq(io)
        assert io.pos() == 0
        r.request_timestamp = 258
        with pytest.raises(AttributeError):
            r._write__seq(io)
        assert io.pos() == 4
        r = new_response()
        r.records[2] = object()
        io = make_out_stream(60)
        with pytest.raises(AttributeError):
            r._write__seq(io)
        assert io.pos() == 32
        r = new_response()
        del r.records[1].import_b
        io = make_out_stream(60)
        with pytest.raises(AttributeError):
            r._write__seq(io)
        assert io.pos() == 28
        with pytest.raises(EndOfStreamError):
            new_response()._write__seq(make_out_stream(59))

    def test_count_taken_once_list_taken_anew(self):
        log = []

        class Element:
            def __init__(self, i, response):
                self.i, self.response = i, response

            def _write__seq(self, io):
                log.append(("write", self.i))
                if self.i == 0:
                    self.response.records = [Element(10 + k, None) for k in range(6)]

            def _fetch_instances(self):
                log.append(("fetch", self.i))

        r = ZarnProfileLog1Response()
        r.request_timestamp = 1
        r.records = [Element(i, r) for i in range(3)]
        r._write__seq(make_out_stream(4))
        assert log == [("write", 0), ("write", 11), ("write", 12)]
        log.clear()
        r._fetch_instances()
        assert log == [("fetch", i) for i in range(10, 16)]

    def test_without_records(self):
        with pytest.raises(AttributeError):
            ZarnProfileLog1Response()._fetch_instances()

    def test_record_class_is_looked_up_for_every_record(self, monkeypatch):
        lookups = []

        class Fake:
            def __init__(self, *args):
                self._io, = args

            def _read(self):
                self.value = self._io.read_bytes(14)

        class Module:
            def __getattr__(self, name):
                lookups.append(name)
                return Fake

        monkeypatch.setattr(zarn_profile_log_1_response, "zarn_profile_log_1_record", Module())
        r = ZarnProfileLog1Response(make_stream(RESPONSE))
        r._read()
        assert lookups == ["ZarnProfileLog1Record"] * 4
        assert [x.value for x in r.records] == [RESPONSE[4 + 14 * i:18 + 14 * i] for i in range(4)]


# ---------------------------------------------------------------- the same through any stream and class

class SubResponse(ZarnProfileLog1Response):
    pass


class SubRecord(ZarnProfileLog1Record):
    pass


@pytest.mark.parametrize("stream_cls", [KaitaiStream, SubStream])
@pytest.mark.parametrize("cls", [ZarnProfileLog1Response, SubResponse])
@pytest.mark.parametrize("n", [60, 59, 18, 3])
def test_exact_class_and_subclass_alike(stream_cls, cls, n):
    s = stream_cls(host_io.BytesIO(RESPONSE[:n]))
    r = cls(s)
    try:
        r._read()
    except EndOfStreamError:
        assert n < 60
    assert s.pos() == n  # a failed read takes what is left
    assert len(getattr(r, "records", [])) == max(0, (n - 4) // 14)
    if n == 60:
        out = stream_cls(host_io.BytesIO(bytes(60)))
        r._write(out)
        assert out.to_byte_array() == RESPONSE


@pytest.mark.parametrize("cls", [ZarnProfileLog1Record, SubRecord])
def test_record_subclass_with_a_status_property(cls):
    class WithProperty(cls):
        seen = []

        @property
        def status(self):
            return self.__dict__["status"]

        @status.setter
        def status(self, value):
            self.seen.append(value)
            self.__dict__["status"] = value

    r = WithProperty(make_stream(RECORD))
    r._read()
    assert WithProperty.seen == [r.status] and true_flags(r.status) == {"valid_data"}


# ---------------------------------------------------------------- random input and the reference codec

CODECS = [
    lambda s: ZarnProfileLogRequest(s),
    lambda s: ZarnProfileLogResponse(85, s),
    lambda s: ZarnProfileLogResponse(5, s),
    lambda s: ZarnProfileLogRecordStatus(s),
    lambda s: ZarnProfileLog1Record(s),
    lambda s: ZarnProfileLog1Response(s),
]


def test_random_input():
    rng = random.Random(0x9104)
    for _ in range(3000):
        data = rng.randbytes(rng.randrange(0, 129))
        for build in CODECS:
            s = make_stream(data)
            rec = build(s)
            try:
                rec._read()
            except EndOfStreamError:
                continue
            assert rec._check() is None
            out = make_out_stream(s.pos())
            rec._write(out)
            assert out.to_byte_array() == data[:s.pos()]


def _outcome(cls, data):
    s = KaitaiStream(host_io.BytesIO(data))
    r = cls(s)
    try:
        r._read()
        error = None
    except Exception as exc:
        error = type(exc)
    state = (error, s.pos(), getattr(r, "request_timestamp", None),
             [(x.timestamp, true_flags(x.status), getattr(x, "import_a", None), getattr(x, "import_b", None))
              for x in getattr(r, "records", [])])
    if error is None:
        out = KaitaiStream(host_io.BytesIO(bytes(60)))
        r._write(out)
        state += (out.to_byte_array(), check_outcome(r))
    return state


def test_same_as_the_reference_codec(monkeypatch):
    monkeypatch.syspath_prepend(str(BENCH))
    reference = importlib.import_module("reference.zarn_profile_log_1_response").ZarnProfileLog1Response
    rng = random.Random(0x60)
    samples = [RESPONSE[:n] for n in range(61)] + [rng.randbytes(rng.randrange(0, 129)) for _ in range(300)]
    for data in samples:
        assert _outcome(ZarnProfileLog1Response, data) == _outcome(reference, data), data.hex()


@pytest.mark.slow
def test_memory_is_stable():
    shared = (ZarnProfileLog1Response, ZarnProfileLog1Record, ZarnProfileLogRecordStatus, KaitaiStream,
              EndOfStreamError, ConsistencyError)

    def cycle(i):
        r = ZarnProfileLog1Response(make_stream(RESPONSE))
        r._read()
        r._check()
        r._fetch_instances()
        r._write(make_out_stream(60))
        for build, data in ((ZarnProfileLogResponse(85, make_stream(FULL)), FULL),
                            (ZarnProfileLogRequest(make_stream(b"\x00\x00\x01\x02")), None)):
            build._read()
            build._check()
            build._write(make_out_stream(84 if data else 4))
        try:
            if i % 3 == 0:
                ZarnProfileLog1Response(make_stream(RESPONSE[:59]))._read()
            elif i % 3 == 1:
                r.records.pop()
                r._check()
            else:
                del r.records[2].import_a
                r._write__seq(make_out_stream(60))
        except (EndOfStreamError, ConsistencyError, AttributeError):
            return
        raise AssertionError("failure path passed")

    assert_memory_flat(cycle, shared, 40_000)


# ---------------------------------------------------------------- children of ours and of the caller's

class SubStatus(ZarnProfileLogRecordStatus):
    pass


def _own_write(io):
    io.write_bytes(b"\xaa" * 14)


CHILD_VARIANTS = {
    "plain": lambda r: r,
    "subclass": lambda r: _retyped(r, SubRecord),
    "status subclass": lambda r: _with_status(r, SubStatus),
    "method on the instance": lambda r: _with_attr(r, "_write__seq", _own_write),
}


def _retyped(r, cls):
    r.__class__ = cls
    return r


def _with_status(r, cls):
    r.status.__class__ = cls
    return r


def _with_attr(r, name, value):
    setattr(r, name, value)
    return r


@pytest.mark.parametrize("variant", list(CHILD_VARIANTS))
@pytest.mark.parametrize("at", [0, 2, 3])
def test_children_write_alike(variant, at):
    r = new_response()
    r.records[at] = CHILD_VARIANTS[variant](r.records[at])
    expected = bytearray(written(new_response(), 60))
    if variant == "method on the instance":
        expected[4 + 14 * at:18 + 14 * at] = b"\xaa" * 14
    for stream_cls in (KaitaiStream, SubStream):
        io = stream_cls(host_io.BytesIO(bytes(60)))
        r._write(io)
        assert io.to_byte_array() == bytes(expected) and io.pos() == 60


def test_caller_code_moving_the_stream_between_children():
    class Mover:
        def _write__seq(self, io):
            io.write_bytes(b"\x01\x02")
            io.seek(io.pos() - 1)  # one byte back: the next record starts there

        def _fetch_instances(self):
            pass

    r = new_response(3)
    r.records.insert(1, Mover())
    io = make_out_stream(60)
    r._write__seq(io)
    one = written(new_record(1, 16, 32), 14)
    two = written(new_record(2, 17, 33), 14)
    three = written(new_record(3, 18, 34), 14)
    assert io.to_byte_array()[:4 + 14 + 1 + 28] == bytes.fromhex("00000102") + one + b"\x01" + two + three


def test_patched_record_class_method_is_called(monkeypatch):
    calls = []
    original = ZarnProfileLog1Record._write__seq

    def logged(self, io=None):
        calls.append(self)
        original(self, io)

    expected = written(new_response(), 60)
    monkeypatch.setattr(ZarnProfileLog1Record, "_write__seq", logged)
    r = new_response()
    assert written(r, 60) == expected
    assert calls == r.records


def test_status_property_of_a_subclass_is_read_through():
    made = []

    class Fake:
        def _read(self):
            made.append(self)
            self.taken = r._io.read_bytes(2)

    class Sub(ZarnProfileLog1Record):
        @property
        def status(self):
            return self.__dict__.get("fake") or Fake()

        @status.setter
        def status(self, value):
            self.__dict__["stored"] = value
            self.__dict__["fake"] = Fake()

    r = Sub(make_stream(RECORD))
    r._read()
    assert made == [r.fake] and r.fake.taken == b"\x00\x80"
    assert type(r.stored) is ZarnProfileLogRecordStatus and "valid_data" not in vars(r.stored)
    assert r.import_b == 32
