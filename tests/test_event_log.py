"""Event-log codecs: the request, our event-log response codec, and the response's text form."""

import enum
import random
import sys
import types
from datetime import datetime, timezone

import kaitaistruct
import pytest
from kaitaistruct import ConsistencyError, EndOfStreamError, KaitaiStream, ReadWriteKaitaiStruct

from zarn_frame_protocol import zarn_event_log_response as text_module
from zarn_frame_protocol.generated import zarn_event_log_request
from zarn_frame_protocol.generated import zarn_event_log_response as codec_module
from zarn_frame_protocol.generated.zarn_event_log_request import ZarnEventLogRequest
from zarn_frame_protocol.util import zarn_epoch_seconds_to_datetime
from zarn_frame_protocol.zarn_event_log_response import ZarnEventLogResponse, zarn_event_rec_pretty_print
from conftest import assert_memory_flat, check_outcome, load_fresh, make_out_stream, make_stream

Codec = codec_module.ZarnEventLogResponse
EventRec = Codec.EventRec
LINKS = ["_io", "_parent", "_root"]
METHODS = ["__init__", "_read", "_fetch_instances", "_write__seq", "_check"]
ABSENT = object()


def fields(obj):
    return {k: v for k, v in vars(obj).items() if k not in LINKS}


# ---------------------------------------------------------------- event-log request


class TestRequest:
    def test_module_and_class(self):
        names = [n for n in vars(zarn_event_log_request) if not n.startswith("__")]
        assert names == ["kaitaistruct", "ReadWriteKaitaiStruct", "KaitaiStream", "BytesIO", "ZarnEventLogRequest"]
        assert ZarnEventLogRequest.__bases__ == (ReadWriteKaitaiStruct,)
        assert list(vars(ZarnEventLogRequest)) == ["__module__", "__doc__"] + METHODS
        assert ZarnEventLogRequest.__doc__ == (
            "Event log format (format 0x05). Like default except the read_write field\n"
            "becomes an index from 0 - 9 to ranges of log entries. When building the\n"
            "wrapping ZarnData be sure to set format and read_write properly.\n"
            "\n"
            "Fields, in the order of the stream:\n"
            "    object_id: 3 bytes\n"
            "    log_idx: u1\n"
            "\n"
            "Raises:\n"
            "    _read(): kaitaistruct.EndOfStreamError when the stream ends before the record\n"
            "    _check(): kaitaistruct.ConsistencyError when object_id is not of its size\n"
            "    _write(io): kaitaistruct.EndOfStreamError when `io` is smaller than the record\n"
            "    _write(io): struct.error when a number of log_idx is outside its range\n")

    def test_construction(self):
        r = ZarnEventLogRequest()
        assert list(vars(r)) == LINKS and r._io is None and r._parent is None and r._root is r
        for root in (0, [], False):
            r = ZarnEventLogRequest(None, None, root)
            assert r._root is r
        s = make_stream(b"")
        r = ZarnEventLogRequest(_io=s, _parent=1, _root=2)
        assert (r._io, r._parent, r._root) == (s, 1, 2)

    def test_old_runtime_is_refused(self, monkeypatch):
        monkeypatch.setattr(kaitaistruct, "API_VERSION", (0, 8))
        monkeypatch.setattr(kaitaistruct, "__version__", "0.8")
        with pytest.raises(Exception, match=r"^Incompatible Kaitai Struct Python API: 0.9 or later is required, "
                                            r"but you have 0\.8$"):
            load_fresh(zarn_event_log_request.__name__)

    @pytest.mark.parametrize("data, object_id, log_idx", [("01020307", b"\x01\x02\x03", 7),
                                                          ("ffffff09ee", b"\xff\xff\xff", 9),
                                                          ("000000ff", b"\x00\x00\x00", 255)])
    def test_read_and_write(self, data, object_id, log_idx):
        s = make_stream(bytes.fromhex(data))
        r = ZarnEventLogRequest(s)
        assert r._read() is None
        assert fields(r) == {"object_id": object_id, "log_idx": log_idx} and s.pos() == 4
        assert r._check() is None and r._fetch_instances() is None
        out = make_out_stream(4)
        r._write(out)
        assert out.to_byte_array() == bytes.fromhex(data)[:4]

    @pytest.mark.parametrize("n, set_fields", [(0, []), (2, []), (3, ["object_id"])])
    def test_short_stream(self, n, set_fields):
        r = ZarnEventLogRequest(make_stream(b"\x01\x02\x03"[:n]))
        with pytest.raises(EndOfStreamError):
            r._read()
        assert list(fields(r)) == set_fields

    @pytest.mark.parametrize("object_id, log_idx, outcome", [
        (b"abc", 0, None), (b"abc", 256, None), (b"abc", ABSENT, None),
        (b"ab", 0, ("object_id", 2, 3)), (b"abcd", 0, ("object_id", 4, 3)), (b"", 0, ("object_id", 0, 3)),
        (ABSENT, 0, AttributeError), (5, 0, TypeError),
    ])
    def test_check(self, object_id, log_idx, outcome):
        r = ZarnEventLogRequest()
        if object_id is not ABSENT:
            r.object_id = object_id
        if log_idx is not ABSENT:
            r.log_idx = log_idx
        assert check_outcome(r) == outcome

    def test_writer_takes_the_identifier_as_it_is(self):
        r = ZarnEventLogRequest()
        r.object_id, r.log_idx = b"\x01\x02", 7
        out = make_out_stream(4)
        r._write__seq(out)
        assert out.to_byte_array() == b"\x01\x02\x07\x00"

    @pytest.mark.parametrize("object_id, log_idx, error, size", [
        (ABSENT, 1, AttributeError, 0), (b"abc", ABSENT, AttributeError, 3), (b"abc", 256, Exception, 3),
        (b"abcde", 1, EndOfStreamError, 0),
    ])
    def test_write_failures(self, object_id, log_idx, error, size):
        r = ZarnEventLogRequest()
        if object_id is not ABSENT:
            r.object_id = object_id
        if log_idx is not ABSENT:
            r.log_idx = log_idx
        out = make_out_stream(4)
        with pytest.raises(error):
            r._write__seq(out)
        assert out.to_byte_array()[:size] == (b"abc"[:size])
        with pytest.raises(AttributeError):
            ZarnEventLogRequest()._read()


# ---------------------------------------------------------------- our event-log response codec

WIRE = bytes.fromhex("02" "00000000" "0c" "01" "10000000" "02" "03")


class TestCodec:
    def test_classes(self):
        assert Codec.__bases__ == (ReadWriteKaitaiStruct,) and EventRec.__bases__ == (ReadWriteKaitaiStruct,)
        assert EventRec.__qualname__ == "ZarnEventLogResponse.EventRec"
        assert list(vars(Codec)) == ["__module__", "__doc__", "EventRec"] + METHODS

    def test_read(self):
        s = make_stream(WIRE + b"\xff")
        r = Codec(s)
        r._read()
        assert r.num_events == 2 and type(r.events) is list
        assert [(e.timestamp, e.event_id, e.event_set) for e in r.events] == [(0, 12, 1), (16, 2, 3)]
        assert all(type(e) is EventRec and e._io is s and e._parent is None and e._root is e for e in r.events)
        assert s.pos() == 13
        assert r._check() is None and r._fetch_instances() is None
        out = make_out_stream(13)
        r._write(out)
        assert out.to_byte_array() == WIRE

    @pytest.mark.parametrize("n, events", [(0, None), (1, 0), (6, 0), (7, 1), (12, 1)])
    def test_short_stream_keeps_the_events_read_whole(self, n, events):
        r = Codec(make_stream(WIRE[:n]))
        with pytest.raises(EndOfStreamError):
            r._read()
        assert (len(r.events) if events is not None else None) == events

    def test_no_events(self):
        r = Codec(make_stream(b"\x00\x01"))
        r._read()
        assert r.events == [] and r._io.pos() == 1

    @pytest.mark.parametrize("count, n, outcome", [(2, 2, None), (2, 1, ("events", 1, 2)), (0, 3, ("events", 3, 0))])
    def test_check(self, count, n, outcome):
        r = Codec()
        r.num_events, r.events = count, [EventRec()] * n
        assert check_outcome(r) == outcome

    def test_missing_events(self):
        r = Codec()
        r.num_events = 1
        for call in (r._check, r._fetch_instances):
            with pytest.raises(AttributeError):
                call()


# ---------------------------------------------------------------- the text form

EPOCH_TEXT = "2000-01-01 00:00:00+00:00"


def rec(timestamp=0, event_id=12, event_set=1):
    return types.SimpleNamespace(timestamp=timestamp, event_id=event_id, event_set=event_set)


def response(*events):
    r = ZarnEventLogResponse()
    r.events = list(events)
    return r


class Colour(enum.Enum):
    red = 1


class TestRendering:
    def test_namespace(self):
        names = [n for n in vars(text_module) if not (n.startswith("__") and n.endswith("__"))]
        assert names == ["ZarnEventLogResponseGenerated", "zarn_epoch_seconds_to_datetime",
                         "ZarnEventLogResponse", "zarn_event_rec_pretty_print"]
        assert text_module.ZarnEventLogResponseGenerated is Codec
        assert text_module.zarn_epoch_seconds_to_datetime is zarn_epoch_seconds_to_datetime

    def test_class(self):
        assert ZarnEventLogResponse.__bases__ == (Codec,)
        assert ZarnEventLogResponse.__module__ == "zarn_frame_protocol.zarn_event_log_response"
        assert ZarnEventLogResponse.__doc__.startswith("An event-log response")
        assert [n for n in vars(ZarnEventLogResponse) if n not in ("__module__", "__doc__")] == ["__str__"]

    @pytest.mark.parametrize("events, text", [
        ([], "EventLogRec(events=)"),
        ([rec()], f"EventLogRec(events=EventRec(timestamp={EPOCH_TEXT}, id=12, set=1))"),
        ([rec(), rec(86400 + 61, "door", "tamper")],
         f"EventLogRec(events=EventRec(timestamp={EPOCH_TEXT}, id=12, set=1), "
         "EventRec(timestamp=2000-01-02 00:01:01+00:00, id=door, set=tamper))"),
        ([rec(event_id=-3, event_set=Colour.red)],
         f"EventLogRec(events=EventRec(timestamp={EPOCH_TEXT}, id=-3, set=Colour.red))"),
    ])
    def test_texts(self, events, text):
        assert str(response(*events)) == text

    def test_same_record_twice(self):
        one = rec(1)
        t = zarn_event_rec_pretty_print(one)
        assert str(response(one, one)) == f"EventLogRec(events={t}, {t})"

    def test_read_then_render(self):
        r = ZarnEventLogResponse(make_stream(WIRE))
        r._read()
        plain = Codec(make_stream(WIRE))
        plain._read()
        texts = [zarn_event_rec_pretty_print(e) for e in plain.events]
        assert str(r) == "EventLogRec(events=" + ", ".join(texts) + ")"
        assert texts[1] == "EventRec(timestamp=2000-01-01 00:00:16+00:00, id=2, set=3)"
        assert all(type(e) is EventRec for e in r.events)

    def test_pretty_print_calls(self):
        assert zarn_event_rec_pretty_print(rec=rec()) == f"EventRec(timestamp={EPOCH_TEXT}, id=12, set=1)"
        for args in ((), (rec(), rec())):
            with pytest.raises(TypeError):
                zarn_event_rec_pretty_print(*args)

    def test_uses_the_names_of_its_module(self, monkeypatch):
        seen = []
        monkeypatch.setattr(text_module, "zarn_event_rec_pretty_print", lambda r: seen.append(r) or "x")
        monkeypatch.setattr(text_module, "zarn_epoch_seconds_to_datetime",
                            lambda s: datetime(2024, 5, 6, 7, 8, 9, 10, tzinfo=timezone.utc))
        a, b = rec(), rec()
        assert str(response(a, b)) == "EventLogRec(events=x, x)" and seen == [a, b]
        monkeypatch.undo()
        monkeypatch.setattr(text_module, "zarn_epoch_seconds_to_datetime",
                            lambda s: datetime(2024, 5, 6, 7, 8, 9, 10))
        assert zarn_event_rec_pretty_print(rec()) == "EventRec(timestamp=2024-05-06 07:08:09.000010, id=12, set=1)"

    def test_the_converter_is_taken_before_the_timestamp(self, monkeypatch):
        # `zarn_epoch_seconds_to_datetime(rec.timestamp)`: the function is looked up first.
        class Rec:
            event_id, event_set = 12, 1

            @property
            def timestamp(self):
                monkeypatch.setattr(text_module, "zarn_epoch_seconds_to_datetime", lambda s: "replaced")
                return 0
        assert zarn_event_rec_pretty_print(Rec()) == f"EventRec(timestamp={EPOCH_TEXT}, id=12, set=1)"

    @pytest.mark.parametrize("present, error, read", [
        ({}, AttributeError, ["timestamp"]),
        ({"timestamp": "x"}, TypeError, ["timestamp"]),
        ({"timestamp": 0}, AttributeError, ["timestamp", "event_id"]),
        ({"timestamp": 0, "event_id": 1}, AttributeError, ["timestamp", "event_id", "event_set"]),
    ])
    def test_failure_order(self, present, error, read):
        log = []

        class Rec:
            def __getattr__(self, name):
                log.append(name)
                if name in present:
                    return present[name]
                raise AttributeError(name)

        with pytest.raises(error):
            zarn_event_rec_pretty_print(Rec())
        assert log == read

    def test_response_failures(self, monkeypatch):
        with pytest.raises(AttributeError):
            str(ZarnEventLogResponse())
        r = ZarnEventLogResponse()
        r.events = 5
        with pytest.raises(TypeError):
            str(r)
        rendered = []
        real = zarn_event_rec_pretty_print
        monkeypatch.setattr(text_module, "zarn_event_rec_pretty_print", lambda x: rendered.append(x) or real(x))
        good, bad = rec(), types.SimpleNamespace(timestamp=0)
        with pytest.raises(AttributeError):
            str(response(good, bad, rec()))
        assert rendered == [good, bad]
        monkeypatch.setattr(text_module, "zarn_event_rec_pretty_print", lambda x: 1)
        with pytest.raises(TypeError):
            str(response(good))

    @pytest.mark.parametrize("hidden", ["zarn_frame_protocol.util", "zarn_frame_protocol.generated.zarn_event_log_response"])
    def test_missing_import_keeps_the_module_from_loading(self, monkeypatch, hidden):
        monkeypatch.setitem(sys.modules, hidden, None)
        with pytest.raises(ImportError):
            load_fresh(text_module.__name__)


# ---------------------------------------------------------------- random input and memory


def test_random_input():
    rng = random.Random(0x0E7)
    builders = [ZarnEventLogRequest, Codec, ZarnEventLogResponse]
    complete = 0
    for _ in range(3000):
        data = rng.randbytes(rng.randrange(0, 129))
        if data and rng.random() < 0.5:
            data = bytes([rng.randrange(0, 22)]) + data[1:]
        for build in builders:
            s = make_stream(data)
            r = build(s)
            try:
                r._read()
            except EndOfStreamError:
                continue
            complete += 1
            assert r._check() is None
            out = make_out_stream(s.pos())
            r._write(out)
            assert out.to_byte_array() == data[:s.pos()]
            if build is ZarnEventLogResponse:
                assert str(r).startswith("EventLogRec(events=")
    assert complete > 3000


@pytest.mark.slow
def test_memory_is_stable():
    shared = (Codec, EventRec, ZarnEventLogResponse, ZarnEventLogRequest, EndOfStreamError, ConsistencyError)

    def cycle(i):
        r = ZarnEventLogResponse(make_stream(WIRE))
        r._read()
        str(r)
        r._check()
        r._write(make_out_stream(13))
        q = ZarnEventLogRequest(make_stream(b"\x01\x02\x03\x04"))
        q._read()
        q._write(make_out_stream(4))
        try:
            if i % 2:
                Codec(make_stream(WIRE[:10]))._read()
            else:
                q.object_id = b""
                q._check()
        except (EndOfStreamError, ConsistencyError):
            return
        raise AssertionError("failure path passed")

    assert_memory_flat(cycle, shared, 30_000)
