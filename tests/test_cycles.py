"""Record graphs that hold themselves: the outcome is Python's, and nothing crashes.

The cases are generated (tests/cycles.py says how): for every record class of ours that holds records, each such
field (and each item of a list of them) set to the record itself and to each of its ancestors, and the field's
class bound to the class of each of them; each operation (`_read`, `_write`, `_check`, `_fetch_instances`, and
`str()` where the package renders the record). Each case runs in a fresh interpreter on our class, on a trivial
subclass of it, and on the plain codec of bench/reference where there is one (the renderings have none): all must
give the same outcome, and none may crash (under `make sanitize`, none may make a report).

The plain code's recursion is Python frames, bounded by the recursion limit; the engine's is C calls, which count
as Python frames do and take their share of the interpreter's C recursion budget besides (src/core/recursion.hpp).
The outcomes are compared with RecursionError's text cut after "maximum recursion depth exceeded": what follows
names the check that tripped (a Python frame's, or one of the interpreter's C calls'), which depends on where the
C budget stands when the Python frames run out, not on anything the caller did.

The suite runs a sample of the cases, the same each time: the first few of each root and operation in a fixed
shuffle. `ZARN_CYCLES=all` (set by `make sanitize`) runs every case.
"""

import concurrent.futures
import json
import os
import random
import subprocess
import sys

import pytest

from conftest import PACKAGE_ROOT, SUMMARY
from cycles import ROOTS, fields_of_records, generate, variants
from intrusions import TESTS

PER_GROUP = 1
WORKER = "import sys; sys.path.insert(1, %r); import cycles; cycles.main()"
WORKERS = max(2, min(4, os.cpu_count() or 2))


def run(case, variant):
    """The outcome of `case` on `variant` in a fresh interpreter; a dict that says so when it crashed."""
    proc = subprocess.run([sys.executable, "-X", "faulthandler", "-c", WORKER % str(TESTS)],
                          input=json.dumps({"case": case, "variant": variant}) + "\n", capture_output=True,
                          text=True, cwd=PACKAGE_ROOT, timeout=600)
    if proc.returncode != 0 or "runtime error:" in proc.stderr or "Sanitizer" in proc.stderr:
        return {"crashed": proc.returncode, "variant": variant, "case": case, "stderr": proc.stderr[-4000:]}
    return json.loads(proc.stdout)


def selected(cases):
    if os.environ.get("ZARN_CYCLES", "") == "all":
        return cases
    shuffled = random.Random(7).sample(cases, len(cases))
    taken, count = [], {}
    for case in shuffled:
        group = (case["root"], case["op"])
        if count.get(group, 0) < PER_GROUP:
            count[group] = count.get(group, 0) + 1
            taken.append(case)
    return taken


@pytest.fixture(scope="module")
def cycled():
    """Each case selected, with its outcome on each variant; the runs that crashed."""
    every = generate()
    cases = selected(every)
    runs = [(i, v) for i, case in enumerate(cases) for v in variants(case)]
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        answers = list(pool.map(lambda r: run(cases[r[0]], r[1]), runs))
    outcomes = [{} for _ in cases]
    crashes = []
    for (i, variant), answer in zip(runs, answers):
        if "crashed" in answer:
            crashes.append(answer)
        else:
            outcomes[i][variant] = answer
    SUMMARY.append("cycles: %d cases run of %d generated (%d runs in fresh interpreters; ZARN_CYCLES=all runs every"
                   " one)" % (len(cases), len(every), len(runs)))
    return list(zip(cases, outcomes)), crashes


def test_cycles_never_crash(cycled):
    crashes = cycled[1]
    assert not crashes, "%d runs crashed; the first: %r" % (len(crashes), crashes[0])


def test_cycles_give_python_outcomes(cycled):
    """Our class, its trivial subclass and the plain codec give one outcome."""
    differ = [(case, found) for case, found in cycled[0] if len({json.dumps(v) for v in found.values()}) > 1]
    assert not differ, "%d cases differ; the first:\n%s" % (len(differ), "\n".join(
        "%r\n%s" % (case, "\n".join("  %s: %s" % (k, shortened(v)) for k, v in found.items()))
        for case, found in differ[:3]))


def shortened(answer):
    return json.dumps(answer)[:600]


def test_cycles_leave_a_usable_interpreter(cycled):
    """After the operation, and the same made again, a fresh record of the root's class still reads and writes."""
    broken = [(case, found) for case, found in cycled[0] for v in found.values() if v["after"] != "round trip"]
    assert not broken, broken[:3]


def test_some_cycles_recurse(cycled):
    """The sample holds cases whose outcome is RecursionError, the plain code's among them."""
    recursed = {v for case, found in cycled[0] for v, answer in found.items()
                if answer["outcome"][0][0] == "RecursionError"}
    assert recursed >= {"ours", "sub", "plain"}


def test_the_roots_hold_every_record_that_holds_records():
    """Every record class whose docstring lists a field that holds records (a record, a list of records, the data
    record, the payload record) is a root, and reading the roots finds those fields, and only those."""
    import importlib
    import pkgutil

    import kaitaistruct

    import zarn_frame_protocol.generated as generated

    documented = {}
    for info in pkgutil.iter_modules(generated.__path__):
        module = importlib.import_module("zarn_frame_protocol.generated." + info.name)
        todo = [v for v in vars(module).values() if isinstance(v, type)]
        while todo:
            cls = todo.pop()
            if not issubclass(cls, kaitaistruct.KaitaiStruct) or not cls.__module__.startswith(module.__name__):
                continue
            todo += [v for v in vars(cls).values() if isinstance(v, type)]
            fields = (cls.__doc__ or "").partition("Fields")[2].partition("Raises")[0]
            names = {line.split(":")[0].strip() for line in fields.splitlines()
                     if ":" in line and ("record" in line or "ZarnData" in line)}
            if names:
                documented["%s.%s" % (info.name, cls.__qualname__)] = names
    assert documented == fields_of_records()
    assert {"%s.%s" % (module, cls) for module, cls, _, _ in ROOTS.values()} >= set(documented)
