"""CPython's private layouts (the attributes beside an instance, the keys of a dict, BytesIO's fields) are relied on
only where each module's load found them as the modules mirror them: under ZARN_FORCE_GENERIC=1 every such probe
fails, and the modules take the generic paths, with the same results."""

import os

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
