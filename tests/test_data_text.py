"""Data record renderings: the default request/response codec and text, the profile-log and
three-phase frame text modules, and the data record's text with its decoder table."""

import importlib.util
import pathlib
import random
import sys
import textwrap
import types

import kaitaistruct
import pytest
from kaitaistruct import ConsistencyError, EndOfStreamError, KaitaiStream

import zarn_frame_protocol
from zarn_frame_protocol import zarn_data as data_text
from zarn_frame_protocol import zarn_default_request_response as default_text
from zarn_frame_protocol import zarn_profile_log_1_response as log1_text
from zarn_frame_protocol import zarn_profile_log_2_response as log2_text
from zarn_frame_protocol import zarn_profile_log_request as request_text
from zarn_frame_protocol import zarn_profile_three_phase_intervals_response_frame as frame_text
from zarn_frame_protocol.generated import zarn_data as data_codec
from zarn_frame_protocol.generated.zarn_default_request_response import ZarnDefaultRequestResponse as DefaultCodec
from zarn_frame_protocol.generated.zarn_profile_log_1_response import ZarnProfileLog1Response as Log1Codec
from zarn_frame_protocol.generated.zarn_profile_log_request import ZarnProfileLogRequest as RequestCodec
from zarn_frame_protocol.generated.zarn_profile_log_response import ZarnProfileLogResponse as ResponseCodec
from zarn_frame_protocol.generated.zarn_profile_three_phase_intervals_response_frame import (
    ZarnProfileThreePhaseIntervalsResponseFrame as FrameCodec)
from zarn_frame_protocol.zarn_data import ZarnData
from zarn_frame_protocol.zarn_default_request_response import (
    ZarnDefaultRequestResponse, zarn_default_request_response_pretty_print as default_pp)
from zarn_frame_protocol.zarn_event_log_response import ZarnEventLogResponse
from zarn_frame_protocol.zarn_profile_log_1_response import ZarnProfileLog1Response
from zarn_frame_protocol.zarn_profile_log_2_response import ZarnProfileLog2Response
from zarn_frame_protocol.zarn_profile_log_request import ZarnProfileLogRequest
from zarn_frame_protocol.zarn_profile_three_phase_intervals_response_frame import (
    ZarnProfileThreePhaseIntervalsResponseFrame)
from conftest import Recorder, assert_memory_flat, check_outcome, make_out_stream, make_stream, run_python
from test_profile_log import FLAGS as LOG_FLAGS, RESPONSE as LOG1  # the four-record response and its flags

ROOT = pathlib.Path(__file__).resolve().parent.parent
RF = data_codec.ZarnData.RecordFormat
ABSENT = object()
PACKAGE = "zarn_frame_protocol"
LOG1_MODULE = PACKAGE + ".zarn_profile_log_1_response"
LOG2_MODULE = PACKAGE + ".zarn_profile_log_2_response"
REQUEST_MODULE = PACKAGE + ".zarn_profile_log_request"

LOG2 = bytes.fromhex("02010000") + bytes(range(80))
EVENTS = bytes.fromhex("02" "00000000" "0c01" "100e0000" "0702")


def read(cls, data, *params):
    rec = cls(*params, make_stream(data))
    rec._read()
    return rec


def status_text(true_flags):
    return "ZarnProfileLogRecordStatus(%s)" % ", ".join("%s=%s" % (n, n in true_flags) for n in LOG_FLAGS)


def record_text(ts, a, b, true_flags):
    return "ZarnProfileLog1Record(timestamp=%d, status=%s, import_a=%d, import_b=%d)" % (ts, status_text(true_flags),
                                                                                         a, b)


LOG1_TEXT = "ZarnProfileLog1Response(request_timestamp=258, records=(%s))" % ", ".join([
    record_text(1, 16, 32, {"valid_data"}), record_text(2, 17, 33, set()),
    record_text(3, 18, 34, {"reset", "valid_data"}), record_text(4, 19, 35, {"valid_data", "power_fail"})])
LOG2_TEXT = "ZarnProfileLog2Response(timestamp=258, payload=%s)" % bytes(range(80)).hex()


def new_data(fmt, message, len_data=None):
    """A data record of the presentation class with its fields set by hand."""
    d = ZarnData(len(message) + 1 if len_data is None else len_data)
    d.format, d.message = fmt, message
    return d


def rendered(fmt, message, len_data=None):
    return str(new_data(fmt, message, len_data))


# ---------------------------------------------------------------- the default request/response codec


class TestDefaultCodec:
    @pytest.mark.parametrize("len_data, wire, object_id, read_write, payload", [
        (4, "ffc80201", "ffc802", 1, ABSENT),
        (3, "ffc80201", "ffc802", 1, ABSENT),       # the identifier and the code whatever the length
        (0, "00000000aa", "000000", 0, ABSENT),
        (5, "80080000ee", "800800", 0, "ee"),
        (7, "fffffc02abcdef99", "fffffc", 2, "abcdef"),  # bytes after the record stay unread
    ])
    def test_read_and_write_back(self, len_data, wire, object_id, read_write, payload):
        raw = bytes.fromhex(wire)
        rec = read(DefaultCodec, raw, len_data)
        assert (rec.object_id, rec.read_write) == (bytes.fromhex(object_id), read_write)
        assert getattr(rec, "payload", ABSENT) == (ABSENT if payload is ABSENT else bytes.fromhex(payload))
        used = rec._io.pos()
        assert used == 4 + (0 if payload is ABSENT else len(payload) // 2)
        assert check_outcome(rec) is None
        out = make_out_stream(used)
        rec._write(out)
        assert out.to_byte_array() == raw[:used]

    @pytest.mark.parametrize("len_data, n", [(4, 3), (4, 0), (6, 5), (6, 4)])
    def test_short_stream(self, len_data, n):
        rec = DefaultCodec(len_data, make_stream(bytes(range(1, n + 1))))
        with pytest.raises(EndOfStreamError):
            rec._read()
        assert not hasattr(rec, "payload")

    @pytest.mark.parametrize("change, outcome", [
        ({"object_id": b"\x01\x02"}, ("object_id", 2, 3)),
        ({"payload": b"\x01"}, ("payload", 1, 2)),
        ({"payload": b"\x01\x02", "len_data": 4}, None),
        ({"len_data": 4}, None),
    ])
    def test_check(self, change, outcome):
        rec = read(DefaultCodec, bytes.fromhex("ffc80201abcd"), 6)
        for k, v in change.items():
            setattr(rec, k, v)
        assert check_outcome(rec) == outcome

    def test_construction(self):
        rec = DefaultCodec(4)
        assert (rec.len_data, rec._io, rec._parent, rec._root) == (4, None, None, rec)
        with pytest.raises(TypeError):
            DefaultCodec()


# ---------------------------------------------------------------- the default request/response text


def default_line(object_id, read_write, payload):
    return "ZarnDefaultRequestResponse(object_id=%s, read_write=%s, payload=[%s])" % (object_id, read_write, payload)


class TestDefaultText:
    @pytest.mark.parametrize("object_id, read_write, payload, text", [
        (b"\xff\xc8\x02", 1, b"\xab\xcd", default_line("ffc802", 1, "abcd")),
        (b"\xff\xc8\x02", 1, ABSENT, default_line("ffc802", 1, "None")),
        (b"\xff\xc8\x02", 1, b"", default_line("ffc802", 1, "")),
        (b"", 0, b"\x00", "ZarnDefaultRequestResponse(object_id=, read_write=0, payload=[00])"),
        (bytearray(b"\x0a"), "rw", memoryview(b"\x0b"), default_line("0a", "rw", "0b")),
        (b"\x01", RF.default, ABSENT, default_line("01", "RecordFormat.default", "None")),
    ])
    def test_texts(self, object_id, read_write, payload, text):
        fields = {"object_id": object_id, "read_write": read_write}
        if payload is not ABSENT:
            fields["payload"] = payload
        assert default_pp(types.SimpleNamespace(**fields)) == text
        assert len(text) == 63 + len(object_id) * 2 + len(str(read_write)) + (
            4 if payload is ABSENT else len(payload) * 2)

    def test_read_records_render_the_same_through_both_ways(self):
        for cls in (ZarnDefaultRequestResponse, DefaultCodec):
            rec = read(cls, bytes.fromhex("ffc80201abcd"), 6)
            assert default_pp(rec) == default_pp(rec=rec) == default_line("ffc802", 1, "abcd")
        rec = read(ZarnDefaultRequestResponse, bytes.fromhex("ffc80201"), 4)
        assert str(rec) == rec.__str__() == default_pp(rec) == default_line("ffc802", 1, "None")

    def test_read_order_and_failures(self):
        log = []
        default_pp(Recorder(log, "r", fail=("payload",), object_id=b"", read_write=1))
        assert log == [("r", "object_id"), ("r", "read_write"), ("r", "payload")]
        log.clear()
        default_pp(Recorder(log, "r", object_id=b"", read_write=1, payload=b""))
        assert log == [("r", "object_id"), ("r", "read_write"), ("r", "payload"), ("r", "payload")]
        log.clear()
        with pytest.raises(AttributeError):
            default_pp(Recorder(log, "r", fail=("object_id",), read_write=1))
        assert log == [("r", "object_id")]
        for bad in ({"object_id": "ffc802"}, {"payload": None}, {"payload": "ab"}):
            fields = {"object_id": b"", "read_write": 1, **bad}
            with pytest.raises(TypeError):
                default_pp(types.SimpleNamespace(**fields))

    def test_only_a_missing_attribute_means_no_payload(self):
        class Odd:
            object_id, read_write = b"\x01", 1

            @property
            def payload(self):
                raise ValueError("not now")
        with pytest.raises(ValueError, match="not now"):
            default_pp(Odd())

    @pytest.mark.parametrize("result, error", [
        ("text", None), (None, None), (type("Sub", (str,), {})("x"), TypeError), (5, TypeError), (b"x", TypeError),
    ])
    def test_str_accepts_exactly_text_or_none(self, monkeypatch, result, error):
        monkeypatch.setattr(default_text, "zarn_default_request_response_pretty_print", lambda rec: result)
        rec = read(ZarnDefaultRequestResponse, bytes.fromhex("ffc80201"), 4)
        if error:
            with pytest.raises(error, match="Expected str"):
                rec.__str__()
        else:
            assert rec.__str__() is result


# ---------------------------------------------------------------- the profile-log and three-phase frame texts


class TestProfileLogTexts:
    def test_request(self):
        rec = read(ZarnProfileLogRequest, b"\x00\x00\x01\x02\x99")
        assert str(rec) == "ZarnProfileLogRequest(timestamp=258)"
        assert request_text.zarn_profile_log_request_pretty_print(read(RequestCodec, b"\0\0\0\0")) == \
            "ZarnProfileLogRequest(timestamp=0)"

    def test_log_1_response(self):
        assert str(read(ZarnProfileLog1Response, LOG1)) == LOG1_TEXT
        assert log1_text.zarn_profile_log_1_response_pretty_print(read(Log1Codec, LOG1)) == LOG1_TEXT
        rec = types.SimpleNamespace(request_timestamp=7, records=[])
        assert log1_text.zarn_profile_log_1_response_pretty_print(rec) == \
            "ZarnProfileLog1Response(request_timestamp=7, records=())"

    @pytest.mark.parametrize("with_payload, wire, len_data, text", [
        (True, LOG2, 85, LOG2_TEXT),
        (1, LOG2, 85, LOG2_TEXT),
        (False, LOG2[:4], 5, "ZarnProfileLog2Response(timestamp=258, payload=None)"),
        ("", LOG2[:4], 5, "ZarnProfileLog2Response(timestamp=258, payload=None)"),
    ])
    def test_log_2_response(self, with_payload, wire, len_data, text):
        rec = read(ZarnProfileLog2Response, wire + b"\xee", with_payload)
        assert (rec.len_data, rec._io.pos(), str(rec)) == (len_data, len(wire), text)
        assert rec._parent is None and rec._root is rec
        assert check_outcome(rec) is None
        out = make_out_stream(len(wire))
        rec._write(out)
        assert out.to_byte_array() == wire

    def test_log_2_construction(self):
        s, parent, root = make_stream(b""), object(), object()
        rec = ZarnProfileLog2Response(with_payload=True, _io=s, _parent=parent, _root=root)
        assert (rec.len_data, rec._io, rec._parent, rec._root) == (85, s, parent, root)
        assert vars(rec) == vars(ResponseCodec(85, s, parent, root))
        for args in ((), (True, None, None, None, None)):
            with pytest.raises(TypeError):
                ZarnProfileLog2Response(*args)

        class Untruthful:
            def __bool__(self):
                raise ValueError("no truth")
        with pytest.raises(ValueError):
            ZarnProfileLog2Response(Untruthful())

    def test_log_2_text_of_a_plain_response(self):
        assert log2_text.zarn_profile_log_2_response_pretty_print(read(ResponseCodec, LOG2, 85)) == LOG2_TEXT

    def test_three_phase_frame(self):
        text = ("ZarnProfileThreePhaseIntervalsResponseFrame(block_is_last_flag=True, block_number=1, "
                "frame_is_last_flag=False, frame_number=5, frame_data=aabbcc)")
        assert str(read(ZarnProfileThreePhaseIntervalsResponseFrame, bytes.fromhex("8105aabbcc"), 5)) == text
        pp = frame_text.zarn_profile_three_phase_intervals_response_frame_pretty_print
        assert pp(read(FrameCodec, bytes.fromhex("8105aabbcc"), 5)) == text
        assert pp(read(FrameCodec, bytes.fromhex("7fff"), 2)).endswith(
            "block_is_last_flag=False, block_number=127, frame_is_last_flag=True, frame_number=127, frame_data=)")


PRESENTATIONS = [
    (default_text, "ZarnDefaultRequestResponse", DefaultCodec),
    (request_text, "ZarnProfileLogRequest", RequestCodec),
    (log1_text, "ZarnProfileLog1Response", Log1Codec),
    (log2_text, "ZarnProfileLogResponse", ResponseCodec),
    (frame_text, "ZarnProfileThreePhaseIntervalsResponseFrame", FrameCodec),
]


@pytest.mark.parametrize("module, codec_name, codec", PRESENTATIONS, ids=lambda v: getattr(v, "__name__", None))
def test_presentation_modules(module, codec_name, codec):
    short = module.__name__.rsplit(".", 1)[1]
    cls_name = "ZarnProfileLog2Response" if module is log2_text else codec_name
    names = [n for n in vars(module) if not (n.startswith("__") and n.endswith("__"))]
    assert names == [codec_name + "Generated", cls_name, short + "_pretty_print"]
    cls = getattr(module, cls_name)
    assert getattr(module, codec_name + "Generated") is codec and cls.__bases__ == (codec,)
    assert cls.__module__ == module.__name__ and cls.__doc__
    own = [n for n in vars(cls) if n not in ("__module__", "__doc__", "__qualname__")]
    assert own == (["__init__", "__str__"] if module is log2_text else ["__str__"])
    pp = getattr(module, short + "_pretty_print")
    for args in ((), (1, 2)):
        with pytest.raises(TypeError):
            pp(*args)
    with pytest.raises(TypeError):
        cls.__str__()


# ---------------------------------------------------------------- the data record's text


def test_data_module_names():
    names = [n for n in vars(data_text) if not (n.startswith("__") and n.endswith("__"))]
    assert names == ["ZarnDataGenerated", "ZarnProfileThreePhaseIntervalsResponseFrame", "ZarnDefaultRequestResponse",
                     "ZarnEventLogResponse", "BytesIO", "KaitaiStream", "ZarnData"]
    assert data_text.ZarnDataGenerated is data_codec.ZarnData
    assert data_text.ZarnProfileThreePhaseIntervalsResponseFrame is ZarnProfileThreePhaseIntervalsResponseFrame
    assert data_text.ZarnDefaultRequestResponse is ZarnDefaultRequestResponse
    assert data_text.ZarnEventLogResponse is ZarnEventLogResponse
    assert data_text.KaitaiStream is KaitaiStream and data_text.BytesIO is kaitaistruct.BytesIO
    assert ZarnData.__bases__ == (data_codec.ZarnData,) and "raw_hex=" in ZarnData.__doc__
    assert [n for n in vars(ZarnData) if n not in ("__module__", "__doc__", "__qualname__")] == ["__str__"]
    with pytest.raises(TypeError):
        ZarnData.__str__()


class TestDataText:
    @pytest.mark.parametrize("fmt, len_data, message, payload_text", [
        (RF.default, None, bytes.fromhex("ffc80201"), default_line("ffc802", 1, "None")),
        (RF.default, None, bytes.fromhex("ffc80201abcd"), default_line("ffc802", 1, "abcd")),
        (RF.profile_log_1, 5, LOG1, "ZarnProfileLogRequest(timestamp=258)"),
        (RF.profile_log_1, 6, LOG1, LOG1_TEXT),
        (RF.profile_log_1, 0, b"\0\0\0\5", "ZarnProfileLogRequest(timestamp=5)"),
        (RF.profile_log_2, 5, LOG2, "ZarnProfileLogRequest(timestamp=33619968)"),
        (RF.profile_log_2, 6, LOG2, LOG2_TEXT),
        (RF.three_phase_profile_intervals, 3, bytes.fromhex("8105aabbcc"),
         "ZarnProfileThreePhaseIntervalsResponseFrame(block_is_last_flag=True, block_number=1, "
         "frame_is_last_flag=False, frame_number=5, frame_data=aabbcc)"),
        (200, None, b"\x01\xab", "raw_hex=01ab"),
        (200, None, b"", "raw_hex="),
        (1, None, bytes.fromhex("ffc80201"), "raw_hex=ffc80201"),  # a plain integer equals no member
        (RF.default.value, None, b"", "raw_hex="),
    ])
    def test_texts(self, fmt, len_data, message, payload_text):
        shown = str(fmt) if isinstance(fmt, int) else "RecordFormat." + fmt.name
        assert rendered(fmt, message, len_data) == "ZarnData(format=%s, %s)" % (shown, payload_text)

    def test_event_log(self):
        events = ZarnEventLogResponse(make_stream(EVENTS))
        events._read()
        text = rendered(RF.event_log, EVENTS)
        assert text == "ZarnData(format=RecordFormat.event_log, %s)" % events
        assert "EventRec(timestamp=2000-01-01 00:00:00+00:00, id=12, set=1), EventRec(" in text

    def test_read_from_a_frame_data_field(self):
        raw = bytes.fromhex("01ffc80201")
        d = ZarnData(len(raw), make_stream(raw))
        d._read()
        assert str(d) == "ZarnData(format=RecordFormat.default, %s)" % default_line("ffc802", 1, "None")
        assert len(str(d)) == 19 + len("RecordFormat.default") + len(default_line("ffc802", 1, "None"))

    # The decoder each row builds and what it is given: the class is swapped for one that records.
    @pytest.mark.parametrize("fmt, len_data, where, name, given", [
        (RF.default, 1, data_text, "ZarnDefaultRequestResponse", ("length", "stream")),
        (RF.event_log, 1, data_text, "ZarnEventLogResponse", ("stream",)),
        (RF.profile_log_1, 6, LOG1_MODULE, "ZarnProfileLog1Response", ("stream",)),
        (RF.profile_log_1, 5, REQUEST_MODULE, "ZarnProfileLogRequest", ("stream",)),
        (RF.profile_log_2, 6, LOG2_MODULE, "ZarnProfileLog2Response", (True, "_io=stream")),
        (RF.profile_log_2, 5, REQUEST_MODULE, "ZarnProfileLogRequest", ("stream",)),
        (RF.three_phase_profile_intervals, 200, data_text, "ZarnProfileThreePhaseIntervalsResponseFrame",
         ("length", "stream")),
    ])
    def test_decoder_rows(self, monkeypatch, fmt, len_data, where, name, given):
        calls = []
        message = b"\x01\x02\x03\x04\x05\x06\x07"

        class Decoder:
            def __init__(self, *args, **kwargs):
                calls.append((args, kwargs))
                self.args = args + tuple(kwargs.values())

            def _read(self):
                calls.append("read")
                return "ignored"

            def __str__(self):
                return "<decoded>"
        module = importlib.import_module(where) if isinstance(where, str) else where
        monkeypatch.setattr(module, name, Decoder)
        assert rendered(fmt, message, len_data) == "ZarnData(format=%s, <decoded>)" % fmt
        (args, kwargs), read_call = calls
        assert read_call == "read"
        shown = []
        for a in args + tuple(kwargs.values()):
            if isinstance(a, KaitaiStream):
                assert type(a) is KaitaiStream and (a.pos(), a.to_byte_array()) == (0, message)
                a = "stream"
            elif a == len(message) and a is not True:
                a = "length"
            shown.append(a)
        shown[len(args):] = ["%s=%s" % (k, v) for k, v in zip(kwargs, shown[len(args):])]
        assert tuple(shown) == given

    @pytest.mark.parametrize("fmt, len_data, reads", [
        (RF.default, 1, ["format", "message", "message", "format"]),
        (RF.event_log, 1, ["format"] * 2 + ["message", "format"]),
        (RF.profile_log_1, 5, ["format"] * 3 + ["len_data", "message", "format"]),
        (RF.profile_log_2, 85, ["format"] * 4 + ["len_data", "message", "format"]),
        (RF.three_phase_profile_intervals, 1, ["format"] * 5 + ["message", "message", "format"]),
        (99, 1, ["format"] * 5 + ["message", "format"]),
    ])
    def test_fields_are_read_anew(self, fmt, len_data, reads):
        log = []
        message = {RF.profile_log_1: b"\0\0\0\1", RF.profile_log_2: LOG2, RF.event_log: b"\0"}.get(
            fmt, bytes.fromhex("8105aabbcc"))

        class Logged(ZarnData):
            def __getattribute__(self, name):
                if name in ("format", "message", "len_data"):
                    log.append(name)
                return super().__getattribute__(name)
        d = Logged(len_data)
        d.format, d.message = fmt, message
        str(d)
        assert log == reads

    def test_members_are_looked_up_at_each_rendering(self, monkeypatch):
        class Other(data_codec.ZarnData):
            class RecordFormat:
                default = event_log = profile_log_1 = profile_log_2 = object()
                three_phase_profile_intervals = "mine"
        monkeypatch.setattr(data_text, "ZarnDataGenerated", Other)
        assert rendered("mine", bytes.fromhex("7fff")).startswith(
            "ZarnData(format=mine, ZarnProfileThreePhaseIntervalsResponseFrame(")
        assert rendered(RF.default, b"\x01") == "ZarnData(format=RecordFormat.default, raw_hex=01)"

    def test_streams_are_made_through_the_module_names(self, monkeypatch):
        made = []

        class Stream(KaitaiStream):
            def __init__(self, io):
                made.append(io.getvalue())
                super().__init__(io)
        monkeypatch.setattr(data_text, "KaitaiStream", Stream)
        assert rendered(RF.profile_log_1, LOG1, 61).endswith(LOG1_TEXT + ")")
        assert rendered(RF.default, bytes.fromhex("ffc80201")).endswith("payload=[None]))")
        assert made == [LOG1, bytes.fromhex("ffc80201")]
        monkeypatch.setattr(data_text, "BytesIO", lambda b: made.append("buffer") or kaitaistruct.BytesIO(b[:1]))
        with pytest.raises(EndOfStreamError):
            rendered(RF.profile_log_1, LOG1, 5)
        assert made[2:] == ["buffer", LOG1[:1]]

    def test_rendering_changes_nothing_in_the_record(self):
        for fmt, message in [(RF.default, bytes.fromhex("ffc80201")), (RF.profile_log_1, LOG1),
                             (RF.profile_log_2, LOG2), (RF.event_log, EVENTS), (7, b"\x01")]:
            raw = bytes([fmt if isinstance(fmt, int) else fmt.value]) + message
            d = ZarnData(len(raw), make_stream(raw + b"\xee"))
            d._read()
            before, pos = dict(vars(d)), d._io.pos()
            first = str(d)
            assert str(d) == first
            assert vars(d) == before and all(vars(d)[k] is v for k, v in before.items())
            assert d._io.pos() == pos == len(raw)

    @pytest.mark.parametrize("fmt, len_data, message, error", [
        (RF.default, 1, bytes.fromhex("ffc8"), EndOfStreamError),
        (RF.profile_log_1, 6, LOG1[:59], EndOfStreamError),
        (RF.three_phase_profile_intervals, 1, b"\x01", EndOfStreamError),
        (RF.default, 1, "ffc80201", TypeError),          # not bytes: building the buffer fails
        (RF.event_log, 1, 5, TypeError),
        (200, 1, "01", TypeError),                       # nor can its hexadecimal form be taken
        (RF.profile_log_1, "5", b"\0\0\0\0", TypeError),  # len_data that cannot be ordered
    ])
    def test_failures_pass_through(self, fmt, len_data, message, error):
        with pytest.raises(error):
            rendered(fmt, message, len_data)

    def test_unread_record(self):
        with pytest.raises(AttributeError):
            str(ZarnData(5))
        d = ZarnData(5)
        d.format = RF.default
        with pytest.raises(AttributeError):
            str(d)

    def test_surplus_bytes_leave_no_trace(self):
        assert rendered(RF.profile_log_1, LOG1 + b"\xff" * 9, 70) == rendered(RF.profile_log_1, LOG1, 61)
        assert rendered(RF.profile_log_2, LOG2 + b"\xff", 86) == rendered(RF.profile_log_2, LOG2, 85)


class TestMissingProfileLogModules:
    @staticmethod
    def hide(monkeypatch, name):
        parent, _, child = name.rpartition(".")
        monkeypatch.setitem(sys.modules, name, None)
        monkeypatch.delattr(sys.modules[parent], child, raising=False)

    def test_only_the_rows_of_the_missing_module_fail(self, monkeypatch):
        self.hide(monkeypatch, LOG2_MODULE)
        with pytest.raises(ImportError):
            rendered(RF.profile_log_2, LOG2, 85)
        assert rendered(RF.profile_log_2, LOG2, 5) == \
            "ZarnData(format=RecordFormat.profile_log_2, ZarnProfileLogRequest(timestamp=33619968))"
        assert rendered(RF.profile_log_1, LOG1, 61).endswith(LOG1_TEXT + ")")
        assert rendered(RF.default, bytes.fromhex("ffc80201")).startswith("ZarnData(format=RecordFormat.default, ")

    def test_a_missing_request_module_fails_both_request_rows(self, monkeypatch):
        self.hide(monkeypatch, REQUEST_MODULE)
        for fmt in (RF.profile_log_1, RF.profile_log_2):
            with pytest.raises(ImportError):
                rendered(fmt, b"\0\0\0\0", 5)
        assert rendered(RF.profile_log_2, LOG2, 85).endswith(LOG2_TEXT + ")")

    def test_a_module_without_the_class(self, monkeypatch):
        monkeypatch.delattr(importlib.import_module(LOG1_MODULE), "ZarnProfileLog1Response")
        with pytest.raises(ImportError, match="cannot import name 'ZarnProfileLog1Response'"):
            rendered(RF.profile_log_1, LOG1, 61)
        assert rendered(RF.profile_log_1, LOG1, 5).endswith("ZarnProfileLogRequest(timestamp=258))")

    @pytest.mark.parametrize("hidden", [
        PACKAGE + ".generated.zarn_data", PACKAGE + ".zarn_profile_three_phase_intervals_response_frame",
        PACKAGE + ".zarn_default_request_response", PACKAGE + ".zarn_event_log_response", "kaitaistruct",
    ])
    def test_a_missing_import_stops_the_load(self, monkeypatch, hidden):
        monkeypatch.setitem(sys.modules, hidden, None)
        module_spec = importlib.util.find_spec(data_text.__name__)
        fresh = importlib.util.module_from_spec(module_spec)
        with pytest.raises(ImportError):
            module_spec.loader.exec_module(fresh)
        assert "ZarnData" not in vars(fresh)

    def test_default_text_needs_its_codec(self, monkeypatch):
        monkeypatch.setitem(sys.modules, PACKAGE + ".generated.zarn_default_request_response", None)
        module_spec = importlib.util.find_spec(default_text.__name__)
        with pytest.raises(ImportError):
            module_spec.loader.exec_module(importlib.util.module_from_spec(module_spec))


# ---------------------------------------------------------------- the whole package, the demo


def run_fresh(script):
    res = run_python(textwrap.dedent(script))
    assert res.returncode == 0, res.stderr
    return res.stdout


def test_every_module_of_the_package_imports_in_a_fresh_interpreter():
    package = pathlib.Path(zarn_frame_protocol.__file__).parent
    names = sorted({PACKAGE + "." + ".".join(p.relative_to(package).with_suffix("").with_suffix("").parts)
                    for p in list(package.glob("*.py")) + list(package.glob("*/*.py")) + list(package.glob("*.so"))
                    + list(package.glob("*/*.so"))})
    names = [n.removesuffix(".__init__") for n in names]
    assert {PACKAGE + ".zarn_data", PACKAGE + ".zarn_default_request_response",
            PACKAGE + ".generated.zarn_default_request_response", LOG1_MODULE, LOG2_MODULE, REQUEST_MODULE,
            PACKAGE + ".zarn_profile_three_phase_intervals_response_frame"} <= set(names)
    out = run_fresh("""
        import importlib
        for name in %r:
            importlib.import_module(name)
        print("ok")
    """ % names)
    assert out.strip() == "ok"


def test_profile_log_modules_load_only_when_a_rendering_needs_them():
    out = run_fresh("""
        import sys
        from zarn_frame_protocol.zarn_data import ZarnData
        lazy = ["zarn_frame_protocol." + m for m in
                ("zarn_profile_log_1_response", "zarn_profile_log_2_response", "zarn_profile_log_request")]
        print([m in sys.modules for m in lazy])
        d = ZarnData(5)
        d.format, d.message = ZarnData.RecordFormat.profile_log_1, bytes(4)
        str(d)
        print([m in sys.modules for m in lazy])
    """)
    assert out.split("\n")[:2] == ["[False, False, False]", "[False, False, True]"]


def load_demo():
    module_spec = importlib.util.spec_from_file_location("zarn_demo", ROOT / "examples" / "demo.py")
    demo = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(demo)
    return demo


def test_every_demo_sample_renders():
    demo = load_demo()
    shown = set()
    for title, hexed in demo.SAMPLES.items():
        text = demo.data_text(bytes.fromhex(hexed))
        assert text.startswith("ZarnData(format=") and text.endswith(")"), title
        shown.add(text.split("(")[1].split(",")[0] + " " + text.split(", ")[1].split("(")[0])
    assert {"format=RecordFormat.default ZarnDefaultRequestResponse",
            "format=RecordFormat.profile_log_1 ZarnProfileLogRequest",
            "format=RecordFormat.profile_log_1 ZarnProfileLog1Response",
            "format=RecordFormat.event_log EventLogRec",
            "format=RecordFormat.three_phase_profile_intervals ZarnProfileThreePhaseIntervalsResponseFrame"} <= shown
    request = demo.ZarnFrame.from_bytes(bytes.fromhex(demo.SAMPLES["default request"]))
    request._read()
    assert request.ack_nak_code == request.AckNakCodes.ok


def test_the_demo_keeps_within_a_terminals_width(capsys):
    # The long texts (a profile-log-1 response runs to 1,594 characters) are wrapped, whole.
    demo = load_demo()
    demo.main()
    out = capsys.readouterr().out
    assert max(len(line) for line in out.splitlines()) <= demo.WIDTH
    joined = "".join(out.split())
    for hexed in demo.SAMPLES.values():
        assert hexed in joined and "".join(demo.data_text(bytes.fromhex(hexed)).split()) in joined


# ---------------------------------------------------------------- random input


def test_random_input():
    rng = random.Random(0xDA7A)
    formats = [1, 3, 4, 5, 0x14, 0x14, 0x99]
    rendered_ok = 0
    for _ in range(3000):
        data = rng.randbytes(rng.randrange(0, 129))
        n = rng.randrange(-2, 130)
        builders = [
            lambda s: DefaultCodec(n, s), lambda s: ZarnDefaultRequestResponse(n, s),
            lambda s: ZarnProfileLog2Response(rng.random() < 0.5, _io=s), ZarnProfileLogRequest,
            ZarnProfileLog1Response, lambda s: ZarnProfileThreePhaseIntervalsResponseFrame(n, s),
        ]
        for build in builders:
            rec = build(make_stream(data))
            try:
                rec._read()
            except (kaitaistruct.KaitaiStructError, EOFError):
                continue
            assert isinstance(str(rec), str)
        if not data:
            continue
        if rng.random() < 0.7:
            data = bytes([rng.choice(formats)]) + data[1:]
        d = ZarnData(len(data), make_stream(data))
        d._read()
        try:
            text = str(d)
        except (kaitaistruct.KaitaiStructError, EOFError):
            continue
        assert text.startswith("ZarnData(format=")
        rendered_ok += 1
    assert rendered_ok > 500


@pytest.mark.slow
def test_memory_is_stable():
    samples = [(RF.default, bytes.fromhex("ffc80201abcd")), (RF.default, bytes.fromhex("ffc80201")),
               (RF.profile_log_1, LOG1), (RF.profile_log_2, LOG2), (RF.profile_log_2, LOG2[:4]),
               (RF.event_log, EVENTS), (RF.three_phase_profile_intervals, bytes.fromhex("8105aabbcc")), (9, b"\x01"),
               (RF.default, b"\x01")]
    shared = (ZarnData, ZarnDefaultRequestResponse, ZarnProfileLog1Response, ZarnProfileLog2Response,
              ZarnProfileLogRequest, ZarnEventLogResponse, KaitaiStream, EndOfStreamError)

    def cycle(i):
        fmt, message = samples[i % len(samples)]
        try:
            str(new_data(fmt, message))
        except EndOfStreamError:
            pass
        default_pp(types.SimpleNamespace(object_id=b"\x01", read_write=i))
    assert_memory_flat(cycle, shared, 20000)
