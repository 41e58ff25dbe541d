"""Record graphs that hold themselves, each operation run in a fresh interpreter.

The cases are generated (`generate`) from the roots below, one for each record class of ours that holds records:
each root is read from its content, and the records its attributes hold are found by walking them (an attribute
that holds a record, or a list that holds records, is a field of records). For each such field of each record met,
and each item of such a list, the field is set to the record that holds it and to each of that record's ancestors;
and the field's class, where the code looks it up (its module, or the class that holds it), is bound to the class
of the record that holds it and to each of its ancestors' classes. Each case runs one operation on the root:
`_read` (again, from the start of its content), `_write` (into a stream of the content's size), `_check`,
`_fetch_instances`, and `str()` where the package renders the root (its presentation class, at the package's
root, derives from the codec's).

A run (`main`) reads one case as a JSON line and prints its outcome as one: on our class (`ours`), on a trivial
subclass of it and of the stream class (`sub`), or on the plain codec of bench/reference (`plain`). The outcome
is the operation's result or error (class and text, RecursionError's text without the suffix that names the
check that tripped), what can be seen of the records and streams afterwards, the outcome of the same operation
made again, and whether a fresh record of the root's class, its binding undone, still reads and writes.
"""

import importlib
import json
import re
import sys
from io import BytesIO

from intrusions import BENCH, BLOCK, FRAME, PROFILE_LOG_1, TIME, Modules, fresh_plain, seen, snapshot, \
    without_package

EVENT_LOG = bytes.fromhex("02" "00000000" "0c" "01" "10000000" "02" "03")
INTERVAL = bytes([1, 0, 0, 0, 2, 1, 0, 0, 1, 0x80])

# The roots: (module, class, content, how the class is called before the stream).
ROOTS = {
    "frame": ("zarn_frame", "ZarnFrame", FRAME, lambda cls: ()),
    "message": ("zarn_message", "ZarnMessage", TIME, lambda cls: (len(TIME), cls.ObjectIdType.time)),
    "profile_log": ("zarn_profile_log_1_response", "ZarnProfileLog1Response", PROFILE_LOG_1, lambda cls: ()),
    "profile_log_record": ("zarn_profile_log_1_record", "ZarnProfileLog1Record", PROFILE_LOG_1[4:18],
                           lambda cls: ()),
    "block": ("zarn_profile_three_phase_intervals_response_block", "ZarnProfileThreePhaseIntervalsResponseBlock",
              BLOCK, lambda cls: ()),
    "interval": ("zarn_profile_three_phase_interval_record", "ZarnProfileThreePhaseIntervalRecord", INTERVAL,
                 lambda cls: (2,)),
    "event_log": ("zarn_event_log_response", "ZarnEventLogResponse", EVENT_LOG, lambda cls: ()),
}
OPERATIONS = ("read", "write", "check", "fetch")
LINKS = ("_io", "_parent", "_root")
RECURSION = "maximum recursion depth exceeded"


def is_record(v):
    return any(k.__name__ == "KaitaiStruct" and k.__module__ == "kaitaistruct" for k in type(v).__mro__)


def record_fields(rec):
    """(name, index, record) of each attribute of `rec` that holds a record (index None), and of each item of an
    attribute that is a list of records."""
    for name, v in list(vars(rec).items()):
        if type(name) is not str or name in LINKS:
            continue
        if is_record(v):
            yield name, None, v
        elif type(v) is list and any(is_record(x) for x in v):
            for i, x in enumerate(v):
                yield name, i, x


def walk(root):
    """(path, record, chain) of every record of the tree: its path from the root as [field, index] pairs, and
    the chain of it and its ancestors, the root last."""
    todo = [([], root, [root])]
    while todo:
        path, rec, chain = todo.pop(0)
        yield path, rec, chain
        for name, index, child in record_fields(rec):
            todo.append((path + [[name, index]], child, [child] + chain))


def class_id(cls):
    return "%s.%s" % (without_package(cls.__module__).replace("generated.", ""), cls.__qualname__)


def presentation(module, codec):
    """The class at the package's root that renders the codec's records, or None."""
    try:
        mod = importlib.import_module("zarn_frame_protocol." + module)
    except ImportError:
        return None
    found = [v for v in vars(mod).values() if isinstance(v, type) and v is not codec and issubclass(v, codec)]
    return found[0] if found else None


def has_plain(module):
    return (BENCH / "reference" / (module + ".py")).exists()


def read_root(mods, name, cls=None, stream_cls=None):
    module, cls_name, content, params = ROOTS[name]
    cls = cls or getattr(mods[module], cls_name)
    if stream_cls is None:
        stream_cls = importlib.import_module("kaitaistruct").KaitaiStream
    bio = BytesIO(content)
    root = cls(*params(cls), stream_cls(bio))
    root._read()
    return root, bio


def fields_of_records():
    """The fields that hold records, by class, as reading the roots finds them."""
    mods = Modules("ours")
    found = {}
    for name in ROOTS:
        root, _ = read_root(mods, name)
        for _, rec, _ in walk(root):
            for field, _, _ in record_fields(rec):
                found.setdefault(class_id(type(rec)), set()).add(field)
    return found


def generate():
    """Every case, from the trees of our roots."""
    mods = Modules("ours")
    cases = []
    for name, (module, cls_name, _, _) in ROOTS.items():
        root, _ = read_root(mods, name)
        ops = OPERATIONS + (("str",) if presentation(module, type(root)) else ())
        bound = set()
        for path, rec, chain in walk(root):
            for field, index, child in record_fields(rec):
                for up in range(len(chain)):
                    where = dict(root=name, path=path, field=field, index=index, up=up)
                    hows = ["set"]
                    key = (class_id(type(child)), class_id(type(chain[up])))
                    if key not in bound:
                        bound.add(key)
                        hows.append("bind")
                    cases += [dict(where, how=how, op=op) for how in hows for op in ops]
    return cases


def variants(case):
    """The runs a case takes: our class and its trivial subclass, and the plain codec where it has one."""
    module = ROOTS[case["root"]][0]
    return ["ours", "sub"] + (["plain"] if case["op"] != "str" and has_plain(module) else [])


def trivial(cls):
    """A subclass of `cls` that adds nothing, named and placed as `cls`."""
    return type(cls.__name__, (cls,), {"__module__": cls.__module__, "__qualname__": cls.__qualname__})


def binding(cls):
    """Where the code looks the class `cls` up: the module or class that holds it, and the name."""
    owner = sys.modules[cls.__module__]
    *outer, name = cls.__qualname__.split(".")
    for part in outer:
        owner = getattr(owner, part)
    return owner, name


def normal(text):
    """`text` with our modules and the plain codec's named alike, and addresses left out."""
    return re.sub(r" at 0x[0-9a-f]+", " at 0x...", without_package(text))


def shown(exc):
    text = normal(str(exc))
    return RECURSION if isinstance(exc, RecursionError) and text.startswith(RECURSION) else text


def outcome(run, watched):
    try:
        result = ("ok", normal(repr(snapshot(run()))))
    except Exception as exc:  # the error's class and text are part of the outcome
        result = (type(exc).__name__, shown(exc))
    return [result, [normal(repr(seen(o))) for o in watched()]]


def run_case(case, variant):
    mods = fresh_plain() if variant == "plain" else Modules("ours")
    ks = importlib.import_module("kaitaistruct")
    module, cls_name, content, params = ROOTS[case["root"]]
    cls = getattr(mods[module], cls_name)
    if case["op"] == "str":
        cls = presentation(module, cls)
    stream_cls = ks.KaitaiStream
    if variant == "sub":
        cls, stream_cls = trivial(cls), trivial(stream_cls)
    root, bio = read_root(mods, case["root"], cls, stream_cls)
    rec, chain = root, [root]
    for field, index in case["path"]:
        rec = getattr(rec, field) if index is None else getattr(rec, field)[index]
        chain.insert(0, rec)
    field, index, target = case["field"], case["index"], chain[case["up"]]
    child = getattr(rec, field) if index is None else getattr(rec, field)[index]
    undo = None
    if case["how"] == "set":
        if index is None:
            setattr(rec, field, target)
        else:
            getattr(rec, field)[index] = target
    else:
        owner, name = binding(type(child))
        undo = (owner, name, getattr(owner, name))
        setattr(owner, name, type(target))

    out = {}

    def operation():
        if case["op"] == "read":
            root._io.seek(0)
            return lambda: root._read() or root, lambda: (root, root._io, bio)
        if case["op"] == "write":
            out["bio"] = BytesIO(bytearray(len(content)))
            return lambda: root._write(stream_cls(out["bio"])), lambda: (root, out["bio"])
        if case["op"] == "check":
            return lambda: root._check() or root, lambda: (root,)
        if case["op"] == "fetch":
            return lambda: root._fetch_instances() or root, lambda: (root,)
        return lambda: str(root), lambda: ()

    first = outcome(*operation())
    again = outcome(*operation())
    if undo is not None:
        setattr(*undo)
    try:
        fresh, _ = read_root(mods, case["root"], cls, stream_cls)
        written = BytesIO(bytearray(len(content)))
        fresh._write(stream_cls(written))
        after = "round trip" if written.getvalue() == content else repr(written.getvalue())
    except Exception as exc:  # what a fresh record's round trip meets, were the modules left broken
        after = (type(exc).__name__, shown(exc))
    return {"outcome": first, "again": again, "after": after}


def main():
    """Runs the case on stdin (a JSON object with the case and its variant) and prints its outcome."""
    request = json.loads(sys.stdin.readline())
    answer = run_case(request["case"], request["variant"])
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()
