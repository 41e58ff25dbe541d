"""Three-phase response blocks: our block, header and interval codecs, and the text renderings of a block,
its header, its interval records and their status words."""

import importlib.util
import random
import struct
import sys
import types
from datetime import datetime, timedelta, timezone

import kaitaistruct
import pytest
from kaitaistruct import ConsistencyError, EndOfStreamError, KaitaiStream

import zarn_frame_protocol.zarn_profile_three_phase_interval_record as interval_text
import zarn_frame_protocol.zarn_profile_three_phase_interval_record_status as status_text
import zarn_frame_protocol.zarn_profile_three_phase_intervals_block_header as header_text
import zarn_frame_protocol.zarn_profile_three_phase_intervals_response_block as block_text
from zarn_frame_protocol import util
from zarn_frame_protocol.generated import (
    zarn_profile_three_phase_interval_record as interval_codec,
    zarn_profile_three_phase_interval_record_status as status_codec,
    zarn_profile_three_phase_intervals_block_header as header_codec,
    zarn_profile_three_phase_intervals_response_block as block_codec,
)
from zarn_frame_protocol.generated.zarn_profile_three_phase_intervals_response_frame import (
    ZarnProfileThreePhaseIntervalsResponseFrame as Frame,
)
from conftest import Recorder, assert_memory_flat, check_outcome, make_out_stream, make_stream

Block = block_text.ZarnProfileThreePhaseIntervalsResponseBlock
Header = header_text.ZarnProfileThreePhaseIntervalsBlockHeader
Interval = interval_text.ZarnProfileThreePhaseIntervalRecord
BlockCodec = block_codec.ZarnProfileThreePhaseIntervalsResponseBlock
HeaderCodec = header_codec.ZarnProfileThreePhaseIntervalsBlockHeader
IntervalCodec = interval_codec.ZarnProfileThreePhaseIntervalRecord
Status = status_codec.ZarnProfileThreePhaseIntervalRecordStatus
block_pp = block_text.zarn_profile_three_phase_intervals_response_block_pretty_print
header_pp = header_text.zarn_profile_three_phase_intervals_block_header_pretty_print
interval_pp = interval_text.zarn_profile_three_phase_interval_record_pretty_print
status_pp = status_text.zarn_profile_three_phase_interval_record_status_pretty_print

FLAGS = (
    "phase_1_voltage_failure", "phase_2_voltage_failure", "phase_3_voltage_failure", "security_access",
    "md_reset", "time_update", "unused_7", "log_reset",
    "valid_data", "power_fail", "unused_1", "unused_2", "unused_3", "unused_4", "unused_5", "unused_6",
)
EPOCH = datetime(2000, 1, 1, tzinfo=timezone.utc)


def header_bytes(start, duration, ids):
    return struct.pack("<IHB", start, duration, len(ids)) + b"".join(ids)


def interval_bytes(values, status=b"\x00\x80"):
    return b"".join(struct.pack("<I", v) for v in values) + status


def block_bytes(start, duration, ids, intervals):
    return header_bytes(start, duration, ids) + struct.pack("<H", len(intervals)) + \
        b"".join(interval_bytes(*i) for i in intervals)


def status_line(true_flags=("valid_data",)):
    return "ZarnProfileThreePhaseIntervalRecordStatus(%s)" % ", ".join(
        "%s=%s" % (n, n in true_flags) for n in FLAGS)


def read(cls, data, *params):
    rec = cls(*params, make_stream(data))
    rec._read()
    return rec


# ---------------------------------------------------------------- our codecs


BLOCK_WIRE = block_bytes(
    86400, 1800, [b"\x01\x02\x03", b"\x0a\x0b\xff"],
    [([5, 6], b"\x01\x80"), ([7, 0xFFFFFFFF], b"\x00\x00"), ([0, 1], b"\xff\xff")])


class TestCodecs:
    def test_block_layout(self):
        s = make_stream(BLOCK_WIRE + b"\x99")
        b = BlockCodec(s)
        b._read()
        h = b.block_header
        assert type(h) is HeaderCodec and h._io is s
        assert (h.block_start_time, h.interval_duration, h.num_channel_ids) == (86400, 1800, 2)
        assert h.channel_ids == [b"\x01\x02\x03", b"\x0a\x0b\xff"]
        assert b.num_intervals == 3 and [type(i) for i in b.intervals] == [IntervalCodec] * 3
        assert [i.channel_data for i in b.intervals] == [[5, 6], [7, 0xFFFFFFFF], [0, 1]]
        assert [i.num_channels for i in b.intervals] == [2, 2, 2]
        st = b.intervals[0].status
        assert type(st) is Status and (st.log_reset, st.valid_data, st.unused_7) == (True, True, False)
        assert s.pos() == len(BLOCK_WIRE)
        b._check()
        b._fetch_instances()
        io = make_out_stream(len(BLOCK_WIRE))
        b._write(io)
        assert io.to_byte_array() == BLOCK_WIRE

    @pytest.mark.parametrize("wire", [
        block_bytes(0, 0, [], []),
        block_bytes(1, 2, [], [([], b"\x80\x00"), ([], b"\x00\x01")]),
        block_bytes(0xFFFFFFFF, 0xFFFF, [bytes([i]) * 3 for i in range(5)], [(list(range(5)), b"\x12\x34")]),
    ], ids=["empty", "no-channels", "five-channels"])
    def test_round_trip(self, wire):
        b = read(BlockCodec, wire)
        b._check()
        io = make_out_stream(len(wire))
        b._write(io)
        assert io.to_byte_array() == wire

    def test_children_are_built_from_their_modules_at_each_read(self, monkeypatch):
        made = []

        class Counting(IntervalCodec):
            def __init__(self, *args):
                made.append(args[0])
                super().__init__(*args)

        monkeypatch.setattr(block_codec.zarn_profile_three_phase_interval_record, "ZarnProfileThreePhaseIntervalRecord",
                            Counting)
        b = read(BlockCodec, BLOCK_WIRE)
        assert made == [2, 2, 2] and all(type(i) is Counting for i in b.intervals)

    @pytest.mark.parametrize("change, outcome", [
        (lambda b: b.intervals.pop(), ("intervals", 2, 3)),
        (lambda b: setattr(b, "num_intervals", 4), ("intervals", 3, 4)),
        (lambda b: b.intervals[0].channel_data.append(9), None),  # the block does not check its children
        (lambda b: b.block_header.channel_ids.pop(), None),
        # Each interval's channel count is the header's: the interval's value found, the header's required.
        (lambda b: setattr(b.block_header, "num_channel_ids", 3), ("intervals", 2, 3)),
        (lambda b: setattr(b.intervals[2], "num_channels", 1), ("intervals", 1, 2)),
        (lambda b: setattr(b.block_header, "num_channel_ids", 2.0), None),  # compared as Python compares
        (lambda b: (setattr(b, "num_intervals", 4), setattr(b.block_header, "num_channel_ids", 5)),
         ("intervals", 3, 4)),  # the list's length first
    ])
    def test_block_check(self, change, outcome):
        b = read(BlockCodec, BLOCK_WIRE)
        change(b)
        assert check_outcome(b) == outcome

    def test_checked_block_reads_back_after_a_channel_count_change(self):
        b = read(BlockCodec, BLOCK_WIRE)
        b.block_header.num_channel_ids = 3
        b.block_header.channel_ids.append(b"\x0c\x0d\x0e")
        with pytest.raises(ConsistencyError):
            b._check()
        for i in b.intervals:
            i.num_channels = 3
            i.channel_data.append(0x11223344)
        b._check()
        out = make_out_stream(len(BLOCK_WIRE) + 3 + 3 * 4)
        b._write(out)
        again = read(BlockCodec, out.to_byte_array())
        assert [i.channel_data for i in again.intervals] == [i.channel_data for i in b.intervals]

    @pytest.mark.parametrize("change, outcome", [
        (lambda h: h.channel_ids.pop(), ("channel_ids", 1, 2)),
        (lambda h: h.channel_ids.__setitem__(1, b"\x01\x02"), ("channel_ids", 2, 3)),
        (lambda h: h.channel_ids.__setitem__(0, 7), TypeError),
        (lambda h: None, None),
    ])
    def test_header_check(self, change, outcome):
        h = read(HeaderCodec, header_bytes(5, 6, [b"abc", b"def"]))
        change(h)
        assert check_outcome(h) == outcome

    def test_interval_check_and_write(self):
        rec = read(IntervalCodec, interval_bytes([1, 2, 3]), 3)
        rec.num_channels = 2
        assert check_outcome(rec) == ("channel_data", 3, 2)
        rec.channel_data[1] = 1 << 32
        with pytest.raises(Exception) as exc:
            rec._write(make_out_stream(14))
        assert not isinstance(exc.value, (AttributeError, SystemError))

    @pytest.mark.parametrize("n", [0, 3, 7, 9, 12, 13])
    def test_stream_ends_early(self, n):
        wire = block_bytes(1, 2, [b"abc"], [([1], b"\x00\x00")])
        b = BlockCodec(make_stream(wire[:n]))
        with pytest.raises(EndOfStreamError):
            b._read()
        # a list keeps only what was read whole
        if hasattr(b, "intervals"):
            assert b.intervals == []

    def test_block_from_response_frames(self):
        # The meter's frames, each written by the frame codec, then read back; their
        # frame_data joined in frame order make up the block.
        pieces = [BLOCK_WIRE[:7], BLOCK_WIRE[7:20], BLOCK_WIRE[20:]]
        received = []
        for number, piece in enumerate(pieces):
            f = Frame(2 + len(piece))
            f.block_is_last_flag, f.block_number = True, 3
            f.frame_is_last_flag, f.frame_number = number == len(pieces) - 1, number
            f.frame_data = piece
            f._check()
            io = make_out_stream(2 + len(piece))
            f._write(io)
            received.append(io.to_byte_array())
        frames = [read(Frame, wire, len(wire)) for wire in received]
        assert [f.frame_number for f in frames] == [0, 1, 2] and frames[-1].frame_is_last_flag
        block = read(Block, b"".join(f.frame_data for f in sorted(frames, key=lambda f: f.frame_number)))
        when = EPOCH + timedelta(days=1)
        assert str(block) == (
            "ZarnProfileThreePhaseIntervalsResponseBlock(block_header=ZarnProfileThreePhaseIntervalsBlockHeader("
            "block_start_time=%s, interval_duration=1800, num_channel_ids=2, channel_ids=(010203, 0a0bff)), "
            "intervals=(ZarnProfileThreePhaseIntervalRecord(values=(5, 6), status=%s), "
            "ZarnProfileThreePhaseIntervalRecord(values=(7, 4294967295), status=%s), "
            "ZarnProfileThreePhaseIntervalRecord(values=(0, 1), status=%s)))"
            % (when, status_line(("log_reset", "valid_data")), status_line(()), status_line(FLAGS)))


# ---------------------------------------------------------------- status word text


class TestStatusText:
    def test_flags_in_wire_order(self):
        st = read(Status, b"\x80\x01")
        assert status_pp(st) == status_line(("phase_1_voltage_failure", "unused_6"))
        assert status_pp(status=st) == status_pp(st)

    def test_any_object_and_read_order(self):
        log = []
        values = {n: i for i, n in enumerate(FLAGS)}
        text = status_pp(Recorder(log, "s", **values))
        assert log == [("s", n) for n in FLAGS]
        assert text == "ZarnProfileThreePhaseIntervalRecordStatus(%s)" % ", ".join(
            "%s=%d" % (n, i) for i, n in enumerate(FLAGS))
        with pytest.raises(AttributeError):
            status_pp(Recorder([], "s", fail=("md_reset",), **values))


# ---------------------------------------------------------------- renderings


PRESENTATIONS = [
    (interval_text, Interval, IntervalCodec, interval_pp,
     ["ZarnProfileThreePhaseIntervalRecordGenerated", "zarn_profile_three_phase_interval_record_status_pretty_print"]),
    (header_text, Header, HeaderCodec, header_pp,
     ["ZarnProfileThreePhaseIntervalsBlockHeaderGenerated", "zarn_epoch_seconds_to_datetime"]),
    (block_text, Block, BlockCodec, block_pp,
     ["ZarnProfileThreePhaseIntervalsResponseBlockGenerated", "zarn_profile_three_phase_interval_record_pretty_print",
      "zarn_profile_three_phase_intervals_block_header_pretty_print"]),
]


@pytest.mark.parametrize("module, cls, codec, pp, imported", PRESENTATIONS, ids=lambda v: getattr(v, "__name__", None))
def test_presentation_module(module, cls, codec, pp, imported):
    names = [n for n in vars(module) if not (n.startswith("__") and n.endswith("__"))]
    assert names == imported + [cls.__name__, pp.__name__]
    assert getattr(module, imported[0]) is codec
    assert cls.__bases__ == (codec,) and cls.__name__ == codec.__name__
    assert cls.__module__ == module.__name__ and cls.__doc__
    assert [n for n in vars(cls) if n not in ("__module__", "__doc__", "__qualname__")] == ["__str__"]
    assert pp.__name__ == module.__name__.rsplit(".", 1)[1] + "_pretty_print"
    with pytest.raises(TypeError):
        pp()
    with pytest.raises(TypeError):
        pp(1, 2)


def test_module_level_names_are_looked_up_at_each_call(monkeypatch):
    monkeypatch.setattr(interval_text, "zarn_profile_three_phase_interval_record_status_pretty_print",
                        lambda s: "<%s>" % s)
    monkeypatch.setattr(header_text, "zarn_epoch_seconds_to_datetime", lambda s: "T%d" % s)
    monkeypatch.setattr(block_text, "zarn_profile_three_phase_interval_record_pretty_print", lambda r: "I")
    rec = types.SimpleNamespace(channel_data=[1], status="st")
    assert interval_pp(rec) == "ZarnProfileThreePhaseIntervalRecord(values=(1), status=<st>)"
    hdr = types.SimpleNamespace(channel_ids=[], block_start_time=4, interval_duration=0, num_channel_ids=0)
    assert header_pp(hdr).startswith("ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=T4,")
    blk = types.SimpleNamespace(intervals=[rec, rec], block_header=hdr)
    assert block_pp(blk).endswith(", intervals=(I, I))")
    monkeypatch.setattr(block_text, "zarn_profile_three_phase_intervals_response_block_pretty_print", lambda r: 5)
    with pytest.raises(TypeError, match="Expected str, got int"):
        str(read(Block, BLOCK_WIRE))
    monkeypatch.setattr(block_text, "zarn_profile_three_phase_intervals_response_block_pretty_print", lambda r: None)
    assert read(Block, BLOCK_WIRE).__str__() is None


class TestIntervalText:
    @pytest.mark.parametrize("values, shown", [
        ([], ""), ([7], "7"), ([1, 2, 3], "1, 2, 3"), (["a b", -4, 1.5, b"\x01"], "a b, -4, 1.5, b'\\x01'"),
        ((v for v in (8, 9)), "8, 9"),
    ])
    def test_values(self, values, shown):
        rec = types.SimpleNamespace(channel_data=values, status=read(Status, b"\x00\x80"))
        assert interval_pp(rec) == "ZarnProfileThreePhaseIntervalRecord(values=(%s), status=%s)" % (shown,
                                                                                                     status_line())

    @pytest.mark.parametrize("printed, shown", [("", ""), ("S(x=1)", "S(x=1)"), (42, "42"), (None, "None")])
    def test_status_text_is_inserted_as_printed(self, monkeypatch, printed, shown):
        seen = []
        monkeypatch.setattr(interval_text, "zarn_profile_three_phase_interval_record_status_pretty_print",
                            lambda s: seen.append(s) or printed)
        status = object()
        assert interval_pp(types.SimpleNamespace(channel_data=[1, 2], status=status)) == \
            "ZarnProfileThreePhaseIntervalRecord(values=(1, 2), status=%s)" % shown
        assert seen == [status]

    def test_read_order_and_failures(self):
        log = []
        interval_pp(Recorder(log, "r", channel_data=[1], status=read(Status, b"\0\0")))
        assert log == [("r", "channel_data"), ("r", "status")]

        class BadText:
            def __str__(self):
                raise ZeroDivisionError

        log = []
        with pytest.raises(ZeroDivisionError):
            interval_pp(Recorder(log, "r", fail=("status",), channel_data=[1, BadText()]))
        assert log == [("r", "channel_data")]
        for rec in (Recorder([], "r", fail=("channel_data",)), types.SimpleNamespace(channel_data=5, status=None)):
            with pytest.raises((AttributeError, TypeError)):
                interval_pp(rec)
        with pytest.raises(AttributeError):
            interval_pp(types.SimpleNamespace(channel_data=[1]))
        with pytest.raises(AttributeError):  # the status printer's own error
            interval_pp(types.SimpleNamespace(channel_data=[1], status=object()))

    def test_presentation_and_plain_records_render_alike(self):
        wire = interval_bytes([3, 4], b"\x04\x00")
        plain, shown = read(IntervalCodec, wire, 2), read(Interval, wire, 2)
        assert type(shown) is Interval and str(shown) == shown.__str__() == interval_pp(shown) == interval_pp(plain)
        assert str(shown) == "ZarnProfileThreePhaseIntervalRecord(values=(3, 4), status=%s)" % status_line(
            ("time_update",))


class TestHeaderText:
    def test_text(self):
        h = read(Header, header_bytes(3600 * 24 * 366 + 61, 900, [b"\x0a\xff\x00", b"abc"]))
        expected = ("ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=2001-01-01 00:01:01+00:00, "
                    "interval_duration=900, num_channel_ids=2, channel_ids=(0aff00, 616263))")
        assert str(h) == header_pp(h) == header_pp(read(HeaderCodec, header_bytes(3600 * 24 * 366 + 61, 900,
                                                                                  [b"\x0a\xff\x00", b"abc"])))
        assert header_pp(h) == expected
        assert header_pp(rec=h) == expected

    @pytest.mark.parametrize("ids, count, shown", [
        ([], 0, "()"),
        ([b"\x0a\xff", b"", bytearray(b"\x01")], 2, "(0aff, , 01)"),
        ([memoryview(b"\xab\xcd")], 9, "(abcd)"),
    ])
    def test_identifiers_and_count_as_held(self, ids, count, shown):
        h = types.SimpleNamespace(channel_ids=ids, block_start_time=0, interval_duration=15, num_channel_ids=count)
        assert header_pp(h) == ("ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=%s, interval_duration=15, "
                                "num_channel_ids=%d, channel_ids=%s)" % (EPOCH, count, shown))

    def test_start_time_through_util(self):
        assert header_text.zarn_epoch_seconds_to_datetime is util.zarn_epoch_seconds_to_datetime
        h = types.SimpleNamespace(channel_ids=[], block_start_time=59, interval_duration=1, num_channel_ids=0)
        assert "block_start_time=2000-01-01 00:00:59+00:00," in header_pp(h)

    @pytest.mark.parametrize("fail, ids, error, reads", [
        ((), [b"\x01", 5], TypeError, ["channel_ids"]),
        (("channel_ids", "block_start_time"), [], AttributeError, ["channel_ids"]),
        (("block_start_time",), [b"\x01"], AttributeError, ["channel_ids", "block_start_time"]),
        (("interval_duration", "num_channel_ids"), [], AttributeError,
         ["channel_ids", "block_start_time", "interval_duration"]),
        (("num_channel_ids",), [], AttributeError,
         ["channel_ids", "block_start_time", "interval_duration", "num_channel_ids"]),
    ])
    def test_failure_order(self, fail, ids, error, reads):
        log = []
        h = Recorder(log, "h", fail=fail, channel_ids=ids, block_start_time=0, interval_duration=1, num_channel_ids=2)
        with pytest.raises(error):
            header_pp(h)
        assert log == [("h", n) for n in reads]

    def test_conversion_error_passes_through(self):
        h = types.SimpleNamespace(channel_ids=[], block_start_time="soon", interval_duration=1, num_channel_ids=0)
        with pytest.raises(TypeError):
            header_pp(h)


class TestBlockText:
    HEADER = types.SimpleNamespace(channel_ids=[b"\x01"], block_start_time=0, interval_duration=5, num_channel_ids=1)
    HEADER_TEXT = ("ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=%s, interval_duration=5, "
                   "num_channel_ids=1, channel_ids=(01))" % EPOCH)

    @pytest.mark.parametrize("n", [0, 1, 2])
    def test_intervals_and_separators(self, n):
        rec = types.SimpleNamespace(channel_data=[n], status=read(Status, b"\x00\x00"))
        interval = "ZarnProfileThreePhaseIntervalRecord(values=(%d), status=%s)" % (n, status_line(()))
        blk = types.SimpleNamespace(block_header=self.HEADER, intervals=[rec] * n)
        assert block_pp(blk) == "ZarnProfileThreePhaseIntervalsResponseBlock(block_header=%s, intervals=(%s))" % (
            self.HEADER_TEXT, ", ".join([interval] * n))

    def test_intervals_come_first(self, monkeypatch):
        calls = []
        monkeypatch.setattr(block_text, "zarn_profile_three_phase_interval_record_pretty_print",
                            lambda r: calls.append(("interval", r)) or "I%d" % r)
        monkeypatch.setattr(block_text, "zarn_profile_three_phase_intervals_block_header_pretty_print",
                            lambda h: calls.append(("header", h)) or 77)
        log = []
        assert block_pp(Recorder(log, "b", intervals=[1, 2], block_header="H")) == \
            "ZarnProfileThreePhaseIntervalsResponseBlock(block_header=77, intervals=(I1, I2))"
        assert log == [("b", "intervals"), ("b", "block_header")]
        assert calls == [("interval", 1), ("interval", 2), ("header", "H")]

    def test_error_in_last_interval_before_missing_header(self):
        good = types.SimpleNamespace(channel_data=[1], status=read(Status, b"\0\0"))
        log = []
        with pytest.raises(AttributeError, match="channel_data"):
            block_pp(Recorder(log, "b", fail=("block_header",), intervals=[good, types.SimpleNamespace(status=1)]))
        assert log == [("b", "intervals")]
        with pytest.raises(AttributeError):
            block_pp(types.SimpleNamespace(intervals=[good]))
        with pytest.raises(TypeError):
            block_pp(types.SimpleNamespace(intervals=None, block_header=self.HEADER))

    def test_interval_texts_must_be_text(self, monkeypatch):
        monkeypatch.setattr(block_text, "zarn_profile_three_phase_interval_record_pretty_print", lambda r: 3)
        with pytest.raises(TypeError, match="sequence item 0: expected str instance, int found"):
            block_pp(types.SimpleNamespace(intervals=[1], block_header=self.HEADER))

    def test_plain_and_presentation_parts_render_alike(self):
        plain = read(BlockCodec, BLOCK_WIRE)
        shown = read(Block, BLOCK_WIRE)
        assert type(shown.block_header) is HeaderCodec  # the codec builds plain parts
        mixed = types.SimpleNamespace(block_header=read(Header, BLOCK_WIRE),
                                      intervals=[read(Interval, interval_bytes([5, 6], b"\x01\x80"), 2),
                                                 plain.intervals[1], plain.intervals[2]])
        assert str(shown) == block_pp(plain) == block_pp(mixed)
        assert str(shown).startswith("ZarnProfileThreePhaseIntervalsResponseBlock(block_header=%s, intervals=(" %
                                     header_pp(plain.block_header))


# ---------------------------------------------------------------- loading


@pytest.mark.parametrize("module, hidden", [
    (interval_text, "zarn_frame_protocol.zarn_profile_three_phase_interval_record_status"),
    (interval_text, "zarn_frame_protocol.generated.zarn_profile_three_phase_interval_record"),
    (header_text, "zarn_frame_protocol.util"),
    (block_text, "zarn_frame_protocol.zarn_profile_three_phase_intervals_block_header"),
], ids=lambda v: getattr(v, "__name__", v))
def test_a_missing_module_stops_the_load(monkeypatch, module, hidden):
    parent, _, child = hidden.rpartition(".")
    monkeypatch.setitem(sys.modules, hidden, None)
    monkeypatch.delattr(sys.modules[parent], child, raising=False)
    module_spec = importlib.util.find_spec(module.__name__)
    fresh = importlib.util.module_from_spec(module_spec)
    with pytest.raises(ImportError):
        module_spec.loader.exec_module(fresh)
    assert not any(n.endswith("_pretty_print") and n.startswith(module.__name__.rsplit(".", 1)[1])
                   for n in vars(fresh))


# ---------------------------------------------------------------- robustness


def test_random_input():
    rng = random.Random(0xB10C)
    complete = 0
    for i in range(3000):
        data = bytearray(rng.randbytes(rng.randrange(0, 129)))
        if len(data) > 9 and i % 2:  # plausible counts, so that many reads get through
            data[6] = rng.randrange(0, 4)
            data[7 + 3 * data[6]:9 + 3 * data[6]] = bytes([rng.randrange(0, 4), 0])
        data = bytes(data)
        for cls, params in ((BlockCodec, ()), (Block, ()), (HeaderCodec, ()), (IntervalCodec, (rng.randrange(0, 6),))):
            rec = cls(*params, make_stream(data))
            try:
                rec._read()
            except (kaitaistruct.KaitaiStructError, EOFError):
                continue
            complete += cls is BlockCodec
            rec._check()
            pos = rec._io.pos()
            io = make_out_stream(pos)
            rec._write(io)
            assert io.to_byte_array() == data[:pos]
            if cls is Block:
                assert str(rec).startswith("ZarnProfileThreePhaseIntervalsResponseBlock(block_header=")
    assert complete > 100


@pytest.mark.slow
def test_memory_is_stable():
    shared = (BlockCodec, HeaderCodec, IntervalCodec, Status, Block, KaitaiStream, ConsistencyError)
    cut = BLOCK_WIRE[:-1]

    def cycle(i):
        b = read(Block, BLOCK_WIRE)
        b._check()
        b._write(make_out_stream(len(BLOCK_WIRE)))
        str(b)
        try:
            if i % 2:
                read(BlockCodec, cut)
            else:
                b.intervals.pop()
                b._check()
        except (EndOfStreamError, ConsistencyError):
            return
        raise AssertionError("failure path passed")

    assert_memory_flat(cycle, shared, 20_000)


# ---------------------------------------------------------------- the reference codecs


BENCH = __import__("pathlib").Path(__file__).resolve().parent.parent / "bench"


def _dump(value):
    if isinstance(value, list):
        return [_dump(v) for v in value]
    if hasattr(value, "_io"):
        return {k: _dump(v) for k, v in vars(value).items() if not k.startswith("_")}
    return (type(value), value)


def _outcome(make, data):
    rec = make(make_stream(data))
    try:
        rec._read()
        error = None
    except Exception as exc:  # the class is compared
        error = type(exc)
    state = (error, _dump(rec), rec._io.pos())
    if error is not None:
        return state
    out = make_out_stream(rec._io.pos())
    try:
        rec._write__seq(out)
        written = None
    except Exception as exc:
        written = type(exc)
    return state + (written, out.to_byte_array(), check_outcome(rec))


def test_same_as_the_reference_codecs(monkeypatch):
    monkeypatch.syspath_prepend(str(BENCH))
    ref = {name: importlib.import_module("reference." + name) for name in (
        "zarn_profile_three_phase_intervals_response_frame", "zarn_profile_three_phase_intervals_response_block",
        "zarn_profile_three_phase_interval_record_status")}
    RefFrame = ref["zarn_profile_three_phase_intervals_response_frame"].ZarnProfileThreePhaseIntervalsResponseFrame
    RefBlock = ref["zarn_profile_three_phase_intervals_response_block"].ZarnProfileThreePhaseIntervalsResponseBlock
    RefStatus = ref["zarn_profile_three_phase_interval_record_status"].ZarnProfileThreePhaseIntervalRecordStatus
    rng = random.Random(0xD1FF)
    samples = [BLOCK_WIRE[:n] for n in range(len(BLOCK_WIRE) + 1)]
    samples += [rng.randbytes(rng.randrange(0, 80)) for _ in range(300)]
    for data in samples:
        len_data = rng.randrange(-2, 40)
        pairs = [(lambda s: BlockCodec(s), lambda s: RefBlock(s)),
                 (lambda s: Status(s), lambda s: RefStatus(s)),
                 (lambda s: Frame(len_data, s), lambda s: RefFrame(len_data, s)),
                 (lambda s: Frame(len(data), s), lambda s: RefFrame(len(data), s))]
        for ours, theirs in pairs:
            assert _outcome(ours, data) == _outcome(theirs, data), data.hex()
