"""The link-layer frame codec: reading, derived values, writing with write-back, checking."""

import enum
import functools
import gc
import importlib.util
import io as host_io
import random
import struct
import sys
import types
import weakref

import kaitaistruct

import pytest
from kaitaistruct import (
    ConsistencyError,
    EndOfStreamError,
    InvalidArgumentError,
    KaitaiStream,
    ReadWriteKaitaiStruct,
    ValidationNotEqualError,
)

from zarn_frame_protocol.generated import zarn_data, zarn_frame
from zarn_frame_protocol.generated.zarn_frame import ZarnFrame
from conftest import assert_memory_flat

Ack = ZarnFrame.AckNakCodes
RF = zarn_data.ZarnData.RecordFormat

HEADER = (
    ("frame_delimeter", 1),
    ("frame_length", 1),
    ("destination_device_type", 1),
    ("destination_address", 3),
    ("source_device_type", 1),
    ("source_address", 3),
    ("control", 1),
)
HEADER_FIELDS = tuple(name for name, _ in HEADER)
LINKS = {"_io", "_parent", "_root"}
MISSING = object()

DST_TYPE, DST, SRC_TYPE, SRC, CRC = b"\x01", b"\x0a\x0b\x0c", b"\x02", b"\x0d\x0e\x0f", b"\xab\xcd"


def frame_bytes(data=b"", *, length=None, control=0x00, crc=CRC, delim=b"\x7e",
                dst_type=DST_TYPE, dst=DST, src_type=SRC_TYPE, src=SRC):
    if length is None:
        length = 12 + len(data)
    return delim + bytes([length]) + dst_type + dst + src_type + src + bytes([control]) + data + crc


SAMPLE = bytes.fromhex("7E 0C 01 0A 0B 0C 02 0D 0E 0F 00 AB CD")
assert frame_bytes() == SAMPLE


def new_data(len_data, fmt=RF.default, message=None):
    d = zarn_data.ZarnData(len_data)
    if len_data >= 1:
        d.format = fmt
        d.message = bytes(i & 0xFF for i in range(1, len_data)) if message is None else message
    return d


def build_frame(data=None, io=None, **fields):
    """A frame set up by hand, as an application does before writing; MISSING leaves a field unset."""
    if data is None:
        data = new_data(0)
    values = dict(
        frame_delimeter=b"\x7e",
        frame_length=12 + getattr(data, "len_data", 0),
        destination_device_type=DST_TYPE,
        destination_address=DST,
        source_device_type=SRC_TYPE,
        source_address=SRC,
        control=0,
        data=data,
        crc16=CRC,
    )
    values.update(fields)
    f = ZarnFrame(io)
    for name, value in values.items():
        if value is not MISSING:
            setattr(f, name, value)
    return f


def read_whole_sample():
    f = ZarnFrame(KaitaiStream(host_io.BytesIO(SAMPLE)))
    f._read()
    return f


@pytest.fixture
def read_frame(stream):
    def read(data):
        f = ZarnFrame(stream(data))
        f._read()
        return f
    return read


@pytest.fixture
def fake_data(monkeypatch):
    """Replace the data record class on the module the frame uses; returns the records it builds."""
    def install(read=None):
        made = []

        class FakeData:
            def __init__(self, *args, **kwargs):
                made.append(self)
                self.args, self.kwargs = args, kwargs
                self.len_data = args[0]
                self._io = args[1]

            def _read(self):
                if read is not None:
                    read(self)

        monkeypatch.setattr(zarn_frame.zarn_data, "ZarnData", FakeData)
        return made
    return install


class SubStream(KaitaiStream):
    """A stream of another type than KaitaiStream: the codec must treat it field by field."""


# ---------------------------------------------------------------- module and class


class TestModule:
    def test_namespace(self):
        names = [n for n in vars(zarn_frame) if not (n.startswith("__") and n.endswith("__"))]
        assert names == ["kaitaistruct", "ReadWriteKaitaiStruct", "KaitaiStream", "BytesIO", "Enum", "zarn_data", "ZarnFrame"]
        assert zarn_frame.kaitaistruct is kaitaistruct
        assert zarn_frame.ReadWriteKaitaiStruct is kaitaistruct.ReadWriteKaitaiStruct
        assert zarn_frame.KaitaiStream is kaitaistruct.KaitaiStream
        assert zarn_frame.BytesIO is host_io.BytesIO
        assert zarn_frame.Enum is enum.Enum
        assert zarn_frame.zarn_data is sys.modules["zarn_frame_protocol.generated.zarn_data"]
        assert zarn_frame.__doc__.startswith("The codec of the link-layer frame")

    def test_class_layout(self):
        assert ZarnFrame.__bases__ == (ReadWriteKaitaiStruct,)
        assert ZarnFrame.__qualname__ == "ZarnFrame"
        assert ZarnFrame.__module__ == "zarn_frame_protocol.generated.zarn_frame"
        assert list(vars(ZarnFrame)) == [
            "__module__", "__doc__", "AckNakCodes",
            "__init__", "_read", "_fetch_instances", "_write__seq", "_check",
            "len_data", "_invalidate_len_data",
            "seq_num", "_invalidate_seq_num",
            "ack_nak_code", "_invalidate_ack_nak_code",
        ]
        for name in ("len_data", "seq_num", "ack_nak_code"):
            prop = vars(ZarnFrame)[name]
            assert isinstance(prop, property) and prop.fset is None and prop.fdel is None

    def test_class_doc(self):
        doc = ZarnFrame.__doc__
        assert isinstance(doc, str)
        assert "all information is exchanged via a fixed format frame" in doc
        assert "Korvel" in doc

    def test_ack_nak_codes(self):
        assert issubclass(Ack, enum.Enum) and not issubclass(Ack, int)
        assert Ack.__qualname__ == "ZarnFrame.AckNakCodes"
        assert Ack.__module__ == "zarn_frame_protocol.generated.zarn_frame"
        assert "control byte" in Ack.__doc__
        assert [(m.name, m.value) for m in Ack] == [
            ("ok", 0), ("fcs_error", 1), ("format_error", 2), ("frame_len_incorrect", 3),
            ("max_data_payload_exceeded", 4), ("uknown_object_id", 5),
            ("security_not_granted", 6), ("frame_addr_incorrect", 7),
        ]
        assert Ack.ok != 0


class TestLoad:
    """A fresh instance of the module, loaded with the runtime and the data module as the test sets them."""

    @staticmethod
    def load():
        found = importlib.util.find_spec(zarn_frame.__name__)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        return module

    @staticmethod
    def hide_data_module(monkeypatch):
        monkeypatch.setitem(sys.modules, "zarn_frame_protocol.generated.zarn_data", None)
        monkeypatch.delattr(sys.modules["zarn_frame_protocol.generated"], "zarn_data", raising=False)

    @pytest.mark.parametrize("api", [(0, 9), (0, 11), (1, 0), MISSING])
    def test_supported_runtime_loads(self, monkeypatch, api):
        if api is MISSING:
            monkeypatch.delattr(kaitaistruct, "API_VERSION")
        else:
            monkeypatch.setattr(kaitaistruct, "API_VERSION", api)
        module = self.load()
        assert module.ZarnFrame is not ZarnFrame
        assert module.zarn_data is zarn_data

    @pytest.mark.parametrize("hide_data", [False, True])
    def test_old_runtime_is_refused_before_the_data_module_is_imported(self, monkeypatch, hide_data):
        monkeypatch.setattr(kaitaistruct, "API_VERSION", (0, 8, 9))
        monkeypatch.setattr(kaitaistruct, "__version__", "0.8.9")
        if hide_data:
            self.hide_data_module(monkeypatch)
        with pytest.raises(Exception) as exc:
            self.load()
        assert type(exc.value) is Exception
        assert str(exc.value) == "Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have 0.8.9"

    def test_missing_data_module(self, monkeypatch):
        self.hide_data_module(monkeypatch)
        with pytest.raises(ImportError):
            self.load()


# ---------------------------------------------------------------- construction


class TestConstruction:
    def test_defaults(self):
        f = ZarnFrame()
        assert f._io is None and f._parent is None and f._root is f
        assert set(vars(f)) == LINKS  # nothing else, and the base constructor is not run

    def test_links_by_position_and_keyword(self, stream):
        s, parent, root = stream(SAMPLE), object(), object()
        for f in (ZarnFrame(s, parent, root), ZarnFrame(_io=s, _parent=parent, _root=root)):
            assert f._io is s and f._parent is parent and f._root is root
        assert s.pos() == 0

    @pytest.mark.parametrize("root", [None, 0, "", b"", [], False])
    def test_false_root_means_the_frame_itself(self, root):
        f = ZarnFrame(None, None, root)
        assert f._root is f

    def test_root_truth_test_errors_pass_through(self):
        class Unsure:
            def __bool__(self):
                raise ZeroDivisionError

        with pytest.raises(ZeroDivisionError):
            ZarnFrame(None, None, Unsure())

    @pytest.mark.parametrize(
        "args, kwargs, match",
        [
            ((1, 2, 3, 4), {}, r"__init__\(\) takes .*\b4 positional arguments.*\b5\b"),
            ((), {"io": None}, r"__init__\(\) got an unexpected keyword argument 'io'"),
            ((None,), {"_io": None}, r"__init__\(\) got multiple values for .*argument '_io'"),
        ],
    )
    def test_bad_calls(self, args, kwargs, match):
        with pytest.raises(TypeError, match=match):
            ZarnFrame(*args, **kwargs)

    def test_subclass(self):
        class Sub(ZarnFrame):
            pass

        f = Sub()
        assert f._root is f and set(vars(f)) == LINKS

        class WithInit(ZarnFrame):
            def __init__(self, tag):
                super().__init__(None)
                self.tag = tag

        f = WithInit(tag=7)
        assert f.tag == 7 and f._root is f and type(f) is WithInit

    def test_class_changes_are_seen(self, monkeypatch, stream):
        # Calling the class honours whatever its __init__ has become.
        own_init = ZarnFrame.__init__

        def init(self, *args, **kwargs):
            own_init(self, *args, **kwargs)
            self.seen = args

        monkeypatch.setattr(ZarnFrame, "__init__", init)
        s = stream(SAMPLE)
        f = ZarnFrame(s)
        assert f.seen == (s,) and f._io is s
        monkeypatch.undo()
        assert "seen" not in vars(ZarnFrame())

    def test_arguments_by_every_call_form(self, stream):
        s = stream(SAMPLE)
        args = (s, None, None)
        calls = [
            lambda: ZarnFrame(*args),
            lambda: ZarnFrame(**dict(zip(("_io", "_parent", "_root"), args))),
            lambda: ZarnFrame.__call__(*args),
            lambda: type.__call__(ZarnFrame, *args),
            lambda: functools.partial(ZarnFrame, s)(),
            lambda: list(map(ZarnFrame, [s]))[0],
        ]
        for call in calls:
            f = call()
            assert type(f) is ZarnFrame and f._io is s and f._root is f


# ---------------------------------------------------------------- reading


class TestRead:
    def test_empty_data_field(self, stream):
        s = stream(SAMPLE)
        f = ZarnFrame(s)
        assert f._read() is None
        assert f.frame_delimeter == b"\x7e"
        assert f.frame_length == 12 and f.len_data == 0
        assert (f.destination_device_type, f.destination_address) == (b"\x01", b"\x0a\x0b\x0c")
        assert (f.source_device_type, f.source_address) == (b"\x02", b"\x0d\x0e\x0f")
        assert f.control == 0
        assert f._raw_data == b""
        assert f.crc16 == b"\xab\xcd"
        for name in ("frame_delimeter", "destination_device_type", "destination_address",
                     "source_device_type", "source_address", "_raw_data", "crc16"):
            assert type(getattr(f, name)) is bytes, name
        assert s.pos() == 13
        # the data record: the codec class, built with the length and a stream of its own, unlinked
        d = f.data
        assert type(d) is zarn_data.ZarnData
        assert d.len_data == 0 and d._parent is None and d._root is d
        assert type(d._io) is KaitaiStream and d._io is not s and d._io.size() == 0
        # only the length is derived on the way
        assert set(vars(f)) == LINKS | set(HEADER_FIELDS) | {"_raw_data", "data", "crc16", "_m_len_data"}

    @pytest.mark.parametrize("member, byte", [(m, m.value) for m in RF])
    def test_data_record(self, read_frame, member, byte):
        payload = bytes([byte]) + b"\x11\x22\x33\x44"
        f = read_frame(frame_bytes(payload, control=0x0B, crc=b"\x00\xff"))
        assert f.frame_length == 17 and f.len_data == 5
        assert f._raw_data == payload
        assert f.data.len_data == 5
        assert f.data.format is member and f.data.message == b"\x11\x22\x33\x44"
        assert f.crc16 == b"\x00\xff"

    def test_longest_data_field(self, stream):
        payload = bytes([0x01]) + bytes(i & 0xFF for i in range(242))
        s = stream(frame_bytes(payload) + b"\x7e\x0c")
        f = ZarnFrame(s)
        f._read()
        assert f.frame_length == 255 and f.len_data == 243
        assert f._raw_data == payload and f.data.message == payload[1:]
        assert s.pos() == 256

    def test_reads_from_where_the_stream_stands_and_no_further(self, stream):
        wire = frame_bytes(b"\x05\x01\x02\x03")
        s = stream(b"junk" + wire + b"\x7e\x0c\x00")
        s.seek(4)
        f = ZarnFrame(s)
        f._read()
        assert f.crc16 == CRC and f.data.message == b"\x01\x02\x03"
        assert s.pos() == 4 + len(wire)

    def test_bad_delimiter(self, stream):
        s = stream(b"\x7f" + SAMPLE[1:])
        f = ZarnFrame(s)
        with pytest.raises(ValidationNotEqualError) as exc:
            f._read()
        e = exc.value
        assert e.expected == b"\x7e" and e.actual == b"\x7f"
        assert e.io is s and e.src_path == "/seq/0"
        assert set(vars(f)) == LINKS | {"frame_delimeter"} and f.frame_delimeter == b"\x7f"
        assert s.pos() == 1

    @pytest.mark.parametrize("stream_type", [KaitaiStream, SubStream])
    @pytest.mark.parametrize("n", range(13))
    def test_stream_ends_early(self, stream_type, n):
        # fields read before the end stay set, the error is that of the read that ran out
        s = stream_type(host_io.BytesIO(SAMPLE[:n]))
        f = ZarnFrame(s)
        with pytest.raises(EndOfStreamError) as exc:
            f._read()
        expected_fields, offset = set(), 0
        for name, size in HEADER + (("crc16", 2),):
            if offset + size > n:
                needed, available = size, n - offset
                break
            expected_fields.add(name)
            offset += size
        if "control" in expected_fields:
            expected_fields |= {"_m_len_data", "_raw_data", "data"}
        assert set(vars(f)) - LINKS == expected_fields
        assert (exc.value.bytes_needed, exc.value.bytes_available) == (needed, available)
        assert s.pos() == n
        for name in expected_fields & set(HEADER_FIELDS):
            assert getattr(f, name) == getattr(read_whole_sample(), name)

    def test_stream_ends_inside_the_data_field(self, stream):
        wire = frame_bytes(b"\x05" + bytes(7))[:16]  # frame_length 20, five data bytes present
        f = ZarnFrame(stream(wire))
        with pytest.raises(EndOfStreamError):
            f._read()
        assert f._m_len_data == 8
        assert set(vars(f)) == LINKS | set(HEADER_FIELDS) | {"_m_len_data"}

    @pytest.mark.parametrize("length", [0, 5, 11])
    def test_length_below_header_size(self, stream, length):
        s = stream(frame_bytes(bytes(20), length=length))
        f = ZarnFrame(s)
        with pytest.raises(InvalidArgumentError):
            f._read()
        assert f.frame_length == length and f._m_len_data == length - 12
        assert set(vars(f)) == LINKS | set(HEADER_FIELDS) | {"_m_len_data"}
        assert s.pos() == 11  # the data field took no byte

    def test_stream_is_taken_afresh_for_each_field(self, stream):
        rest = stream(SAMPLE[1:])

        class Swapping(KaitaiStream):
            def read_bytes(self, n):
                data = super().read_bytes(n)
                f._io = rest
                return data

        first = Swapping(host_io.BytesIO(b"\x7e\x00\x00"))
        f = ZarnFrame(first)
        f._read()
        assert first.pos() == 1 and rest.pos() == 12
        assert (f.frame_length, f.source_address, f.crc16) == (12, SRC, CRC)

    def test_without_stream(self):
        f = ZarnFrame()
        with pytest.raises(AttributeError):
            f._read()
        assert set(vars(f)) == LINKS

    def test_second_read_uses_the_cached_length(self, read_frame, stream):
        f = read_frame(frame_bytes(b"\x01" + bytes(7)))
        assert f.len_data == 8
        s = stream(frame_bytes(b"\x05\x01", length=14) + bytes(8))
        f._io = s
        f._read()
        assert f.frame_length == 14 and f.len_data == 8
        assert f._raw_data == b"\x05\x01" + CRC + bytes(4)
        assert f.data.len_data == 8 and f.crc16 == b"\x00\x00"
        assert s.pos() == 21

    def test_data_record_is_built_from_its_own_bytes(self, stream, fake_data):
        made = fake_data()
        payload = b"\x05\x01\x02\x03\x04\x05"
        s = stream(frame_bytes(payload))
        f = ZarnFrame(s)
        f._read()
        (d,) = made
        assert f.data is d
        assert len(d.args) == 2 and d.kwargs == {}
        assert d.args[0] == 6
        child = d.args[1]
        assert type(child) is KaitaiStream and child is not s
        assert child.pos() == 0 and child.to_byte_array() == payload

    def test_data_record_is_stored_before_it_reads(self, stream, fake_data):
        f = ZarnFrame(stream(SAMPLE))
        seen = []
        fake_data(read=lambda rec: seen.append(getattr(f, "data", None) is rec))
        f._read()
        assert seen == [True]

    def test_data_record_reading_less_than_its_field(self, stream, fake_data):
        fake_data(read=lambda rec: rec._io.read_bytes(1))
        s = stream(frame_bytes(b"\x05\x01\x02\x03") + b"\xff")
        f = ZarnFrame(s)
        f._read()
        assert f.crc16 == CRC and s.pos() == 17

    def test_data_record_error_passes_through(self, stream, fake_data):
        class Broken(Exception):
            pass

        def read(rec):
            rec.first = rec._io.read_u1()
            raise Broken

        fake_data(read=read)
        s = stream(frame_bytes(b"\x05\x01\x02") + b"\x7e\x0c")
        f = ZarnFrame(s)
        with pytest.raises(Broken):
            f._read()
        assert f._raw_data == b"\x05\x01\x02" and f.data.first == 5
        assert "crc16" not in vars(f)
        assert s.pos() == 14  # just behind the data field

    @pytest.mark.parametrize("own_data", [True, False])
    def test_frame_stream_during_the_data_read(self, stream, fake_data, own_data, monkeypatch):
        # Code of the caller's that runs while the data record is built or read finds
        # the frame's stream just behind the data field, and the check sum comes from
        # wherever the stream then stands.
        seen = []
        if own_data:
            class Peeking(KaitaiStream):
                def __init__(self, io):
                    seen.append(f._io.pos())
                    super().__init__(io)

            monkeypatch.setattr(zarn_frame, "KaitaiStream", Peeking)
        else:
            fake_data(read=lambda rec: seen.append(f._io.read_bytes(1)))
        s = stream(frame_bytes(b"\x05\x01\x02") + b"\x7e\x0c\x00")
        f = ZarnFrame(s)
        f._read()
        if own_data:
            assert seen == [14] and f.crc16 == CRC and s.pos() == 16
            assert f.data.message == b"\x01\x02"
        else:
            assert seen == [CRC[:1]] and f.crc16 == CRC[1:] + b"\x7e" and s.pos() == 17

    @pytest.mark.parametrize("trailing", [b"", b"\x7e", bytes(300)])
    def test_frames_back_to_back(self, stream, trailing):
        wires = [frame_bytes(b"\x05" + bytes([i]) * i, control=i) for i in range(4)]
        s = stream(b"".join(wires) + trailing)
        for i, wire in enumerate(wires):
            f = ZarnFrame(s)
            f._read()
            assert f.control == i and f.data.message == bytes([i]) * i
        assert s.pos() == sum(map(len, wires)) and s.read_bytes_full() == trailing


# ---------------------------------------------------------------- derived values


CONTROL_CASES = [
    (0x00, 0, Ack.ok), (0x01, 1, Ack.ok), (0x81, 1, Ack.ok), (0xF0, 0, Ack.ok),
    (0x02, 0, Ack.fcs_error), (0x04, 0, Ack.format_error), (0x07, 1, Ack.frame_len_incorrect),
    (0x08, 0, Ack.max_data_payload_exceeded), (0x0B, 1, Ack.uknown_object_id),
    (0x0C, 0, Ack.security_not_granted), (0x0E, 0, Ack.frame_addr_incorrect),
    (0x1F, 1, Ack.frame_addr_incorrect), (0xFF, 1, Ack.frame_addr_incorrect),
]

DERIVED = [
    # value, source field, first source, its result, second source, its result
    ("len_data", "frame_length", 20, 8, 30, 18),
    ("seq_num", "control", 0x81, 1, 0x80, 0),
    ("ack_nak_code", "control", 0x0A, Ack.uknown_object_id, 0x02, Ack.fcs_error),
]


class TestDerived:
    @pytest.mark.parametrize("control, seq, ack", CONTROL_CASES)
    def test_control_byte(self, control, seq, ack):
        f = ZarnFrame()
        f.control = control
        assert f.seq_num == seq and type(f.seq_num) is int
        assert f.ack_nak_code is ack

    def test_control_byte_read(self, read_frame):
        f = read_frame(frame_bytes(control=0x0D))
        assert (f.seq_num, f.ack_nak_code) == (1, Ack.security_not_granted)

    @pytest.mark.parametrize("length, len_data", [(12, 0), (20, 8), (255, 243), (5, -7), (0, -12), (300, 288)])
    def test_len_data_is_not_bounded(self, length, len_data):
        f = ZarnFrame()
        f.frame_length = length
        assert f.len_data == len_data

    @pytest.mark.parametrize("name, source, first, result, second, second_result", DERIVED)
    def test_cached_until_invalidated(self, name, source, first, result, second, second_result):
        f = ZarnFrame()
        with pytest.raises(AttributeError):
            getattr(f, name)
        assert "_m_" + name not in vars(f)
        setattr(f, source, first)
        assert getattr(f, name) == result
        assert vars(f)["_m_" + name] == result
        setattr(f, source, second)
        assert getattr(f, name) == result
        assert getattr(f, "_invalidate_" + name)() is None
        assert "_m_" + name not in vars(f)
        assert getattr(f, name) == second_result
        # invalidating with nothing cached is the missing attribute's error
        getattr(f, "_invalidate_" + name)()
        with pytest.raises(AttributeError):
            getattr(f, "_invalidate_" + name)()

    @pytest.mark.parametrize("name", ["len_data", "seq_num", "ack_nak_code"])
    def test_whatever_is_cached_is_returned(self, name):
        f = ZarnFrame()
        marker = object()
        for value in (None, marker, "x"):
            setattr(f, "_m_" + name, value)
            assert getattr(f, name) is value

    @pytest.mark.parametrize("name", ["len_data", "seq_num", "ack_nak_code"])
    def test_read_only(self, name):
        f = ZarnFrame()
        f.frame_length, f.control = 20, 0
        with pytest.raises(AttributeError, match="no setter"):
            setattr(f, name, 1)
        with pytest.raises(AttributeError):
            delattr(f, name)

    def test_cache_lookup_errors_other_than_missing_pass_through(self):
        class Sub(ZarnFrame):
            @property
            def _m_seq_num(self):
                raise KeyError("cache")

        f = Sub()
        f.control = 1
        with pytest.raises(KeyError):
            f.seq_num

    def test_self_is_not_type_checked(self):
        ns = types.SimpleNamespace(control=0x0B)
        assert ZarnFrame.seq_num.fget(ns) == 1
        assert ZarnFrame.ack_nak_code.fget(ns) is Ack.uknown_object_id
        assert ns._m_seq_num == 1
        ZarnFrame._invalidate_seq_num(ns)
        assert not hasattr(ns, "_m_seq_num")

    def test_subclass_uses_the_module_enumeration(self):
        class Sub(ZarnFrame):
            class AckNakCodes(enum.Enum):
                ok = 0
                other = 5

        f = Sub()
        f.control = 0x0A
        assert f.ack_nak_code is Ack.uknown_object_id

    def test_enumeration_is_looked_up_at_each_use(self, monkeypatch):
        class Short(enum.Enum):
            ok = 0
            fcs_error = 1

        monkeypatch.setattr(ZarnFrame, "AckNakCodes", Short)
        f = ZarnFrame()
        f.control = 0x03
        assert f.ack_nak_code is Short.fcs_error
        f = ZarnFrame()
        f.control = 0x0A
        assert type(f.ack_nak_code) is int and f.ack_nak_code == 5
        # through the module's name, not the instance's class
        monkeypatch.setattr(zarn_frame, "ZarnFrame", types.SimpleNamespace(AckNakCodes=Ack))
        f = ZarnFrame()
        f.control = 0x02
        assert f.ack_nak_code is Ack.fcs_error


# ---------------------------------------------------------------- writing


class TestWrite:
    def test_empty_data_field(self, out_stream):
        f = build_frame()
        io = out_stream(13)
        assert f._write(io) is None
        assert io.to_byte_array() == SAMPLE
        assert f._io is io and f._raw_data == b""
        assert f.data._io is not io and f.data._io.size() == 0

    @pytest.mark.parametrize("member", list(RF))
    def test_data_record(self, out_stream, member):
        d = new_data(5, member, b"\x11\x22\x33\x44")
        f = build_frame(d, control=0x0B, crc16=b"\x12\x34")
        io = out_stream(18)
        f._write(io)
        payload = bytes([member.value]) + b"\x11\x22\x33\x44"
        assert io.to_byte_array() == frame_bytes(payload, control=0x0B, crc=b"\x12\x34")
        assert f._raw_data == payload
        assert f.data._io.to_byte_array() == payload

    def test_write_needs_no_check(self, out_stream):
        f = build_frame(new_data(3))
        assert f._dirty and f.data._dirty  # the application's stores mark both records
        io = out_stream(16)
        f._write(io)
        assert io.to_byte_array() == frame_bytes(b"\x01\x01\x02")

    def test_a_read_record_carries_no_flag(self, read_frame, out_stream):
        # The reads' stores skip the struct base's hook, whose flag no write of ours consults; the struct base's
        # own step, called by hand, finds none.
        f = read_frame(SAMPLE)
        assert "_dirty" not in vars(f) and "_dirty" not in vars(f.data)
        with pytest.raises(AttributeError, match="_dirty"):
            ReadWriteKaitaiStruct._write__seq(f, out_stream(13))

    def test_stream_arguments(self, out_stream):
        io = out_stream(13)
        f = build_frame(io=io)
        f._write()
        assert io.to_byte_array() == SAMPLE
        io2 = out_stream(13)
        ZarnFrame._write__seq(self=f, io=io2)
        assert f._io is io2
        io2.seek(0)
        f._write__seq(None)
        assert f._io is io2

    def test_without_stream(self):
        f = build_frame()
        with pytest.raises(AttributeError):
            f._write__seq()
        with pytest.raises(AttributeError):
            f._write()

    def test_short_data_record_leaves_zeros(self, out_stream):
        # a data record whose own length is not the frame's: writing does not notice
        f = build_frame(new_data(2, RF.event_log, b"\x09"), frame_length=16)
        io = out_stream(17)
        f._write(io)
        assert io.to_byte_array() == frame_bytes(b"\x05\x09\x00\x00")
        assert f._raw_data == b"\x05\x09\x00\x00"

    @pytest.mark.parametrize(
        "fields",
        [
            {"destination_device_type": b"\x01\x02"},
            {"destination_address": b"\x01\x02\x03\x04"},
            {"source_address": b""},
            {"frame_delimeter": b"\x7d"},
            {"crc16": b"\x00"},
        ],
    )
    def test_byte_fields_are_written_unchanged(self, out_stream, fields):
        d = new_data(2, RF.default, b"\x42")
        f = build_frame(d, **fields)
        expected = (f.frame_delimeter + bytes([f.frame_length]) + f.destination_device_type + f.destination_address
                    + f.source_device_type + f.source_address + bytes([f.control]) + b"\x01\x42" + f.crc16)
        io = out_stream(len(expected))
        f._write(io)
        assert io.to_byte_array() == expected

    def test_seq_without_write_back(self, out_stream):
        f = build_frame(new_data(3, RF.event_log, b"\x01\x02"), crc16=b"\x55\x66")
        f._raw_data = sentinel = b"earlier"
        io = out_stream(16, fill=0xEE)
        assert f._write__seq(io) is None
        assert io.pos() == 16
        assert io.to_byte_array() == frame_bytes(b"\xee\xee\xee", length=15, crc=b"\x55\x66")
        assert f._raw_data is sentinel
        (child,) = io.child_streams
        assert type(child) is KaitaiStream and f.data._io is child
        assert child.to_byte_array() == b"\x05\x01\x02"
        wbh = child.write_back_handler
        assert isinstance(wbh, KaitaiStream.WriteBackHandler) and wbh.pos == 11
        # the runtime's write-back completes the data field
        io.write_back_child_streams()
        assert io.to_byte_array() == frame_bytes(b"\x05\x01\x02", crc=b"\x55\x66")
        assert f._raw_data == b"\x05\x01\x02" and io.child_streams == []

    def test_child_stream_and_handler_are_the_runtimes_own(self, out_stream):
        # What the write makes is what KaitaiStream(BytesIO(...)) and WriteBackHandler
        # make: the same attributes, in the same order, with the same values.
        f = build_frame(new_data(3, RF.event_log, b"\x01\x02"))
        io = out_stream(16)
        f._write__seq(io)
        (child,) = io.child_streams
        made = KaitaiStream(host_io.BytesIO(bytearray(3)))
        assert list(vars(child)) == list(vars(made))
        for name, value in vars(made).items():
            if name not in ("_io", "write_back_handler", "child_streams"):
                assert getattr(child, name) == value and type(getattr(child, name)) is type(value)
        assert child.child_streams == [] and type(child._io) is host_io.BytesIO
        assert child._io.tell() == 3 and child._io.getvalue() == b"\x05\x01\x02"
        # Its BytesIO holds what one made over a byte string of zeros holds once written.
        written = host_io.BytesIO(bytes(3))
        written.write(b"\x05\x01\x02")
        assert sys.getsizeof(child._io) == sys.getsizeof(written)
        wbh = child.write_back_handler
        assert type(wbh) is KaitaiStream.WriteBackHandler and list(vars(wbh)) == ["pos", "handler"]
        assert wbh.pos == 11 and wbh.handler.__defaults__ == (child,)
        assert wbh.handler.__defaults__ is wbh.handler.__defaults__  # one tuple, as a Python function has
        assert ZarnFrame.__init__.__defaults__ == (None, None, None) and ZarnFrame._read.__defaults__ is None

    def test_data_record_stream_is_the_runtimes_own(self, read_frame):
        f = read_frame(frame_bytes(b"\x05\x01\x02"))
        sub = f.data._io
        made = KaitaiStream(host_io.BytesIO(b"\x05\x01\x02"))
        assert type(sub) is KaitaiStream and list(vars(sub)) == list(vars(made))
        assert (sub.bits_left, sub.bits, sub.bits_le, sub.bits_write_mode, sub.write_back_handler, sub._size) == (
            0, 0, False, False, None, 3)
        assert sub.child_streams == [] and sub.pos() == 3 and sub.to_byte_array() == b"\x05\x01\x02"

    def test_handler(self, out_stream, stream):
        f = build_frame(new_data(2, RF.event_log, b"\x07"))
        f._write__seq(out_stream(15))
        handler = f.data._io.write_back_handler.handler
        parent = out_stream(6, fill=0xEE)
        parent.seek(2)
        assert handler(parent) is None
        assert parent.to_byte_array() == b"\xee\xee\x05\x07\xee\xee"  # at the parent's position, no seek
        assert f._raw_data == b"\x05\x07"
        parent.seek(0)
        handler(parent=parent, _io__raw_data=stream(b"\x01\x02"))
        assert parent.to_byte_array() == b"\x01\x02\x05\x07\xee\xee"
        assert f._raw_data == b"\x01\x02"

    def test_each_write_has_its_own_child_stream(self, out_stream):
        f = build_frame(new_data(2, RF.default, b"\x33"))
        io1, io2 = out_stream(15), out_stream(15)
        f._write__seq(io1)
        first = f.data._io
        f._write__seq(io2)
        assert io1.child_streams == [first] and io2.child_streams == [f.data._io] and first is not f.data._io
        io1.write_back_child_streams()
        io2.write_back_child_streams()
        assert io1.to_byte_array() == io2.to_byte_array() == frame_bytes(b"\x01\x33")

    def test_an_old_child_stream_goes_without_the_collector(self, out_stream):
        # Once written back, a child stream and its handler go as soon as nothing holds
        # the stream; a handler that has run still writes back while its stream lives.
        f = build_frame(new_data(2, RF.default, b"\x33"))
        gc.disable()
        try:
            f._write(out_stream(15))
            wbh = f.data._io.write_back_handler
            gone = weakref.ref(f.data._io)
            parent = out_stream(2, fill=0xEE)
            wbh.handler(parent)
            assert parent.to_byte_array() == b"\x01\x33"
            f._write(out_stream(15))
            assert gone() is None
            with pytest.raises(ReferenceError, match=r"handler\(\): the default of its last parameter no longer"):
                wbh.write_back(out_stream(2))
        finally:
            gc.enable()

    def test_length_changed_after_write(self, out_stream):
        # the handler measures against the frame's length as it stands at write-back
        f = build_frame(new_data(2, RF.default, b"\x33"))
        io = out_stream(17)
        f._write__seq(io)
        f.frame_length = 16
        f._invalidate_len_data()
        with pytest.raises(ConsistencyError) as exc:
            io.write_back_child_streams()
        assert exc.value.id == "raw(data)"
        assert exc.value.actual == 2 and exc.value.expected == 4
        assert f._raw_data == b"\x01\x33"
        assert io.to_byte_array()[11:13] == b"\x00\x00"  # nothing copied into the reserved room

    @pytest.mark.parametrize("content", [b"", b"\x01", b"\x01\x02\x03", b"\x01\x02\x03\x04\x05"])
    def test_child_content_of_the_wrong_length(self, out_stream, content):
        class SwappingData:
            len_data = 2

            def _write__seq(self, io):
                io._io = host_io.BytesIO(content)

            def _fetch_instances(self):
                pass

        f = build_frame(SwappingData(), crc16=b"\x55\x66")
        io = out_stream(15)
        with pytest.raises(ConsistencyError) as exc:
            f._write(io)
        assert exc.value.id == "raw(data)"
        assert exc.value.actual == len(content) and exc.value.expected == 2
        assert f._raw_data == content
        assert io.to_byte_array() == frame_bytes(b"\x00\x00", crc=b"\x55\x66")

    def test_child_content_of_the_right_length_is_copied(self, out_stream):
        class SwappingData:
            len_data = 2

            def _write__seq(self, io):
                io._io = host_io.BytesIO(b"pq")

            def _fetch_instances(self):
                pass

        f = build_frame(SwappingData())
        io = out_stream(15)
        f._write(io)
        assert io.to_byte_array() == frame_bytes(b"pq") and f._raw_data == b"pq"

    def test_cached_length_sizes_the_data_field(self, read_frame, out_stream):
        f = read_frame(frame_bytes(b"\x05\x01"))
        f.frame_length = 20
        io = out_stream(15)
        f._write(io)
        assert io.to_byte_array() == frame_bytes(b"\x05\x01", length=20)
        g = build_frame(new_data(2, RF.event_log, b"\x01"))
        g._check()  # computes the length too
        g.frame_length = 20
        io = out_stream(15)
        g._write(io)
        assert io.to_byte_array() == frame_bytes(b"\x05\x01", length=20)

    @pytest.mark.parametrize("length", [11, 0])
    def test_length_below_header_size(self, out_stream, length):
        f = build_frame(frame_length=length)
        io = out_stream(13)
        with pytest.raises(ValueError):
            f._write__seq(io)
        assert io.pos() == 11 and io.to_byte_array()[:11] == SAMPLE[:11].replace(b"\x0c", bytes([length]), 1)
        assert io.child_streams == []

    @pytest.mark.parametrize(
        "data, error",
        [
            (new_data(3, 5, b"\x01\x02"), AttributeError),  # a format that is not a member
            (new_data(3, RF.default, b"\x01\x02\x03"), EndOfStreamError),  # more than the field holds
        ],
        ids=["plain-int-format", "too-long"],
    )
    def test_data_record_write_fails(self, out_stream, data, error):
        f = build_frame(data, frame_length=15)
        io = out_stream(16)
        with pytest.raises(error):
            f._write__seq(io)
        assert io.pos() == 14
        assert io.to_byte_array() == frame_bytes(bytes(3), length=15, crc=b"\x00\x00")
        (child,) = io.child_streams
        assert child.write_back_handler.pos == 11

    def test_data_record_methods_of_the_instance_are_used(self, out_stream):
        # An attribute of the data record itself named like one of its methods is what
        # the frame calls, as Python's lookup has it.
        data = new_data(3, RF.default, b"\x01\x02")
        calls = []
        data._write__seq = lambda io: calls.append(("write", io)) or io.write_bytes(b"\xaa")
        data._fetch_instances = lambda: calls.append(("fetch",))
        f = build_frame(data)
        io = out_stream(16)
        f._write(io)
        assert [c[0] for c in calls] == ["write", "fetch"]
        assert calls[0][1] is not io and calls[0][1].to_byte_array() == b"\xaa\x00\x00"
        assert io.to_byte_array() == frame_bytes(b"\xaa\x00\x00", crc=CRC)

    @pytest.mark.parametrize(
        "field, value, error, pos",
        [
            ("frame_delimeter", MISSING, AttributeError, 0),
            ("frame_length", 256, struct.error, 1),
            ("frame_length", -1, struct.error, 1),
            ("destination_address", 7, TypeError, 3),
            ("source_address", MISSING, AttributeError, 7),
            ("control", 256, struct.error, 10),
            ("data", MISSING, AttributeError, 13),
            ("crc16", MISSING, AttributeError, 13),
            ("crc16", None, TypeError, 13),
        ],
    )
    def test_field_errors(self, out_stream, field, value, error, pos):
        f = build_frame(**{"data": new_data(2, RF.default, b"\x01"), "frame_length": 14, field: value})
        io = out_stream(15)
        with pytest.raises(error):
            f._write__seq(io)
        assert io.pos() == pos
        written = io.to_byte_array()
        good = frame_bytes(b"\x00\x00", crc=b"\x00\x00")
        assert written[:min(pos, 11)] == good[:min(pos, 11)]
        assert written[min(pos, 11):] == bytes(15 - min(pos, 11))

    @pytest.mark.parametrize("stream_type", [KaitaiStream, SubStream])
    @pytest.mark.parametrize("n", range(13))
    def test_output_too_short(self, stream_type, n):
        io = stream_type(host_io.BytesIO(bytes(n)))
        f = build_frame()
        with pytest.raises(EndOfStreamError) as exc:
            f._write__seq(io)
        offset = 0
        for _, size in HEADER + (("crc16", 2),):
            if offset + size > n:
                break
            offset += size
        assert (exc.value.bytes_needed, exc.value.bytes_available) == (size, n - offset)
        assert io.pos() == offset
        assert io.to_byte_array() == SAMPLE[:offset] + bytes(n - offset)


# ---------------------------------------------------------------- checking


CHECK_CASES = [
    # field, bad value, error, id / expected, actual
    ("frame_delimeter", b"", ConsistencyError, ("frame_delimeter", 1, 0)),
    ("frame_delimeter", b"\x7e\x7e", ConsistencyError, ("frame_delimeter", 1, 2)),
    ("frame_delimeter", b"\x7d", ValidationNotEqualError, (b"\x7e", b"\x7d")),
    ("destination_device_type", b"", ConsistencyError, ("destination_device_type", 1, 0)),
    ("destination_address", b"\x01\x02\x03\x04", ConsistencyError, ("destination_address", 3, 4)),
    ("source_device_type", b"\x01\x02", ConsistencyError, ("source_device_type", 1, 2)),
    ("source_address", b"\x01", ConsistencyError, ("source_address", 3, 1)),
    ("frame_length", 20, ConsistencyError, ("data", 8, 7)),
    ("crc16", b"\x00", ConsistencyError, ("crc16", 2, 1)),
    ("crc16", b"", ConsistencyError, ("crc16", 2, 0)),
]


def assert_check_error(exc, error, details):
    assert type(exc) is error
    if error is ConsistencyError:
        assert (exc.id, exc.expected, exc.actual) == details
    else:
        assert (exc.expected, exc.actual, exc.src_path) == details + ("/seq/0",)


class TestCheck:
    def test_read_frame_passes(self, read_frame):
        for wire in (SAMPLE, frame_bytes(b"\x05\x01\x02"), frame_bytes(b"\x99" + bytes(242))):
            f = read_frame(wire)
            before = dict(vars(f))
            assert f._check() is None
            assert vars(f) == before

    @pytest.mark.parametrize("field, value, error, details", CHECK_CASES)
    def test_each_test(self, stream, field, value, error, details):
        s = stream(b"")
        f = build_frame(new_data(7), io=s, **{field: value})
        with pytest.raises(error) as exc:
            f._check()
        assert_check_error(exc.value, error, details)
        if error is ValidationNotEqualError:
            assert exc.value.io is s

    def test_delimiter_value_without_stream(self):
        f = build_frame(frame_delimeter=b"\x7d")
        with pytest.raises(ValidationNotEqualError) as exc:
            f._check()
        assert exc.value.io is None and exc.value.src_path == "/seq/0"

    def test_first_failure_is_reported(self):
        # break the fields from the last test to the first: each time, only the earliest is reported
        f = build_frame(new_data(4))
        breaks = [
            ("crc16", b"\x00\x00\x00", ("crc16", 2, 3)),
            ("frame_length", 20, ("data", 8, 4)),
            ("source_address", b"", ("source_address", 3, 0)),
            ("source_device_type", b"", ("source_device_type", 1, 0)),
            ("destination_address", b"\x01", ("destination_address", 3, 1)),
            ("destination_device_type", b"\x01\x02", ("destination_device_type", 1, 2)),
        ]
        for field, value, details in breaks:
            setattr(f, field, value)
            if field == "frame_length":
                f._invalidate_len_data()
            with pytest.raises(ConsistencyError) as exc:
                f._check()
            assert_check_error(exc.value, ConsistencyError, details)
        f.frame_delimeter = b"\x00"
        with pytest.raises(ValidationNotEqualError):
            f._check()
        f.frame_delimeter = b""
        with pytest.raises(ConsistencyError) as exc:
            f._check()
        assert exc.value.id == "frame_delimeter"

    @pytest.mark.parametrize(
        "fields",
        [
            {"crc16": b"\xff\xff"},  # the check sum's value is not looked at
            {"data": new_data(5, RF.default, b"\x01")},  # nor the data record's own consistency
            {"data": new_data(3, 0x63, b"\x01\x02")},  # nor its format
            {"frame_length": 300, "data": new_data(288)},
            {"control": 256},
            {"control": -1},
        ],
    )
    def test_what_is_not_tested(self, fields):
        f = build_frame(**fields)
        assert f._check() is None

    @pytest.mark.parametrize("fields", [{"frame_length": 300, "data": new_data(288)}, {"control": 256}])
    def test_out_of_range_bytes_fail_in_the_writer(self, out_stream, fields):
        f = build_frame(**fields)
        f._check()
        with pytest.raises(struct.error):
            f._write(out_stream(13 + f.len_data))

    def test_data_record_check_is_not_called(self):
        class Data(zarn_data.ZarnData):
            def _check(self):
                raise AssertionError("called")

        d = Data(2)
        d.format, d.message = RF.default, b"\x01"
        assert build_frame(d)._check() is None

    def test_caches_the_length_and_changes_nothing_else(self):
        f = build_frame(new_data(3))
        before = dict(vars(f))
        d_before = dict(vars(f.data))
        f._check()
        assert vars(f) == {**before, "_m_len_data": 3}
        assert vars(f.data) == d_before
        f.frame_length = 30
        assert f.len_data == 3

    @pytest.mark.parametrize(
        "field, value, error",
        [
            ("frame_delimeter", MISSING, AttributeError),
            ("destination_address", MISSING, AttributeError),
            ("source_device_type", 1, TypeError),
            ("data", MISSING, AttributeError),
            ("data", object(), AttributeError),
            ("frame_length", MISSING, AttributeError),
            ("crc16", MISSING, AttributeError),
            ("crc16", 0xABCD, TypeError),
        ],
    )
    def test_missing_or_lengthless_fields(self, field, value, error):
        f = build_frame(**{"data": new_data(2), "frame_length": 14, field: value})
        with pytest.raises(error):
            f._check()

    def test_data_length_is_read_before_the_frame_length(self):
        f = build_frame(types.SimpleNamespace())
        with pytest.raises(AttributeError):
            f._check()
        assert "_m_len_data" not in vars(f)


# ---------------------------------------------------------------- fetch


class TestFetchInstances:
    def test_passes_on_to_the_data_record(self):
        calls = []

        class Data:
            def _fetch_instances(self):
                calls.append(self)

        d = Data()
        f = build_frame(d, frame_length=20)
        before = dict(vars(f))
        assert f._fetch_instances() is None
        assert calls == [d]
        assert vars(f) == before  # no derived value computed

    def test_read_frame(self, read_frame):
        f = read_frame(frame_bytes(b"\x05\x01\x02"))
        before, d_before = dict(vars(f)), dict(vars(f.data))
        assert ZarnFrame._fetch_instances(self=f) is None
        assert vars(f) == before and vars(f.data) == d_before

    def test_errors(self):
        with pytest.raises(AttributeError):
            build_frame(data=MISSING)._fetch_instances()
        boom = RuntimeError("fetch")

        class Data:
            def _fetch_instances(self):
                raise boom

        with pytest.raises(RuntimeError) as exc:
            build_frame(Data(), frame_length=12)._fetch_instances()
        assert exc.value is boom


# ---------------------------------------------------------------- calling conventions


class TestCalls:
    def test_self_by_keyword(self, stream, out_stream):
        f = ZarnFrame(stream(SAMPLE))
        assert ZarnFrame._read(self=f) is None
        assert ZarnFrame._check(self=f) is None
        assert ZarnFrame._fetch_instances(self=f) is None
        io = out_stream(13)
        assert ZarnFrame._write__seq(self=f, io=io) is None
        assert ZarnFrame._invalidate_len_data(self=f) is None
        ZarnFrame.__init__(self=f, _io=None)
        assert f._io is None and f._root is f

    @pytest.mark.parametrize(
        "call, match",
        [
            (lambda f: f._read(1), r"_read\(\) takes .*\b1 positional argument.*\b2\b"),
            (lambda f: f._check(None), r"_check\(\) takes .*\b1 positional argument.*\b2\b"),
            (lambda f: f._fetch_instances(1), r"_fetch_instances\(\) takes .*\b1 positional argument.*\b2\b"),
            (lambda f: f._invalidate_seq_num(1), r"_invalidate_seq_num\(\) takes .*\b1 positional argument.*\b2\b"),
            (lambda f: f._write__seq(None, None), r"_write__seq\(\) takes .*\b2 positional arguments.*\b3\b"),
            (lambda f: f._write__seq(stream=None), r"_write__seq\(\) got an unexpected keyword argument 'stream'"),
            (lambda f: f._write__seq(None, io=None), r"_write__seq\(\) got multiple values for .*argument 'io'"),
            (lambda f: ZarnFrame._read(), r"_read\(\) "),
            (lambda f: ZarnFrame._read(f, self=f), r"_read\(\) got multiple values for .*argument 'self'"),
        ],
    )
    def test_bad_calls(self, call, match):
        with pytest.raises(TypeError, match=match):
            call(ZarnFrame())


# ---------------------------------------------------------------- names looked up at each use


class TestLateBinding:
    def test_data_record_class_is_looked_up_on_its_module(self, monkeypatch, read_frame):
        class Patched(zarn_data.ZarnData):
            pass

        monkeypatch.setattr(zarn_frame.zarn_data, "ZarnData", Patched)
        f = read_frame(frame_bytes(b"\x05\x01"))
        assert type(f.data) is Patched and f.data.format is RF.event_log

    def test_data_module_is_looked_up_in_the_module(self, monkeypatch, read_frame):
        made = []

        class Stand:
            def __init__(self, len_data, io):
                made.append((len_data, io.to_byte_array()))

            def _read(self):
                pass

        monkeypatch.setattr(zarn_frame, "zarn_data", types.SimpleNamespace(ZarnData=Stand))
        f = read_frame(frame_bytes(b"\x05\x01"))
        assert made == [(2, b"\x05\x01")] and type(f.data) is Stand

    def test_stream_classes_are_looked_up_in_the_module(self, monkeypatch, read_frame, out_stream):
        streams, buffers = [], []

        class CountingStream(KaitaiStream):
            def __init__(self, io):
                streams.append(self)
                super().__init__(io)

        class CountingBytesIO(host_io.BytesIO):
            def __init__(self, *args):
                buffers.append(self)
                super().__init__(*args)

        monkeypatch.setattr(zarn_frame, "KaitaiStream", CountingStream)
        monkeypatch.setattr(zarn_frame, "BytesIO", CountingBytesIO)
        f = read_frame(frame_bytes(b"\x05\x01"))
        assert streams == [f.data._io] and buffers == [f.data._io._io]
        f._write(out_stream(15))
        assert len(streams) == 2 and streams[1] is f.data._io and buffers[1] is f.data._io._io

    def test_runtime_errors_are_taken_from_the_runtime_module(self, monkeypatch, stream):
        class MyConsistency(Exception):
            def __init__(self, *args, **kwargs):
                self.args_seen = (args, kwargs)

        class MyValidation(Exception):
            def __init__(self, *args):
                self.args_seen = args

        monkeypatch.setattr(zarn_frame, "kaitaistruct",
                            types.SimpleNamespace(ConsistencyError=MyConsistency, ValidationNotEqualError=MyValidation))
        with pytest.raises(MyConsistency):
            build_frame(crc16=b"")._check()
        s = stream(b"\x00")
        with pytest.raises(MyValidation) as exc:
            ZarnFrame(s)._read()
        assert exc.value.args_seen == (b"\x7e", b"\x00", s, "/seq/0")


# ---------------------------------------------------------------- round trips


ROUND_TRIP_FRAMES = [
    SAMPLE,
    frame_bytes(b"\x01", control=0x81),
    frame_bytes(b"\x03\x00\x00\x00\x00", control=0x0B, crc=b"\xff\xff"),
    frame_bytes(b"\x04" + bytes(range(40)), dst_type=b"\xfe", dst=b"\x00\x01\x02", src=b"\x7e\x7e\x7e"),
    frame_bytes(b"\x05" + bytes(range(200, 256))),
    frame_bytes(b"\x14" + bytes(range(242)), control=0xFF),
]


@pytest.mark.parametrize("wire", ROUND_TRIP_FRAMES, ids=lambda w: "len%d" % len(w))
def test_round_trip(read_frame, out_stream, wire):
    f = read_frame(wire)
    f._check()
    io = out_stream(len(wire))
    f._write(io)
    assert io.to_byte_array() == wire
    g = read_frame(io.to_byte_array())
    assert [getattr(g, n) for n in HEADER_FIELDS + ("_raw_data", "crc16")] == \
           [getattr(f, n) for n in HEADER_FIELDS + ("_raw_data", "crc16")]


# ---------------------------------------------------------------- robustness


def test_random_input(stream, out_stream):
    rng = random.Random(0x7E0C)
    complete = 0
    for i in range(4000):
        n = rng.randrange(0, 301)
        wire = bytearray(rng.randbytes(n))
        if n and i % 4:
            wire[0] = 0x7E
        if n > 1 and i % 4 == 2:
            wire[1] = max(0, min(255, n - 1 - rng.choice([0, 0, 1, 3, 20])))
        wire = bytes(wire)
        s = stream(wire)
        f = ZarnFrame(s)
        try:
            f._read()
        except kaitaistruct.KaitaiStructError:
            continue
        complete += 1
        assert s.pos() == 13 + f.len_data
        assert f._check() is None
        io = out_stream(13 + f.len_data)
        if f.len_data >= 1 and not isinstance(f.data.format, RF):
            with pytest.raises(AttributeError):
                f._write(io)
        else:
            f._write(io)
            assert io.to_byte_array() == wire[:13 + f.len_data]
    assert complete > 300



@pytest.mark.slow
def test_memory_is_stable(stream, out_stream):
    good = frame_bytes(b"\x05" + bytes(range(60)), control=0x0B)
    unknown_format = frame_bytes(b"\x63\x01\x02")
    bad_delimiter = b"\x7f" + good[1:]
    cut = good[:30]
    shared = (ZarnFrame, zarn_data.ZarnData, RF.event_log, Ack.uknown_object_id, KaitaiStream, ValidationNotEqualError)

    def cycle(i):
        f = ZarnFrame(stream(good))
        f._read()
        f.seq_num, f.ack_nak_code
        f._check()
        f._write(out_stream(len(good)))
        # and one of the failure paths, in turn
        kind = i % 4
        try:
            if kind == 0:
                g = ZarnFrame(stream(unknown_format))
                g._read()
                g._write(out_stream(len(unknown_format)))
            elif kind == 1:
                f.crc16 = b""
                f._check()
            else:
                ZarnFrame(stream(bad_delimiter if kind == 2 else cut))._read()
        except (AttributeError, ConsistencyError, kaitaistruct.KaitaiStructError):
            return
        raise AssertionError("failure path %d passed" % kind)

    assert_memory_flat(cycle, shared, 100_000)
