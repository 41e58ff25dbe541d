"""What introspection shows of the package: inspect.signature and help() give every class's and function's
parameters as the plain Python code of the same records has them (bench/reference, where it has the record)."""

import builtins
import enum
import gc
import importlib
import inspect
import pathlib
import pkgutil
import pydoc
import re
import sys
import types
import weakref
from io import BytesIO

import pytest
from kaitaistruct import KaitaiStream, KaitaiStruct, ReadWriteKaitaiStruct

import message_cases
import zarn_frame_protocol
import zarn_frame_protocol.generated
from zarn_frame_protocol import util, zarn_profile_log_2_response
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


# ---------------------------------------------------------------- the errors that the docstrings list
# Every record class's docstring lists, under "Raises:", the errors its methods raise for bad bytes or values, each
# entry derived from its fields' kinds. Each entry is run here, for every field it names, on a sound record of the
# class; and the other way round, bad values put into each field of the record, and bytes cut short or sizes
# made wrong, raise nothing that no entry lists.

_EVENT = "01000000 05 06"
_PL1_RECORD = "01000000 0100 02000000 03000000"
_PL_RESPONSE = "01020304" + "ab" * 80
_INTERVAL = "01000000 02000000 0180"
_HEADER = "100e0000 0807 02 010203 040506"
# A sound record of each record class, by module and qualified name (the package root's and the generated one's
# alike): the parameters it is built with and the bytes it reads, whole.
SOUND = {
    "zarn_data.ZarnData": ((4,), "01ffc802"),
    "zarn_default_request_response.ZarnDefaultRequestResponse": ((6,), "ffc802 01 abcd"),
    "zarn_event_log_request.ZarnEventLogRequest": ((), "ffc803 05"),
    "zarn_event_log_response.ZarnEventLogResponse": ((), "02" + _EVENT + "02000000 07 08"),
    "zarn_event_log_response.ZarnEventLogResponse.EventRec": ((), _EVENT),
    "zarn_frame.ZarnFrame": ((), "7e 10 01 0a0b0c 02 0d0e0f 01 01ffc802 1234"),
    "zarn_profile_log_1_record.ZarnProfileLog1Record": ((), _PL1_RECORD),
    "zarn_profile_log_1_response.ZarnProfileLog1Response": ((), "5f000001" + _PL1_RECORD * 4),
    "zarn_profile_log_record_status.ZarnProfileLogRecordStatus": ((), "0180"),
    "zarn_profile_log_request.ZarnProfileLogRequest": ((), "5f000001"),
    "zarn_profile_log_response.ZarnProfileLogResponse": ((85,), _PL_RESPONSE),
    "zarn_profile_log_2_response.ZarnProfileLog2Response": ((True,), _PL_RESPONSE),
    "zarn_profile_three_phase_interval_record.ZarnProfileThreePhaseIntervalRecord": ((2,), _INTERVAL),
    "zarn_profile_three_phase_interval_record_status.ZarnProfileThreePhaseIntervalRecordStatus": ((), "0180"),
    "zarn_profile_three_phase_intervals_block_header.ZarnProfileThreePhaseIntervalsBlockHeader": ((), _HEADER),
    "zarn_profile_three_phase_intervals_request.ZarnProfileThreePhaseIntervalsRequest":
        ((), "01 00000001 00000002 ffffffff"),
    "zarn_profile_three_phase_intervals_response_block.ZarnProfileThreePhaseIntervalsResponseBlock":
        ((), _HEADER + "0200" + _INTERVAL * 2),
    "zarn_profile_three_phase_intervals_response_frame.ZarnProfileThreePhaseIntervalsResponseFrame":
        ((4,), "8102 abcd"),
    **{f"zarn_message.ZarnMessage.{name}": ((), content) for name, (content, _) in message_cases.SAMPLES.items()},
}
RECORDS = {path: v for path, v in ITEMS.items()
           if isinstance(v, type) and "\nFields, in the order of the stream:\n" in (vars(v).get("__doc__") or "")}


def doc_section(cls, heading):
    """The lines under `heading` in the class's docstring, each entry's lines made one."""
    text = vars(cls)["__doc__"].split(f"\n{heading}\n")
    lines = text[1].split("\n\n")[0].splitlines() if len(text) > 1 else []
    entries = []
    for line in lines:
        if line.startswith("        "):
            entries[-1] += " " + line.strip()
        else:
            entries.append(line.strip())
    return entries


def raises_entries(cls):
    """(methods, error class, condition) of each entry of the class's docstring under "Raises:"."""
    found = []
    for entry in doc_section(cls, "Raises:"):
        m = re.fullmatch(r"((?:_\w+\((?:io)?\), )*_\w+\((?:io)?\)): ([\w.]+) when (.+)", entry)
        assert m, entry
        module, _, name = m[2].rpartition(".")
        error = getattr(importlib.import_module(module) if module else builtins, name)
        found.append(([method.partition("(")[0] for method in m[1].split(", ")], error, m[3]))
    return found


def field_kinds(cls):
    """Each field's name and what the docstring says of it."""
    return dict(entry.split(": ", 1) for entry in doc_section(cls, "Fields, in the order of the stream:"))


def _raised(run):
    try:
        run()
    except Exception as exc:
        return exc
    return None


class Sound:
    """A class's sound record and what can be done to it."""

    def __init__(self, path):
        self.cls = RECORDS[path]
        params, content = SOUND[path.removeprefix("generated.")]
        self.params, self.content = params, bytes.fromhex(content.replace(" ", ""))
        self.fields = field_kinds(self.cls)
        rec = self.record()
        assert rec._io.pos() == len(self.content) and rec._io.is_eof(), "a sample read whole"
        assert self.written(rec) == self.content and rec._check() is None, "a sound sample"

    def record(self, **values):
        """The record read from the sound bytes, then `values` set on it, and values derived from its fields
        computed anew."""
        rec = self.cls(*self.params, KaitaiStream(BytesIO(self.content)))
        rec._read()
        if values:
            for name, value in values.items():
                setattr(rec, name, value)
            for name in [name for name in vars(rec) if name.startswith("_m_")]:
                delattr(rec, name)
        return rec

    def written(self, rec, size=None):
        out = BytesIO(bytearray(len(self.content) if size is None else size))
        rec._write(KaitaiStream(out))
        return out.getvalue()

    def read(self, content, params=None):
        """What reading `content` raises."""
        return _raised(lambda: self.cls(*(self.params if params is None else params),
                                        KaitaiStream(BytesIO(content)))._read())

    def write(self, rec, size=None):
        """What writing `rec` into a stream of `size` bytes (as many as the sound record's) raises."""
        return _raised(lambda: self.written(rec, size))

    def value(self, name):
        return getattr(self.record(), name)

    def with_bad(self, method, name, bad):
        """What `method` raises with `bad` (the field's value made bad) in field `name`: `_read` reads the bytes
        of the record written with that value, kept from the sound record its derived values (None where it
        cannot be written so)."""
        if method == "_read":
            rec = self.record()
            setattr(rec, name, bad)
            try:
                content = self.written(rec)
            except Exception:
                return None
            return self.read(content)
        rec = self.record(**{name: bad})
        return _raised(rec._check) if method == "_check" else self.write(rec)

    def non_ascii(self, name):
        """What reading raises where the bytes of text field `name` have a byte outside ASCII."""
        text = self.value(name)
        rec = self.record()
        setattr(rec, name, "".join(chr(ord(ch) ^ 1) for ch in text))  # every byte of the field, changed
        changed = self.written(rec)
        return self.read(bytes(0xFF if a != b else a for a, b in zip(changed, self.content)))


def _other(v):
    """A value of the same size as `v`, every byte of it changed."""
    return bytes(b ^ 0xFF for b in v) if isinstance(v, bytes) else "".join(chr(ord(ch) ^ 1) for ch in v)


def _longer(v):
    return v + (b"\0" if isinstance(v, bytes) else "A")


def _out_of_range(v):
    return [2 ** 64] + list(v[1:]) if isinstance(v, list) else 2 ** 64


def _too_wide(s, name):
    kind = s.fields[name]
    return 2 if kind.startswith("bool") else 1 << int(re.match(r"int, (\d+) bits?", kind)[1])


def _item_longer(v):
    return [v[0] + b"\0"] + v[1:]


def _params_changed(s, name):
    """The record with the first child of `name` (or the child it holds) built with another value of its first
    parameter than the record gives it."""
    rec = s.record()
    value = getattr(rec, name)
    child = value[0] if isinstance(value, list) else value
    param = next(p for p in inspect.signature(type(child)).parameters if p not in ("_io", "_parent", "_root"))
    setattr(child, param, getattr(child, param) + 1)
    return rec


def _len_of_data_changed(s, part, attr, other):
    rec = s.record()
    setattr(getattr(rec, part), attr, getattr(rec, other) + 1)
    return rec


def _wider(s, method, _):
    return s.write(s.record(), len(s.content) + 1)


# What each kind of entry says, and how to make it so with each method, for each field the entry names (`f`).
ENTRY_KINDS = [
    (r"the stream ends before the record", lambda s, method, _: s.read(s.content[:-1])),
    (r"`io` is smaller than the record", lambda s, method, _: s.write(s.record(), len(s.content) - 1)),
    (r"`io` goes on after (?P<f>.+)", _wider),
    (r"`io` does not end where (?P<f>.+) ends", _wider),
    (r"the size of (?P<f>.+) is negative", lambda s, method, _: s.read(s.content, (0,) * len(s.params))),
    (r"(?P<f>.+) is not its fixed value", lambda s, method, f: s.with_bad(method, f, _other(s.value(f)))),
    (r"(?P<f>.+) has a byte outside ASCII", lambda s, method, f: s.non_ascii(f)),
    (r"an item of (?P<f>.+) is not of its size",
     lambda s, method, f: s.with_bad(method, f, _item_longer(s.value(f)))),
    (r"(?P<f>.+) is not of its size", lambda s, method, f: s.with_bad(method, f, _longer(s.value(f)))),
    (r"(?P<f>\w+) does not hold (?P<count>\w+) items",
     lambda s, method, f, count: s.with_bad(method, f, s.value(f)[:-1])),
    (r"(?P<f>.+) holds other parameters than the record",
     lambda s, method, f: _raised(_params_changed(s, f)._check)),
    (r"a number of (?P<f>.+) is outside its range",
     lambda s, method, f: s.with_bad(method, f, _out_of_range(s.value(f)))),
    (r"(?P<f>.+) holds a plain int, not a member", lambda s, method, f: s.with_bad(method, f, s.value(f).value)),
    (r"(?P<f>.+) does not fit its bits \(a flag: is not True, False, 0 or 1\)",
     lambda s, method, f: s.with_bad(method, f, _too_wide(s, f))),
    (r"(?P<f>\w+)\.(?P<attr>\w+) is not (?P<other>\w+) \(.*\)",
     lambda s, method, f, attr, other: _raised(_len_of_data_changed(s, f, attr, other)._check)),
    (r"\w+ \((?P<f>\w+) - (?P<least>\d+)\) is negative",
     lambda s, method, f, least: s.with_bad(method, f, int(least) - 1)),
]


def provoked(s, method, condition):
    """What making `condition` so raises in `method`: one outcome for each field the condition names."""
    for pattern, make in ENTRY_KINDS:
        m = re.fullmatch(pattern, condition)
        if m:
            more = m.groupdict()
            fields = more.pop("f").split(", ") if "f" in more else [None]
            assert set(fields) <= set(s.fields) | {None}, fields
            return [make(s, method, f, **more) for f in fields]
    raise AssertionError(f"no way to make this so: {condition}")


@pytest.mark.parametrize("path", sorted(RECORDS))
def test_every_error_a_docstring_lists_is_raised(path):
    s = Sound(path)
    entries = raises_entries(s.cls)
    assert entries
    for methods, error, condition in entries:
        for method in methods:
            for exc in provoked(s, method, condition):
                assert isinstance(exc, error), (method, error.__name__, condition, exc)


def bad_values(s, name, value):
    """(method, the field's value made bad) for each way a field holding `value` can be made bad."""
    if isinstance(value, KaitaiStruct):
        return []
    if isinstance(value, (bytes, str)):
        return [("_check", _other(value)), ("_read", _other(value)), ("_check", _longer(value)),
                ("_write", _longer(value))]
    if isinstance(value, enum.Enum):
        return [(method, value.value) for method in ("_check", "_write")]
    if isinstance(value, bool):
        return [(method, 2) for method in ("_check", "_write")]
    if isinstance(value, int):
        return [(method, bad) for bad in (2 ** 64, -1, 0) for method in ("_check", "_write")] + [("_read", 0)]
    assert isinstance(value, list), (name, value)
    found = [(method, value[:-1]) for method in ("_check", "_write", "_read")]
    if value and isinstance(value[0], bytes):
        found.append(("_check", _item_longer(value)))
    if value and isinstance(value[0], int):
        found += [(method, _out_of_range(value)) for method in ("_check", "_write")]
    return found


def probes(s):
    """(method, the field made bad or None, what it raised) of bad bytes, sizes and values."""
    found = [("_read", None, s.read(s.content[:-1])), ("_write", None, s.write(s.record(), len(s.content) - 1)),
             ("_write", None, s.write(s.record(), len(s.content) + 1))]
    found += [("_read", None, s.read(s.content, (bad,) * len(s.params))) for bad in (0, -1) if s.params]
    for name in s.fields:
        value = getattr(s.record(), name, None)
        found += [(method, name, s.with_bad(method, name, bad)) for method, bad in bad_values(s, name, value)]
        if isinstance(value, str):
            found.append(("_read", name, s.non_ascii(name)))
    return found


@pytest.mark.parametrize("path", sorted(RECORDS))
def test_a_docstring_lists_every_error_that_bad_bytes_and_values_raise(path):
    s = Sound(path)
    entries = raises_entries(s.cls)
    unlisted = []
    for method, name, exc in probes(s):
        if exc is None:
            continue
        # A field made bad is to be named by the entry (unless it names none); bytes or sizes, by any.
        if not any(method in methods and isinstance(exc, error) and
                   (name is None or name in re.findall(r"\w+", condition) or
                    not set(re.findall(r"\w+", condition)) & set(s.fields))
                   for methods, error, condition in entries):
            unlisted.append((method, name, type(exc).__name__, str(exc)))
    assert unlisted == []


def test_every_record_class_has_a_sound_sample():
    assert len(RECORDS) > 40
    assert {path.removeprefix("generated.") for path in RECORDS} <= set(SOUND)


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
