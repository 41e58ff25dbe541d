"""A module's state, its own data among it, is what the cyclic collector sees of it: a module of ours goes as soon
as nothing holds it, with its classes and what its state holds, and a class kept alive keeps its module working."""

import gc
import importlib
import pkgutil
import weakref
from io import BytesIO

from kaitaistruct import KaitaiStream

import zarn_frame_protocol
import zarn_frame_protocol.generated
from conftest import load_fresh

FRAME = bytes.fromhex("7e1f" "01" "0a0b0c" "02" "0d0e0f" "02" "01") + bytes(range(18)) + bytes.fromhex("abcd")


def extension_modules():
    names = []
    for pkg in (zarn_frame_protocol, zarn_frame_protocol.generated):
        for info in pkgutil.iter_modules(pkg.__path__):
            name = f"{pkg.__name__}.{info.name}"
            if isinstance(importlib.import_module(name).__loader__, importlib.machinery.ExtensionFileLoader):
                names.append(name)
    return names


def use(module):
    """Reads and writes with the module's records, so that what its state makes on use is made."""
    if hasattr(module, "ZarnFrame"):
        frame = module.ZarnFrame(KaitaiStream(BytesIO(FRAME)))
        frame._read()
        frame._write(KaitaiStream(BytesIO(bytearray(len(FRAME)))))
    elif hasattr(module, "ZarnMessage") and hasattr(module.ZarnMessage, "TimeRec"):
        message = module.ZarnMessage(7, module.ZarnMessage.ObjectIdType.time, KaitaiStream(BytesIO(bytes(7))))
        message._read()
        message._write(KaitaiStream(BytesIO(bytearray(7))))
    elif hasattr(module, "ZarnEventLogResponse"):
        response = module.ZarnEventLogResponse(KaitaiStream(BytesIO(bytes([2]) + bytes(12))))
        response._read()
        response._write(KaitaiStream(BytesIO(bytearray(13))))


def test_a_module_goes_when_nothing_holds_it():
    names = extension_modules()
    assert len(names) >= 30
    kept = []
    for name in names:
        module = load_fresh(name)
        use(module)
        kept.append((name, weakref.ref(module)))
        del module
    gc.collect()
    assert [name for name, ref in kept if ref() is not None] == []


def test_a_class_keeps_its_module():
    module = load_fresh("zarn_frame_protocol.generated.zarn_event_log_response")
    ref = weakref.ref(module)
    event_rec = module.ZarnEventLogResponse.EventRec
    del module
    gc.collect()
    assert ref() is not None
    rec = event_rec(KaitaiStream(BytesIO(bytes(range(6)))))
    rec._read()
    assert (rec.timestamp, rec.event_id, rec.event_set) == (0x03020100, 4, 5)
    del event_rec, rec
    gc.collect()
    assert ref() is None
