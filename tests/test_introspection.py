"""What introspection shows of the package: inspect.signature and help() give every class's and function's
parameters as the plain Python code of the same records has them (bench/reference, where it has the record)."""

import enum
import gc
import importlib
import inspect
import pathlib
import pkgutil
import pydoc
import struct
import sys
import types
import weakref
from io import BytesIO

import pytest
from kaitaistruct import (ConsistencyError, EndOfStreamError, InvalidArgumentError, KaitaiStream, ReadWriteKaitaiStruct,
                         ValidationNotEqualError)

import zarn_frame_protocol
import zarn_frame_protocol.generated
from zarn_frame_protocol import util, zarn_profile_log_2_response
from zarn_frame_protocol.generated import (zarn_profile_three_phase_intervals_block_header,
                                           zarn_profile_three_phase_intervals_response_block,
                                           zarn_profile_three_phase_intervals_response_frame)
from zarn_frame_protocol.generated.zarn_data import ZarnData
from zarn_frame_protocol.generated.zarn_frame import ZarnFrame
from zarn_frame_protocol.generated.zarn_message import ZarnMessage

BENCH = pathlib.Path(__file__).resolve().parent.parent / "bench"
REFERENCE = BENCH / "reference"

_LINKS = "_io=None, _parent=None, _root=None"
# What the records without a plain Python counterpart in bench/reference are built with, and the package's
# functions, by module (relative to the package) and qualified name.
CONSTRUCTION = {
    "generated.zarn_default_request_response.ZarnDefaultRequestResponse": f"(len_data, {_LINKS})",
    "generated.zarn_event_log_request.ZarnEventLogRequest": f"({_LINKS})",
    "generated.zarn_event_log_response.ZarnEventLogResponse": f"({_LINKS})",
    "generated.zarn_event_log_response.ZarnEventLogResponse.EventRec": f"({_LINKS})",
    "generated.zarn_profile_log_request.ZarnProfileLogRequest": f"({_LINKS})",
    "generated.zarn_profile_log_response.ZarnProfileLogResponse": f"(len_data, {_LINKS})",
    "generated.zarn_profile_three_phase_intervals_request.ZarnProfileThreePhaseIntervalsRequest": f"({_LINKS})",
    "zarn_data.ZarnData": f"(len_data, {_LINKS})",
    "zarn_default_request_response.ZarnDefaultRequestResponse": f"(len_data, {_LINKS})",
    "zarn_event_log_response.ZarnEventLogResponse": f"({_LINKS})",
    "zarn_profile_log_1_response.ZarnProfileLog1Response": f"({_LINKS})",
    "zarn_profile_log_2_response.ZarnProfileLog2Response": f"(with_payload, {_LINKS})",
    "zarn_profile_log_request.ZarnProfileLogRequest": f"({_LINKS})",
    "zarn_profile_three_phase_interval_record.ZarnProfileThreePhaseIntervalRecord": f"(num_channels, {_LINKS})",
    "zarn_profile_three_phase_intervals_block_header.ZarnProfileThreePhaseIntervalsBlockHeader": f"({_LINKS})",
    "zarn_profile_three_phase_intervals_response_block.ZarnProfileThreePhaseIntervalsResponseBlock": f"({_LINKS})",
    "zarn_profile_three_phase_intervals_response_frame.ZarnProfileThreePhaseIntervalsResponseFrame":
        f"(len_data, {_LINKS})",
}
FUNCTIONS = {
    "util.zarn_datetime_to_epoch_seconds": "(ts)",
    "util.zarn_encode_datetime_to_time_rec": "(ts)",
    "util.zarn_scale_price_amount": "(amount)",
    "util.zarn_upscale_price_amount": "(amount)",
    "util.zarn_encode_object_id": "(object_id)",
    "util.zarn_encode_u3be": "(value)",
    "util.zarn_encode_timestamp_as_u4le_rec": "(ts)",
    "util.zarn_encode_amount_as_u4le_rec": "(amount)",
    "util.zarn_encode_u4le_rec": "(value)",
    "util.zarn_format_firmware_version": "(v_raw)",
    "util.zarn_obis_triplet_to_decimal": "(triplet_str)",
    "zarn_default_request_response.zarn_default_request_response_pretty_print": "(rec)",
    "zarn_event_log_response.zarn_event_rec_pretty_print": "(rec)",
    "zarn_profile_log_1_response.zarn_profile_log_1_response_pretty_print": "(rec)",
    "zarn_profile_log_2_response.zarn_profile_log_2_response_pretty_print": "(rec)",
    "zarn_profile_log_request.zarn_profile_log_request_pretty_print": "(rec)",
    "zarn_profile_three_phase_interval_record.zarn_profile_three_phase_interval_record_pretty_print": "(rec)",
    "zarn_profile_three_phase_interval_record_status.zarn_profile_three_phase_interval_record_status_pretty_print":
        "(status)",
    "zarn_profile_three_phase_intervals_block_header.zarn_profile_three_phase_intervals_block_header_pretty_print":
        "(rec)",
    "zarn_profile_three_phase_intervals_response_block.zarn_profile_three_phase_intervals_response_block_pretty_print":
        "(rec)",
    "zarn_profile_three_phase_intervals_response_frame.zarn_profile_three_phase_intervals_response_frame_pretty_print":
        "(rec)",
}
# The methods that every record class and presentation class has, whatever its parameters.
METHODS = {"_read": "(self)", "_fetch_instances": "(self)", "_write__seq": "(self, io=None)", "_check": "(self)",
           "__str__": "(self)"}


def ours(v):
    """Whether `v` is a function of the package's own function type."""
    return type(v).__name__ == "function" and not isinstance(v, types.FunctionType)


def package_modules():
    found = []
    for pkg in (zarn_frame_protocol, zarn_frame_protocol.generated):
        for info in pkgutil.iter_modules(pkg.__path__):
            found.append(importlib.import_module(f"{pkg.__name__}.{info.name}"))
    return found


def class_items(cls, path):
    """(path, object) of a record class, its own functions (a property by its getter) and, the same way, its
    nested record classes."""
    yield path, cls
    for name, v in vars(cls).items():
        if isinstance(v, property):
            v = v.fget
        if isinstance(v, type) and not issubclass(v, enum.Enum) and v.__qualname__ == f"{cls.__qualname__}.{name}":
            yield from class_items(v, f"{path}.{name}")
        elif ours(v):
            yield f"{path}.{name}", v


def package_items():
    """Every class of the package and every function of its own type, by module (relative to the package) and
    qualified name: what a module defines, not what it imports."""
    items = {}
    for module in package_modules():
        short = module.__name__.removeprefix("zarn_frame_protocol.")
        for name, v in vars(module).items():
            if isinstance(v, type) and v.__module__ == module.__name__:
                items.update(class_items(v, f"{short}.{name}"))
            elif ours(v) and v.__module__ == module.__name__:
                items[f"{short}.{name}"] = v
    return items


ITEMS = package_items()


@pytest.fixture(scope="module")
def reference():
    """The plain Python codecs' modules, by the name of the generated module they stand for."""
    sys.path.insert(0, str(BENCH))
    try:
        return {f"generated.{p.stem}": importlib.import_module(f"reference.{p.stem}")
                for p in sorted(REFERENCE.glob("zarn_*.py"))}
    finally:
        sys.path.remove(str(BENCH))


def expected_signature(path, reference):
    """The signature that the plain Python code of `path` has: the reference's own where it has the record,
    else what the tables above say."""
    for mod_name, mod in reference.items():
        if path.startswith(mod_name + "."):
            obj = mod
            for part in path.removeprefix(mod_name + ".").split("."):
                obj = getattr(obj, part, None)
            if isinstance(obj, property):
                obj = obj.fget
            if obj is not None:
                return str(inspect.signature(obj))
    if path in CONSTRUCTION:
        return CONSTRUCTION[path]
    if path in FUNCTIONS:
        return FUNCTIONS[path]
    owner, _, name = path.rpartition(".")
    if name == "__init__":
        return "(self, " + expected_signature(owner, reference)[1:]
    return METHODS[name]


def test_the_walk_finds_every_kind_of_thing():
    # The table below is only as good as the walk: records, nested records, methods, properties, functions.
    assert {"generated.zarn_message.ZarnMessage.TimeRec._write__seq", "generated.zarn_frame.ZarnFrame.len_data",
            "generated.zarn_event_log_response.ZarnEventLogResponse.EventRec", "util.zarn_encode_u3be",
            "zarn_profile_log_2_response.ZarnProfileLog2Response.__init__",
            "zarn_data.ZarnData.__str__"} <= set(ITEMS)
    assert set(CONSTRUCTION) | set(FUNCTIONS) <= set(ITEMS)


@pytest.mark.parametrize("path", sorted(ITEMS))
def test_signature_is_the_plain_python_codes(path, reference):
    assert str(inspect.signature(ITEMS[path])) == expected_signature(path, reference)


def test_signatures_through_instances_and_bound_methods():
    msg = ZarnMessage(3, 0)
    assert str(inspect.signature(msg._write__seq)) == "(io=None)"
    assert str(inspect.signature(msg._check)) == "()"
    assert str(inspect.signature(ZarnFrame()._read)) == "()"
    sig = inspect.signature(ZarnMessage)
    assert list(sig.parameters) == ["len_message", "object_id", "_io", "_parent", "_root"]
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD for p in sig.parameters.values())
    assert [p.default for p in sig.parameters.values()] == [inspect.Parameter.empty] * 2 + [None] * 3
    bound = sig.bind(1, 2, _root=3)  # what the call accepts, the signature accepts
    assert ZarnMessage(*bound.args, **bound.kwargs)._root == 3
    log2 = zarn_profile_log_2_response.ZarnProfileLog2Response
    assert inspect.getfullargspec(log2.__init__).args == ["self", "with_payload", "_io", "_parent", "_root"]


def test_help_shows_every_parameter():
    # pydoc writes "(...)" for a routine whose signature it cannot find.
    for module in package_modules():
        text = pydoc.render_doc(module, renderer=pydoc.plaintext)
        assert "(...)" not in text, module.__name__
    text = pydoc.render_doc(ZarnFrame, renderer=pydoc.plaintext)
    assert " |  ZarnFrame(_io=None, _parent=None, _root=None)\n" in text
    assert " |  __init__(self, _io=None, _parent=None, _root=None)\n" in text
    assert "    zarn_datetime_to_epoch_seconds(ts)\n" in pydoc.render_doc(util, renderer=pydoc.plaintext)


def public_items(cls, path):
    """(path, object, its own docstring) of a public class, its public nested classes (enumerations included)
    and its public functions and properties (a property by its getter)."""
    yield path, cls, vars(cls).get("__doc__")
    for name, v in vars(cls).items():
        if name.startswith("_"):
            continue
        if isinstance(v, property):
            yield f"{path}.{name}", v, v.fget.__doc__
        elif isinstance(v, type) and v.__qualname__ == f"{cls.__qualname__}.{name}":
            yield from public_items(v, f"{path}.{name}")
        elif callable(v):
            yield f"{path}.{name}", v, v.__doc__


def test_every_module_class_and_function_has_a_docstring_of_its_own():
    found = []
    for module in [zarn_frame_protocol, zarn_frame_protocol.generated, *package_modules()]:
        found.append((module.__name__, module, module.__doc__))
        for name, v in vars(module).items():
            if name.startswith("_") or getattr(v, "__module__", None) != module.__name__:
                continue  # what a module imports is documented where it is defined
            if isinstance(v, type):
                found.extend(public_items(v, f"{module.__name__}.{name}"))
            elif callable(v):
                found.append((f"{module.__name__}.{name}", v, v.__doc__))
    assert {"zarn_frame_protocol.util", "zarn_frame_protocol.util.zarn_encode_u3be",
            "zarn_frame_protocol.generated.zarn_frame.ZarnFrame.AckNakCodes",
            "zarn_frame_protocol.generated.zarn_frame.ZarnFrame.len_data",
            "zarn_frame_protocol.generated.zarn_message.ZarnMessage.TimeRec",
            "zarn_frame_protocol.zarn_data.ZarnData",
            "zarn_frame_protocol.zarn_event_log_response.zarn_event_rec_pretty_print"} <= {p for p, _, _ in found}
    assert [path for path, _, doc in found if not (isinstance(doc, str) and doc.strip())] == []
    # Every record class's docstring lists its fields (the message's one, `message`, is not in a table).
    records = [(path, doc) for path, v, doc in found
               if isinstance(v, type) and issubclass(v, ReadWriteKaitaiStruct) and v is not ZarnMessage]
    assert len(records) > 40
    assert [path for path, doc in records if "\n\nFields, in the order of the stream:\n" not in doc] == []
    text = pydoc.render_doc(ZarnFrame, renderer=pydoc.plaintext)
    for field in ("frame_delimeter: 1 byte, always 7e", "frame_length: u1", "destination_device_type: 1 byte",
                  "destination_address: 3 bytes", "source_device_type: 1 byte", "source_address: 3 bytes",
                  "control: u1", "data: a generated.zarn_data.ZarnData of len_data bytes", "crc16: 2 bytes"):
        assert f" |      {field}" in text


def _read(cls, raw, *params):
    rec = cls(*params, KaitaiStream(BytesIO(raw)))
    rec._read()
    return rec


def _changed(rec, **values):
    for name, value in values.items():
        setattr(rec, name, value)
    return rec


def _write(rec, size):
    rec._write(KaitaiStream(BytesIO(bytearray(size))))


_TIME = bytes.fromhex("1a0c11091e0004")
_BLOCK = bytes.fromhex("100e0000" "0807" "01" "010203" "0100" "05000000" "0000")
_TPF = zarn_profile_three_phase_intervals_response_frame.ZarnProfileThreePhaseIntervalsResponseFrame
_HEADER = zarn_profile_three_phase_intervals_block_header.ZarnProfileThreePhaseIntervalsBlockHeader
_RESPONSE_BLOCK = zarn_profile_three_phase_intervals_response_block.ZarnProfileThreePhaseIntervalsResponseBlock


def _check_block_with_an_interval_of_two_channels():
    block = _read(_RESPONSE_BLOCK, _BLOCK)
    block.intervals[0].num_channels = 2
    block._check()


# What a record's docstring says one of its methods raises (derived from its field table), and a call that
# raises it.
RAISES = {
    "frame: delimiter": (ZarnFrame, "_read(), _check(): kaitaistruct.ValidationNotEqualError when frame_delimeter",
                         ValidationNotEqualError, lambda: _read(ZarnFrame, bytes.fromhex("7f1101"))),
    "time: short": (ZarnMessage.TimeRec, "_read(): kaitaistruct.EndOfStreamError when the stream ends",
                    EndOfStreamError, lambda: _read(ZarnMessage.TimeRec, _TIME[:3])),
    "time: year": (ZarnMessage.TimeRec, "_write(io): struct.error when a number of year,", struct.error,
                   lambda: _write(_changed(_read(ZarnMessage.TimeRec, _TIME), year=300), 7)),
    "time: day": (ZarnMessage.TimeRec, "_write(io): AttributeError when day_of_week holds a plain int", AttributeError,
                  lambda: _write(_changed(_read(ZarnMessage.TimeRec, _TIME), day_of_week=4), 7)),
    "time: small io": (ZarnMessage.TimeRec, "_write(io): kaitaistruct.EndOfStreamError when `io` is smaller",
                       EndOfStreamError, lambda: _write(_read(ZarnMessage.TimeRec, _TIME), 6)),
    "serial": (ZarnMessage.SerialRec, "_read(): UnicodeDecodeError when serial has a byte outside ASCII",
               UnicodeDecodeError, lambda: _read(ZarnMessage.SerialRec, b"\xff1")),
    "default: io goes on": (ZarnMessage.DefaultRec, "_write(io): kaitaistruct.ConsistencyError when `io` goes on",
                            ConsistencyError, lambda: _write(_read(ZarnMessage.DefaultRec, b"ab"), 3)),
    "firmware: io ends": (ZarnMessage.FirmwareRec, "_write(io): kaitaistruct.ConsistencyError when `io` does not end",
                          ConsistencyError, lambda: _write(_read(ZarnMessage.FirmwareRec, b"ab"), 1)),
    "data: size": (ZarnData, "_check(): kaitaistruct.ConsistencyError when message is not of its size",
                   ConsistencyError, lambda: _changed(_read(ZarnData, b"\x01ab", 3), message=b"a")._check()),
    "response frame: size": (_TPF, "_read(): kaitaistruct.InvalidArgumentError when the size of frame_data",
                             InvalidArgumentError, lambda: _read(_TPF, bytes(4), 1)),
    "response frame: flag": (_TPF, "_write(io): kaitaistruct.InvalidArgumentError when block_is_last_flag",
                             InvalidArgumentError,
                             lambda: _write(_changed(_read(_TPF, bytes(4), 4), block_is_last_flag=2), 4)),
    "header: item": (_HEADER, "_check(): kaitaistruct.ConsistencyError when an item of channel_ids", ConsistencyError,
                     lambda: _changed(_read(_HEADER, _BLOCK), channel_ids=[b"12"])._check()),
    "block: count": (_RESPONSE_BLOCK, "_check(): kaitaistruct.ConsistencyError when intervals has not its count",
                     ConsistencyError, lambda: _changed(_read(_RESPONSE_BLOCK, _BLOCK), num_intervals=2)._check()),
    "block: parameters": (_RESPONSE_BLOCK, "_check(): kaitaistruct.ConsistencyError when intervals holds other",
                          ConsistencyError, _check_block_with_an_interval_of_two_channels),
}


@pytest.mark.parametrize("case", RAISES)
def test_a_record_raises_what_its_docstring_says(case):
    cls, entry, error, call = RAISES[case]
    assert entry in " ".join(cls.__doc__.split("\nRaises:\n")[1].split())
    with pytest.raises(error):
        call()


def test_a_signature_set_on_a_function_is_its_own():
    # As on a Python function, `__signature__` may be set, is found first, and may be deleted again.
    fn = util.zarn_encode_u3be
    mine = inspect.Signature([inspect.Parameter("x", inspect.Parameter.POSITIONAL_ONLY)])
    fn.__signature__ = mine
    try:
        assert inspect.signature(fn) is mine and vars(fn)["__signature__"] is mine
        assert str(inspect.signature(util.zarn_encode_u4le_rec)) == "(value)"
    finally:
        del fn.__signature__
    assert str(inspect.signature(fn)) == "(value)" and "__signature__" not in vars(fn)
    with pytest.raises(AttributeError, match="'zarn_frame_protocol.function' object has no attribute '__signature__'"):
        del fn.__signature__


def _frame(frame_cls, data_cls):
    data = data_cls(2)
    data.format = data_cls.RecordFormat.default
    data.message = b"\x33"
    f = frame_cls()
    for name, value in dict(frame_delimeter=b"\x7e", frame_length=14, destination_device_type=b"\x01",
                            destination_address=b"\x0a\x0b\x0c", source_device_type=b"\x02",
                            source_address=b"\x0d\x0e\x0f", control=0, data=data, crc16=b"\xab\xcd").items():
        setattr(f, name, value)
    return f


def _handler_after_write(frame):
    frame._write__seq(KaitaiStream(BytesIO(bytes(15))))
    return frame.data._io, frame.data._io.write_back_handler.handler


def test_write_back_handler_signature_and_defaults(reference):
    theirs_child, theirs = _handler_after_write(_frame(reference["generated.zarn_frame"].ZarnFrame,
                                                       reference["generated.zarn_data"].ZarnData))
    child, handler = _handler_after_write(_frame(ZarnFrame, ZarnData))
    sig = inspect.signature(handler)
    assert str(sig).replace(repr(child), "S") == str(inspect.signature(theirs)).replace(repr(theirs_child), "S")
    assert sig.parameters["_io__raw_data"].default is child and handler.__defaults__ == (child,)


def test_write_back_handler_shows_its_default_once_its_stream_is_gone(out_stream):
    # Once it has run, a handler holds its stream weakly; when the stream is gone, its signature and
    # __defaults__ show the dead reference that stands for it, and a call that needs it fails as before.
    f = _frame(ZarnFrame, ZarnData)
    gc.disable()
    try:
        f._write(out_stream(15))
        handler = f.data._io.write_back_handler.handler
        gone = weakref.ref(f.data._io)
        assert inspect.signature(handler).parameters["_io__raw_data"].default is gone()
        f._write(out_stream(15))
        assert gone() is None  # looking at the signature kept nothing alive
        (shown,) = handler.__defaults__
        assert type(shown) is weakref.ReferenceType and shown() is None
        sig = inspect.signature(handler)
        assert list(sig.parameters) == ["parent", "_io__raw_data"] and sig.parameters["_io__raw_data"].default is shown
        with pytest.raises(ReferenceError, match=r"handler\(\): the default of its last parameter no longer"):
            handler(out_stream(2))
        parent = out_stream(2)
        handler(parent, KaitaiStream(BytesIO(b"\x01\x33")))  # with the stream given it still writes back
        assert parent.to_byte_array() == b"\x01\x33"
    finally:
        gc.enable()
