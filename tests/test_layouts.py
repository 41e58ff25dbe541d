"""CPython's private layouts (the attributes beside an instance, the keys of a dict, BytesIO's fields) are relied on
only where each module's load found them as the modules mirror them: under ZARN_FORCE_GENERIC=1 every such probe
fails, and the modules take the generic paths, with the same results."""

import os
import pathlib

import pytest

from conftest import run_python

READ = """
import gc, io
from kaitaistruct import KaitaiStream
from zarn_frame_protocol.generated.zarn_frame import ZarnFrame
s = KaitaiStream(io.BytesIO(bytes.fromhex("7E 0C 01 0A 0B 0C 02 0D 0E 0F 00 AB CD")))
f = ZarnFrame(s)
f._read()
print(f.frame_length, f.crc16.hex(), s.pos(), any(type(r) is dict for r in gc.get_referents(s)))
"""


# ZARN_FORCE_GENERIC's value, None for none set, and whether it forces the generic paths: only a value that is
# neither empty nor "0" does.
FORCING = [(None, False), ("", False), ("0", False), ("1", True), ("yes", True), ("00", True)]


@pytest.mark.parametrize("value, forced", FORCING, ids=[repr(v) for v, _ in FORCING])
def test_a_read_leaves_the_layouts_alone_when_the_probes_are_made_to_fail(value, forced):
    # The stream's attributes: found where the interpreter keeps them beside the instance, or, generic, asked of
    # the interpreter, which makes the stream's __dict__ to answer (what the collector then sees of the stream).
    env = {k: v for k, v in os.environ.items() if k != "ZARN_FORCE_GENERIC"}
    if value is not None:
        env["ZARN_FORCE_GENERIC"] = value
    res = run_python(READ, env=env)
    assert res.returncode == 0, res.stderr
    assert res.stdout.split() == ["12", "abcd", "13", str(forced)]


CYCLE = """
import sys
from io import BytesIO
from kaitaistruct import KaitaiStream
from zarn_frame_protocol.generated.zarn_profile_log_1_response import ZarnProfileLog1Response
content = bytes.fromhex("5f000001") + bytes(64)
r = ZarnProfileLog1Response(KaitaiStream(BytesIO(content)))
r._read()
r.records[0] = r
out = BytesIO(bytearray(40000))

def with_frames_left(n):
    f, depth = sys._getframe(), 0
    while f is not None:
        f, depth = f.f_back, depth + 1
    return at_depth(sys.getrecursionlimit() - depth - n)

def at_depth(n):
    if n > 0:
        return at_depth(n - 1)
    try:
        r._write(KaitaiStream(out))
    except RecursionError:
        return out.tell()

print(with_frames_left(40))
"""


# The generic path learns of changes from CPython's dict and type watchers: an interpreter has eight slots of
# each kind, shared with whoever else watches, so all of the package's modules share one registration.
WATCHER_SLOTS = """
import ctypes, importlib, pkgutil
api = ctypes.pythonapi
DictCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.py_object, ctypes.py_object, ctypes.py_object)
TypeCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.py_object)
on_dict, on_type = DictCallback(lambda *a: 0), TypeCallback(lambda t: 0)
KINDS = ((api.PyDict_AddWatcher, api.PyDict_ClearWatcher, DictCallback, on_dict),
         (api.PyType_AddWatcher, api.PyType_ClearWatcher, TypeCallback, on_type))
for add, clear, callback, _ in KINDS:
    add.argtypes, add.restype, clear.argtypes = [callback], ctypes.c_int, [ctypes.c_int]

def take_free():
    taken = []
    for add, clear, _, callback in KINDS:
        ids = []
        while True:
            try:
                ids.append(add(callback))
            except RuntimeError:  # no free slot left
                break
        taken.append((clear, ids))
    return taken

def free_slots():
    taken = take_free()
    for clear, ids in taken:
        for i in ids:
            clear(i)
    return [len(ids) for _, ids in taken]

FILL = %(fill)r
before = free_slots()
taken = take_free() if FILL else []
import zarn_frame_protocol, zarn_frame_protocol.generated
for pkg in (zarn_frame_protocol, zarn_frame_protocol.generated):
    for info in pkgutil.iter_modules(pkg.__path__):
        importlib.import_module(pkg.__name__ + "." + info.name)
from kaitaistruct import KaitaiStream, BytesIO
from zarn_frame_protocol.generated.zarn_frame import ZarnFrame
from zarn_frame_protocol.generated.zarn_message import ZarnMessage
RAW = bytes.fromhex("7e1f01" "0a0b0c" "02" "0d0e0f" "0201") + bytes(range(18)) + bytes.fromhex("abcd")

def frame(raw=RAW):
    f = ZarnFrame(KaitaiStream(BytesIO(raw)))
    try:
        f._read()
    except Exception as e:
        return type(e).__name__
    out = KaitaiStream(BytesIO(bytearray(len(raw))))
    f._write(out)
    f._check()
    return len(f._raw_data), f.crc16.hex(), type(f.data._io).__name__, out.to_byte_array() == raw

def message():
    m = ZarnMessage(4, ZarnMessage.ObjectIdType.tariff_active_price, KaitaiStream(BytesIO(bytes.fromhex("2c010000"))))
    m._read()
    return type(m.message).__name__, m.message.value

outcomes = [frame(), message()]
own = ZarnFrame.__dict__["len_data"]
ZarnFrame.len_data = property(lambda self: 17)    # a class changed, then as it was again
outcomes.append(frame())
ZarnFrame.len_data = own
outcomes.append(frame())
class Other(ZarnMessage.U4leValueRec):            # an owner class changed, then as it was again
    pass
ZarnMessage.U4leValueRec, own = Other, ZarnMessage.U4leValueRec
outcomes.append(message())
ZarnMessage.U4leValueRec = own
outcomes.append(message())
import zarn_frame_protocol.generated.zarn_frame as frame_module
class Stream(KaitaiStream):                      # a module's namespace changed, then as it was again
    pass
frame_module.KaitaiStream = Stream
outcomes.append(frame())
frame_module.KaitaiStream = KaitaiStream
outcomes.append(frame())
print(repr((outcomes, [b - a for b, a in zip(before, free_slots())] if not FILL else None)))
"""


def forcing(forced):
    """The environment, with ZARN_FORCE_GENERIC=1 when `forced` and without it otherwise."""
    env = {k: v for k, v in os.environ.items() if k != "ZARN_FORCE_GENERIC"}
    if forced:
        env["ZARN_FORCE_GENERIC"] = "1"
    return env


def watched_run(forced, fill=False):
    res = run_python(WATCHER_SLOTS % {"fill": fill}, env=forcing(forced))
    assert res.returncode == 0, res.stderr
    assert res.stderr == ""
    return eval(res.stdout)


def test_the_generic_path_takes_one_registration_of_watchers_for_all_modules_and_falls_back_without():
    probed, unused = watched_run(False)
    generic, used = watched_run(True)
    starved, _ = watched_run(True, fill=True)
    # Probed: no watcher at all. Generic: two dict watchers (namespaces, instances' dicts) and one type watcher
    # for every module of the package. Without a free slot the generic path goes without, to the same outcomes.
    assert unused == [0, 0] and used == [2, 1]
    assert generic == probed == starved
    assert probed[0] == (19, "abcd", "KaitaiStream", True) and probed[1] == ("U4leValueRec", 300)
    assert probed[2] == (17, "1011", "KaitaiStream", False) and probed[3] == probed[0]
    assert probed[4] == ("Other", 300) and probed[5] == probed[1]
    assert probed[6] == (19, "abcd", "Stream", True) and probed[7] == probed[0]


# An interpreter that ends takes its registration with it; the main interpreter's goes on telling its changes.
SUBINTERPRETER = """
import _testcapi
from kaitaistruct import KaitaiStream, BytesIO
from zarn_frame_protocol.generated.zarn_frame import ZarnFrame
RAW = bytes.fromhex("7e1f01" "0a0b0c" "02" "0d0e0f" "0201") + bytes(range(18)) + bytes.fromhex("abcd")

def read():
    f = ZarnFrame(KaitaiStream(BytesIO(RAW)))
    f._read()
    return len(f._raw_data)

print(read())
for _ in range(2):
    assert _testcapi.run_in_subinterp(
        "from kaitaistruct import KaitaiStream, BytesIO\\n"
        "from zarn_frame_protocol.generated.zarn_frame import ZarnFrame\\n"
        "f = ZarnFrame(KaitaiStream(BytesIO(%r)))\\n"
        "f._read()\\n"
        "print(len(f._raw_data))\\n" % RAW) == 0
own = ZarnFrame.__dict__["len_data"]
ZarnFrame.len_data = property(lambda self: 17)
print(read())
ZarnFrame.len_data = own
print(read())
"""


@pytest.mark.parametrize("forced", [False, True], ids=["probed", "forced generic"])
def test_a_cycle_recurses_as_far_as_the_recursion_counters_let_it(forced):
    # A response among its own records written, 40 Python frames from the recursion limit: each level writes the
    # response's time stamp. With the thread state's counters probed, the levels stop where the plain code's
    # frames would, within those 40; with the probe made to fail, at their share of the C budget alone, hundreds
    # of levels on. Either way a RecursionError, not a crash.
    env = {k: v for k, v in os.environ.items() if k != "ZARN_FORCE_GENERIC"}
    if forced:
        env["ZARN_FORCE_GENERIC"] = "1"
    res = run_python(CYCLE, env=env)
    assert res.returncode == 0, res.stderr
    written = int(res.stdout)
    assert (written > 4 * 300) if forced else (0 < written < 4 * 40)


@pytest.mark.parametrize("forced", [False, True], ids=["probed", "forced generic"])
def test_subinterpreters_that_end_leave_the_main_interpreters_watchers_working(forced):
    pytest.importorskip("_testcapi")
    res = run_python(SUBINTERPRETER, env=forcing(forced))
    assert res.returncode == 0 and res.stderr == "", res.stderr
    assert res.stdout.split() == ["19", "19", "19", "17", "19"]


# A key of another kind put into a record's dict: the instance watcher tells of it before the dict changes, and
# code run in between (another watcher's callback checking the record) sees the dict as it was; every check
# after the change meets the key as the plain Python code's does.
KEY_ON_ITS_WAY = """
import ctypes, sys
sys.path.insert(0, %(bench)r)
from kaitaistruct import KaitaiStream, BytesIO
from zarn_frame_protocol.generated.zarn_frame import ZarnFrame
from reference.zarn_frame import ZarnFrame as PlainFrame
RAW = bytes.fromhex("7e1f01" "0a0b0c" "02" "0d0e0f" "0201") + bytes(range(18)) + bytes.fromhex("abcd")
Callback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.py_object, ctypes.py_object, ctypes.py_object)

class Key:
    compared = 0
    def __hash__(self):
        return hash("crc16")
    def __eq__(self, other):
        Key.compared += 1
        return False

def check(f):
    try:
        f._check()
    except AttributeError as e:
        return e.name, Key.compared
    return Key.compared

def run(cls):
    f = cls(KaitaiStream(BytesIO(RAW)))
    f._read()
    f._check()
    # The key goes in where the lookups of crc16 meet it first.
    d, key, seen = vars(f), Key(), []
    crc = d.pop("crc16")
    def on_event(event, dict_, k, v):
        if k is key:
            seen.append(check(f))
        return 0
    callback = Callback(on_event)
    add = ctypes.pythonapi.PyDict_AddWatcher
    add.argtypes, add.restype = [Callback], ctypes.c_int
    watcher = add(callback)
    ctypes.pythonapi.PyDict_Watch(ctypes.c_int(watcher), ctypes.py_object(d))
    Key.compared = 0
    d[key] = 1
    d["crc16"] = crc
    for _ in range(2):
        seen.append(check(f))
    ctypes.pythonapi.PyDict_ClearWatcher(ctypes.c_int(watcher))
    return seen

print(repr((run(ZarnFrame), run(PlainFrame))))
"""


@pytest.mark.parametrize("forced", [False, True], ids=["probed", "forced generic"])
def test_a_key_of_another_kind_told_before_it_is_put_into_a_records_dict(forced):
    bench = str(pathlib.Path(__file__).resolve().parent.parent / "bench")
    res = run_python(KEY_ON_ITS_WAY % {"bench": bench}, env=forcing(forced))
    assert res.returncode == 0 and res.stderr == "", res.stderr
    ours, plain = eval(res.stdout)
    assert ours == plain and plain[0] == ("crc16", 0) and 0 < plain[1] < plain[2]
