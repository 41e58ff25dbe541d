"""The data record codec: format byte, payload bytes, and the record with no data at all."""

import enum

import pytest
from kaitaistruct import ConsistencyError, EndOfStreamError, ReadWriteKaitaiStruct

from zarn_frame_protocol.generated import zarn_data
from zarn_frame_protocol.generated.zarn_data import ZarnData

RF = ZarnData.RecordFormat

FORMATS = [
    (RF.default, 0x01),
    (RF.profile_log_1, 0x03),
    (RF.profile_log_2, 0x04),
    (RF.event_log, 0x05),
    (RF.three_phase_profile_intervals, 0x14),
]
UNKNOWN_FORMAT_BYTES = [0x00, 0x02, 0x06, 0x13, 0x15, 0x7E, 0xFF]


def new_record(len_data, fmt=RF.default, message=None, io=None):
    d = ZarnData(len_data, io)
    d.format = fmt
    d.message = bytes(i & 0xFF for i in range(1, len_data)) if message is None else message
    return d


class TestLayout:
    def test_class(self):
        assert zarn_data.ZarnData is ZarnData
        assert ZarnData.__module__ == "zarn_frame_protocol.generated.zarn_data"
        assert ZarnData.__qualname__ == "ZarnData"
        assert ZarnData.__bases__ == (ReadWriteKaitaiStruct,)

    def test_record_format_is_a_plain_enum(self):
        assert issubclass(RF, enum.Enum) and not issubclass(RF, int)
        assert RF.__qualname__ == "ZarnData.RecordFormat"
        assert {m.name: m.value for m in RF} == {
            "default": 0x01,
            "profile_log_1": 0x03,
            "profile_log_2": 0x04,
            "event_log": 0x05,
            "three_phase_profile_intervals": 0x14,
        }
        assert RF.default != 1


class TestConstruction:
    def test_defaults(self):
        d = ZarnData(5)
        assert d.len_data == 5
        assert d._io is None and d._parent is None and d._root is d
        assert set(vars(d)) == {"len_data", "_io", "_parent", "_root"}

    def test_given_links_are_kept(self, stream):
        s, parent, root = stream(b"\x01"), object(), object()
        for d in (ZarnData(3, s, parent, root), ZarnData(len_data=3, _io=s, _parent=parent, _root=root)):
            assert (d.len_data, d._io, d._parent, d._root) == (3, s, parent, root)

    @pytest.mark.parametrize("root", [None, 0, "", b"", [], False])
    def test_false_root_means_the_record_itself(self, root):
        d = ZarnData(1, None, None, root)
        assert d._root is d

    def test_construction_reads_nothing(self, stream):
        s = stream(b"\x05\x00\x00")
        ZarnData(3, s)
        assert s.pos() == 0

    @pytest.mark.parametrize(
        "args, kwargs",
        [((), {}), ((1, None, None, None, None), {}), ((1,), {"format": RF.default}), ((1,), {"len_data": 2})],
    )
    def test_bad_calls(self, args, kwargs):
        with pytest.raises(TypeError):
            ZarnData(*args, **kwargs)


class TestRead:
    @pytest.mark.parametrize("member, byte", FORMATS)
    def test_known_format(self, stream, member, byte):
        s = stream(bytes([byte]) + b"\xaa\xbb\xcc\xdd" + b"\xee\xff")
        d = ZarnData(5, s)
        assert d._read() is None
        assert d.format is member
        assert d.message == b"\xaa\xbb\xcc\xdd" and type(d.message) is bytes
        assert s.pos() == 5  # exactly len_data bytes, the rest stays unread

    @pytest.mark.parametrize("byte", UNKNOWN_FORMAT_BYTES)
    def test_unknown_format_stays_a_plain_int(self, stream, byte):
        d = ZarnData(2, stream(bytes([byte, 0x42])))
        d._read()
        assert type(d.format) is int and d.format == byte
        assert d.message == b"\x42"

    def test_format_alone(self, stream):
        d = ZarnData(1, stream(b"\x14"))
        d._read()
        assert d.format is RF.three_phase_profile_intervals and d.message == b""

    @pytest.mark.parametrize("len_data", [0, -1, -12])
    def test_no_data_reads_nothing_and_sets_nothing(self, stream, len_data):
        s = stream(b"\x01\x02\x03")
        d = ZarnData(len_data, s)
        before = dict(vars(d))
        assert d._read() is None
        assert vars(d) == before
        assert s.pos() == 0

    def test_no_data_needs_no_stream(self):
        d = ZarnData(0)
        d._read()
        assert "format" not in vars(d)

    def test_without_stream(self):
        d = ZarnData(2)
        with pytest.raises(AttributeError):
            d._read()
        assert "format" not in vars(d)

    @pytest.mark.parametrize(
        "data, len_data, fields_set",
        [
            (b"", 1, set()),
            (b"", 4, set()),
            (b"\x05", 4, {"format"}),
            (b"\x05\x01\x02", 4, {"format"}),
        ],
    )
    def test_short_stream(self, stream, data, len_data, fields_set):
        d = ZarnData(len_data, stream(data))
        with pytest.raises(EndOfStreamError):
            d._read()
        assert {"format", "message"} & set(vars(d)) == fields_set
        if fields_set:
            assert d.format == RF(data[0])


class TestWrite:
    @pytest.mark.parametrize("member, byte", FORMATS)
    def test_writes_format_byte_then_message(self, out_stream, member, byte):
        d = new_record(3, member, b"\x10\x20")
        io = out_stream(3)
        assert d._write__seq(io) is None
        assert io.to_byte_array() == bytes([byte, 0x10, 0x20])
        assert io.pos() == 3
        assert d._io is io

    def test_write_needs_no_check(self, out_stream):
        d = new_record(2, RF.event_log, b"\x99")
        assert d._dirty  # the caller's stores mark the record
        io = out_stream(2)
        d._write(io)
        assert io.to_byte_array() == b"\x05\x99"

    def test_stream_by_keyword_default_and_none(self, out_stream):
        io = out_stream(2)
        d = new_record(2, RF.default, b"\x07", io=io)
        d._write__seq()
        assert io.to_byte_array() == b"\x01\x07"
        io.seek(0)
        d._write__seq(None)
        assert d._io is io
        io2 = out_stream(2)
        ZarnData._write__seq(self=d, io=io2)
        assert d._io is io2 and io2.to_byte_array() == b"\x01\x07"

    @pytest.mark.parametrize("len_data", [0, -1])
    def test_no_data_writes_nothing(self, out_stream, len_data):
        d = new_record(len_data, RF.event_log, b"\x01\x02")
        io = out_stream(3, fill=0xEE)
        d._write__seq(io)
        assert io.pos() == 0 and io.to_byte_array() == b"\xee\xee\xee"
        assert d._io is io
        ZarnData(0)._write__seq()  # no field, no stream: nothing to do

    @pytest.mark.parametrize("fmt", [1, 0x05, None])
    def test_format_without_a_member_fails_before_writing(self, out_stream, fmt):
        d = new_record(2, fmt, b"\x01")
        io = out_stream(2)
        with pytest.raises(AttributeError):
            d._write__seq(io)
        assert io.pos() == 0 and io.to_byte_array() == b"\x00\x00"

    def test_message_is_written_unchanged(self, out_stream):
        d = new_record(3, RF.default, b"\x01\x02\x03\x04\x05")
        io = out_stream(8)
        d._write__seq(io)
        assert io.pos() == 6
        assert io.to_byte_array() == b"\x01\x01\x02\x03\x04\x05\x00\x00"

    def test_message_longer_than_the_stream(self, out_stream):
        d = new_record(3, RF.event_log, b"\x01\x02\x03")
        io = out_stream(3)
        with pytest.raises(EndOfStreamError):
            d._write__seq(io)
        assert io.to_byte_array() == b"\x05\x00\x00"

    def test_missing_message(self, out_stream):
        d = ZarnData(2)
        d.format = RF.event_log
        io = out_stream(2)
        with pytest.raises(AttributeError):
            d._write__seq(io)
        assert io.to_byte_array() == b"\x05\x00"


class TestCheck:
    @pytest.mark.parametrize("len_data, message", [(1, b""), (2, b"\x00"), (244, bytes(243))])
    def test_consistent(self, len_data, message):
        d = new_record(len_data, RF.default, message)
        before = dict(vars(d))
        assert d._check() is None
        assert vars(d) == before

    @pytest.mark.parametrize("len_data, message", [(1, b"x"), (2, b""), (5, b"\x00\x00\x00"), (5, bytes(5))])
    def test_wrong_message_length(self, len_data, message):
        d = new_record(len_data, RF.default, message)
        with pytest.raises(ConsistencyError) as exc:
            d._check()
        assert exc.value.id == "message"
        assert exc.value.actual == len(message)
        assert exc.value.expected == len_data - 1

    @pytest.mark.parametrize("len_data", [0, -3])
    def test_no_data_checks_nothing(self, len_data):
        assert ZarnData(len_data)._check() is None

    def test_missing_or_lengthless_message(self):
        d = ZarnData(2)
        with pytest.raises(AttributeError):
            d._check()
        d.message = 7
        with pytest.raises(TypeError):
            d._check()


class TestFetchInstances:
    def test_does_nothing(self, stream):
        for d in (ZarnData(3), ZarnData(0)):
            before = dict(vars(d))
            assert d._fetch_instances() is None
            assert vars(d) == before
        d = ZarnData(2, stream(b"\x05\x01"))
        d._read()
        before = dict(vars(d))
        assert ZarnData._fetch_instances(self=d) is None
        assert vars(d) == before


class TestCalls:
    def test_self_by_keyword(self, stream):
        d = ZarnData(2, stream(b"\x03\x09"))
        assert ZarnData._read(self=d) is None
        assert ZarnData._check(self=d) is None
        assert d.message == b"\x09"

    @pytest.mark.parametrize(
        "call",
        [
            lambda d: d._read(1),
            lambda d: d._check(1),
            lambda d: d._fetch_instances(1),
            lambda d: d._write__seq(None, None),
            lambda d: d._write__seq(stream=None),
            lambda d: ZarnData._read(),
        ],
    )
    def test_bad_calls(self, call):
        with pytest.raises(TypeError):
            call(ZarnData(0))


@pytest.mark.parametrize("member, byte", FORMATS)
@pytest.mark.parametrize("message_len", [0, 1, 4, 242])
def test_round_trip(stream, out_stream, member, byte, message_len):
    wire = bytes([byte]) + bytes((7 * i + 3) & 0xFF for i in range(message_len))
    d = ZarnData(len(wire), stream(wire))
    d._read()
    assert d._check() is None
    io = out_stream(len(wire))
    d._write(io)
    assert io.to_byte_array() == wire
