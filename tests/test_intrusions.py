"""Every lookup an operation makes, intruded upon: the outcome is Python's.

The cases are generated (tests/intrusions.py says how): for each operation, each dict that a lookup of it
compares a key in, each name so compared, and each intrusion that applies there. Each case runs on our class,
on a trivial subclass of it (and of the stream class), and on the plain Python codec of bench/reference
imported afresh; a case on the subclass's own namespace runs on the subclasses of both. All runs must give the
same outcome: the result or the error's class and text, the fields, the stream positions and the bytes written,
and the stores that a `__setattr__` brought in by new bases saw; none may crash (under `make sanitize`, none
may make a report).

A few rules (RULES) leave cases out of the comparison, each for one reason that the plain codec's outcome is no
yardstick for ours there; each says how it tells that a case it leaves out differs as its reason says (a case
that differs otherwise fails the test), and the run prints how many cases each leaves out and how many of those
differ. The cases left out run all the same: none may crash.

The suite runs a sample of the cases, the same each time (with what its rules compare with); `ZARN_INTRUSIONS=
all` (set by `make sanitize`) runs every case, a number that many. With `ZARN_INTRUSIONS_DUMP=<prefix>`, the
cases that differ go to `<prefix>differ.json`, those that differ as their rule says to
`<prefix>left_out_differ.json`, and the requests up to a crash to `<prefix><n>.jsonl` (one JSON line each, as a
worker reads them; `intrusions.worker("ours")` run with the file as its input, from the directory that holds
the package and with tests/ on the path, replays them).
"""

import builtins
import concurrent.futures
import dis
import itertools
import json
import os
import random
import subprocess
import sys
import types

import pytest

from conftest import PACKAGE_ROOT, SUMMARY
from intrusions import ACTIONS, BENCH, OPERATIONS, RECORDS, TESTS, applies

SAMPLE = 240
# A worker: in the directory that holds the package under test, as conftest.run_python runs one.
WORKER = "import sys; sys.path.insert(1, %r); import intrusions; intrusions.worker(%r)"
WORKERS = max(2, min(8, os.cpu_count() or 2))
CHUNK = 150
DUMP = os.environ.get("ZARN_INTRUSIONS_DUMP")
CRASH_DUMPS = itertools.count()


def called_builtins():
    """The builtins that the plain codec's functions call by name (`len`, `range`, ...): each call looks the name
    up in its module's namespace before the builtins."""
    found = set()

    def visit(code):
        found.update(i.argval for i in dis.get_instructions(code)
                     if i.opname == "LOAD_GLOBAL" and i.argval in vars(builtins))
        for c in code.co_consts:
            if isinstance(c, types.CodeType):
                visit(c)
    for p in (BENCH / "reference").glob("*.py"):
        visit(compile(p.read_text(), str(p), "exec"))
    return found


CALLED_BUILTINS = called_builtins()


class Known:
    """What the rules compare a case with: the outcome of each run of an operation untouched, and the outcomes of
    the other cases run."""

    def __init__(self):
        self.untouched = {}     # (impl, variant, op) -> outcome
        self.cases = {}         # (op, dict, name, action) -> {(impl, variant): outcome}


def outcomes_differ(found):
    return len({v for v in found.values() if v != "absent" and not lost_error(v)}) > 1


def untouched_on(impl, case, found, known):
    """Each run of `impl` gives the operation's untouched outcome: the key made no difference to it."""
    runs = [run for run in found if run[0] == impl and found[run] != "absent"]
    return bool(runs) and all(found[run] == known.untouched.get(run + (case["op"],)) for run in runs)


def ours_untouched(case, found, known):
    return untouched_on("ours", case, found, known)


def agrees_when_raising_every_time(case, found, known):
    """The same case with a key that raises at every comparison gives one outcome on every run."""
    other = known.cases.get((case["op"], case["dict"], case["name"], "raise_every"))
    return other is not None and not outcomes_differ(other)


def flag_never_set(found):
    """The struct base's `_write__seq`, reached once a record's own is gone, reads the `_dirty` flag that its
    hook sets: the plain record has it, ours (whose stores skip the hook) not."""
    return any(v.startswith("(('ConsistencyNotCheckedError'") for (impl, _), v in found.items() if impl == "plain") \
        and all(v.startswith("(('AttributeError',") and "attribute '_dirty'" in v.split("), [")[0]
                for (impl, _), v in found.items() if impl == "ours" and v != "absent")


class Rule:
    """Cases whose plain outcome is no yardstick for ours, for one reason: `leaves_out(case, found)` tells the
    cases (`found` is None before they run), `explains(case, found, known)` whether a case that differs differs
    as the reason says, `needs` what `explains` compares with ("untouched" or "raise_every")."""

    def __init__(self, name, reason, leaves_out, explains, needs=None):
        self.name, self.reason, self.leaves_out, self.explains, self.needs = name, reason, leaves_out, explains, needs


def is_record_op(case):
    return case["op"].split(" ")[0] in RECORDS


RULES = [
    Rule("builtins", "a builtin that the plain code calls, looked up in its module's namespace first: the C++ code"
         " calls the interpreter's own, as CPython's accelerator modules do (README: What it does not do)",
         lambda case, found: case["dict"].startswith("mod:") and case["dict"] != "mod:kaitaistruct"
         and case["name"] in CALLED_BUILTINS,
         ours_untouched, needs="untouched"),
    Rule("dirty flag", "the struct base's `_dirty` flag, which its `__setattr__` hook sets on each store of the plain"
         " records and our records' stores skip (README: What it does not do): a key named so is compared by the"
         " plain hook alone, and the struct base's own `_write__seq` refuses the plain record where ours has no"
         " flag",
         lambda case, found: (is_record_op(case) and case["name"] == "_dirty")
         or (found is not None and flag_never_set(found)),
         lambda case, found, known: flag_never_set(found) or ours_untouched(case, found, known), needs="untouched"),
    Rule("raised once in a class lookup", "an error raised once in a lookup through a class, which CPython drops"
         " (finding nothing): the interpreter's specialiser may look the name up once more, and so may the engine"
         " (`_PyType_Lookup` after its own checks), so that which lookup the one error meets shows",
         lambda case, found: case["dict"].startswith("cls:") and case["action"] == "raise",
         agrees_when_raising_every_time, needs="raise_every"),
    # `inspect.signature` asks a Python function for its code and defaults, and ours (as a builtin) for its
    # `__signature__`: a name that only one of them is asked for compares nothing in the other.
    Rule("asked of one kind of function", "asked of one kind of function only",
         lambda case, found: not is_record_op(case) and case["seen"] != ["ours", "plain"],
         lambda case, found, known: any(untouched_on(impl, case, found, known) for impl in ("ours", "plain")),
         needs="untouched"),
]


def rule_of(case, found=None):
    """The rule that leaves `case` out of the comparison, or None."""
    return next((rule for rule in RULES if rule.leaves_out(case, found)), None)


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
                if DUMP:
                    with open("%s%d.jsonl" % (DUMP, next(CRASH_DUMPS)), "w") as fh:
                        fh.writelines(json.dumps(r) + "\n" for r in rest[:failed - (len(chunk) - len(rest)) + 1])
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
    """The cases to run: all of them, or the sample, with what the rules of its cases compare with."""
    wanted = os.environ.get("ZARN_INTRUSIONS", "")
    if wanted == "all":
        return cases
    chosen = random.Random(24).sample(cases, min(len(cases), int(wanted or SAMPLE)))
    taken = {case_key(c) for c in chosen}
    by_key = {case_key(c): c for c in cases}
    for case in list(chosen):
        rule = rule_of(case)
        if rule is not None and rule.needs == "raise_every":
            other = case_key(case)[:3] + ("raise_every",)
            if other not in taken and other in by_key:
                taken.add(other)
                chosen.append(by_key[other])
    return chosen


def case_key(case):
    return case["op"], case["dict"], case["name"], case["action"]


@pytest.fixture(scope="module")
def intruded():
    """Each case selected, with its outcome on each run; what the rules compare with (Known); the crashes of the
    workers."""
    every = generate()
    cases = selected(every)
    requests = {"ours": [], "plain": []}
    for i, case in enumerate(cases):
        for impl, variant in runs_of(case["op"], case["dict"]):
            requests[impl].append(dict(case, variant=variant, case=i))
    # The operations untouched, for the cases whose rule compares with them.
    untouched = sorted({(impl, variant, case["op"]) for case in cases
                        if getattr(rule_of(case), "needs", None) == "untouched"
                        for impl, variant in runs_of(case["op"], case["dict"])})
    for impl, variant, op in untouched:
        requests[impl].append({"cmd": "untouched", "op": op, "variant": variant})
    outcomes = [{} for _ in cases]
    known = Known()
    crashes = []
    for impl, reqs in requests.items():
        for request, answer in zip(reqs, run_requests(impl, reqs)):
            if isinstance(answer, dict):
                crashes.append(answer)
            elif request["cmd"] == "untouched":
                known.untouched[impl, request["variant"], request["op"]] = answer
            elif answer is not None:
                outcomes[request["case"]][impl, request["variant"]] = answer
    for case, found in zip(cases, outcomes):
        known.cases[case_key(case)] = found
    SUMMARY.append("intrusions: %d cases run of %d generated (%d runs, %d crashed in the plain codec's interpreter;"
                   " ZARN_INTRUSIONS=all runs every one)"
                   % (len(cases), len(every), sum(map(len, requests.values())),
                      sum(c["impl"] == "plain" for c in crashes)))
    return list(zip(cases, outcomes)), known, crashes


def test_intrusions_are_sound(intruded):
    """No run of ours crashes or makes a sanitizer report, the cases that the rules leave out included. (The plain
    codec's may: CPython's own store into an instance holds the namespace that a key's __eq__ may clear, say;
    such a case is compared no further.)"""
    ours = [c for c in intruded[2] if c["impl"] == "ours"]
    assert not ours, "%d runs crashed; the first: %r" % (len(ours), ours[0])


def test_intrusions_give_python_outcomes(intruded):
    """Our class, its trivial subclass and the fresh plain codec give one outcome, unless a rule leaves the case
    out; a case left out that differs differs as its rule's reason says."""
    differ, explained = [], []
    counts = {rule.name: [0, 0] for rule in RULES}
    for case, found in intruded[0]:
        rule = rule_of(case, found)
        if rule is not None:
            counts[rule.name][0] += 1
        if not outcomes_differ(found):
            continue
        if rule is not None:
            counts[rule.name][1] += 1
            if rule.explains(case, found, intruded[1]):
                explained.append((case, found, rule))
                continue
        differ.append((case, found, rule))
    SUMMARY.append("intrusions left out (cases / of them differing, each as its rule says): " + "; ".join(
        "%s %d / %d" % (name, out, d) for name, (out, d) in counts.items()))
    if DUMP:
        for name, found_cases in (("differ", differ), ("left_out_differ", explained)):
            with open(DUMP + name + ".json", "w") as fh:
                json.dump([(case, {"%s %s" % k: v for k, v in found.items()}, rule and rule.name)
                           for case, found, rule in found_cases], fh)
    assert not differ, "%d cases differ (beyond what a rule says); the first:\n%s" % (len(differ), "\n".join(
        "%r\n%s%s" % (case, "  not as its rule says: %s\n" % rule.reason if rule else "", "\n".join(
            "  %s %s: %s" % (k[0], k[1], shown(v)) for k, v in found.items()))
        for case, found, rule in differ[:5]))


def shown(outcome):
    """An outcome's result, and the rest of it shortened."""
    result, _, rest = outcome.partition("), [")
    return result[:300] + ") ... " + rest[-300:]
