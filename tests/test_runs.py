"""Every record class of the codecs goes by the runs: reading and writing a sample of each on the runtime's own
KaitaiStream calls none of the runtime's per-field stream methods, and a trivial subclass of it, which the runs do
not take, reads the same values field by field, through those methods.

The calls are counted by a profile hook, which sees a call of the runtime's Python methods without changing them:
a method patched onto KaitaiStream would change the class the engine watches, and the engine would rightly go
field by field.
"""

import enum
import importlib
import pkgutil
from io import BytesIO

import pytest
from kaitaistruct import KaitaiStream, ReadWriteKaitaiStruct

import zarn_frame_protocol.generated
from conftest import FORCED_GENERIC, runtime_calls

FRAME = bytes.fromhex("7e1f" "01" "0a0b0c" "02" "0d0e0f" "02" "01") + bytes(range(18)) + bytes.fromhex("abcd")
EVENT_LOG = bytes([10]) + bytes(range(60))
BLOCK_HEADER = bytes.fromhex("80510100" "0807" "02" "010203" "040506")
BLOCK = BLOCK_HEADER + bytes.fromhex("0200") + bytes(range(20))


def message(oid):
    return lambda cls: (7, cls.ObjectIdType[oid])


# A sample of every record class of the codecs, by module and qualified name: what the class is built with before
# the stream, and the stream's bytes, every one of them read. `by_calls` marks a class whose write goes through the
# runtime's own methods: bytes or text to the end of the stream, written whole, then the stream's end checked.
SAMPLES = {
    "zarn_data.ZarnData": ((5,), b"\x01abcd"),
    "zarn_default_request_response.ZarnDefaultRequestResponse": ((8,), bytes(range(8))),
    "zarn_event_log_request.ZarnEventLogRequest": ((), bytes(range(4))),
    "zarn_event_log_response.ZarnEventLogResponse": ((), EVENT_LOG),
    "zarn_event_log_response.ZarnEventLogResponse.EventRec": ((), bytes(range(6))),
    "zarn_frame.ZarnFrame": ((), FRAME),
    "zarn_message.ZarnMessage": (message("time"), bytes.fromhex("180c1f173b3b02")),
    "zarn_profile_log_1_record.ZarnProfileLog1Record": ((), bytes(range(14))),
    "zarn_profile_log_1_response.ZarnProfileLog1Response": ((), bytes(range(60))),
    "zarn_profile_log_record_status.ZarnProfileLogRecordStatus": ((), b"\x01\x80"),
    "zarn_profile_log_request.ZarnProfileLogRequest": ((), bytes(range(4))),
    "zarn_profile_log_response.ZarnProfileLogResponse": ((85,), bytes(range(84))),
    "zarn_profile_three_phase_interval_record.ZarnProfileThreePhaseIntervalRecord": ((2,), bytes(range(10))),
    "zarn_profile_three_phase_interval_record_status.ZarnProfileThreePhaseIntervalRecordStatus": ((), b"\x01\x80"),
    "zarn_profile_three_phase_intervals_block_header.ZarnProfileThreePhaseIntervalsBlockHeader": ((), BLOCK_HEADER),
    "zarn_profile_three_phase_intervals_request.ZarnProfileThreePhaseIntervalsRequest": ((), bytes(range(1, 14))),
    "zarn_profile_three_phase_intervals_response_block.ZarnProfileThreePhaseIntervalsResponseBlock": ((), BLOCK),
    "zarn_profile_three_phase_intervals_response_frame.ZarnProfileThreePhaseIntervalsResponseFrame":
        ((20,), bytes(range(20))),
}
PAYLOADS = {
    "MonetaryInfoTransactionCountRec": "0102", "ThreePhaseInstantaneousVoltageL1Rec": "0102",
    "SerialRec": "3132", "PrepayBalanceRec": "010203f4", "ReadingRec": "00112233445566778899aabbccddeeff",
    "PrepayTokenSendRec": "3132333435363738393031323334353637383930", "U1ValueRec": "07",
    "ThreePhaseHardwareConfigurationRec": "a5010203", "LoadSwitchRec": "66",
    "MonetaryInfoTransactionDetailsRec": "0102030405060708090a0b0cfdfeff00", "CsqNetOpRec": "5a",
    "TariffThresholdMaskRec": "a5", "ThreePhaseInstantaneousVoltageL3Rec": "0102", "FlagRec": "01",
    "InstantaneousVoltageRec": "0102", "FirmwareRec": "010203", "ThreePhaseInstantaneousVoltageL2Rec": "0102",
    "U4leValueRec": "01020304", "HardwareRec": "3132", "BacklightRec": "02", "TariffTimeSwitchSettingsRec": "07" * 80,
    "TariffThresholdValuesRec": "0102030405060708090a0b0c0d0e", "TimeRec": "180c1f173b3b02", "DefaultRec": "0102",
    "InstantaneousActivePowerRec": "0102",
}
SAMPLES.update({f"zarn_message.ZarnMessage.{name}": ((), bytes.fromhex(hex_bytes))
                for name, hex_bytes in PAYLOADS.items()})
BY_CALLS = {f"zarn_message.ZarnMessage.{name}" for name in ("SerialRec", "FirmwareRec", "HardwareRec", "DefaultRec")}
# Records that write an enumeration member's value: under ZARN_FORCE_GENERIC=1 it goes through Enum's `value`
# property, and its field by the stream's own call (conftest.ENUM_VALUES_CALLED).
WRITE_ENUM_VALUES = {"zarn_data.ZarnData", "zarn_frame.ZarnFrame", "zarn_message.ZarnMessage",
                     "zarn_profile_three_phase_intervals_request.ZarnProfileThreePhaseIntervalsRequest",
                     *(f"zarn_message.ZarnMessage.{name}"
                       for name in ("BacklightRec", "LoadSwitchRec", "ThreePhaseHardwareConfigurationRec", "TimeRec"))}


def record_classes():
    """Every record class that the codecs define, nested ones included, by module and qualified name."""
    found = {}

    def walk(cls, path):
        found[path] = cls
        for name, v in vars(cls).items():
            if isinstance(v, type) and not issubclass(v, enum.Enum) and v.__qualname__ == f"{cls.__qualname__}.{name}":
                walk(v, f"{path}.{name}")

    for info in pkgutil.iter_modules(zarn_frame_protocol.generated.__path__):
        module = importlib.import_module(f"{zarn_frame_protocol.generated.__name__}.{info.name}")
        for name, v in vars(module).items():
            if isinstance(v, type) and issubclass(v, ReadWriteKaitaiStruct) and v.__module__ == module.__name__:
                walk(v, f"{info.name}.{name}")
    return found


CLASSES = record_classes()


def state(rec):
    """What a record read holds, its records' too, without its links."""
    if isinstance(rec, list):
        return [state(x) for x in rec]
    if not isinstance(rec, ReadWriteKaitaiStruct):
        return rec
    return {k: state(v) for k, v in vars(rec).items() if k not in ("_io", "_parent", "_root")}


def read_and_write(cls, path):
    """The runtime calls of a read and of a write of the sample of `path` by `cls`, and what the read holds."""
    args, content = SAMPLES[path]
    rec = cls(*(args(cls) if callable(args) else args), KaitaiStream(BytesIO(content)))
    read_calls = runtime_calls(rec._read)
    out = KaitaiStream(BytesIO(bytearray(len(content))))
    write_calls = runtime_calls(lambda: rec._write__seq(out))
    out.write_back_child_streams()  # the frame's data field, written back outside the count
    assert out.to_byte_array() == content
    return read_calls, write_calls, state(rec)


def test_every_record_class_has_a_sample():
    assert set(CLASSES) == set(SAMPLES)


@pytest.mark.parametrize("path", sorted(SAMPLES))
def test_the_runs_take_every_record(path):
    cls = CLASSES[path]
    read_calls, write_calls, values = read_and_write(cls, path)
    assert read_calls == []
    assert (write_calls != []) == (path in BY_CALLS or (FORCED_GENERIC and path in WRITE_ENUM_VALUES)), write_calls
    # A trivial subclass goes field by field, its fields through the runtime's methods, to the same values. (The
    # message reads nothing of its own: its payload record, of the module's own class, still goes by the runs.)
    sub = type(cls.__name__, (cls,), {"__qualname__": cls.__qualname__, "__module__": cls.__module__})
    sub_read, sub_write, sub_values = read_and_write(sub, path)
    assert sub_values == values
    assert (sub_read != [] and sub_write != []) == (cls.__name__ != "ZarnMessage"), (sub_read, sub_write)
