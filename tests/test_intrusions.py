"""Every lookup an operation makes, intruded upon: the outcome is Python's.

The cases are generated (tests/intrusions.py says how): for each operation, each dict that a lookup of it
compares a key in, each name so compared, and each intrusion that applies there. Each case runs on our class,
on a trivial subclass of it (and of the stream class), and on the plain Python codec of bench/reference
imported afresh; a case on the subclass's own namespace runs on the subclasses of both. All runs must give the
same outcome: the result or the error's class and text, the fields, the stream positions and the bytes written,
and the stores that a `__setattr__` brought in by new bases saw; none may crash (under `make sanitize`, none
may make a report).

The suite runs a sample of the cases, the same each time; `ZARN_INTRUSIONS=all` (set by `make sanitize`) runs
every case, a number that many. With `ZARN_INTRUSIONS_DUMP=<prefix>`, the cases that differ go to
`<prefix>differ.json` and the requests up to a crash to `<prefix><n>.jsonl` (one JSON line each, as a worker
reads them; `intrusions.worker("ours")` run with the file as its input, from the directory that holds the
package and with tests/ on the path, replays them).
"""

import builtins
import concurrent.futures
import json
import os
import random
import subprocess
import sys

import pytest

from conftest import PACKAGE_ROOT, SUMMARY
from intrusions import ACTIONS, OPERATIONS, RECORDS, TESTS, applies

SAMPLE = 240
# A worker: in the directory that holds the package under test, as conftest.run_python runs one.
WORKER = "import sys; sys.path.insert(1, %r); import intrusions; intrusions.worker(%r)"
WORKERS = max(2, min(8, os.cpu_count() or 2))
CHUNK = 150


# Names that the interpreter reads from a module's namespace when it makes a function there: the plain frame's
# write makes its write-back handler so. Ours is made by the engine, from what the module held when it loaded.
FUNCTION_MAKING = {("frame write", "mod:zarn_frame", "__builtins__"), ("frame write", "mod:zarn_frame", "__name__")}
# What the struct base's `__setattr__` hook looks up at each store of the plain codecs: `__setattr__` (through
# the record's class, then past the struct base), `super`, and `_dirty`, which it stores. Our records' stores
# skip the hook while it is the runtime's own and unchanged (it only marks the record modified: zarn.hpp,
# `store`), checking it once per version of the record's class.
STRUCT_BASE_HOOK = {"__setattr__", "super", "_dirty"}


def unmatched(case):
    """Why the plain codec's outcome of `case` is no yardstick for ours, or None when it is."""
    kind = case["dict"].split(":")[0]
    if kind == "mod" and case["name"] in vars(builtins):
        return ("a module global named as a builtin: the C++ code calls the interpreter's own builtins, as CPython's"
                " accelerator modules do (README: What it does not do)")
    if (case["op"], case["dict"], case["name"]) in FUNCTION_MAKING:
        return "looked up where the interpreter makes a function"
    if case["name"] in STRUCT_BASE_HOOK and case["op"].split(" ")[0] in RECORDS:
        return "looked up by the struct base's hook, which our records' stores skip"
    if kind == "cls" and case["action"] == "raise":
        # CPython's lookup through a class drops an error raised in it and finds nothing (AttributeError), and
        # its specialiser may look the name up once more, as ours may: with an action that runs once, how often
        # a lookup runs shows, where only where it runs counts.
        return "an error raised in a lookup through a class, which CPython drops"
    if case["op"].split(" ")[0] not in RECORDS and case["seen"] != ["ours", "plain"]:
        # `inspect.signature` asks a Python function for its code and defaults, and ours (as a builtin) for
        # its `__signature__`: a name that only one of them is asked for compares nothing.
        return "asked of one kind of function only"
    return None


def flag_never_set(found):
    """The struct base's `_write__seq`, reached once a record's own is gone, reads the `_dirty` flag that its
    hook sets: the plain record has it, ours (whose stores skip the hook) not."""
    return any(v.startswith("(('ConsistencyNotCheckedError'") for (impl, _), v in found.items() if impl == "plain") \
        and all(v.startswith("(('AttributeError',") and "attribute '_dirty'" in v.split("), [")[0]
                for (impl, _), v in found.items() if impl == "ours" and v != "absent")


def lost_error(outcome):
    """CPython's own fault: an error raised by a key's __eq__ left set by a lookup that went on (a load with
    a cached hint into an instance's dict), reported later as a SystemError; the run that met it (the plain
    codec's, or the runtime's Python code that a subclass's run calls) is no yardstick."""
    return outcome.startswith("(('SystemError', '<function Key.__eq__")


def run_requests(impl, requests):
    """The answers of `impl`'s workers to `requests`, in order; a worker that dies gives, for the request it
    died on, what it printed. A worker takes at most CHUNK requests: each case gives the classes it walked new
    version tags, of which CPython gives a class a bounded number, and a class without one takes no
    shortcut."""
    chunks = [requests[i:i + CHUNK] for i in range(0, len(requests), CHUNK)]

    def run(chunk):
        answers = []
        while len(answers) < len(chunk):
            rest = chunk[len(answers):]
            proc = subprocess.run([sys.executable, "-X", "faulthandler", "-c", WORKER % (str(TESTS), impl)],
                                  input="".join(json.dumps(r) + "\n" for r in rest), capture_output=True, text=True,
                                  cwd=PACKAGE_ROOT)
            answers += [json.loads(line) for line in proc.stdout.splitlines()]
            if proc.returncode != 0 or "runtime error:" in proc.stderr or "Sanitizer" in proc.stderr:
                # The request it died on (the last one, when it died on leaving), then a new worker for the rest.
                failed = min(len(answers), len(chunk) - 1)
                answers[failed:] = [{"crashed": proc.returncode, "impl": impl, "request": chunk[failed],
                                     "stderr": proc.stderr[-4000:]}]
        return answers

    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        return [answer for answers in pool.map(run, chunks) for answer in answers]


def runs_of(op, dict_id):
    """The (implementation, variant) pairs that a case runs on."""
    if op.split(" ")[0] not in RECORDS:
        return [("ours", "class"), ("plain", "class")]
    if dict_id.startswith("cls:sub:"):
        return [("ours", "sub"), ("plain", "sub")]
    return [("ours", "class"), ("ours", "sub"), ("plain", "class")]


def generate():
    """Every case, from what the operations' lookups compared on each run."""
    discovered = {}
    for impl in ("ours", "plain"):
        requests = [{"cmd": "discover", "op": op, "variant": variant} for op in OPERATIONS
                    for variant in (("class", "sub") if op.split(" ")[0] in RECORDS else ("class",))]
        for request, answer in zip(requests, run_requests(impl, requests)):
            assert isinstance(answer, list), answer
            for dict_id, name in answer:
                discovered.setdefault((request["op"], dict_id, name), set()).add(impl)
    cases = []
    for (op, dict_id, name), seen in sorted(discovered.items()):
        kind = dict_id.split(":")[0]
        for what in ACTIONS:
            if applies(kind, what, has_stream=op.split(" ")[0] in RECORDS):
                cases.append({"cmd": "case", "op": op, "dict": dict_id, "name": name, "action": what,
                              "seen": sorted(seen)})
    return cases


def selected(cases):
    wanted = os.environ.get("ZARN_INTRUSIONS", "")
    if wanted == "all":
        return cases
    return random.Random(24).sample(cases, min(len(cases), int(wanted or SAMPLE)))


@pytest.fixture(scope="module")
def intruded():
    """Each case selected, with its outcome on each run; the crashes of the workers."""
    every = generate()
    cases = selected(every)
    requests = {"ours": [], "plain": []}
    for i, case in enumerate(cases):
        for impl, variant in runs_of(case["op"], case["dict"]):
            requests[impl].append(dict(case, variant=variant, case=i))
    outcomes = [{} for _ in cases]
    crashes = []
    for impl, reqs in requests.items():
        for request, answer in zip(reqs, run_requests(impl, reqs)):
            if isinstance(answer, dict):
                crashes.append(answer)
            elif answer is not None:
                outcomes[request["case"]][impl, request["variant"]] = answer
    SUMMARY.append("intrusions: %d cases run of %d generated (%d runs, %d crashed in the plain codec's interpreter;"
                   " ZARN_INTRUSIONS=all runs every one)"
                   % (len(cases), len(every), sum(map(len, requests.values())),
                      sum(c["impl"] == "plain" for c in crashes)))
    return list(zip(cases, outcomes)), crashes


def test_intrusions_are_sound(intruded):
    """No run of ours crashes or makes a sanitizer report. (The plain codec's may: CPython's own store into an
    instance holds the namespace that a key's __eq__ may clear, say; such a case is compared no further.)"""
    ours = [c for c in intruded[1] if c["impl"] == "ours"]
    assert not ours, "%d runs crashed; the first: %r" % (len(ours), ours[0])


def test_intrusions_give_python_outcomes(intruded):
    """Our class, its trivial subclass and the fresh plain codec give one outcome."""
    differ = []
    for case, found in intruded[0]:
        if unmatched(case) or flag_never_set(found):
            continue
        if len({v for v in found.values() if v != "absent" and not lost_error(v)}) > 1:
            differ.append((case, found))
    if os.environ.get("ZARN_INTRUSIONS_DUMP"):
        with open(os.environ["ZARN_INTRUSIONS_DUMP"] + "differ.json", "w") as fh:
            json.dump([(case, {"%s %s" % k: v for k, v in found.items()}) for case, found in differ], fh)
    assert not differ, "%d cases differ; the first:\n%s" % (len(differ), "\n".join(
        "%r\n%s" % (case, "\n".join("  %s %s: %s" % (k[0], k[1], shown(v)) for k, v in found.items()))
        for case, found in differ[:5]))


def shown(outcome):
    """An outcome's result, and the rest of it shortened."""
    result, _, rest = outcome.partition("), [")
    return result[:300] + ") ... " + rest[-300:]
