"""The message: module and class layout, the object identifier catalogue, the value enumerations, the choice of
payload record by object identifier, the message's encoding and link check, and the package-root module."""

import builtins
import datetime
import enum
import gc
import importlib
import importlib.util
import io as host_io
import pickle
import random
import struct
import sys
import types
from pathlib import Path

import kaitaistruct
import pytest
from kaitaistruct import ConsistencyError, EndOfStreamError, KaitaiStream, ReadWriteKaitaiStruct

from message_cases import (
    assert_fields,
    fields,
    FIRST_CASES,
    LAST_CASES,
    OBJECT_ID_NAMES,
    OBJECT_IDS,
    RECORD_CLASSES,
    RECORD_OF,
    REST_OF_STREAM,
    SAMPLES,
    VALUE_ENUMS,
    WITHOUT_RECORD,
    resolved,
)
from zarn_frame_protocol.generated import zarn_message
from zarn_frame_protocol.generated.zarn_message import ZarnMessage
from conftest import error_of, check_outcome, assert_memory_flat

MODULE = "zarn_frame_protocol.generated.zarn_message"
OT = ZarnMessage.ObjectIdType
DOW = ZarnMessage.DayOfWeekType
MESSAGE_ATTRS = ["_io", "_parent", "_root", "len_message", "object_id"]
MISSING = object()
BENCH = Path(__file__).resolve().parent.parent / "bench"


def sample(record):
    hexed, values = SAMPLES[record]
    return bytes.fromhex(hexed), resolved(values, ZarnMessage)


def record_for(name):
    return "DefaultRec" if name in WITHOUT_RECORD else RECORD_OF[name]


def time_record(parent=None, root=None, io=None, **values):
    rec = ZarnMessage.TimeRec(io, parent, root)
    for k, v in dict(dict(year=25, month=3, date=2, hour=12, minute=0, second=0, day_of_week=DOW.sunday),
                     **values).items():
        setattr(rec, k, v)
    return rec


TIME_BYTES = bytes.fromhex("1903020c000000")


def hand_built(object_id=OT.time, root=None, io=None, payload=MISSING):
    """A message set up for writing as an application does it: the payload linked to the message."""
    m = ZarnMessage(7, object_id, io, None, root)
    m.message = time_record(m, m._root) if payload is MISSING else payload
    return m


def class_statement_keys(doc, names):
    """The keys of a class's __dict__ as a class statement with these functions (and docstring) leaves them."""
    ns = {"__module__": MODULE, "__qualname__": "T"}
    if doc:
        ns["__doc__"] = "doc"
    ns.update((name, lambda self: None) for name in names)
    return list(vars(type("T", (ReadWriteKaitaiStruct,), ns)))


class Probe:
    """An object identifier that records what it is compared with; equal to `hit` only."""

    __hash__ = None

    def __init__(self, hit=None, result=None):
        self.hit, self.result, self.seen = hit, result, []

    def __eq__(self, other):
        self.seen.append(other)
        if self.result is not None:
            return self.result(other)
        return other is self.hit


class Unsure:
    def __bool__(self):
        raise ZeroDivisionError("truth")


@pytest.fixture
def catalogue_attribute():
    """Delete or shadow a member's attribute on ObjectIdType behind the enumeration's back; put back at teardown."""
    saved = {}

    def change(name, value=MISSING):
        saved.setdefault(name, vars(OT)[name])
        if value is MISSING:
            type.__delattr__(OT, name)
        else:
            type.__setattr__(OT, name, value)

    yield change
    for name, member in saved.items():
        type.__setattr__(OT, name, member)


class Counting(ZarnMessage):
    """A message whose `object_id` and `message` count how often they are read."""

    def __init__(self, *args, **kwargs):
        self.reads = {"object_id": 0, "message": 0}
        super().__init__(*args, **kwargs)

    @property
    def object_id(self):
        self.reads["object_id"] += 1
        return self.__dict__["_id"]

    @object_id.setter
    def object_id(self, value):
        self.__dict__["_id"] = value

    @property
    def message(self):
        self.reads["message"] += 1
        return self.__dict__["_payload"]

    @message.setter
    def message(self, value):
        self.__dict__["_payload"] = value


@pytest.fixture
def spy_payload():
    """Payload record classes that record how the message builds and drives them."""
    made = []

    class Spy:
        result = "dropped"

        def __init__(self, *args, **kwargs):
            made.append(self)
            self.args, self.kwargs, self.calls = args, kwargs, []
            self._parent, self._root = (args + (None, None, None))[1:3]

        def _read(self, *args, **kwargs):
            owner = self.args[1]
            self.calls.append(("_read", args, kwargs, getattr(owner, "message", None) is self))
            return self.result

        def _write__seq(self, *args, **kwargs):
            self.calls.append(("_write__seq", args, kwargs))
            return self.result

        def _fetch_instances(self, *args, **kwargs):
            self.calls.append(("_fetch_instances", args, kwargs))
            return self.result

    Spy.made = made
    return Spy


# ---------------------------------------------------------------- module and class layout


def load_fresh():
    """A new instance of the module (the imported one may have had globals deleted and put back by other tests)."""
    found = importlib.util.find_spec(MODULE)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class TestModule:
    def test_namespace(self):
        names = [n for n in vars(load_fresh()) if not (n.startswith("__") and n.endswith("__"))]
        assert names == ["kaitaistruct", "ReadWriteKaitaiStruct", "KaitaiStream", "BytesIO", "Enum", "ZarnMessage"]
        assert zarn_message.kaitaistruct is kaitaistruct
        assert zarn_message.ReadWriteKaitaiStruct is ReadWriteKaitaiStruct
        assert zarn_message.KaitaiStream is KaitaiStream
        assert zarn_message.BytesIO is host_io.BytesIO
        assert zarn_message.Enum is enum.Enum
        assert zarn_message.ZarnMessage is ZarnMessage
        assert zarn_message.__name__ == MODULE
        assert zarn_message.__doc__.startswith("The codec of a meter message")

    def test_only_class_of_the_module(self):
        own = [n for n, v in vars(zarn_message).items() if isinstance(v, type) and v.__module__ == MODULE]
        assert own == ["ZarnMessage"]

    def test_message_class(self):
        assert ZarnMessage.__bases__ == (ReadWriteKaitaiStruct,)
        assert type(ZarnMessage) is type(ReadWriteKaitaiStruct)
        assert ZarnMessage.__name__ == ZarnMessage.__qualname__ == "ZarnMessage"
        assert ZarnMessage.__module__ == MODULE
        body = ["ObjectIdType", *VALUE_ENUMS, "__init__", "_read", "_fetch_instances", "_write__seq", "_check",
                *RECORD_CLASSES]
        assert list(vars(ZarnMessage)) == class_statement_keys(True, body)

    def test_message_doc(self):
        doc = ZarnMessage.__doc__
        assert isinstance(doc, str) and doc.strip()
        assert "ZARN" in doc
        assert "reverse engineer" in " ".join(doc.lower().split())

    @pytest.mark.parametrize("name", ["ObjectIdType", *VALUE_ENUMS])
    def test_enumeration_layout(self, name):
        members = OBJECT_IDS if name == "ObjectIdType" else VALUE_ENUMS[name]
        cls = getattr(ZarnMessage, name)
        assert cls.__bases__ == (enum.Enum,) and type(cls) is type(enum.Enum)
        assert not issubclass(cls, int)
        assert cls.__name__ == name
        assert cls.__qualname__ == "ZarnMessage." + name
        assert cls.__module__ == MODULE
        assert isinstance(cls.__doc__, str) and cls.__doc__
        assert [(m.name, m.value) for m in cls] == members
        assert all(type(m.value) is int for m in cls)
        assert len(cls.__members__) == len(members)  # no aliases
        twin = enum.Enum(name, members, module=MODULE, qualname="ZarnMessage." + name)
        assert list(vars(getattr(load_fresh().ZarnMessage, name))) == list(vars(twin))

    @pytest.mark.parametrize("name", RECORD_CLASSES)
    def test_record_class_layout(self, name):
        cls = getattr(ZarnMessage, name)
        assert cls.__bases__ == (ReadWriteKaitaiStruct,) and type(cls) is type(ReadWriteKaitaiStruct)
        assert cls.__name__ == name
        assert cls.__qualname__ == "ZarnMessage." + name
        assert cls.__module__ == MODULE
        assert list(vars(cls)) == class_statement_keys(
            True, ["__init__", "_read", "_fetch_instances", "_write__seq", "_check"])
        assert isinstance(cls.__doc__, str) and "\n\nFields, in the order of the stream:\n" in cls.__doc__
        if name == "ReadingRec":
            assert "Total Registers" in cls.__doc__

    def test_nested_names_resolve_by_qualified_name(self):
        for obj in (OT.time, DOW.friday, ZarnMessage.ThreePhaseFittedFlag.fitted, ZarnMessage.TimeRec, OT):
            assert pickle.loads(pickle.dumps(obj)) is obj

    def test_nothing_nested_is_published_at_module_level(self):
        nested = {"ObjectIdType", *VALUE_ENUMS, *RECORD_CLASSES}
        assert not nested & set(vars(zarn_message))


class TestLoad:
    """A fresh instance of the module, loaded with the runtime as the test sets it up."""

    load = staticmethod(load_fresh)

    @pytest.mark.parametrize("api", [MISSING, (0, 9), (0, 10), (0, 11), (1, 0)])
    def test_supported_runtime_loads(self, monkeypatch, api):
        if api is MISSING:
            monkeypatch.delattr(kaitaistruct, "API_VERSION", raising=False)
        else:
            monkeypatch.setattr(kaitaistruct, "API_VERSION", api)
        module = self.load()
        assert module.ZarnMessage is not ZarnMessage
        assert module.ZarnMessage.ObjectIdType is not OT
        assert [(m.name, m.value) for m in module.ZarnMessage.ObjectIdType] == OBJECT_IDS
        assert module.kaitaistruct is kaitaistruct

    @pytest.mark.parametrize("api, version", [((0, 8), "0.8"), ((0, 8, 9), "0.8.9"), ((0,), "0")])
    def test_old_runtime_is_refused(self, monkeypatch, api, version):
        monkeypatch.setattr(kaitaistruct, "API_VERSION", api)
        monkeypatch.setattr(kaitaistruct, "__version__", version)
        with pytest.raises(Exception) as exc:
            self.load()
        assert type(exc.value) is Exception
        assert str(exc.value) == \
            "Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % version

    def test_old_runtime_without_version(self, monkeypatch):
        monkeypatch.setattr(kaitaistruct, "API_VERSION", (0, 8))
        monkeypatch.delattr(kaitaistruct, "__version__")
        with pytest.raises(AttributeError):
            self.load()

    def test_version_lookup_errors_pass(self, monkeypatch):
        class Runtime(types.ModuleType):
            @property
            def API_VERSION(self):
                raise LookupError("api")

        fake = Runtime("kaitaistruct")
        fake.__dict__.update({k: v for k, v in vars(kaitaistruct).items() if k != "API_VERSION"})
        monkeypatch.setitem(sys.modules, "kaitaistruct", fake)
        with pytest.raises(LookupError, match="api"):
            self.load()

    @pytest.mark.parametrize("missing", [None, "ReadWriteKaitaiStruct", "KaitaiStream", "BytesIO"])
    def test_missing_runtime(self, monkeypatch, missing):
        if missing is None:
            monkeypatch.setitem(sys.modules, "kaitaistruct", None)
        else:
            monkeypatch.delattr(kaitaistruct, missing)
        with pytest.raises(ImportError):
            self.load()


# ---------------------------------------------------------------- catalogue and value enumerations


class TestCatalogue:
    @pytest.mark.parametrize("value, name", [
        (0x000201, "firmware_version"),
        (0xFFFFFC, "read_element_a"),
        (0xFFF915, "tariff_active_block_3_rate_5"),
        (0xFFF840, "tariff_future_block_8_rate_8"),
        (0xFFF940, "tariff_active_block_8_rate_8"),
        (0xFFF801, "tariff_future_block_1_rate_1"),
        (0xFFF701, "tariff_active_element_b_tou_rate_1"),
        (0xFFFF4B, "tariff_active_element_b_tou_rate"),
        (0xFFFF2C, "tariff_active_block_rate"),
        (0xD79607, "reactive_energy_quadrant_4_demand"),
        (0x600100, "serial"),
    ])
    def test_by_value_and_name(self, value, name):
        member = OT(value)
        assert member is getattr(OT, name) is OT[name]
        assert member.name == name and member.value == value
        assert str(member) == "ObjectIdType." + name

    def test_first_and_last(self):
        members = list(OT)
        assert len(members) == 213
        assert members[0] is OT.firmware_version and members[-1] is OT.read_element_a

    @pytest.mark.parametrize("value", [0, 0xFFC804, 0xFFF941, 0x1000000, -1, 0x0D0001])
    def test_values_without_member(self, value):
        with pytest.raises(ValueError):
            OT(value)

    def test_members_equal_only_themselves(self):
        members = list(OT)
        assert sum(a == b for a in members for b in members) == len(members)
        assert all(m != m.value for m in members)
        assert OT.time != 0x800800 and OT.time.value == 0x800800
        assert OT.three_phase_serial != OT.backlight
        assert OT.three_phase_serial.value & 0xFF == OT.backlight.value & 0xFF
        assert OT.tariff_active_element_b_tou_rate != OT.tariff_active_element_b_tou_rate_1
        assert all(bool(m) for m in members)


class TestValueEnumerations:
    def test_members_equal_only_themselves(self):
        assert DOW.sunday != 0 and DOW.sunday.value == 0
        zeros = [ZarnMessage.ThreePhaseMeterType.vy_ct_operated,
                 ZarnMessage.ThreePhaseMiddleOutput.auxiliary_relay_fitted,
                 ZarnMessage.ThreePhaseFittedFlag.not_fitted]
        assert all(z.value == 0 for z in zeros)
        assert [a == b for a in zeros for b in zeros] == [True, False, False, False, True, False, False, False, True]

    def test_same_code_different_meanings(self):
        B, L = ZarnMessage.BacklightSettingType, ZarnMessage.LoadSwitchSettingType
        assert B(102) is B.always_off_sp and L(102) is L.no_button_prepay_mode and B(102) != L(102)
        assert B(119) is B.always_on_sp and L(119) is L.no_button_credit_mode and B(119) != L(119)

    @pytest.mark.parametrize("name", list(VALUE_ENUMS))
    def test_every_member_is_true(self, name):
        assert all(bool(m) for m in getattr(ZarnMessage, name))

    @pytest.mark.parametrize("enum_name, value, member", [
        ("DayOfWeekType", 0, "sunday"),
        ("DayOfWeekType", 6, "saturday"),
        ("DayOfWeekType", 7, None),
        ("BacklightSettingType", 30, "n30_seconds_turn_off_3p"),
        ("BacklightSettingType", 1, "n1_seconds_turn_off_3p"),
        ("BacklightSettingType", 31, None),
        ("BacklightSettingType", 101, None),
        ("BacklightSettingType", 103, None),
        ("BacklightSettingType", 254, None),
        ("BacklightSettingType", 255, "always_on_3p"),
        ("LoadSwitchSettingType", 136, "never_button_required"),
        ("LoadSwitchSettingType", 255, None),
        ("LoadSwitchSettingType", 1, None),
        ("ThreePhaseFittedFlag", 1, "fitted"),
        ("ThreePhaseFittedFlag", 2, None),
    ])
    def test_call_by_value(self, enum_name, value, member):
        cls = getattr(ZarnMessage, enum_name)
        if member is None:
            with pytest.raises(ValueError):
                cls(value)
            assert KaitaiStream.resolve_enum(cls, value) == value
        else:
            assert cls(value) is getattr(cls, member) is cls[member]
            assert str(cls(value)) == "%s.%s" % (enum_name, member)


# ---------------------------------------------------------------- construction


class TestConstruction:
    def test_defaults(self):
        m = ZarnMessage(5, OT.time)
        assert list(vars(m)) == MESSAGE_ATTRS  # stored in this order, nothing else
        assert m._io is None and m._parent is None and m._root is m
        assert m.len_message == 5 and m.object_id is OT.time

    def test_by_position_and_by_keyword(self, stream):
        s, parent, root = stream(b"\x01\x02"), object(), object()
        made = [
            ZarnMessage(3, OT.serial, s, parent, root),
            ZarnMessage(_root=root, object_id=OT.serial, _parent=parent, len_message=3, _io=s),
            ZarnMessage(3, OT.serial, _root=root, _io=s, _parent=parent),
        ]
        for m in made:
            assert list(vars(m)) == MESSAGE_ATTRS
            assert (m._io, m._parent, m._root, m.len_message, m.object_id) == (s, parent, root, 3, OT.serial)
        assert s.pos() == 0

    @pytest.mark.parametrize("root", [None, 0, b"", "", [], False])
    def test_false_root_means_the_message_itself(self, root):
        for m in (ZarnMessage(1, OT.time, None, None, root), ZarnMessage(1, OT.time, _root=root)):
            assert m._root is m

    @pytest.mark.parametrize("object_id, len_message", [(0x800800, -1), (None, None), (b"\x80\x08\x00", "x"),
                                                        (DOW.monday, 10 ** 30)])
    def test_nothing_is_validated(self, object_id, len_message):
        m = ZarnMessage(len_message, object_id)
        assert m.object_id is object_id and m.len_message is len_message

    def test_root_truth_test_error(self):
        m = ZarnMessage.__new__(ZarnMessage)
        s, parent = object(), object()
        with pytest.raises(ZeroDivisionError):
            ZarnMessage.__init__(m, 1, OT.time, s, parent, Unsure())
        assert vars(m) == {"_io": s, "_parent": parent}

    @pytest.mark.parametrize("args, kwargs", [
        ((), {}),
        ((1,), {}),
        ((1, 2, 3, 4, 5, 6), {}),
        ((1, 2), {"x": 1}),
        ((1, 2), {"len_message": 1}),
        ((1, 2, None), {"_io": None}),
        ((), {"object_id": OT.time}),
    ])
    def test_bad_calls(self, args, kwargs):
        m = ZarnMessage.__new__(ZarnMessage)
        with pytest.raises(TypeError):
            ZarnMessage.__init__(m, *args, **kwargs)
        assert vars(m) == {}
        with pytest.raises(TypeError):
            ZarnMessage(*args, **kwargs)

    def test_self_by_keyword(self):
        m = ZarnMessage.__new__(ZarnMessage)
        assert ZarnMessage.__init__(self=m, object_id=OT.time, len_message=2) is None
        assert list(vars(m)) == MESSAGE_ATTRS and m._root is m

    def test_subclass(self):
        class Sub(ZarnMessage):
            pass

        m = Sub(1, OT.time)
        assert m._root is m and list(vars(m)) == MESSAGE_ATTRS


# ---------------------------------------------------------------- payload dispatch


class TestDispatch:
    @pytest.mark.parametrize("name", OBJECT_ID_NAMES)
    def test_each_identifier(self, stream, out_stream, name):
        record = record_for(name)
        data, expected = sample(record)
        s = stream(data)
        m = ZarnMessage(len(data), getattr(OT, name), s)
        assert m._read() is None
        rec = m.message
        assert type(rec) is getattr(ZarnMessage, record)
        assert_fields(rec, expected)
        assert s.pos() == len(data)
        assert rec._io is s and rec._parent is m and rec._root is m
        assert m._check() is None
        assert m._fetch_instances() is None
        out = out_stream(len(data))
        assert m._write__seq(out) is None
        assert out.to_byte_array() == data
        assert m._io is out and rec._io is out
        assert list(vars(m)) == MESSAGE_ATTRS + ["message"]

    @pytest.mark.parametrize("record", RECORD_CLASSES)
    def test_bytes_behind_the_payload(self, stream, out_stream, record):
        name = next((n for n in OBJECT_ID_NAMES if record_for(n) == record))
        data, expected = sample(record)
        tail = b"\x30\x31\x32"
        s = stream(data + tail)
        m = ZarnMessage(len(data), getattr(OT, name), s)
        m._read()
        if record in REST_OF_STREAM:
            assert s.pos() == len(data) + 3
            field = REST_OF_STREAM[record]
            value = getattr(m.message, field)
            assert value == (expected[field] + (list(tail) if record == "FirmwareRec" else
                                                tail if record == "DefaultRec" else tail.decode()))
        else:
            assert s.pos() == len(data)
            assert_fields(m.message, expected)
        # a longer stream comes back with its unread tail left as zeros
        out = out_stream(len(data) + 3)
        m._write__seq(out)
        assert out.to_byte_array() == (data + tail if record in REST_OF_STREAM else data + bytes(3))

    @pytest.mark.parametrize("object_id", [
        0x800800, OT.serial.value, b"\x80\x08\x00", None, "time", DOW.sunday, 1.5, object(),
        ZarnMessage.LoadSwitchSettingType.normal_button_always,
    ], ids=lambda v: type(v).__name__)
    def test_anything_else_reads_the_default_record(self, stream, object_id):
        data = b"\x01\x02\x03\x04\x05\x06\x07"
        s = stream(data)
        m = ZarnMessage(7, object_id, s)
        m._read()
        assert type(m.message) is ZarnMessage.DefaultRec
        assert fields(m.message) == {"payload": data} and s.pos() == 7
        assert m._check() is None

    def test_neighbours(self, stream):
        for object_id, record, pos in [(OT.tariff_future_tou_flag, "U1ValueRec", 1),
                                       (OT.tariff_active_tou_flag, "DefaultRec", 4),
                                       (OT.instantaneous_voltage, "InstantaneousVoltageRec", 2),
                                       (OT.instantaneous_current, "DefaultRec", 4),
                                       (OT.tariff_time_switch_element_b, "TariffTimeSwitchSettingsRec", None)]:
            s = stream(b"\x01\x02\x03\x04")
            m = ZarnMessage(4, object_id, s)
            if pos is None:
                with pytest.raises(EndOfStreamError):
                    m._read()
            else:
                m._read()
                assert s.pos() == pos
            assert type(m.message) is getattr(ZarnMessage, record)

    def test_fixed_size_reads_its_size_whatever_len_message(self, stream):
        for len_message in (0, 10, 2, None):
            s = stream(b"0123456789")
            m = ZarnMessage(len_message, OT.tariff_active_price, s)
            m._read()
            assert m.message.value == int.from_bytes(b"0123", "little") and s.pos() == 4
            s = stream(b"0123456789")
            m = ZarnMessage(len_message, OT.serial, s)
            m._read()
            assert m.message.serial == "0123456789" and s.pos() == 10

    def test_reads_from_where_the_stream_stands(self, stream):
        s = stream(b"\xff\xff\x2c\x01\x00\x00\xee")
        s.seek(2)
        m = ZarnMessage(4, OT.tariff_future_gas, s)
        m._read()
        assert m.message.value == 300 and s.pos() == 6

    def test_second_read_reads_on(self, stream):
        s = stream(b"\x01\x00\x00\x00\x02\x00\x00\x00")
        m = ZarnMessage(4, OT.tariff_active_block_1_rate_1, s)
        m._read()
        first = m.message
        m._read()
        assert m.message is not first
        assert (first.value, m.message.value) == (1, 2) and s.pos() == 8
        m.object_id = OT.time
        with pytest.raises(EndOfStreamError):
            m._read()
        assert type(m.message) is ZarnMessage.TimeRec and fields(m.message) == {}

    @pytest.mark.parametrize("root", [None, 0, b""])
    def test_false_root_is_passed_on_as_the_message(self, stream, root):
        m = ZarnMessage(2, OT.instantaneous_voltage, stream(b"\x0a\x01"), "parent", root)
        m._read()
        assert m._root is m and m.message._root is m and m.message._parent is m
        assert m._parent == "parent"

    def test_given_root_is_passed_on(self, stream):
        root = ZarnMessage(0, None)
        m = ZarnMessage(2, OT.instantaneous_voltage, stream(b"\x0a\x01"), None, root)
        m._read()
        assert m.message._root is root and m.message._parent is m
        assert m._check() is None

    def test_payload_read_error_leaves_the_partly_read_record(self, stream):
        s = stream(b"\x2c\x01\x00")
        m = ZarnMessage(4, OT.tariff_active_price, s)
        with pytest.raises(EndOfStreamError):
            m._read()
        assert type(m.message) is ZarnMessage.U4leValueRec and fields(m.message) == {}
        assert m.message._parent is m and s.pos() == 3

        s = stream(b"\x18\x0c\x1f\x17\x3b\x3b")
        m = ZarnMessage(7, OT.time, s)
        with pytest.raises(EndOfStreamError):
            m._read()
        assert list(fields(m.message)) == ["year", "month", "date", "hour", "minute", "second"]

        s = stream(b"AB\xb0C")
        m = ZarnMessage(4, OT.hardware_version, s)
        with pytest.raises(UnicodeDecodeError):
            m._read()
        assert type(m.message) is ZarnMessage.HardwareRec and fields(m.message) == {} and s.pos() == 4

    def test_without_stream(self):
        m = ZarnMessage(4, OT.time)
        with pytest.raises(AttributeError):
            m._read()
        assert type(m.message) is ZarnMessage.TimeRec and m.message._io is None and fields(m.message) == {}

    def test_object_id_missing(self, stream):
        m = ZarnMessage(4, OT.time, stream(bytes(7)))
        m.message = "earlier"
        del m.object_id
        with pytest.raises(AttributeError):
            m._read()
        assert m.message == "earlier"

    def test_record_is_built_with_three_positional_arguments(self, stream, patch_message_class, spy_payload):
        patch_message_class(TimeRec=spy_payload)
        s, parent, root = stream(bytes(7)), object(), object()
        m = ZarnMessage(7, OT.time, s, parent, root)
        assert m._read() is None
        (rec,) = spy_payload.made
        assert m.message is rec
        assert rec.args == (s, m, root) and rec.kwargs == {}
        assert rec.calls == [("_read", (), {}, True)]  # stored in `message` before it reads
        assert s.pos() == 0  # the message reads nothing itself

    def test_payload_is_stored_by_assignment_and_read_back(self, stream, spy_payload):
        class Refusing(ZarnMessage):
            @property
            def message(self):
                return "never stored"

            @message.setter
            def message(self, value):
                raise RuntimeError("refused")

        s = stream(bytes(7))
        with pytest.raises(RuntimeError):
            Refusing(7, OT.time, s)._read()
        assert s.pos() == 0  # the new record was dropped unread

        stand_in = spy_payload(None, None, None)

        class Redirecting(ZarnMessage):
            @property
            def message(self):
                return stand_in

            @message.setter
            def message(self, value):
                self.__dict__["stored"] = value

        m = Redirecting(7, OT.time, s)
        m._read()
        assert type(m.stored) is ZarnMessage.TimeRec and fields(m.stored) == {}
        assert stand_in.calls == [("_read", (), {}, False)] and s.pos() == 0

    @pytest.mark.parametrize("op, reads", [
        ("_read", {"object_id": 1, "message": 1}),
        ("_check", {"object_id": 1, "message": 2}),
        ("_fetch_instances", {"object_id": 1, "message": 1}),
        ("_write__seq", {"object_id": 1, "message": 1}),
    ])
    def test_attributes_read_once(self, stream, out_stream, op, reads):
        m = Counting(7, OT.time, stream(bytes(7)))
        if op != "_read":
            m._read()
            m.reads.update(object_id=0, message=0)
        getattr(m, op)(*((out_stream(7),) if op == "_write__seq" else ()))
        assert m.reads == reads

    def test_check_reads_the_payload_afresh(self):
        m = Counting(7, OT.time)
        m.message = ZarnMessage.TimeRec(None, None, m)  # parent wrong: two tests, then the raise
        with pytest.raises(ConsistencyError):
            m._check()
        assert m.reads == {"object_id": 1, "message": 3}
        m.message = ZarnMessage.TimeRec()  # root wrong: one test, then the raise
        m.reads.update(object_id=0, message=0)
        with pytest.raises(ConsistencyError):
            m._check()
        assert m.reads == {"object_id": 1, "message": 2}

    def test_failing_record_constructor_leaves_message_unchanged(self, stream, patch_message_class):
        class Refuses:
            def __init__(self, *args):
                raise RuntimeError("no")

        patch_message_class(DefaultRec=Refuses)
        m = ZarnMessage(1, OT.event_log, stream(b"\x01"))
        m.message = "earlier"
        with pytest.raises(RuntimeError):
            m._read()
        assert m.message == "earlier"


class TestSelection:
    """The identifier is compared, on the left of ==, with the members that have a record of their own."""

    def test_value_equal_to_no_member_is_compared_with_every_case(self, stream, out_stream):
        probe = Probe()
        m = ZarnMessage(3, probe, stream(b"\x01\x02\x03"))
        m._read()
        assert type(m.message) is ZarnMessage.DefaultRec
        order = list(probe.seen)
        assert len(order) == 193
        assert {member.name for member in order} == set(RECORD_OF)
        assert [member.name for member in order[:3]] == FIRST_CASES
        assert [member.name for member in order[-2:]] == LAST_CASES
        # the same members in the same order for every other operation
        for run in (m._check, m._fetch_instances, lambda: m._write__seq(out_stream(3))):
            probe.seen.clear()
            run()
            assert probe.seen == order

    @pytest.mark.parametrize("name", ["time", "serial", FIRST_CASES[0], LAST_CASES[-1], "read_element_a"])
    def test_first_true_comparison_decides(self, stream, name):
        member = getattr(OT, name)
        probe = Probe(hit=member)
        data, _ = sample(record_for(name))
        m = ZarnMessage(0, probe, stream(data))
        m._read()
        assert type(m.message) is getattr(ZarnMessage, record_for(name))
        assert probe.seen[-1] is member and len(set(map(id, probe.seen))) == len(probe.seen)
        if name == FIRST_CASES[0]:
            assert len(probe.seen) == 1

    def test_truth_value_of_the_result_decides(self, stream):
        probe = Probe(result=lambda other: "yes" if other is OT.serial else "")
        m = ZarnMessage(0, probe, stream(b"AB"))
        m._read()
        assert type(m.message) is ZarnMessage.SerialRec and m.message.serial == "AB"

    @pytest.mark.parametrize("op", ["_read", "_check", "_fetch_instances", "_write__seq"])
    @pytest.mark.parametrize("failure", ["eq", "truth"])
    def test_comparison_errors_pass(self, stream, out_stream, op, failure):
        def result(other):
            if failure == "eq":
                raise ZeroDivisionError("eq")
            return Unsure()

        m = hand_built(Probe(result=result), io=stream(b""))
        payload = m.message
        out = out_stream(7)
        with pytest.raises(ZeroDivisionError):
            getattr(m, op)(*((out,) if op == "_write__seq" else ()))
        assert m.message is payload and len(m.object_id.seen) == 1
        assert out.to_byte_array() == bytes(7)

    @pytest.mark.parametrize("op", ["_read", "_check", "_fetch_instances", "_write__seq"])
    def test_member_missing_from_the_catalogue(self, stream, out_stream, patch_message_class, op):
        last = LAST_CASES[-1]
        patch_message_class(ObjectIdType=types.SimpleNamespace(**{n: getattr(OT, n) for n in OBJECT_ID_NAMES
                                                                  if n != last}))
        args = (out_stream(7),) if op == "_write__seq" else ()
        # the first case is decided before the missing member is reached
        m = hand_built(OT.element_b_instantaneous_active_power_import, io=stream(b"\x0a\x01"))
        m.message = ZarnMessage.InstantaneousActivePowerRec(m._io, m, m)
        m.message.power = 266
        getattr(m, op)(*args)
        # a value equal to no member reaches it
        m = hand_built(OT.event_log, io=stream(bytes(7)))
        payload = m.message
        with pytest.raises(AttributeError):
            getattr(m, op)(*args)
        assert m.message is payload

    def test_members_are_looked_up_when_compared(self, stream, catalogue_attribute):
        last = getattr(OT, LAST_CASES[-1])
        catalogue_attribute(LAST_CASES[-1])
        m = ZarnMessage(7, 5, stream(bytes(7)))
        with pytest.raises(AttributeError, match=LAST_CASES[-1]):
            m._read()
        assert "message" not in vars(m)
        for object_id, record in [(OT.time, "TimeRec"), (getattr(OT, FIRST_CASES[0]), "InstantaneousActivePowerRec")]:
            m = ZarnMessage(7, object_id, stream(bytes(7)))
            m._read()
            assert type(m.message) is getattr(ZarnMessage, record)
        with pytest.raises(AttributeError):
            ZarnMessage(7, last, stream(bytes(7)))._read()

    def test_shadowed_member(self, stream, catalogue_attribute):
        time, stand_in = OT.time, object()
        catalogue_attribute("time", stand_in)
        for object_id, record in [(time, "DefaultRec"), (stand_in, "TimeRec"), (OT.serial, "SerialRec")]:
            m = ZarnMessage(7, object_id, stream(bytes(7)))
            m._read()
            assert type(m.message) is getattr(ZarnMessage, record)

    def test_attributes_of_the_module_class(self, monkeypatch, stream):
        other_ids = enum.Enum("ObjectIdType", [(n, v) for n, v in OBJECT_IDS])

        class MyTime(ZarnMessage.TimeRec):
            pass

        monkeypatch.setattr(ZarnMessage, "ObjectIdType", other_ids)
        monkeypatch.setattr(ZarnMessage, "TimeRec", MyTime)
        for object_id, record in [(OT.time, ZarnMessage.DefaultRec), (other_ids.time, MyTime)]:
            m = ZarnMessage(7, object_id, stream(bytes(7)))
            m._read()
            assert type(m.message) is record

    @pytest.mark.parametrize("base", [int, str, bytes, float])
    def test_subclasses_of_builtin_types_are_compared(self, stream, base):
        class Odd(base):
            __hash__ = base.__hash__

            def __eq__(self, other):
                return other is OT.serial

        m = ZarnMessage(2, Odd(OT.serial.value) if base is not bytes else Odd(b"x"), stream(b"AB"))
        m._read()
        assert type(m.message) is ZarnMessage.SerialRec

    def test_module_class_replaced_during_selection(self, monkeypatch, stream):
        names = {n: "stand-in " + n for n in OT.__members__}
        replacement = type("ZarnMessage", (ZarnMessage,), {"ObjectIdType": types.SimpleNamespace(**names)})
        monkeypatch.setattr(zarn_message, "ZarnMessage", type("ZarnMessage", (ZarnMessage,), {}))

        def swap(other):
            if len(probe.seen) == 3:
                zarn_message.ZarnMessage = replacement  # the class looked up so far is dropped
                gc.collect()
            return False

        probe = Probe(result=swap)
        m = ZarnMessage(3, probe, stream(b"abc"))
        m._read()
        assert len(probe.seen) == 193
        assert [type(x) for x in probe.seen[:3]] == [OT] * 3
        assert set(probe.seen[3:]) <= set(names.values())
        assert type(m.message) is ZarnMessage.DefaultRec and m.message.payload == b"abc"

    def test_subclass_instance_uses_the_module_classes(self, stream):
        other_ids = enum.Enum("ObjectIdType", [(n, v) for n, v in OBJECT_IDS])

        class Sub(ZarnMessage):
            ObjectIdType = other_ids

            class TimeRec(ZarnMessage.TimeRec):
                pass

        m = Sub(7, OT.time, stream(bytes.fromhex("180c1f173b3b02")))
        m._read()
        assert type(m.message) is ZarnMessage.TimeRec and m.message.day_of_week is DOW.tuesday
        m = Sub(7, other_ids.time, stream(bytes(7)))
        m._read()
        assert type(m.message) is ZarnMessage.DefaultRec


# ---------------------------------------------------------------- names looked up at each call


class TestLateBinding:
    def test_record_classes_come_from_the_module_global(self, stream, patch_message_class):
        class MyTime(ZarnMessage.TimeRec):
            pass

        patched = patch_message_class(TimeRec=MyTime)
        m = ZarnMessage(7, OT.time, stream(bytes.fromhex("180c1f173b3b02")))
        m._read()
        assert type(m.message) is MyTime and m.message.year == 24
        assert patched.TimeRec is MyTime

    def test_catalogue_comes_from_the_module_global(self, stream, patch_message_class):
        other_ids = enum.Enum("ObjectIdType", [(n, v) for n, v in OBJECT_IDS])
        patch_message_class(ObjectIdType=other_ids)
        m = ZarnMessage(7, OT.time, stream(bytes(7)))
        m._read()
        assert type(m.message) is ZarnMessage.DefaultRec
        m = ZarnMessage(7, other_ids.time, stream(bytes(7)))
        m._read()
        assert type(m.message) is ZarnMessage.TimeRec

    @pytest.mark.parametrize("op", ["_read", "_check", "_fetch_instances", "_write__seq"])
    def test_unbound_message_class(self, monkeypatch, stream, out_stream, op):
        s = stream(bytes(7))
        m = hand_built(io=s)
        payload = m.message
        out = out_stream(7)
        monkeypatch.delattr(zarn_message, "ZarnMessage")
        with pytest.raises(NameError) as exc:
            getattr(m, op)(*((out,) if op == "_write__seq" else ()))
        assert str(exc.value) == "name 'ZarnMessage' is not defined"
        assert m.message is payload and m._io is s  # not even the stream is adopted
        assert out.to_byte_array() == bytes(7) and s.pos() == 0

    def test_builtins_are_searched_after_the_module(self, monkeypatch, stream):
        class MyTime(ZarnMessage.TimeRec):
            pass

        stand_in = type("ZarnMessage", (ZarnMessage,), {"TimeRec": MyTime})
        monkeypatch.delattr(zarn_message, "ZarnMessage")
        monkeypatch.setattr(builtins, "ZarnMessage", stand_in, raising=False)
        m = ZarnMessage(7, OT.time, stream(bytes(7)))
        m._read()
        assert type(m.message) is MyTime

    def test_consistency_error_comes_from_the_runtime_global(self, monkeypatch):
        class Mine(Exception):
            def __init__(self, *args, **kwargs):
                super().__init__(args, kwargs)

        monkeypatch.setattr(zarn_message, "kaitaistruct", types.SimpleNamespace(ConsistencyError=Mine))
        m = hand_built(payload=ZarnMessage.TimeRec())
        with pytest.raises(Mine):
            m._check()

    def test_runtime_global_is_only_needed_to_raise(self, monkeypatch):
        monkeypatch.delattr(zarn_message, "kaitaistruct")
        assert hand_built()._check() is None
        with pytest.raises(NameError) as exc:
            hand_built(payload=ZarnMessage.TimeRec())._check()
        assert str(exc.value) == "name 'kaitaistruct' is not defined"


# ---------------------------------------------------------------- writing


class TestWrite:
    @pytest.mark.parametrize("object_id", [OT.time, OT.serial, OT.instantaneous_current, 0x800800, None, Probe()],
                             ids=repr)
    def test_only_the_payload_is_written(self, out_stream, object_id):
        m = hand_built(object_id)
        out = out_stream(7)
        assert m._write__seq(out) is None
        assert out.to_byte_array() == TIME_BYTES and out.pos() == 7
        assert m._io is out and m.message._io is out

    def test_through_the_struct_base_without_check(self, out_stream):
        m = hand_built(OT.time)
        out = out_stream(7)
        m._write(out)
        assert out.to_byte_array() == TIME_BYTES

    def test_into_the_messages_own_stream(self, out_stream):
        out = out_stream(7)
        m = hand_built(io=out)
        m._write__seq()
        assert out.to_byte_array() == TIME_BYTES
        assert m._io is out and m.message._io is out

    def test_keyword_and_none(self, out_stream):
        out = out_stream(7)
        m = hand_built()
        ZarnMessage._write__seq(self=m, io=out)
        assert out.to_byte_array() == TIME_BYTES
        other = out_stream(7)
        m._io = other
        m._write__seq(None)
        assert other.to_byte_array() == TIME_BYTES and m._io is other

    def test_from_where_the_stream_stands(self, out_stream):
        out = out_stream(12, fill=0xAA)
        out.seek(3)
        hand_built()._write__seq(out)
        assert out.to_byte_array() == b"\xaa" * 3 + TIME_BYTES + b"\xaa\xaa"
        assert out.pos() == 10

    def test_written_again_into_another_stream(self, out_stream):
        m = hand_built()
        for _ in range(2):
            out = out_stream(7)
            m._write__seq(out)
            assert out.to_byte_array() == TIME_BYTES

    @pytest.mark.parametrize("len_message", [0, 7, 100, None, "x"])
    def test_len_message_plays_no_part(self, out_stream, len_message):
        m = hand_built()
        m.len_message = len_message
        out = out_stream(7)
        m._write__seq(out)
        assert out.to_byte_array() == TIME_BYTES

    def test_unlinked_payload_is_written(self, out_stream):
        m = hand_built(payload=time_record())
        out = out_stream(7)
        m._write__seq(out)
        assert out.to_byte_array() == TIME_BYTES

    def test_payload_keeps_its_own_stream_when_there_is_none(self, out_stream):
        own = out_stream(7)
        m = hand_built(payload=time_record(io=own))
        m._write__seq()
        assert own.to_byte_array() == TIME_BYTES and m.message._io is own and m._io is None

    def test_payload_is_handed_the_stream_as_one_positional_argument(self, out_stream, spy_payload):
        out = out_stream(1)
        m = hand_built(payload=spy_payload(None, None, None))
        assert m._write__seq(out) is None
        assert m.message.calls == [("_write__seq", (out,), {})]
        m = hand_built(payload=spy_payload())
        m._write__seq()
        assert m.message.calls == [("_write__seq", (None,), {})]

    @pytest.mark.parametrize("payload", [MISSING, None, "bytes"], ids=["never set", "None", "str"])
    def test_without_a_payload_record(self, out_stream, payload):
        m = ZarnMessage(7, OT.time)
        if payload is not MISSING:
            m.message = payload
        out = out_stream(7)
        with pytest.raises(AttributeError):
            m._write__seq(out)
        assert m._io is out  # the base step has run
        assert out.to_byte_array() == bytes(7)

    def test_object_id_missing(self, out_stream):
        m = hand_built()
        del m.object_id
        out = out_stream(7)
        with pytest.raises(AttributeError):
            m._write__seq(out)
        assert m._io is out and out.to_byte_array() == bytes(7)

    def test_payload_errors_pass_and_bytes_stay(self, out_stream):
        payload = ZarnMessage.DefaultRec()
        payload.payload = b"\x01\x02\x03"
        m = hand_built(OT.event_log, payload=payload)
        out = out_stream(5)
        with pytest.raises(ConsistencyError) as exc:
            m._write__seq(out)
        assert (exc.value.id, exc.value.actual, exc.value.expected) == ("payload", 2, 0)
        assert out.to_byte_array() == b"\x01\x02\x03\x00\x00"

        m = hand_built(payload=time_record(second=256))
        out = out_stream(7)
        with pytest.raises(struct.error):
            m._write__seq(out)
        assert out.to_byte_array() == TIME_BYTES[:5] + bytes(2)

    def test_read_then_written_into_another_stream(self, stream, out_stream):
        data = bytes.fromhex("180c1f173b3b02")
        m = ZarnMessage(7, OT.time, stream(data + b"\xff"))
        m._read()
        m.object_id = 0x800800  # changes nothing
        out = out_stream(7)
        m._write__seq(out)
        assert out.to_byte_array() == data


# ---------------------------------------------------------------- fetch


class TestFetchInstances:
    def test_after_read(self, stream, spy_payload, patch_message_class):
        patch_message_class(U4leValueRec=spy_payload)
        s = stream(b"\x01\x02\x03\x04")
        m = ZarnMessage(4, OT.tariff_future_gas, s)
        m._read()
        before = dict(vars(m))
        assert m._fetch_instances() is None
        assert m.message.calls[-1] == ("_fetch_instances", (), {})
        assert len(m.message.calls) == 2 and vars(m) == before and s.pos() == 0

    @pytest.mark.parametrize("object_id, payload", [
        (OT.event_log, "U4leValueRec"),
        (0xFFFF0B, "FlagRec"),
        (OT.daylight_savings_correction_flag, "FlagRec"),
        (OT.time, "DefaultRec"),
        (None, "TimeRec"),
    ], ids=repr)
    def test_any_pairing(self, object_id, payload):
        m = hand_built(object_id, payload=getattr(ZarnMessage, payload)())
        before, rec_before = dict(vars(m)), dict(vars(m.message))
        assert m._fetch_instances() is None
        assert vars(m) == before and vars(m.message) == rec_before

    def test_any_object_is_called_once(self, spy_payload):
        m = hand_built(payload=spy_payload())
        assert ZarnMessage._fetch_instances(self=m) is None
        assert m.message.calls == [("_fetch_instances", (), {})]

    def test_payload_errors_pass(self):
        m = hand_built(OT.firmware_version, payload=ZarnMessage.FirmwareRec())
        with pytest.raises(AttributeError):
            m._fetch_instances()
        m.message.version_bytes = 5
        with pytest.raises(TypeError):
            m._fetch_instances()

    @pytest.mark.parametrize("payload", [MISSING, None])
    def test_without_a_payload_record(self, payload):
        m = ZarnMessage(7, OT.time)
        if payload is not MISSING:
            m.message = payload
        with pytest.raises(AttributeError):
            m._fetch_instances()

    def test_object_id_missing(self, spy_payload):
        m = hand_built(payload=spy_payload())
        del m.object_id
        with pytest.raises(AttributeError):
            m._fetch_instances()
        assert m.message.calls == []


# ---------------------------------------------------------------- link check


def assert_consistency(exc, found, required):
    e = exc.value
    assert type(e) is ConsistencyError
    assert e.id == "message" and e.actual is found and e.expected is required


class TestCheck:
    @pytest.mark.parametrize("object_id", [OT.time, OT.event_log, OT.serial, 0x800800, None])
    def test_read_message_passes(self, stream, object_id):
        m = ZarnMessage(7, object_id, stream(bytes(7)))
        m._read()
        before, rec_before = dict(vars(m)), dict(vars(m.message))
        assert m._check() is None
        assert vars(m) == before and vars(m.message) == rec_before

    def test_unlinked_payload_fails_at_the_root(self):
        m = hand_built(payload=ZarnMessage.TimeRec())
        with pytest.raises(ConsistencyError) as exc:
            m._check()
        assert_consistency(exc, None, m)

    def test_parent_missing(self):
        m = hand_built()
        m.message._parent = None
        with pytest.raises(ConsistencyError) as exc:
            m._check()
        assert_consistency(exc, None, m)

    def test_root_is_tested_before_the_parent(self):
        root, wrong_root, wrong_parent = ZarnMessage(0, None), object(), object()
        m = hand_built(root=root, payload=ZarnMessage.TimeRec(None, wrong_parent, wrong_root))
        with pytest.raises(ConsistencyError) as exc:
            m._check()
        assert_consistency(exc, wrong_root, root)

    def test_given_root(self, stream):
        root = ZarnMessage(0, None)
        m = ZarnMessage(7, OT.time, stream(bytes(7)), None, root)
        m._read()
        m._check()
        m.message._root = m
        with pytest.raises(ConsistencyError) as exc:
            m._check()
        assert_consistency(exc, m, root)
        m.message._root = root  # mended
        assert m._check() is None
        assert m._check() is None

    @pytest.mark.parametrize("payload", ["DefaultRec", "TariffTimeSwitchSettingsRec", "FirmwareRec"])
    def test_payload_class_and_fields_are_not_tested(self, payload):
        m = ZarnMessage(None, OT.time)
        rec = getattr(ZarnMessage, payload)(None, m, m)
        rec.switch_settings = b"\x00" * 79
        m.message = rec
        assert m._check() is None

    def test_payload_check_is_not_called(self):
        class Strict(ZarnMessage.TimeRec):
            def _check(self):
                raise AssertionError("called")

        m = ZarnMessage(7, OT.time)
        m.message = Strict(None, m, m)
        assert m._check() is None

    def test_links_are_compared_with_not_equal(self):
        calls = []

        class Loose:
            def __ne__(self, other):
                calls.append((self, other))
                return False

        root, payload_root, payload_parent = Loose(), Loose(), Loose()
        m = hand_built(root=root, payload=types.SimpleNamespace(_root=payload_root, _parent=payload_parent))
        assert m._check() is None
        assert calls == [(payload_root, root), (payload_parent, m)]

    def test_comparison_result_is_tested_for_truth(self):
        class Odd:
            def __ne__(self, other):
                return Unsure()

        m = hand_built(payload=types.SimpleNamespace(_root=Odd(), _parent=None))
        with pytest.raises(ZeroDivisionError):
            m._check()

    @pytest.mark.parametrize("payload, error", [
        (MISSING, AttributeError),
        (None, AttributeError),
        (types.SimpleNamespace(_parent=None), AttributeError),
    ], ids=["never set", "None", "no root"])
    def test_missing_attributes(self, payload, error):
        m = ZarnMessage(7, OT.time)
        if payload is not MISSING:
            m.message = payload
        with pytest.raises(error):
            m._check()

    def test_payload_without_parent(self):
        m = ZarnMessage(7, OT.time)
        m.message = types.SimpleNamespace(_root=m)
        with pytest.raises(AttributeError):
            m._check()

    def test_object_id_missing(self):
        m = hand_built()
        del m.object_id
        with pytest.raises(AttributeError):
            m._check()

    @pytest.mark.parametrize("len_message", [None, -5, "x", 7])
    def test_len_message_is_not_read(self, len_message):
        m = hand_built()
        m.len_message = len_message
        assert m._check() is None


# ---------------------------------------------------------------- calling conventions


class TestCalls:
    def test_self_by_keyword(self, stream, out_stream):
        m = ZarnMessage(7, OT.time, stream(bytes.fromhex("180c1f173b3b02")))
        assert ZarnMessage._read(self=m) is None
        assert ZarnMessage._check(self=m) is None
        assert ZarnMessage._fetch_instances(self=m) is None
        out = out_stream(7)
        assert ZarnMessage._write__seq(self=m, io=out) is None
        assert out.to_byte_array() == bytes.fromhex("180c1f173b3b02")

    @pytest.mark.parametrize("call, text", [
        (lambda m: m._check(1), "_check() takes exactly 1 positional argument (2 given)"),
        (lambda m: ZarnMessage._check(), "_check() takes exactly 1 positional argument (0 given)"),
        (lambda m: m._fetch_instances(None), "_fetch_instances() takes exactly 1 positional argument (2 given)"),
        (lambda m: ZarnMessage._fetch_instances(), "_fetch_instances() takes exactly 1 positional argument (0 given)"),
        (lambda m: m._fetch_instances(x=1), "_fetch_instances() got an unexpected keyword argument 'x'"),
        (lambda m: ZarnMessage._fetch_instances(m, self=m),
         "_fetch_instances() got multiple values for keyword argument 'self'"),
    ])
    def test_bad_calls_with_their_text(self, spy_payload, call, text):
        m = hand_built(payload=spy_payload())
        with pytest.raises(TypeError) as exc:
            call(m)
        assert str(exc.value) == text
        assert m.message.calls == []

    @pytest.mark.parametrize("call", [
        lambda m, io: m._check(x=1),
        lambda m, io: m._read(1),
        lambda m, io: m._read(x=1),
        lambda m, io: ZarnMessage._read(),
        lambda m, io: m._write__seq(io, io),
        lambda m, io: m._write__seq(stream=io),
        lambda m, io: m._write__seq(io, io=io),
        lambda m, io: ZarnMessage._write__seq(),
        lambda m, io: ZarnMessage._write__seq(io=io),
    ])
    def test_other_bad_calls_do_nothing(self, out_stream, spy_payload, call):
        m = hand_built(payload=spy_payload())
        io = out_stream(7)
        with pytest.raises(TypeError):
            call(m, io)
        assert m._io is None and m.message.calls == [] and "message" in vars(m)


# ---------------------------------------------------------------- the package-root module


class TestPackageRoot:
    @pytest.fixture
    def root_module(self):
        return importlib.import_module("zarn_frame_protocol.zarn_message")

    def test_names(self, root_module):
        for name in ("ZarnMessage", "epoch2000", "zarn_epoch_seconds_to_datetime", "utcdate"):
            assert hasattr(root_module, name), name
        assert root_module.__name__ == "zarn_frame_protocol.zarn_message"

    def test_message_type(self, root_module):
        cls = root_module.ZarnMessage
        assert isinstance(cls, type) and issubclass(cls, ZarnMessage)
        assert cls.ObjectIdType is OT
        assert cls.DayOfWeekType(3) is DOW.wednesday
        out = KaitaiStream(host_io.BytesIO(bytes(4)))
        rec = cls.U4leValueRec()
        rec.value = 0x01020304
        rec._write(out)
        assert out.to_byte_array() == b"\x04\x03\x02\x01"

    def test_epoch(self, root_module):
        epoch = root_module.epoch2000
        assert isinstance(epoch, datetime.datetime)
        assert (epoch.year, epoch.month, epoch.day, epoch.hour, epoch.minute, epoch.second, epoch.microsecond) == \
            (2000, 1, 1, 0, 0, 0, 0)
        assert root_module.zarn_epoch_seconds_to_datetime(0) == epoch


# ---------------------------------------------------------------- random input and the reference codec


def _read_attempt(cls, object_id, data):
    s = KaitaiStream(host_io.BytesIO(data))
    m = cls(len(data), object_id, s)
    try:
        m._read()
        error = None
    except Exception as exc:  # compared, not judged, by the callers
        error = exc
    return m, s, error


def test_random_payloads(out_stream):
    rng = random.Random(0x2AB0)
    ids = list(OT) + [0x800800, None]
    complete = 0
    for object_id in ids:
        for _ in range(25):
            data = rng.randbytes(rng.randrange(0, 65))
            m, s, error = _read_attempt(ZarnMessage, object_id, data)
            if error is not None:
                assert type(error) in (EndOfStreamError, UnicodeDecodeError), repr(error)
                if type(m.message) is ZarnMessage.PrepayTokenSendRec:
                    assert s.pos() == min(20, len(data))
                else:
                    assert s.pos() == len(data)
                continue
            complete += 1
            assert m._check() is None and m._fetch_instances() is None
            end = s.pos()
            out = out_stream(end)
            plain_codes = [v for k, v in fields(m.message).items()
                           if k in ("setting", "day_of_week") and not isinstance(v, enum.Enum)]
            if plain_codes:
                with pytest.raises(AttributeError):
                    m._write__seq(out)
            else:
                m._write__seq(out)
                assert out.to_byte_array() == data[:end]
    assert complete > 1000


def _normalise(value):
    if isinstance(value, enum.Enum):
        return (type(value).__name__, value.name, value.value)
    return (type(value), value)


def _outcome(cls, object_id, data):
    m, s, error = _read_attempt(cls, object_id, data)
    rec = getattr(m, "message", None)
    state = (
        type(error),
        type(rec).__name__,
        {k: _normalise(v) for k, v in fields(rec).items()} if rec is not None else None,
        s.pos(),
    )
    if error is not None:
        return state
    out = KaitaiStream(host_io.BytesIO(bytes(s.pos())))
    written = error_of(m._write__seq, out)
    checked = check_outcome(rec)
    return state + (written, out.to_byte_array(), checked)


def test_same_as_the_reference_codec(monkeypatch):
    monkeypatch.syspath_prepend(str(BENCH))
    reference = importlib.import_module("reference.zarn_message").ZarnMessage
    assert reference is not ZarnMessage
    rng = random.Random(0x5EED)
    names = OBJECT_ID_NAMES + [None]
    for name in names:
        ours_id = getattr(OT, name) if name else 0x800800
        theirs_id = getattr(reference.ObjectIdType, name) if name else 0x800800
        data, _ = sample(record_for(name) if name else "DefaultRec")
        payloads = [data[:n] for n in range(len(data) + 1)] + [data + b"\x7f\x80"]
        payloads += [rng.randbytes(rng.randrange(0, 65)) for _ in range(20)]
        for payload in payloads:
            assert _outcome(ZarnMessage, ours_id, payload) == _outcome(reference, theirs_id, payload), \
                (name, payload.hex())


# ---------------------------------------------------------------- memory



@pytest.mark.slow
def test_memory_is_stable():
    payloads = [(OT.time, bytes.fromhex("180c1f173b3b02")), (OT.serial, b"SN-0001"),
                (OT.three_phase_hardware_configuration, b"\xa5\x01\x02\x03"), (OT.event_log, bytes(20)),
                (OT.firmware_version, b"\x01\x02\x03"), (OT.read_element_a, bytes(range(16))),
                (OT.tariff_active_threshold_mask, b"\x05"), (OT.prepay_token_send, b"0" * 20)]
    broken = [(OT.time, b"\x18\x0c"), (OT.serial, b"\xb0"), (OT.load_switch, b"\x01")]
    shared = (ZarnMessage, OT.time, DOW.tuesday, ZarnMessage.TimeRec, KaitaiStream, EndOfStreamError)

    def cycle(i):
        object_id, data = payloads[i % len(payloads)]
        m = ZarnMessage(len(data), object_id, KaitaiStream(host_io.BytesIO(data)))
        m._read()
        m._check()
        m._fetch_instances()
        m._write(KaitaiStream(host_io.BytesIO(bytes(len(data)))))
        object_id, data = broken[i % len(broken)]
        m = ZarnMessage(len(data), object_id, KaitaiStream(host_io.BytesIO(data)))
        try:
            m._read()
            m._write__seq(KaitaiStream(host_io.BytesIO(bytes(len(data)))))
        except (EndOfStreamError, UnicodeDecodeError, AttributeError):
            pass
        else:
            raise AssertionError("failure path passed")
        bad = hand_built(payload=ZarnMessage.TimeRec())
        try:
            bad._check()
        except ConsistencyError:
            pass

    assert_memory_flat(cycle, shared, 40_000)
