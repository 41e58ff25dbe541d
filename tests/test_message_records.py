"""The 25 payload records of the message: construction and calls, byte forms both ways, the records that run to
the end of the stream, the five checks, enumerated and bit fields, and what each error leaves behind."""

import enum
import importlib
import io as host_io
import random
import struct
import tempfile
import types
from pathlib import Path

import pytest
from conftest import error_of, check_outcome
from kaitaistruct import ConsistencyError, EndOfStreamError, KaitaiStream

from message_cases import (
    E,
    HW_FLAGS,
    MASK_FLAGS,
    RECORD_CLASSES,
    REST_OF_STREAM,
    SAMPLES,
    SWITCH_SETTINGS,
    TOKEN,
    WITH_CHECK,
    assert_fields,
    fields,
    resolved,
)
from zarn_frame_protocol.generated import zarn_message
from zarn_frame_protocol.generated.zarn_message import ZarnMessage

DOW = ZarnMessage.DayOfWeekType
MISSING = object()
BENCH = Path(__file__).resolve().parent.parent / "bench"


def rec_class(name):
    return getattr(ZarnMessage, name)


def sample(record):
    hexed, values = SAMPLES[record]
    return bytes.fromhex(hexed), resolved(values, ZarnMessage)


def filled(record, values):
    """A record built without arguments, its fields set as an application sets them."""
    rec = rec_class(record)()
    for k, v in values.items():
        setattr(rec, k, v)
    return rec


def hw_fields(flag_byte, unused):
    values = {name: getattr(ZarnMessage, enum_name)((flag_byte >> (7 - i)) & 1)
              for i, (name, enum_name) in enumerate(HW_FLAGS)}
    values["unused"] = unused
    return values


def mask_fields(byte):
    return {name: bool((byte >> (7 - i)) & 1) for i, name in enumerate(MASK_FLAGS)}


# the calls on the stream that a record makes to read its sample payload and to write it back, in order
U2 = ([("read_u2le",)], [("write_u2le", 266)])
STREAM_CALLS = {
    "MonetaryInfoTransactionCountRec": U2,
    "ThreePhaseInstantaneousVoltageL1Rec": U2,
    "SerialRec": ([("read_bytes_full",)], [("write_bytes", b"ABC123"), ("is_eof",)]),
    "PrepayBalanceRec": ([("read_s4le",)], [("write_s4le", -2)]),
    "ReadingRec": ([("read_u4le",)] * 4,
                   [("write_u4le", 1), ("write_u4le", 300), ("write_u4le", 4294967295), ("write_u4le", 0)]),
    "PrepayTokenSendRec": ([("read_bytes", 20)], [("write_bytes", TOKEN.encode())]),
    "U1ValueRec": ([("read_u1",)], [("write_u1", 255)]),
    "ThreePhaseHardwareConfigurationRec": (
        [("read_bits_int_be", 1)] * 8 + [("read_bytes", 3)],
        [("write_bits_int_be", 1, bit) for bit in (1, 0, 1, 0, 0, 1, 0, 1)] + [("write_bytes", b"\x01\x02\x03")]),
    "LoadSwitchRec": ([("read_u1",)], [("write_u1", 0x88)]),
    "MonetaryInfoTransactionDetailsRec": (
        [("read_bytes", 8), ("read_u4le",), ("read_s4le",)],
        [("write_bytes", bytes.fromhex("8b0102030405fe07")), ("write_u4le", 1000), ("write_s4le", -100)]),
    "CsqNetOpRec": ([("read_bits_int_be", 3), ("read_bits_int_be", 5)],
                    [("write_bits_int_be", 3, 5), ("write_bits_int_be", 5, 17)]),
    "TariffThresholdMaskRec": ([("read_bits_int_be", 1)] * 8,
                               [("write_bits_int_be", 1, bit) for bit in (0, 0, 0, 0, 0, 1, 0, 1)]),
    "ThreePhaseInstantaneousVoltageL3Rec": U2,
    "FlagRec": ([("read_u1",)], [("write_u1", 2)]),
    "InstantaneousVoltageRec": U2,
    "FirmwareRec": ([("is_eof",), ("read_u1",)] * 4 + [("is_eof",)],
                    [c for v in (1, 2, 3, 255) for c in (("is_eof",), ("write_u1", v))] + [("is_eof",)]),
    "ThreePhaseInstantaneousVoltageL2Rec": U2,
    "U4leValueRec": ([("read_u4le",)], [("write_u4le", 300)]),
    "HardwareRec": ([("read_bytes_full",)], [("write_bytes", b"HW-1"), ("is_eof",)]),
    "BacklightRec": ([("read_u1",)], [("write_u1", 30)]),
    "TariffTimeSwitchSettingsRec": ([("read_bytes", 80)], [("write_bytes", SWITCH_SETTINGS)]),
    "TariffThresholdValuesRec": ([("read_u2le",)] * 7,
                                 [("write_u2le", v) for v in (0x1234, 1, 2, 3, 4, 5, 65535)]),
    "TimeRec": ([("read_u1",)] * 7, [("write_u1", v) for v in (24, 12, 31, 23, 59, 59, 2)]),
    "DefaultRec": ([("read_bytes_full",)], [("write_bytes", b"\xde\xad\xbe\xef\x00"), ("is_eof",)]),
    "InstantaneousActivePowerRec": U2,
}
assert set(STREAM_CALLS) == set(RECORD_CLASSES)

LOGGED = ("read_u1", "read_u2le", "read_u4le", "read_s4le", "read_bytes", "read_bytes_full", "read_bits_int_be",
          "write_u1", "write_u2le", "write_u4le", "write_s4le", "write_bytes", "write_bits_int_be", "is_eof")


class LoggingStream(KaitaiStream):
    """A stream of another type than KaitaiStream that logs the calls a record makes on it (not the runtime's own
    inner calls)."""

    def __init__(self, data):
        super().__init__(host_io.BytesIO(bytes(data)))
        self.calls, self.depth = [], 0


def _logged(name):
    def method(self, *args):
        if self.depth == 0:
            self.calls.append((name, *args))
        self.depth += 1
        try:
            return getattr(KaitaiStream, name)(self, *args)
        finally:
            self.depth -= 1
    return method


for _name in LOGGED:
    setattr(LoggingStream, _name, _logged(_name))


# ---------------------------------------------------------------- construction and calls


@pytest.mark.parametrize("record", RECORD_CLASSES)
class TestConstruction:
    def test_links_only(self, record, stream):
        cls = rec_class(record)
        rec = cls()
        assert list(vars(rec)) == ["_io", "_parent", "_root"]
        assert rec._io is None and rec._parent is None and rec._root is None
        s, parent, root = stream(b"\x01\x02\x03\x04"), object(), object()
        rec = cls(s)
        assert (rec._io, rec._parent, rec._root) == (s, None, None)
        rec = cls(_root=root)
        assert (rec._io, rec._parent, rec._root) == (None, None, root)
        for rec in (cls(s, parent, root), cls(_parent=parent, _root=root, _io=s)):
            assert list(vars(rec)) == ["_io", "_parent", "_root"]
            assert rec._io is s and rec._parent is parent and rec._root is root
        assert s.pos() == 0

    def test_self_by_keyword(self, record):
        cls = rec_class(record)
        rec = cls.__new__(cls)
        assert cls.__init__(self=rec, _root=1) is None
        assert vars(rec) == {"_io": None, "_parent": None, "_root": 1}

    @pytest.mark.parametrize("root", [None, 0, b"", False])
    def test_false_root_is_kept(self, record, root):
        rec = rec_class(record)(None, None, root)
        assert rec._root is root

    @pytest.mark.parametrize("call, text", [
        (lambda c: c(1, 2, 3, 4), "__init__() takes at most 4 positional arguments (5 given)"),
        (lambda c: c.__init__(), "__init__() takes at least 1 positional argument (0 given)"),
        (lambda c: c(io=None), "__init__() got an unexpected keyword argument 'io'"),
        (lambda c: c(None, _io=None), "__init__() got multiple values for keyword argument '_io'"),
        (lambda c: c()._read(None), "_read() takes exactly 1 positional argument (2 given)"),
        (lambda c: c._read(), "_read() takes exactly 1 positional argument (0 given)"),
        (lambda c: c._read(c(), self=c()), "_read() got multiple values for keyword argument 'self'"),
        (lambda c: c()._fetch_instances(1), "_fetch_instances() takes exactly 1 positional argument (2 given)"),
        (lambda c: c._fetch_instances(), "_fetch_instances() takes exactly 1 positional argument (0 given)"),
        (lambda c: c()._check(1), "_check() takes exactly 1 positional argument (2 given)"),
        (lambda c: c()._check(x=1), "_check() got an unexpected keyword argument 'x'"),
        (lambda c: c._check(), "_check() takes exactly 1 positional argument (0 given)"),
        (lambda c: c()._write__seq(None, None), "_write__seq() takes at most 2 positional arguments (3 given)"),
        (lambda c: c._write__seq(), "_write__seq() takes at least 1 positional argument (0 given)"),
        (lambda c: c()._write__seq(stream=None), "_write__seq() got an unexpected keyword argument 'stream'"),
        (lambda c: c()._write__seq(None, io=None), "_write__seq() got multiple values for keyword argument 'io'"),
    ])
    def test_bad_calls(self, record, call, text):
        with pytest.raises(TypeError) as exc:
            call(rec_class(record))
        assert str(exc.value) == text

    def test_bad_calls_do_nothing(self, record, stream, out_stream):
        data, values = sample(record)
        s = stream(data)
        rec = rec_class(record)(s)
        out = out_stream(len(data))
        with pytest.raises(TypeError):
            rec._write__seq(out, out)
        with pytest.raises(TypeError):
            rec._read(None)
        with pytest.raises(TypeError):
            type(rec).__init__(rec, None, _io=None)
        assert rec._io is s and fields(rec) == {} and s.pos() == 0

    def test_self_and_io_by_keyword(self, record, stream, out_stream):
        data, values = sample(record)
        cls = rec_class(record)
        rec = cls(stream(data))
        assert cls._read(self=rec) is None
        assert_fields(rec, values)
        out = out_stream(len(data))
        assert cls._write__seq(self=rec, io=out) is None
        assert out.to_byte_array() == data and rec._io is out
        if record not in WITH_CHECK:
            assert cls._check(self=rec) is None and cls._fetch_instances(self=rec) is None

    def test_write_with_none_is_write_without_stream(self, record, out_stream):
        data, values = sample(record)
        for call in (lambda r: r._write__seq(), lambda r: r._write__seq(None), lambda r: r._write__seq(io=None)):
            out = out_stream(len(data))
            rec = filled(record, values)
            rec._io = out
            assert call(rec) is None
            assert out.to_byte_array() == data and rec._io is out

    def test_fresh_record_check_and_fetch(self, record):
        rec = rec_class(record)()
        if record == "FirmwareRec":
            for op in (rec._check, rec._fetch_instances):
                with pytest.raises(AttributeError):
                    op()
        else:
            assert rec._fetch_instances() is None
            if record not in WITH_CHECK:
                assert rec._check() is None
        assert fields(rec) == {}

    def test_write_through_the_struct_base(self, record, out_stream):
        data, values = sample(record)
        rec = filled(record, values)
        out = out_stream(len(data))
        rec._write(out)  # no _check() first
        assert out.to_byte_array() == data and rec._io is out


# ---------------------------------------------------------------- byte forms


BYTE_FORMS = [(record, *SAMPLES[record]) for record in RECORD_CLASSES] + [
    ("U4leValueRec", "ffffffff", {"value": 4294967295}),
    ("U4leValueRec", "00000000", {"value": 0}),
    ("PrepayBalanceRec", "00000080", {"balance": -2147483648}),
    ("PrepayBalanceRec", "ffffff7f", {"balance": 2147483647}),
    ("PrepayBalanceRec", "d4feffff", {"balance": -300}),
    ("FlagRec", "00", {"enabled_flag": 0}),
    ("FlagRec", "01", {"enabled_flag": 1}),
    ("FlagRec", "ff", {"enabled_flag": 255}),
    ("U1ValueRec", "00", {"value": 0}),
    ("MonetaryInfoTransactionCountRec", "ffff", {"count": 65535}),
    ("InstantaneousVoltageRec", "0000", {"voltage": 0}),
    ("InstantaneousActivePowerRec", "ff7f", {"power": 0x7FFF}),
    ("ReadingRec", "ffffffff" * 4, {"import_active": 4294967295, "export_active": 4294967295,
                                    "import_reactive": 4294967295, "export_reactive": 4294967295}),
    ("TariffThresholdValuesRec", "0000" * 6 + "3412", {"th1": 0, "th2": 0, "th3": 0, "th4": 0, "th5": 0, "th6": 0,
                                                       "th7": 0x1234}),
    ("MonetaryInfoTransactionDetailsRec", "0000000000000000 ffffffff ffffffff",
     {"undecoded_bytes": bytes(8), "payment_time": 4294967295, "payment_value": -1}),
    ("MonetaryInfoTransactionDetailsRec", "ffffffffffffffff 00000080 00000080",
     {"undecoded_bytes": b"\xff" * 8, "payment_time": 0x80000000, "payment_value": -2147483648}),
    ("TimeRec", "18001f3f3b3b06", {"year": 24, "month": 0, "date": 31, "hour": 63, "minute": 59, "second": 59,
                                   "day_of_week": E.DayOfWeekType.saturday}),
    ("TimeRec", "ff0d0000000000", {"year": 255, "month": 13, "date": 0, "hour": 0, "minute": 0, "second": 0,
                                   "day_of_week": E.DayOfWeekType.sunday}),
    ("PrepayTokenSendRec", "00" * 20, {"token": "\0" * 20}),
    ("PrepayTokenSendRec", "20" * 19 + "7f", {"token": " " * 19 + "\x7f"}),
    ("TariffTimeSwitchSettingsRec", bytes(range(176, 256)).hex(), {"switch_settings": bytes(range(176, 256))}),
    ("LoadSwitchRec", "00", {"setting": E.LoadSwitchSettingType.normal_button_always}),
    ("LoadSwitchRec", "66", {"setting": E.LoadSwitchSettingType.no_button_prepay_mode}),
    ("LoadSwitchRec", "77", {"setting": E.LoadSwitchSettingType.no_button_credit_mode}),
    ("BacklightRec", "00", {"setting": E.BacklightSettingType.normal_sp_or_always_off_3p}),
    ("BacklightRec", "01", {"setting": E.BacklightSettingType.n1_seconds_turn_off_3p}),
    ("BacklightRec", "66", {"setting": E.BacklightSettingType.always_off_sp}),
    ("BacklightRec", "77", {"setting": E.BacklightSettingType.always_on_sp}),
    ("BacklightRec", "ff", {"setting": E.BacklightSettingType.always_on_3p}),
    ("CsqNetOpRec", "4c", {"network_operator": 2, "csq": 12}),
    ("CsqNetOpRec", "ff", {"network_operator": 7, "csq": 31}),
    ("CsqNetOpRec", "00", {"network_operator": 0, "csq": 0}),
    ("TariffThresholdMaskRec", "80", mask_fields(0x80)),
    ("TariffThresholdMaskRec", "01", mask_fields(0x01)),
    ("TariffThresholdMaskRec", "ff", dict.fromkeys(MASK_FLAGS, True)),
    ("ThreePhaseHardwareConfigurationRec", "60 000000", {
        "meter_type": E.ThreePhaseMeterType.vy_ct_operated,
        "middle_output_terminals": E.ThreePhaseMiddleOutput.pulse_output_fitted,
        "disconnect_switch": E.ThreePhaseFittedFlag.fitted,
        "gsm_communications": E.ThreePhaseFittedFlag.not_fitted,
        "real_time_clock": E.ThreePhaseFittedFlag.not_fitted,
        "magnetic_detection": E.ThreePhaseFittedFlag.not_fitted,
        "terminal_cover_tamper_switch": E.ThreePhaseFittedFlag.not_fitted,
        "top_cover_tamper_switch": E.ThreePhaseFittedFlag.not_fitted,
        "unused": bytes(3),
    }),
    ("ThreePhaseHardwareConfigurationRec", "00 ffffff", {
        "meter_type": E.ThreePhaseMeterType.vy_ct_operated,
        "middle_output_terminals": E.ThreePhaseMiddleOutput.auxiliary_relay_fitted,
        **{name: E.ThreePhaseFittedFlag.not_fitted for name, _ in HW_FLAGS[2:]},
        "unused": b"\xff\xff\xff",
    }),
    ("DefaultRec", "", {"payload": b""}),
    ("DefaultRec", "b0", {"payload": b"\xb0"}),
    ("SerialRec", "", {"serial": ""}),
    ("SerialRec", "7f0020", {"serial": "\x7f\x00 "}),
    ("HardwareRec", "", {"hardware": ""}),
    ("FirmwareRec", "", {"version_bytes": []}),
    ("FirmwareRec", "b0", {"version_bytes": [0xB0]}),
]


@pytest.mark.parametrize("record, hexed, values", BYTE_FORMS,
                         ids=["%s-%s" % (r, h.replace(" ", "")[:16]) for r, h, _ in BYTE_FORMS])
def test_byte_form(stream, out_stream, record, hexed, values):
    data, values = bytes.fromhex(hexed), resolved(values, ZarnMessage)
    s = stream(data)
    rec = rec_class(record)(s)
    assert rec._read() is None
    assert_fields(rec, values)
    assert s.pos() == len(data)
    out = out_stream(len(data))
    written = filled(record, values)
    assert written._write__seq(out) is None
    assert out.to_byte_array() == data and out.pos() == len(data)
    assert written._io is out


@pytest.mark.parametrize("record", RECORD_CLASSES)
def test_stream_calls(record):
    """One reader call per field in wire order, and the mirroring writer with the field's value, on any stream."""
    data, values = sample(record)
    reads, writes = STREAM_CALLS[record]
    s = LoggingStream(data)
    rec = rec_class(record)(s)
    rec._read()
    assert s.calls == reads
    assert_fields(rec, values)
    out = LoggingStream(bytes(len(data)))
    rec._write__seq(out)
    assert out.calls == writes
    assert out.to_byte_array() == data


@pytest.mark.parametrize("record", [r for r in RECORD_CLASSES if r not in REST_OF_STREAM])
def test_fixed_size_reads_its_size_only(stream, record):
    data, values = sample(record)
    s = stream(data + b"\xb0\xff\x00")
    rec = rec_class(record)(s)
    rec._read()
    assert_fields(rec, values)
    assert s.pos() == len(data)
    # and the next read starts behind it
    rec._io = stream(data[1:] + data[:1] + data)
    rec._io.seek(len(data))
    rec._read()
    assert_fields(rec, values)


def test_second_read_replaces_the_fields(stream):
    s = stream(bytes.fromhex("180c1f173b3b02") + bytes.fromhex("19010203040506"))
    rec = ZarnMessage.TimeRec(s)
    rec._read()
    rec._read()
    assert [rec.year, rec.month, rec.second, rec.day_of_week] == [25, 1, 5, DOW.saturday]


# ---------------------------------------------------------------- all byte values of the bit fields


def test_every_flag_byte_of_the_hardware_configuration(stream, out_stream):
    rng = random.Random(3)
    for byte in range(256):
        unused = rng.randbytes(3)
        data = bytes([byte]) + unused
        rec = ZarnMessage.ThreePhaseHardwareConfigurationRec(stream(data))
        rec._read()
        assert_fields(rec, hw_fields(byte, unused))
        assert all(isinstance(v, enum.Enum) for k, v in fields(rec).items() if k != "unused")
        out = out_stream(4)
        rec._write__seq(out)
        assert out.to_byte_array() == data


@pytest.mark.parametrize("byte", range(256))
def test_every_byte_of_the_one_byte_bit_records(stream, out_stream, byte):
    rec = ZarnMessage.CsqNetOpRec(stream([byte]))
    rec._read()
    assert_fields(rec, {"network_operator": byte >> 5, "csq": byte & 31})
    out = out_stream(1)
    rec._write__seq(out)
    assert out.to_byte_array() == bytes([byte])

    rec = ZarnMessage.TariffThresholdMaskRec(stream([byte]))
    rec._read()
    assert_fields(rec, mask_fields(byte))
    out = out_stream(1)
    rec._write__seq(out)
    assert out.to_byte_array() == bytes([byte])
    # integers 0 and 1 in place of the truth values write the same byte
    out = out_stream(1)
    filled("TariffThresholdMaskRec", {k: int(v) for k, v in mask_fields(byte).items()})._write__seq(out)
    assert out.to_byte_array() == bytes([byte])


@pytest.mark.parametrize("flag, byte", [("1", 0x01), (1.9, 0x01), (True, 0x01), (0, 0x00)])
def test_mask_flags_go_through_int(out_stream, flag, byte):
    values = dict.fromkeys(MASK_FLAGS, False)
    values["rate1"] = flag
    out = out_stream(1)
    filled("TariffThresholdMaskRec", values)._write__seq(out)
    assert out.to_byte_array() == bytes([byte])


@pytest.mark.parametrize("flag, error", [(None, TypeError), ("x", ValueError), (b"", ValueError)])
def test_mask_flag_without_integer_value(out_stream, flag, error):
    values = dict.fromkeys(MASK_FLAGS, True)
    values["rate8"] = flag
    with pytest.raises(error):
        filled("TariffThresholdMaskRec", values)._write__seq(out_stream(1))


# ---------------------------------------------------------------- short streams


SHORT_READS = [
    # record, bytes of its sample payload present, fields set afterwards,
    # bytes needed and available in the read that ran out
    ("U4leValueRec", 3, 0, 4, 3),
    ("PrepayBalanceRec", 0, 0, 4, 0),
    ("U1ValueRec", 0, 0, 1, 0),
    ("FlagRec", 0, 0, 1, 0),
    ("LoadSwitchRec", 0, 0, 1, 0),
    ("BacklightRec", 0, 0, 1, 0),
    ("CsqNetOpRec", 0, 0, 1, 0),
    ("TariffThresholdMaskRec", 0, 0, 1, 0),
    ("MonetaryInfoTransactionCountRec", 1, 0, 2, 1),
    ("InstantaneousVoltageRec", 1, 0, 2, 1),
    ("ThreePhaseInstantaneousVoltageL1Rec", 0, 0, 2, 0),
    ("ThreePhaseInstantaneousVoltageL2Rec", 1, 0, 2, 1),
    ("ThreePhaseInstantaneousVoltageL3Rec", 1, 0, 2, 1),
    ("InstantaneousActivePowerRec", 1, 0, 2, 1),
    ("ReadingRec", 15, 3, 4, 3),
    ("ReadingRec", 5, 1, 4, 1),
    ("TariffThresholdValuesRec", 13, 6, 2, 1),
    ("MonetaryInfoTransactionDetailsRec", 7, 0, 8, 7),
    ("MonetaryInfoTransactionDetailsRec", 11, 1, 4, 3),
    ("MonetaryInfoTransactionDetailsRec", 15, 2, 4, 3),
    ("TimeRec", 6, 6, 1, 0),
    ("TimeRec", 1, 1, 1, 0),
    ("PrepayTokenSendRec", 19, 0, 20, 19),
    ("TariffTimeSwitchSettingsRec", 79, 0, 80, 79),
    ("ThreePhaseHardwareConfigurationRec", 0, 0, 1, 0),
    ("ThreePhaseHardwareConfigurationRec", 1, 8, 3, 0),
    ("ThreePhaseHardwareConfigurationRec", 3, 8, 3, 2),
]


@pytest.mark.parametrize("record, present, kept, needed, available", SHORT_READS,
                         ids=["%s-%d" % (r, n) for r, n, *_ in SHORT_READS])
def test_stream_ends_early(stream, record, present, kept, needed, available):
    full, values = sample(record)
    data = full[:present]
    for s in (stream(data), LoggingStream(data)):
        rec = rec_class(record)(s)
        with pytest.raises(EndOfStreamError) as exc:
            rec._read()
        assert (exc.value.bytes_needed, exc.value.bytes_available) == (needed, available)
        assert_fields(rec, dict(list(values.items())[:kept]))  # those read before the end stay set
        assert s.pos() == len(data)


def test_failed_read_keeps_earlier_values(stream):
    rec = ZarnMessage.TimeRec(stream(bytes.fromhex("180c1f173b3b02")))
    rec._read()
    rec._io = stream(b"\x19\x01\x02")
    with pytest.raises(EndOfStreamError):
        rec._read()
    assert [rec.year, rec.month, rec.date, rec.hour, rec.day_of_week] == [25, 1, 2, 23, DOW.tuesday]


@pytest.mark.parametrize("record", RECORD_CLASSES)
def test_read_without_stream(record):
    rec = rec_class(record)()
    with pytest.raises(AttributeError):
        rec._read()
    if record == "FirmwareRec":  # the new list may already be in place
        assert fields(rec) in ({}, {"version_bytes": []})
    else:
        assert fields(rec) == {}


# ---------------------------------------------------------------- writing errors


@pytest.mark.parametrize("record", RECORD_CLASSES)
def test_write_with_nothing_set(record, out_stream):
    data, values = sample(record)
    first = next(iter(values))
    rec = rec_class(record)()
    out = out_stream(len(data))
    with pytest.raises(AttributeError) as exc:
        rec._write__seq(out)
    assert "'%s'" % first in str(exc.value)  # the field, not the stream
    assert rec._io is out  # the base step has run
    assert out.to_byte_array() == bytes(len(data)) and out.pos() == 0
    # without a stream, an unset field is still what fails first
    with pytest.raises(AttributeError) as exc:
        rec_class(record)()._write__seq()
    assert "'%s'" % first in str(exc.value)


@pytest.mark.parametrize("record", RECORD_CLASSES)
def test_write_without_stream(record):
    data, values = sample(record)
    rec = filled(record, values)
    with pytest.raises(AttributeError):
        rec._write__seq()
    assert rec._io is None and fields(rec) == values


@pytest.mark.parametrize("record", ["U4leValueRec", "TimeRec", "SerialRec", "FirmwareRec"])
def test_io_that_is_not_a_stream_is_adopted(record):
    data, values = sample(record)
    rec = filled(record, values)
    io = object()
    with pytest.raises(AttributeError):
        rec._write__seq(io)
    assert rec._io is io


@pytest.mark.parametrize("record, field, value, written", [
    ("TimeRec", "second", MISSING, 5),
    ("ReadingRec", "import_reactive", MISSING, 8),
    ("TariffThresholdValuesRec", "th7", MISSING, 12),
    ("MonetaryInfoTransactionDetailsRec", "payment_value", MISSING, 12),
    ("ThreePhaseHardwareConfigurationRec", "unused", MISSING, 1),
    ("CsqNetOpRec", "csq", MISSING, 0),
], ids=lambda v: v if isinstance(v, str) else None)
def test_write_stops_at_an_unset_field(out_stream, record, field, value, written):
    data, values = sample(record)
    del values[field]
    rec = filled(record, values)
    out = out_stream(len(data))
    with pytest.raises(AttributeError) as exc:
        rec._write__seq(out)
    assert "'%s'" % field in str(exc.value)
    assert out._io.getvalue() == data[:written] + bytes(len(data) - written)


@pytest.mark.parametrize("record, field, value, written", [
    ("U1ValueRec", "value", 256, 0),
    ("U1ValueRec", "value", -1, 0),
    ("FlagRec", "enabled_flag", 256, 0),
    ("InstantaneousVoltageRec", "voltage", 65536, 0),
    ("ThreePhaseInstantaneousVoltageL2Rec", "voltage", -1, 0),
    ("MonetaryInfoTransactionCountRec", "count", 65536, 0),
    ("InstantaneousActivePowerRec", "power", 1.0, 0),
    ("U4leValueRec", "value", -1, 0),
    ("U4leValueRec", "value", 4294967296, 0),
    ("U4leValueRec", "value", "300", 0),
    ("PrepayBalanceRec", "balance", 2147483648, 0),
    ("PrepayBalanceRec", "balance", -2147483649, 0),
    ("TimeRec", "year", -1, 0),
    ("TimeRec", "year", 256, 0),
    ("TimeRec", "minute", 300, 4),
    ("ReadingRec", "export_active", -1, 4),
    ("TariffThresholdValuesRec", "th3", 70000, 4),
    ("MonetaryInfoTransactionDetailsRec", "payment_value", 2147483648, 12),
    ("MonetaryInfoTransactionDetailsRec", "payment_time", -1, 8),
], ids=lambda v: repr(v) if not isinstance(v, str) else v)
def test_value_that_does_not_fit(out_stream, record, field, value, written):
    data, values = sample(record)
    values[field] = value
    rec = filled(record, values)
    out = out_stream(len(data))
    with pytest.raises(struct.error):
        rec._write__seq(out)
    assert out._io.getvalue() == data[:written] + bytes(len(data) - written)
    assert getattr(rec, field) == value  # passed on unchanged, nothing masked


@pytest.mark.parametrize("record", [r for r in RECORD_CLASSES if r not in REST_OF_STREAM])
def test_write_into_too_short_a_stream(out_stream, record):
    data, values = sample(record)
    out = out_stream(len(data) - 1)
    with pytest.raises(EndOfStreamError):
        filled(record, values)._write__seq(out)


# ---------------------------------------------------------------- records that run to the end of the stream


REST = [("DefaultRec", b"\x00\xb0\xffx"), ("SerialRec", "SN-42"), ("HardwareRec", "HW rev 3"),
        ("FirmwareRec", [1, 0, 255, 0x7F])]


def raw(content):
    return content.encode("ascii") if isinstance(content, str) else bytes(content)


@pytest.mark.parametrize("record, content", REST)
class TestRestOfStream:
    def test_takes_every_byte_left(self, stream, record, content):
        field = REST_OF_STREAM[record]
        s = stream(b"\xee\xee" + raw(content))
        s.seek(2)
        rec = rec_class(record)(s)
        rec._read()
        assert fields(rec) == {field: content} and s.pos() == s.size()
        rec._read()  # the stream is not rewound
        assert fields(rec) == {field: type(content)()}

    def test_empty(self, stream, out_stream, record, content):
        rec = rec_class(record)(stream(b""))
        rec._read()
        value = getattr(rec, REST_OF_STREAM[record])
        assert type(value) is type(content) and len(value) == 0
        out = out_stream(0)
        rec._write__seq(out)
        assert out.pos() == 0
        out = out_stream(3)
        out.seek(3)
        rec._write__seq(out)

    def test_room_left_after_the_content(self, out_stream, record, content):
        field = REST_OF_STREAM[record]
        out = out_stream(len(raw(content)) + 2, fill=0xAA)
        with pytest.raises(ConsistencyError) as exc:
            filled(record, {field: content})._write__seq(out)
        e = exc.value
        assert (e.id, e.actual, e.expected) == (field, 2, 0)
        assert out.to_byte_array() == raw(content) + b"\xaa\xaa"

    def test_no_room_for_the_content(self, out_stream, record, content):
        field = REST_OF_STREAM[record]
        out = out_stream(2, fill=0xAA)
        rec = filled(record, {field: content})
        if record == "FirmwareRec":
            with pytest.raises(ConsistencyError) as exc:
                rec._write__seq(out)
            e = exc.value
            assert (e.id, e.actual, e.expected) == ("version_bytes", 0, 0)
            assert out.to_byte_array() == raw(content)[:2]
        else:
            with pytest.raises(EndOfStreamError):
                rec._write__seq(out)
            assert out.to_byte_array() == b"\xaa\xaa"

    def test_check_and_fetch_look_at_nothing_but_the_length(self, record, content):
        rec = filled(record, {REST_OF_STREAM[record]: content})
        assert rec._check() is None and rec._fetch_instances() is None


def test_firmware_with_nothing_to_write(out_stream):
    out = out_stream(5)
    with pytest.raises(ConsistencyError) as exc:
        filled("FirmwareRec", {"version_bytes": []})._write__seq(out)
    assert (exc.value.id, exc.value.actual, exc.value.expected) == ("version_bytes", 5, 0)
    assert out.pos() == 0


def test_firmware_bytes_are_a_list(out_stream):
    out = out_stream(3)
    filled("FirmwareRec", {"version_bytes": b"\x01\x02\xff"})._write__seq(out)
    assert out.to_byte_array() == b"\x01\x02\xff"


def test_firmware_read_makes_a_new_list(stream):
    rec = ZarnMessage.FirmwareRec(stream(b"\x01\x02"))
    rec._read()
    old = rec.version_bytes
    rec._io = stream(b"\x03")
    rec._read()
    assert old == [1, 2] and rec.version_bytes == [3] and rec.version_bytes is not old


@pytest.mark.parametrize("versions, error, written", [
    ([1, 300, 2], struct.error, b"\x01"),
    ([1, -1], struct.error, b"\x01"),
    (5, TypeError, b""),
])
def test_firmware_element_errors(out_stream, versions, error, written):
    rec = filled("FirmwareRec", {"version_bytes": versions})
    out = out_stream(3)
    with pytest.raises(error):
        rec._write__seq(out)
    assert out._io.getvalue() == written + bytes(3 - len(written))


def test_firmware_check_and_fetch(out_stream):
    rec = ZarnMessage.FirmwareRec()
    for op in (rec._check, rec._fetch_instances):
        with pytest.raises(AttributeError):
            op()
    rec.version_bytes = 7
    for op in (rec._check, rec._fetch_instances):
        with pytest.raises(TypeError):
            op()
    rec.version_bytes = [300, "x"]
    assert rec._check() is None and rec._fetch_instances() is None


@pytest.mark.parametrize("record", ["SerialRec", "HardwareRec"])
class TestText:
    def test_byte_above_ascii(self, stream, record):
        field = REST_OF_STREAM[record]
        rec = rec_class(record)(stream(b"AB\xb0CD"))
        with pytest.raises(UnicodeDecodeError):
            rec._read()
        assert fields(rec) == {} and rec._io.pos() == 5
        setattr(rec, field, "old")
        rec._io = stream(b"\x80")
        with pytest.raises(UnicodeDecodeError):
            rec._read()
        assert getattr(rec, field) == "old"

    @pytest.mark.parametrize("value, error", [("caf\xe9", UnicodeEncodeError), (b"ABC", (AttributeError, TypeError)),
                                              (123, (AttributeError, TypeError))])
    def test_value_that_cannot_be_written(self, out_stream, record, value, error):
        out = out_stream(4)
        with pytest.raises(error):
            filled(record, {REST_OF_STREAM[record]: value})._write__seq(out)
        assert out.pos() == 0 and out.to_byte_array() == bytes(4)


def test_default_record_accepts_every_byte(stream, out_stream):
    data = bytes(range(256))
    rec = ZarnMessage.DefaultRec(stream(data))
    rec._read()
    assert rec.payload == data
    out = out_stream(256)
    rec._write__seq(out)
    assert out.to_byte_array() == data


# ---------------------------------------------------------------- checks


CHECKS = [
    # record, field, value, ConsistencyError arguments (name, found, required) or the error, or None to pass
    ("MonetaryInfoTransactionDetailsRec", "undecoded_bytes", bytes(7), ("undecoded_bytes", 7, 8)),
    ("MonetaryInfoTransactionDetailsRec", "undecoded_bytes", bytes(9), ("undecoded_bytes", 9, 8)),
    ("MonetaryInfoTransactionDetailsRec", "undecoded_bytes", b"", ("undecoded_bytes", 0, 8)),
    ("MonetaryInfoTransactionDetailsRec", "undecoded_bytes", bytes(8), None),
    ("MonetaryInfoTransactionDetailsRec", "undecoded_bytes", MISSING, AttributeError),
    ("MonetaryInfoTransactionDetailsRec", "undecoded_bytes", 8, TypeError),
    ("TariffTimeSwitchSettingsRec", "switch_settings", bytes(79), ("switch_settings", 79, 80)),
    ("TariffTimeSwitchSettingsRec", "switch_settings", bytes(81), ("switch_settings", 81, 80)),
    ("TariffTimeSwitchSettingsRec", "switch_settings", bytes(80), None),
    ("TariffTimeSwitchSettingsRec", "switch_settings", MISSING, AttributeError),
    ("TariffTimeSwitchSettingsRec", "switch_settings", 80, TypeError),
    ("PrepayTokenSendRec", "token", "A" * 19, ("token", 19, 20)),
    ("PrepayTokenSendRec", "token", "A" * 21, ("token", 21, 20)),
    ("PrepayTokenSendRec", "token", "", ("token", 0, 20)),
    ("PrepayTokenSendRec", "token", "\0" * 20, None),
    ("PrepayTokenSendRec", "token", "\xe9" + "A" * 19, UnicodeEncodeError),
    ("PrepayTokenSendRec", "token", "\xe9" * 5, UnicodeEncodeError),
    ("PrepayTokenSendRec", "token", b"A" * 20, AttributeError),
    ("PrepayTokenSendRec", "token", MISSING, AttributeError),
    ("ThreePhaseHardwareConfigurationRec", "unused", b"\0\0", ("unused", 2, 3)),
    ("ThreePhaseHardwareConfigurationRec", "unused", b"\0\0\0\0", ("unused", 4, 3)),
    ("ThreePhaseHardwareConfigurationRec", "unused", b"abc", None),
    ("ThreePhaseHardwareConfigurationRec", "unused", MISSING, AttributeError),
    ("ThreePhaseHardwareConfigurationRec", "unused", 3, TypeError),
    ("FirmwareRec", "version_bytes", [300], None),
    ("FirmwareRec", "version_bytes", [], None),
]


@pytest.mark.parametrize("record, field, value, outcome", CHECKS,
                         ids=["%s-%s" % (c[0], getattr(c[3], "__name__", c[3])) for c in CHECKS])
def test_check(record, field, value, outcome):
    rec = rec_class(record)()
    if value is not MISSING:
        setattr(rec, field, value)
    before = dict(vars(rec))
    if outcome is None:
        assert rec._check() is None
    elif isinstance(outcome, tuple):
        with pytest.raises(ConsistencyError) as exc:
            rec._check()
        e = exc.value
        assert type(e) is ConsistencyError
        assert (e.id, e.actual, e.expected) == outcome
        assert type(e.actual) is int
    else:
        with pytest.raises(outcome):
            rec._check()
    assert vars(rec) == before


def test_hardware_check_ignores_the_flags():
    rec = filled("ThreePhaseHardwareConfigurationRec", {"meter_type": 7, "unused": b"xyz"})
    assert rec._check() is None


@pytest.mark.parametrize("record, field, value, room, written", [
    ("MonetaryInfoTransactionDetailsRec", "undecoded_bytes", bytes(range(1, 10)), 17,
     bytes(range(1, 10)) + bytes.fromhex("e80300009cffffff")),
    ("TariffTimeSwitchSettingsRec", "switch_settings", bytes(range(81)), 81, bytes(range(81))),
    ("TariffTimeSwitchSettingsRec", "switch_settings", bytes(range(79)), 80, bytes(range(79)) + b"\xaa"),
    ("PrepayTokenSendRec", "token", "A" * 19, 20, b"A" * 19 + b"\xaa"),
    ("ThreePhaseHardwareConfigurationRec", "unused", b"\x01\x02", 4, b"\xa5\x01\x02\xaa"),
])
def test_wrong_length_is_written_as_it_is(out_stream, record, field, value, room, written):
    _, values = sample(record)
    values[field] = value
    out = out_stream(room, fill=0xAA)
    filled(record, values)._write__seq(out)
    assert out.to_byte_array() == written


def test_token_errors(stream, out_stream):
    rec = ZarnMessage.PrepayTokenSendRec(stream(b"A" * 10 + b"\xff" + b"A" * 9 + b"BB"))
    with pytest.raises(UnicodeDecodeError):
        rec._read()
    assert fields(rec) == {} and rec._io.pos() == 20
    out = out_stream(20)
    with pytest.raises(UnicodeEncodeError):
        filled("PrepayTokenSendRec", {"token": "A" * 19 + "\u20ac"})._write__seq(out)
    with pytest.raises(AttributeError):
        filled("PrepayTokenSendRec", {"token": b"A" * 20})._write__seq(out)
    assert out.pos() == 0 and out.to_byte_array() == bytes(20)


# ---------------------------------------------------------------- enumerated fields


@pytest.mark.parametrize("record, byte", [("LoadSwitchRec", 0x01), ("LoadSwitchRec", 0xFF), ("BacklightRec", 0x1F),
                                          ("BacklightRec", 0x65), ("BacklightRec", 0xFE)])
def test_setting_without_member(stream, out_stream, record, byte):
    rec = rec_class(record)(stream([byte, 0x88]))
    rec._read()
    assert type(rec.setting) is int and rec.setting == byte and rec._io.pos() == 1
    out = out_stream(1)
    with pytest.raises(AttributeError):
        rec._write__seq(out)
    assert out.pos() == 0 and out.to_byte_array() == b"\x00"


@pytest.mark.parametrize("byte", [7, 0xFF])
def test_day_of_week_without_member(stream, out_stream, byte):
    data = bytes.fromhex("180c1f173b3b") + bytes([byte])
    rec = ZarnMessage.TimeRec(stream(data))
    rec._read()
    assert type(rec.day_of_week) is int and rec.day_of_week == byte
    out = out_stream(7)
    with pytest.raises(AttributeError):
        rec._write__seq(out)
    assert out._io.getvalue() == data[:6] + b"\x00" and out.pos() == 6
    rec.day_of_week = DOW.friday
    rec._write__seq(out_stream(7))


@pytest.mark.parametrize("record, field, value, byte", [
    ("LoadSwitchRec", "setting", ZarnMessage.BacklightSettingType.always_on_3p, 0xFF),
    ("BacklightRec", "setting", ZarnMessage.LoadSwitchSettingType.never_button_required, 0x88),
    ("BacklightRec", "setting", types.SimpleNamespace(value=0x42), 0x42),
    ("TimeRec", "day_of_week", types.SimpleNamespace(value=9), 9),
])
def test_enumerated_field_writes_any_value(out_stream, record, field, value, byte):
    data, values = sample(record)
    values[field] = value
    out = out_stream(len(data))
    filled(record, values)._write__seq(out)
    assert out.to_byte_array()[-1] == byte


def test_hardware_flag_of_another_enumeration(out_stream):
    values = hw_fields(0x00, bytes(3))
    values["top_cover_tamper_switch"] = DOW.monday
    out = out_stream(4)
    filled("ThreePhaseHardwareConfigurationRec", values)._write__seq(out)
    assert out.to_byte_array() == b"\x01\x00\x00\x00"


@pytest.mark.parametrize("index", [0, 2, 7])
@pytest.mark.parametrize("flag", [1, True])
def test_hardware_flag_without_value(out_stream, index, flag):
    values = hw_fields(0xFF, b"\x01\x02\x03")
    values[HW_FLAGS[index][0]] = flag
    out = out_stream(4)
    with pytest.raises(AttributeError):
        filled("ThreePhaseHardwareConfigurationRec", values)._write__seq(out)
    # the bits given before stay with the stream's bit writer; no byte is complete yet
    assert out._io.getvalue() == bytes(4)
    assert out.bits_left == index


# ---------------------------------------------------------------- names looked up when they are used


class TestLateBinding:
    @pytest.mark.parametrize("record, hexed, pos, kept", [
        ("LoadSwitchRec", "88", 0, 0),
        ("BacklightRec", "1e", 0, 0),
        ("TimeRec", "180c1f173b3b02", 6, 6),
        ("ThreePhaseHardwareConfigurationRec", "a5000000", 0, 0),
    ])
    @pytest.mark.parametrize("name", ["ZarnMessage", "KaitaiStream"])
    def test_enumeration_is_looked_up_before_the_code_is_read(self, monkeypatch, stream, record, hexed, pos, kept,
                                                              name):
        data = bytes.fromhex(hexed)
        s = stream(data)
        rec = rec_class(record)(s)
        monkeypatch.delattr(zarn_message, name)
        with pytest.raises(NameError) as exc:
            rec._read()
        assert str(exc.value) == "name '%s' is not defined" % name
        assert s.pos() == pos and len(fields(rec)) == kept

    def test_stream_class_is_looked_up_first(self, monkeypatch, stream):
        monkeypatch.delattr(zarn_message, "ZarnMessage")
        monkeypatch.delattr(zarn_message, "KaitaiStream")
        with pytest.raises(NameError, match="KaitaiStream"):
            ZarnMessage.LoadSwitchRec(stream(b"\x88"))._read()

    def test_plain_fields_need_no_names(self, monkeypatch, stream):
        for name in ("ZarnMessage", "KaitaiStream", "kaitaistruct"):
            monkeypatch.delattr(zarn_message, name)
        for record in ("U4leValueRec", "SerialRec", "FirmwareRec", "CsqNetOpRec", "TariffThresholdMaskRec"):
            data, values = sample(record)
            rec = rec_class(record)(stream(data))
            rec._read()
            assert_fields(rec, values)

    def test_enumerations_come_from_the_module_global(self, stream, patch_message_class):
        days = enum.Enum("DayOfWeekType", [("sun", 0), ("mon", 1), ("tue", 2)])
        patch_message_class(DayOfWeekType=days)
        rec = ZarnMessage.TimeRec(stream(bytes.fromhex("180c1f173b3b02")))
        rec._read()
        assert rec.day_of_week is days.tue

    def test_resolve_enum_comes_from_the_module_global(self, monkeypatch, stream):
        calls = []

        class Stream(KaitaiStream):
            @staticmethod
            def resolve_enum(enum_obj, value):
                calls.append((enum_obj, value))
                return ("resolved", value)

        monkeypatch.setattr(zarn_message, "KaitaiStream", Stream)
        rec = ZarnMessage.TimeRec(stream(bytes.fromhex("180c1f173b3b02")))
        rec._read()
        assert rec.day_of_week == ("resolved", 2) and calls == [(DOW, 2)]
        rec = ZarnMessage.ThreePhaseHardwareConfigurationRec(stream(b"\xa5\x00\x00\x00"))
        rec._read()
        assert [c[1] for c in calls[1:]] == [1, 0, 1, 0, 0, 1, 0, 1]
        assert [c[0].__name__ for c in calls[1:4]] == ["ThreePhaseMeterType", "ThreePhaseMiddleOutput",
                                                        "ThreePhaseFittedFlag"]

    @pytest.mark.parametrize("record", RECORD_CLASSES)
    def test_write_base_step_looks_up_its_own_class(self, monkeypatch, out_stream, record):
        data, values = sample(record)
        rec = filled(record, values)
        out = out_stream(len(data))
        monkeypatch.delattr(zarn_message, "ZarnMessage")
        with pytest.raises(NameError) as exc:
            rec._write__seq(out)
        assert str(exc.value) == "name 'ZarnMessage' is not defined"
        assert rec._io is None and out.to_byte_array() == bytes(len(data))
        monkeypatch.setattr(zarn_message, "ZarnMessage", types.SimpleNamespace(), raising=False)
        with pytest.raises(AttributeError, match=record):
            rec._write__seq(out)
        assert rec._io is None and out.to_byte_array() == bytes(len(data))

    def test_consistency_error_comes_from_the_runtime_global(self, monkeypatch, out_stream):
        class Mine(Exception):
            def __init__(self, *args, **kwargs):
                super().__init__(args, kwargs)

        monkeypatch.setattr(zarn_message, "kaitaistruct", types.SimpleNamespace(ConsistencyError=Mine))
        with pytest.raises(Mine):
            filled("TariffTimeSwitchSettingsRec", {"switch_settings": b""})._check()
        with pytest.raises(Mine):
            filled("DefaultRec", {"payload": b""})._write__seq(out_stream(1))

    def test_runtime_global_is_only_needed_to_raise(self, monkeypatch, out_stream):
        monkeypatch.delattr(zarn_message, "kaitaistruct")
        assert filled("MonetaryInfoTransactionDetailsRec", {"undecoded_bytes": bytes(8)})._check() is None
        filled("SerialRec", {"serial": "AB"})._write__seq(out_stream(2))
        for run in (lambda: filled("MonetaryInfoTransactionDetailsRec", {"undecoded_bytes": b""})._check(),
                    lambda: filled("SerialRec", {"serial": "AB"})._write__seq(out_stream(3)),
                    lambda: filled("FirmwareRec", {"version_bytes": [1, 2]})._write__seq(out_stream(1))):
            with pytest.raises(NameError) as exc:
                run()
            assert str(exc.value) == "name 'kaitaistruct' is not defined"


# ---------------------------------------------------------------- the record in a message


def test_hand_built_record_needs_its_links_for_the_message_check():
    m = ZarnMessage(4, ZarnMessage.ObjectIdType.tariff_active_price)
    m.message = filled("U4leValueRec", {"value": 1})
    with pytest.raises(ConsistencyError):
        m._check()
    m.message = ZarnMessage.U4leValueRec(None, m, m._root)
    m.message.value = 1
    assert m._check() is None


# ---------------------------------------------------------------- any stream, any stream state, any value


def test_any_object_with_the_stream_operations():
    class Duck:
        def __init__(self):
            self.calls = []

        def read_u4le(self):
            self.calls.append("read_u4le")
            return 7

        def write_u4le(self, value):
            self.calls.append(("write_u4le", value))

        def read_u1(self):
            self.calls.append("read_u1")
            return 2

        def is_eof(self):
            self.calls.append("is_eof")
            return len(self.calls) > 4

    duck = Duck()
    rec = ZarnMessage.U4leValueRec(duck)
    rec._read()
    rec._write__seq()
    assert rec.value == 7 and duck.calls == ["read_u4le", ("write_u4le", 7)]
    duck = Duck()
    rec = ZarnMessage.TimeRec(duck)
    rec._read()
    assert duck.calls == ["read_u1"] * 7 and rec.year == 2 and rec.day_of_week is DOW.tuesday
    duck = Duck()
    rec = ZarnMessage.FirmwareRec(duck)
    rec._read()
    assert rec.version_bytes == [2, 2] and duck.calls == ["is_eof", "read_u1"] * 2 + ["is_eof"]


@pytest.mark.parametrize("record", ["ReadingRec", "TimeRec", "MonetaryInfoTransactionDetailsRec",
                                    "ThreePhaseHardwareConfigurationRec", "FirmwareRec", "SerialRec"])
def test_stream_over_a_file(record):
    data, values = sample(record)
    with tempfile.TemporaryFile() as fh:
        fh.write(b"\xee" + data)
        fh.seek(1)
        rec = rec_class(record)(KaitaiStream(fh))
        rec._read()
        assert_fields(rec, values)
        fh.seek(0)
        fh.write(bytes(len(data) + 1))
        fh.seek(1)
        filled(record, values)._write__seq(KaitaiStream(fh))
        fh.seek(0)
        assert fh.read() == b"\x00" + data


def test_fields_are_stored_as_they_are_read():
    seen = []

    class Watching(KaitaiStream):
        def read_u1(self):
            seen.append(list(fields(rec)))
            return super().read_u1()

    rec = ZarnMessage.TimeRec(Watching(host_io.BytesIO(bytes.fromhex("180c1f173b3b02"))))
    rec._read()
    assert [len(names) for names in seen] == list(range(7))


def test_fields_and_stream_are_taken_as_they_are_written():
    class Meddling(KaitaiStream):
        def write_u1(self, v):
            super().write_u1(v)
            rec.second = 42

        def write_u4le(self, v):
            super().write_u4le(v)
            reading._io = other

    rec = filled("TimeRec", {"year": 1, "month": 2, "date": 3, "hour": 4, "minute": 5, "second": 6,
                             "day_of_week": DOW.monday})
    out = Meddling(host_io.BytesIO(bytes(7)))
    rec._write__seq(out)
    assert out.to_byte_array() == bytes([1, 2, 3, 4, 5, 42, 1])

    reading = filled("ReadingRec", {"import_active": 1, "export_active": 2, "import_reactive": 3,
                                    "export_reactive": 4})
    first, other = Meddling(host_io.BytesIO(bytes(4))), KaitaiStream(host_io.BytesIO(bytes(12)))
    reading._write__seq(first)
    assert first.to_byte_array() == b"\x01\0\0\0"
    assert other.to_byte_array() == b"\x02\0\0\0\x03\0\0\0\x04\0\0\0"


def test_firmware_list_emptied_while_it_is_written():
    class Emptying(KaitaiStream):
        def write_u1(self, v):
            super().write_u1(v)
            rec.version_bytes.clear()

    rec = filled("FirmwareRec", {"version_bytes": [1, 2, 3]})
    out = Emptying(host_io.BytesIO(bytes(3)))
    with pytest.raises(IndexError):
        rec._write__seq(out)
    assert out.to_byte_array() == b"\x01\0\0"


@pytest.fixture
def reference(monkeypatch):
    """The message class of the pure-Python reference codec."""
    monkeypatch.syspath_prepend(str(BENCH))
    return importlib.import_module("reference.zarn_message").ZarnMessage


def _normalise(value):
    if isinstance(value, enum.Enum):
        return (type(value).__name__, value.name)
    return (type(value), value)


def _as_member_of(message_class, value):
    if isinstance(value, enum.Enum):
        return getattr(getattr(message_class, type(value).__name__), value.name)
    return value


def _read_outcome(message_class, record, data, prepare):
    s = KaitaiStream(host_io.BytesIO(data))
    prepare(s)
    rec = getattr(message_class, record)(s)
    try:
        rec._read()
        error = None
    except Exception as exc:  # compared with the reference, not judged here
        error = type(exc)
    return error, {k: _normalise(v) for k, v in fields(rec).items()}, s.pos(), s.bits_left


def _write_outcome(message_class, record, values, size, prepare):
    s = KaitaiStream(host_io.BytesIO(bytes(size)))
    prepare(s)
    rec = getattr(message_class, record)()
    for k, v in values.items():
        setattr(rec, k, _as_member_of(message_class, v))
    error = error_of(rec._write__seq, s)
    checked = check_outcome(rec)
    return error, s._io.getvalue(), s.pos(), s.bits_left, checked


READ_STATES = {
    "aligned": lambda s: None,
    "three bits read": lambda s: s.read_bits_int_be(3),
    "one byte read": lambda s: s.read_u1(),
}
WRITE_STATES = {
    "aligned": lambda s: None,
    "three bits pending": lambda s: s.write_bits_int_be(3, 5),
    "one bit byte written": lambda s: s.write_bits_int_be(8, 0xA5),
}
ODD_VALUES = [-1, 0, 255, 256, 65536, 2 ** 31, 2 ** 32, 10 ** 30, 1.5, "x", "AB\xe9", None, b"ab", bytearray(b"abc"),
              True, [1, 2], DOW.saturday]


@pytest.mark.parametrize("record", RECORD_CLASSES)
def test_reads_in_any_stream_state_as_the_reference(reference, record):
    data, _ = sample(record)
    for state, prepare in READ_STATES.items():
        for payload in (b"\x99" + data, b"\x99" + data + b"\x01\x02", b"\x99" + data[:-1], b"\x99\xb0" + data):
            ours = _read_outcome(ZarnMessage, record, payload, prepare)
            assert ours == _read_outcome(reference, record, payload, prepare), (state, payload.hex())


@pytest.mark.parametrize("record", RECORD_CLASSES)
def test_writes_of_any_value_as_the_reference(reference, record):
    data, values = sample(record)
    for field in values:
        for odd in ODD_VALUES:
            changed = dict(values)
            changed[field] = odd
            for state, prepare in WRITE_STATES.items():
                for size in (len(data), len(data) + 1, len(data) + 3):
                    ours = _write_outcome(ZarnMessage, record, changed, size, prepare)
                    assert ours == _write_outcome(reference, record, changed, size, prepare), \
                        (field, odd, state, size)
