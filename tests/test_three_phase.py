"""The three-phase interval codecs: the intervals request, one response frame and the interval status word."""

import enum
import importlib.util
import io as host_io
import random

import kaitaistruct
import pytest
from kaitaistruct import (
    ConsistencyError,
    EndOfStreamError,
    InvalidArgumentError,
    KaitaiStream,
    ReadWriteKaitaiStruct,
)

from zarn_frame_protocol.generated import (
    zarn_profile_three_phase_interval_record_status as status_module,
    zarn_profile_three_phase_intervals_request as request_module,
    zarn_profile_three_phase_intervals_response_frame as frame_module,
)
from conftest import assert_memory_flat, check_outcome, make_out_stream, make_stream

Request = request_module.ZarnProfileThreePhaseIntervalsRequest
Frame = frame_module.ZarnProfileThreePhaseIntervalsResponseFrame
Status = status_module.ZarnProfileThreePhaseIntervalRecordStatus
PN = Request.ProfileNumber

FLAGS = (
    "phase_1_voltage_failure", "phase_2_voltage_failure", "phase_3_voltage_failure", "security_access",
    "md_reset", "time_update", "unused_7", "log_reset",
    "valid_data", "power_fail", "unused_1", "unused_2", "unused_3", "unused_4", "unused_5", "unused_6",
)
FRAME_FIELDS = ("block_is_last_flag", "block_number", "frame_is_last_flag", "frame_number", "frame_data")
REQUEST_FIELDS = ("profile_number", "start_time", "end_time", "trailing_fixed")
METHODS = ["__init__", "_read", "_fetch_instances", "_write__seq", "_check"]
LINKS = {"_io", "_parent", "_root"}


class SubStream(KaitaiStream):
    """A stream of another type than KaitaiStream: the codecs must treat it call by call."""


def sub_stream(data=b""):
    return SubStream(host_io.BytesIO(bytes(data)))


def sub_out_stream(n):
    return SubStream(host_io.BytesIO(bytes(n)))


STREAMS = [pytest.param((make_stream, make_out_stream), id="KaitaiStream"),
           pytest.param((sub_stream, sub_out_stream), id="subclass")]


def fields_of(rec, names):
    return {n: getattr(rec, n) for n in names if hasattr(rec, n)}


def written(rec, n, out=make_out_stream):
    io = out(n)
    assert rec._write(io) is None
    return io.to_byte_array()


def new_frame(len_data=5, **fields):
    f = Frame(len_data)
    values = dict(block_is_last_flag=False, block_number=0, frame_is_last_flag=False, frame_number=0,
                  frame_data=bytes(max(0, len_data - 2)))
    values.update(fields)
    for name, value in values.items():
        setattr(f, name, value)
    return f


def new_request(**fields):
    r = Request()
    values = dict(profile_number=PN.profile_1, start_time=0, end_time=0, trailing_fixed=b"\0\0\0\0")
    values.update(fields)
    for name, value in values.items():
        setattr(r, name, value)
    return r


# ---------------------------------------------------------------- modules and classes

MODULES = [
    (request_module, Request, True, ["ProfileNumber"]),
    (frame_module, Frame, False, []),
    (status_module, Status, False, []),
]


@pytest.mark.parametrize("module, cls, with_enum, nested", MODULES, ids=lambda v: getattr(v, "__name__", None))
class TestModule:
    def test_namespace_and_class(self, module, cls, with_enum, nested):
        names = [n for n in vars(module) if not (n.startswith("__") and n.endswith("__"))]
        assert names == ["kaitaistruct", "ReadWriteKaitaiStruct", "KaitaiStream", "BytesIO"] + \
            (["Enum"] if with_enum else []) + [cls.__name__]
        assert module.kaitaistruct is kaitaistruct and module.BytesIO is host_io.BytesIO
        assert cls.__bases__ == (ReadWriteKaitaiStruct,)
        assert cls.__qualname__ == cls.__name__ and cls.__module__ == module.__name__
        assert list(vars(cls)) == ["__module__", "__doc__"] + nested + METHODS

    @pytest.mark.parametrize("api", [(0, 9), (1, 0), None])
    def test_runtime_guard(self, monkeypatch, module, cls, with_enum, nested, api):
        if api is None:
            monkeypatch.delattr(kaitaistruct, "API_VERSION")
        else:
            monkeypatch.setattr(kaitaistruct, "API_VERSION", api)
        module_spec = importlib.util.find_spec(module.__name__)
        fresh = importlib.util.module_from_spec(module_spec)
        module_spec.loader.exec_module(fresh)
        assert getattr(fresh, cls.__name__) is not cls
        monkeypatch.setattr(kaitaistruct, "API_VERSION", (0, 8), raising=False)
        monkeypatch.setattr(kaitaistruct, "__version__", "0.8")
        with pytest.raises(Exception) as exc:
            module_spec.loader.exec_module(importlib.util.module_from_spec(module_spec))
        assert type(exc.value) is Exception
        assert str(exc.value) == "Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have 0.8"

    def test_construction(self, module, cls, with_enum, nested):
        params = (3,) if cls is Frame else ()
        r = cls(*params)
        assert r._io is None and r._parent is None and r._root is r
        assert set(vars(r)) == LINKS | ({"len_data"} if params else set())
        s, parent, root = make_stream(b"\0" * 20), object(), object()
        for r in (cls(*params, s, parent, root), cls(*params, _io=s, _parent=parent, _root=root)):
            assert (r._io, r._parent, r._root) == (s, parent, root)
        for root in (None, False, 0, b""):
            r = cls(*params, s, None, root)
            assert r._root is r
        assert s.pos() == 0
        with pytest.raises(TypeError):
            cls(*params, None, None, None, None)
        assert r._fetch_instances() is None

    def test_root_truth_test_error(self, module, cls, with_enum, nested):
        class Unsure:
            def __bool__(self):
                raise ZeroDivisionError

        params = (3,) if cls is Frame else ()
        s, parent = make_stream(), object()
        made = []
        real_new = cls.__new__

        class Sub(cls):
            def __new__(klass, *args, **kwargs):
                made.append(real_new(klass))
                return made[-1]

        with pytest.raises(ZeroDivisionError):
            Sub(*params, s, parent, Unsure())
        assert vars(made[0]) == {"_io": s, "_parent": parent}


def test_docs():
    assert Status.__doc__.splitlines()[:2] == [
        "Three phase profile interval records have 2 bytes reserved for the status flags.",
        "This type defines the flags in the 2 bytes.",
    ]
    prose, fields, raises = Status.__doc__.split("\n\n")
    assert len(prose.splitlines()) == 3
    assert fields.splitlines()[1:] == [f"    {flag}: bool, 1 bit" for flag in FLAGS]
    assert raises.splitlines()[1:] == [
        "    _read(): kaitaistruct.EndOfStreamError when the stream ends before the record",
        "    _write(io): kaitaistruct.EndOfStreamError when `io` is smaller than the record"]
    assert "0x14" in Request.__doc__ and "data record" in Request.__doc__
    assert "single block" in Frame.__doc__ and "format byte" in Frame.__doc__
    assert PN.__qualname__ == "ZarnProfileThreePhaseIntervalsRequest.ProfileNumber"
    assert issubclass(PN, enum.Enum) and not issubclass(PN, int)
    assert [(m.name, m.value) for m in PN] == [("profile_0", 0), ("profile_1", 1), ("reset", 255)]


def test_frame_needs_len_data():
    with pytest.raises(TypeError):
        Frame()
    f = Frame(_root=None, len_data=9)
    assert f.len_data == 9 and f._root is f


# ---------------------------------------------------------------- request


class TestRequest:
    WIRE = bytes.fromhex("FF 00000100 00000200 11223344")

    @pytest.mark.parametrize("streams", STREAMS)
    def test_round_trip(self, streams):
        read_stream, out = streams
        s = read_stream(self.WIRE + b"\x99")
        r = Request(s)
        assert r._read() is None
        assert fields_of(r, REQUEST_FIELDS) == dict(
            profile_number=PN.reset, start_time=256, end_time=512, trailing_fixed=b"\x11\x22\x33\x44")
        assert r.profile_number is PN.reset and s.pos() == 13
        assert r._check() is None
        assert written(r, 13, out) == self.WIRE

    @pytest.mark.parametrize("byte, value", [(0, PN.profile_0), (1, PN.profile_1), (2, 2), (254, 254)])
    def test_profile_numbers(self, byte, value):
        r = Request(make_stream(bytes([byte]) + self.WIRE[1:]))
        r._read()
        assert r.profile_number == value and type(r.profile_number) is type(value)

    def test_plain_integer_profile_is_refused_before_any_byte(self):
        r = new_request(profile_number=2, start_time=7)
        io = make_out_stream(13, fill=0xEE)
        with pytest.raises(AttributeError):
            r._write(io)
        assert io.to_byte_array() == b"\xee" * 13 and io.pos() == 0
        assert check_outcome(r) is None  # the check looks at trailing_fixed alone

    @pytest.mark.parametrize("n, done", [(0, 0), (1, 1), (4, 1), (5, 2), (12, 3)])
    def test_stream_ends_early(self, n, done):
        r = Request(make_stream(self.WIRE[:n]))
        with pytest.raises(EndOfStreamError):
            r._read()
        assert set(fields_of(r, REQUEST_FIELDS)) == set(REQUEST_FIELDS[:done])

    @pytest.mark.parametrize("trailing, outcome", [
        (b"\1\2\3", ("trailing_fixed", 3, 4)),
        (b"\1\2\3\4\5", ("trailing_fixed", 5, 4)),
        (b"\1\2\3\4", None),
    ])
    def test_check(self, trailing, outcome):
        r = new_request(trailing_fixed=trailing, profile_number=77, start_time=-1)
        assert check_outcome(r) == outcome

    def test_write_errors(self):
        with pytest.raises(AttributeError):
            Request()._check()
        r = new_request(end_time=1 << 32, start_time=0x01020304)
        io = make_out_stream(13)
        with pytest.raises(Exception) as exc:
            r._write(io)
        assert not isinstance(exc.value, AttributeError)
        assert io.to_byte_array()[:5] == bytes.fromhex("0101020304")
        r = new_request(trailing_fixed=b"\1\2\3")
        assert written(r, 13)[9:] == b"\1\2\3\0"  # unchanged, neither padded nor checked


# ---------------------------------------------------------------- response frame


class TestFrame:
    @pytest.mark.parametrize("streams", STREAMS)
    @pytest.mark.parametrize("len_data, wire, values", [
        (5, "8105AABBCC", (True, 1, False, 5, b"\xaa\xbb\xcc")),
        (2, "7FFF", (False, 127, True, 127, b"")),
        (4, "0080FFFF", (False, 0, True, 0, b"\xff\xff")),
    ])
    def test_round_trip(self, streams, len_data, wire, values):
        read_stream, out = streams
        wire = bytes.fromhex(wire)
        s = read_stream(wire + b"\x42\x43")
        f = Frame(len_data, s)
        f._read()
        assert tuple(getattr(f, n) for n in FRAME_FIELDS) == values
        assert type(f.block_is_last_flag) is bool and type(f.frame_is_last_flag) is bool
        assert s.pos() == len_data  # the rest stays unread
        assert f._check() is None
        assert written(f, len_data, out) == wire

    @pytest.mark.parametrize("field, value, wire", [
        ("block_is_last_flag", True, "8000"), ("block_is_last_flag", 1, "8000"),
        ("block_number", 0x55, "5500"), ("block_number", 127, "7F00"),
        ("frame_is_last_flag", True, "0080"), ("frame_is_last_flag", 0, "0000"),
        ("frame_number", 1, "0001"), ("frame_number", 127, "007F"),
    ])
    def test_header_bits(self, field, value, wire):
        assert written(new_frame(2, **{field: value}), 2) == bytes.fromhex(wire)

    @pytest.mark.parametrize("streams", STREAMS)
    @pytest.mark.parametrize("field, value, text, before", [
        ("block_is_last_flag", 2, "block_is_last_flag must be true, false, 0 or 1, not 2", "000000"),
        ("block_number", 128, "block_number must be 0 to 127, not 128", "800000"),
        ("block_number", -1, "block_number must be 0 to 127, not -1", "800000"),
        ("frame_is_last_flag", -1, "frame_is_last_flag must be true, false, 0 or 1, not -1", "AA0000"),
        ("frame_is_last_flag", 2.5, "frame_is_last_flag must be true, false, 0 or 1, not 2.5", "AA0000"),
        ("frame_number", 1 << 70, "frame_number must be 0 to 127", "AA8000"),
    ])
    def test_values_that_do_not_fit_are_refused(self, streams, field, value, text, before):
        # The fields before it are handed to the stream (the pending bits show once the
        # stream is read back); the refused value touches no bit.
        values = dict(block_is_last_flag=True, block_number=0x2A, frame_is_last_flag=True, frame_number=0x15,
                      frame_data=b"\x99")
        values[field] = value
        f = new_frame(3, **values)
        io = streams[1](3)
        with pytest.raises(InvalidArgumentError, match=text) as exc:
            f._write(io)
        assert isinstance(exc.value, ValueError) and isinstance(exc.value, kaitaistruct.KaitaiStructError)
        assert io.to_byte_array() == bytes.fromhex(before)
        assert getattr(f, field) == value and check_outcome(f) is None

    @pytest.mark.parametrize("streams", STREAMS)
    @pytest.mark.parametrize("len_data", [1, 0, -5])
    def test_len_data_below_two_takes_no_frame_data(self, streams, len_data):
        s = streams[0](b"\x81\x05\xaa\xbb")
        f = Frame(len_data, s)
        with pytest.raises(InvalidArgumentError,
                           match="frame_data would be %d bytes long: len_data is %d, below 2" % (len_data - 2, len_data)):
            f._read()
        assert "frame_data" not in vars(f) and s.pos() == 2
        f.frame_data = b""
        assert check_outcome(f) == ("frame_data", 0, len_data - 2)

    def test_stream_ends_early(self):
        s = make_stream(b"\x81\x05\xaa")
        f = Frame(5, s)
        with pytest.raises(EndOfStreamError):
            f._read()
        assert set(fields_of(f, FRAME_FIELDS)) == set(FRAME_FIELDS[:4])
        f = Frame(5, make_stream(b"\x81"))
        with pytest.raises(EndOfStreamError):
            f._read()
        assert fields_of(f, FRAME_FIELDS) == dict(block_is_last_flag=True, block_number=1)

    def test_len_data_is_taken_at_each_read(self):
        s = make_stream(b"\x01\x02\xaa\x03\x04\xbb\xcc")
        f = Frame(3, s)
        f._read()
        f.len_data = 4
        f._read()
        assert (f.block_number, f.frame_number, f.frame_data) == (3, 4, b"\xbb\xcc")

    @pytest.mark.parametrize("len_data, data, outcome", [
        (5, b"\1\2", ("frame_data", 2, 3)),
        (1, b"", ("frame_data", 0, -1)),
        (5, b"\1\2\3", None),
        ("5", b"", TypeError),
    ])
    def test_check(self, len_data, data, outcome):
        f = new_frame(5, frame_data=data, block_number=500, frame_is_last_flag=None)
        f.len_data = len_data
        assert check_outcome(f) == outcome

    def test_write_takes_the_data_as_it_stands(self):
        f = new_frame(5, frame_data=b"\1\2", frame_number=9)
        del f.len_data
        assert written(f, 5) == b"\x00\x09\x01\x02\x00"
        f.frame_data = b"\1\2\3\4"
        with pytest.raises(EndOfStreamError):
            f._write(make_out_stream(5))

    def test_write_errors(self):
        io = make_out_stream(3)
        with pytest.raises(TypeError):
            new_frame(3, block_number=0x7F, frame_is_last_flag=None)._write(io)
        f = new_frame(3)
        del f.frame_number
        with pytest.raises(AttributeError):
            f._write(make_out_stream(3))


# ---------------------------------------------------------------- status word


def status_of(data):
    s = Status(make_stream(data))
    s._read()
    return s


class TestStatus:
    @pytest.mark.parametrize("wire, true_flags", [
        ("0000", set()),
        ("FFFF", set(FLAGS)),
        ("0180", {"log_reset", "valid_data"}),
        ("8000", {"phase_1_voltage_failure"}),
        ("0020", {"unused_1"}),
        ("0200", {"unused_7"}),
        ("1000", {"security_access"}),
        ("0800", {"md_reset"}),
        ("0400", {"time_update"}),
        ("0001", {"unused_6"}),
        ("0040", {"power_fail"}),
    ])
    def test_flags(self, wire, true_flags):
        s = status_of(bytes.fromhex(wire))
        assert {n: getattr(s, n) for n in FLAGS} == {n: n in true_flags for n in FLAGS}
        assert all(type(getattr(s, n)) is bool for n in FLAGS)
        t = Status()
        for n in FLAGS:
            setattr(t, n, int(n in true_flags))
        assert written(t, 2) == bytes.fromhex(wire)

    @pytest.mark.parametrize("streams", STREAMS)
    def test_every_word_round_trips(self, streams):
        read_stream, out = streams
        data = bytes(b for v in range(0x10000) for b in (v >> 8, v & 0xFF))
        rs, io, s = read_stream(data), out(len(data)), Status()
        for _ in range(0x10000):
            s._io = rs
            s._read()
            s._write__seq(io)
        assert io.to_byte_array() == data

    def test_stream_stays_on_byte_boundary(self):
        io = make_stream(b"\x80\x01\x07\x08\x09\x0a")
        Status(io)._read()
        assert io.pos() == 2 and io.read_u1() == 7

    def test_one_byte_left(self):
        s = Status(make_stream(b"\xff"))
        with pytest.raises(EndOfStreamError):
            s._read()
        assert set(fields_of(s, FLAGS)) == set(FLAGS[:8])

    def test_fresh_word(self):
        s = Status()
        assert s._check() is None and set(vars(s)) == LINKS
        with pytest.raises(AttributeError):
            s._read()
        with pytest.raises(AttributeError, match="phase_1_voltage_failure"):
            s._write__seq(make_out_stream(2))

    def test_values_are_converted_not_checked(self):
        s = status_of(b"\x00\x00")
        s.unused_6 = 3  # the runtime keeps the low bit
        s.log_reset = "1"
        assert written(s, 2) == b"\x01\x01"
        s.valid_data = None
        with pytest.raises(TypeError):
            s._write(make_out_stream(2))


# ---------------------------------------------------------------- robustness


def test_random_input():
    rng = random.Random(0x3F14)
    for _ in range(3000):
        data = rng.randbytes(rng.randrange(0, 129))
        for make in (lambda s: Request(s), lambda s: Status(s), lambda s: Frame(len(data), s),
                     lambda s: Frame(rng.randrange(-3, 140), s)):
            rec = make(make_stream(data))
            try:
                rec._read()
            except (kaitaistruct.KaitaiStructError, EOFError):
                continue
            if isinstance(rec, Frame):
                rec._check()
                assert written(rec, rec.len_data) == data[:rec.len_data]
            elif isinstance(rec, Status):
                assert written(rec, 2) == data[:2]
            elif isinstance(rec.profile_number, PN):
                assert written(rec, 13) == data[:13]


@pytest.mark.slow
def test_memory_is_stable():
    wire = bytes.fromhex("8105AABBCC") + bytes(range(40))
    shared = (Request, Frame, Status, PN.reset, KaitaiStream, InvalidArgumentError)

    def cycle(i):
        f = Frame(45, make_stream(wire))
        f._read()
        f._check()
        f._write(make_out_stream(45))
        s = Status(make_stream(wire))
        s._read()
        s._write(make_out_stream(2))
        r = Request(make_stream(b"\xff" + wire))
        r._read()
        r._write(make_out_stream(13))
        try:
            if i % 3 == 0:
                Frame(1, make_stream(wire))._read()
            elif i % 3 == 1:
                f.block_number = 200
                f._write(make_out_stream(45))
            else:
                r.trailing_fixed = b""
                r._check()
        except (InvalidArgumentError, ConsistencyError):
            return
        raise AssertionError("failure path passed")

    assert_memory_flat(cycle, shared, 30_000)
