"""Intrusions found by walking what a codec operation consults, run in worker processes.

An operation (a record read, written, checked or fetched; `inspect.signature` or attribute loads on a function)
is set up on its objects, and the dicts it may consult are found by walking from them: the instance dicts of
the records, streams and enumeration members reached, every class namespace along their MROs (ours or the
plain codec's, the runtime's own classes, the write-back handler's among them, and the classes that these
namespaces hold), the module namespaces of those classes and the runtime's, and the namespaces of the
functions found there. Each dict gets, for a name it holds or that the operation may look up there, a key of
the same hash put ahead of it, so that a lookup of the name compares it; the key's `__eq__` then does one thing
the first time it runs (clears the dict, replaces it, changes a class's bases, collects, moves, closes or
truncates the stream, deletes the name, raises), raises at every comparison (in a class's namespace), or shadows
the name by comparing equal.

Which (dict, name) pairs a lookup compares is found first by a discovery run with a watching key for every pair;
the cases are those pairs times the actions that apply. A worker (`intrusions.worker("ours" or "plain")`)
reads requests as JSON lines (a discovery, a case, or an operation run untouched) and answers each with one
line. The plain worker imports the runtime and the plain
codec of bench/reference afresh for every request: a warm interpreter specialises its loads and no longer
compares a key that was added behind a class's back. The worker of ours puts every namespace, function
namespace and class's bases back as they were after each request. Nothing here holds a namespace that a case
replaces while the operation runs, so that one the operation does not hold goes at once (a use of it after
that is what the sanitizer reports).
"""

import enum
import functools
import gc
import importlib
import io as _io_module
import json
import pathlib
import sys
import types

TESTS = pathlib.Path(__file__).resolve().parent
BENCH = TESTS.parent / "bench"
OURS, PLAIN = "zarn_frame_protocol.", "reference."

FRAME = bytes.fromhex("7e10010a0b0c020d0e0f0101ffc8021234")
TIME = bytes.fromhex("1a0c11091e0004")
PROFILE_LOG_1 = bytes.fromhex("5f000001" + "".join(
    "%02x000000" % (i + 1) + status + "%02x000000%02x000000" % (16 + i, 32 + i)
    for i, status in enumerate(["0100", "0000", "0180", "00c0"])))
BLOCK = bytes.fromhex("80510100" "0807" "02" "010203" "040506" "0200") + \
    b"".join(bytes([i, 0, 0, 0, 2 * i, 1, 0, 0, i, 0x80]) for i in range(2))

# The records: (module, class, content, how the class is called before the stream).
RECORDS = {
    "frame": ("zarn_frame", "ZarnFrame", FRAME, lambda cls: ()),
    "message": ("zarn_message", "ZarnMessage", TIME, lambda cls: (len(TIME), cls.ObjectIdType.time)),
    "profile_log": ("zarn_profile_log_1_response", "ZarnProfileLog1Response", PROFILE_LOG_1, lambda cls: ()),
    "block": ("zarn_profile_three_phase_intervals_response_block", "ZarnProfileThreePhaseIntervalsResponseBlock",
              BLOCK, lambda cls: ()),
}
CODEC_STEPS = ("read", "write", "check", "fetch")
# Functions whose signature and attributes are taken: the frame's and the data record's methods.
FUNCTION_CLASSES = (("zarn_frame", "ZarnFrame"), ("zarn_data", "ZarnData"))
# The attributes loaded from each (ours have a `__signature__` of their own, as builtins do, which a Python
# function has not: `inspect.signature` takes it).
FUNCTION_ATTRS = ("__wrapped__", "tag", "__name__", "__qualname__", "__doc__")
OPERATIONS = [f"{rec} {step}" for rec in RECORDS for step in CODEC_STEPS] + [
    f"{what} {cls}.{fn}" for what in ("signature", "attributes") for _, cls in FUNCTION_CLASSES
    for fn in ("__init__", "_read", "_write__seq", "_check")]

ACTIONS = ("clear", "replace", "bases", "collect", "seek", "close", "truncate", "delete", "raise", "raise_every",
           "shadow")
# Names that CPython looks up by itself on the objects and classes it is handed (slots, descriptors, the
# attribute protocol, what `inspect` asks a callable), beside those that the code run names.
IMPLICIT_NAMES = ("__getattr__", "__getattribute__", "__setattr__", "__delattr__", "__get__", "__set__",
                  "__delete__", "__set_name__", "__init__", "__new__", "__del__", "__call__", "__len__",
                  "__bool__", "__index__", "__eq__", "__ne__", "__hash__", "__class__", "__dict__",
                  "__weakref__", "__instancecheck__", "__subclasscheck__", "__mro_entries__", "__missing__",
                  "__class_getitem__", "__signature__", "__wrapped__", "__text_signature__", "__func__",
                  "__self__", "_partialmethod", "__module__", "__qualname__", "__name__", "__doc__")


class Modules(dict):
    """The modules of the codecs (ours or the plain ones), each imported when first asked for."""

    def __init__(self, impl):
        super().__init__()
        self.prefix = OURS + "generated." if impl == "ours" else PLAIN

    def __missing__(self, name):
        self[name] = importlib.import_module(self.prefix + name)
        return self[name]


def fresh_plain():
    """The runtime and the plain codecs imported anew."""
    for name in list(sys.modules):
        if name == "kaitaistruct" or name == "reference" or name.startswith(PLAIN):
            del sys.modules[name]
    if str(BENCH) not in sys.path:
        sys.path.insert(0, str(BENCH))
    return Modules("plain")


def short(module_name):
    for prefix in (OURS + "generated.", OURS, PLAIN):
        if module_name.startswith(prefix):
            return module_name[len(prefix):]
    return module_name


def walked_module(name):
    """Whether the module `name` is walked: the runtime's, ours, the plain codec's."""
    return name == "kaitaistruct" or name.split(".")[0] in ("zarn_frame_protocol", "reference")


class Walk:
    """The dicts reachable from an operation's objects, each under a name that is the same in every run."""

    def __init__(self, roots, subclasses, functions_of=None):
        self.dicts = {}     # id -> (kind, dict, owner)
        self.subclasses = {id(c): tag for tag, c in subclasses.items()}
        self.functions_of = functions_of
        seen = set()
        for path, obj in roots:
            self.instance(path, obj, seen)
        self.module("mod:kaitaistruct", sys.modules["kaitaistruct"])

    def class_id(self, cls):
        if id(cls) in self.subclasses:
            return "cls:sub:" + self.subclasses[id(cls)]
        return "cls:%s:%s" % (short(cls.__module__), cls.__qualname__)

    def instance(self, path, obj, seen):
        if id(obj) in seen:
            return
        seen.add(id(obj))
        d = getattr(obj, "__dict__", None)
        if type(d) is dict:
            self.dicts["inst:" + path] = ("inst", d, obj)
            for k, v in list(d.items()):
                if type(k) is str and k not in ("_parent", "_root"):
                    self.value(path + "." + k, v, seen)
        self.cls(type(obj))

    def value(self, path, v, seen):
        if isinstance(v, list):
            for i, x in enumerate(v):
                self.value("%s[%d]" % (path, i), x, seen)
        elif walked_module(type(v).__module__):
            self.instance(path, v, seen)

    def cls(self, cls):
        for k in cls.__mro__:
            if not walked_module(k.__module__) and id(k) not in self.subclasses:
                continue
            key = self.class_id(k)
            if key in self.dicts:
                continue
            real = gc.get_referents(k.__dict__)[0]
            self.dicts[key] = ("cls", real, k)
            if walked_module(k.__module__):
                self.module("mod:" + short(k.__module__), sys.modules.get(k.__module__))
            for name, v in list(real.items()):
                if isinstance(v, type) and walked_module(v.__module__):
                    self.cls(v)
                elif k is self.functions_of:
                    fn = v.fget if isinstance(v, property) else getattr(v, "__func__", v)
                    if hasattr(fn, "__dict__") and callable(fn) and not isinstance(fn, type):
                        self.dicts["fn:%s.%s" % (key[4:], name)] = ("fn", fn.__dict__, fn)

    def module(self, key, mod):
        if mod is None or key in self.dicts:
            return
        self.dicts[key] = ("mod", vars(mod), mod)
        for v in list(vars(mod).values()):
            if isinstance(v, types.ModuleType) and walked_module(v.__name__):
                self.module("mod:" + short(v.__name__), v)
            elif isinstance(v, type) and walked_module(v.__module__):
                self.cls(v)


def code_names(paths):
    """Every name that the code of the files at `paths` loads or stores as an attribute or a global."""
    found = set()

    def visit(code):
        found.update(code.co_names)
        for c in code.co_consts:
            if isinstance(c, types.CodeType):
                visit(c)
    for p in paths:
        visit(compile(pathlib.Path(p).read_text(), str(p), "exec"))
    return found


@functools.cache
def vocabulary(with_inspect):
    """The names an operation may look up: those the plain codec's and the runtime's code (and, for a signature,
    `inspect`'s) name, and those CPython looks up by itself."""
    import inspect
    import kaitaistruct
    paths = list((BENCH / "reference").glob("*.py")) + [kaitaistruct.__file__]
    if with_inspect:
        paths.append(inspect.__file__)
    return code_names(paths) | set(IMPLICIT_NAMES)


class Key:
    """A key with the hash of `name`: its first comparison once armed runs `action` (each comparison, with
    `every`); with `shadow` it compares equal to the name, so that the dict finds it in the name's place. A
    watching key notes where it ran."""

    def __init__(self, name, shadow=False, note=None, every=False):
        self.name, self.shadow, self.note, self.every, self.action = name, shadow, note, every, None

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        return "Key(%r)" % self.name

    def __eq__(self, other):
        if self.note is not None:
            self.note()
        if self.action is not None:
            action = self.action
            if not self.every:
                self.action = None
            action()
        if self.shadow and type(other) is str:
            return other == self.name
        return NotImplemented


def put_ahead(d, key, name):
    """`key` put where a lookup of `name` in `d` compares it first; a shadowing key takes the name's value and
    place."""
    if name in d:
        value = d.pop(name)
        d[key] = value
        if not key.shadow:
            d[name] = value
    else:
        d[key] = "collides"


def touch(cls):
    """What CPython does when a class's attribute is set through the class: its cached lookups (its own and
    its subclasses', the interpreter's and ours) are dropped. Keys put into the namespace behind the class's
    back are compared from then on."""
    type.__setattr__(cls, "_intrusion_touch", None)
    type.__delattr__(cls, "_intrusion_touch")


def touch_all(walk):
    """Every class of the walk touched, once its keys are in (see touch)."""
    for kind, _, owner in walk.dicts.values():
        if kind == "cls":
            touch(owner)


class Setup:
    """An operation's objects, made with one run's classes: the record, its streams, what runs."""

    def __init__(self, mods, op, variant):
        self.log = []
        self.kept = []
        kind, _, what = op.partition(" ")
        ks = importlib.import_module("kaitaistruct")
        self.subclasses = {}
        stream_cls = ks.KaitaiStream
        if variant == "sub":
            stream_cls = self.subclasses["stream"] = type("KaitaiStream", (stream_cls,), {})
        self.bio = None
        if kind in RECORDS:
            mod, name, content, params = RECORDS[kind]
            cls = getattr(mods[mod], name)
            if variant == "sub":
                cls = self.subclasses["record"] = type(cls.__name__, (cls,), {})
            self.bio = _io_module.BytesIO(content)
            rec = cls(*params(cls), stream_cls(self.bio))
            roots = [("rec", rec)]
            if what == "read":
                self.run, self.watched = lambda: rec._read() or rec, (rec, rec._io, self.bio)
            else:
                rec._read()
                if what == "write":
                    self.bio = _io_module.BytesIO(bytearray(len(content)))
                    out = stream_cls(self.bio)
                    roots.append(("out", out))
                    self.run, self.watched = lambda: rec._write(out), (rec, out, self.bio)
                elif what == "check":
                    self.run, self.watched = lambda: rec._check() or rec, (rec,)
                else:
                    self.run, self.watched = lambda: rec._fetch_instances() or rec, (rec,)
            self.walk = Walk(roots, self.subclasses)
        else:
            import inspect
            qualname = what
            cls_name, fn_name = qualname.split(".")
            mod = next(m for m, c in FUNCTION_CLASSES if c == cls_name)
            owner = getattr(mods[mod], cls_name)
            fn = vars(owner)[fn_name]
            fn.tag = "tagged"
            if kind == "signature":
                self.run = lambda: str(inspect.signature(fn))
            else:
                self.run = lambda: [attribute(fn, a) for a in FUNCTION_ATTRS]
            self.watched = ()
            self.walk = Walk([], {}, functions_of=owner)
            self.walk.cls(owner)

    def outcome(self, key=None):
        """What the operation gives and leaves; `key` is disarmed once it is over, so that only the operation's
        own lookups run its action."""
        try:
            result = ("ok", snapshot(self.run()))
        except Exception as exc:  # the error's class and text are part of the outcome
            result = (type(exc).__name__, without_package(str(exc)))
        if key is not None:
            key.action = None
        return repr((result, [seen(o) for o in self.watched], self.log))


def without_package(text):
    """`text` with our modules' and the plain codec's named alike."""
    return text.replace(OURS + "generated.", "").replace(PLAIN, "")


def attribute(fn, name):
    try:
        return repr(getattr(fn, name))
    except Exception as exc:  # the error as a Python function's would read
        return (type(exc).__name__, str(exc).replace("'zarn_frame_protocol.function' object", "'function' object"))


def is_runtime(obj, name):
    return any(k.__name__ == name and k.__module__ == "kaitaistruct" for k in type(obj).__mro__)


def snapshot(obj, depth=0):
    """A record's own fields in their order (without the struct base's `_dirty`, which its hook sets on the
    plain codecs' stores), nested records as their fields, streams left out."""
    if is_runtime(obj, "KaitaiStruct") and depth < 5:
        return [(k, snapshot(v, depth + 1)) for k, v in list(vars(obj).items())
                if type(k) is str and k not in ("_io", "_parent", "_root", "_dirty")]
    if is_runtime(obj, "KaitaiStream"):
        return "<stream>"
    if isinstance(obj, (list, tuple)):
        return [snapshot(v, depth + 1) for v in obj]
    return repr(obj)


def seen(obj):
    """What can be seen of a watched BytesIO, stream or record once the operation is over."""
    try:
        if isinstance(obj, _io_module.BytesIO):
            return ("bytesio", obj.tell(), obj.getvalue())
        if is_runtime(obj, "KaitaiStream"):
            return ("stream", obj.pos(), obj.bits_left, obj.bits, obj.bits_write_mode, obj.bits_le)
        return snapshot(obj)
    except Exception as exc:
        return (type(exc).__name__, str(exc))


class Saved:
    """The namespaces, functions' namespaces and bases of a walk, to be put back as they were."""

    def __init__(self, walk):
        self.dicts = [(d, list(d.items())) for kind, d, _ in walk.dicts.values() if kind in ("cls", "mod")]
        # Functions' namespaces, and those of the objects that outlive an operation (enumeration members), as
        # their items: a namespace that a case replaces must go once nothing of the operation holds it.
        self.fns = [(owner, list(d.items())) for kind, d, owner in walk.dicts.values()
                    if kind == "fn" or kind == "inst" and isinstance(owner, enum.Enum)]
        self.classes = [(owner, owner.__bases__) for kind, _, owner in walk.dicts.values() if kind == "cls"]

    def restore(self):
        for cls, bases in self.classes:
            if cls.__bases__ != bases:
                cls.__bases__ = bases
        for d, items in self.dicts:
            if len(d) != len(items) or any(a is not k or b is not v for (a, b), (k, v) in zip(d.items(), items)):
                d.clear()
                d.update(items)
        for owner, items in self.fns:
            owner.__dict__ = dict(items)
        for cls, _ in self.classes:
            touch(cls)


def logging_mixin(log):
    class Mixin:
        def __setattr__(self, key, value):
            log.append(key)
            super().__setattr__(key, value)
    return Mixin


def action(setup, kind, d, owner, name, what):
    """The intrusion `what` on the dict `d` (of `owner`), as a function to run from a key's __eq__."""
    if kind == "cls" and what in ("clear", "delete"):
        # A class's namespace changed behind its back must be followed by what setting an attribute through
        # the class does (see touch): CPython's own caches of the class's lookups hold the values borrowed, and
        # use them once freed otherwise, whatever the code that runs.
        change = action(setup, "dict", d, owner, name, what)
        return lambda: (change(), touch(owner))
    if what == "clear":
        return d.clear
    if what == "replace":
        def replace():
            old = vars(owner)
            owner.__dict__ = {k: v for k, v in old.items() if type(k) is str}
            if kind == "inst":
                # CPython's own store into an instance holds its namespace borrowed (and crashes when it goes
                # in the middle): kept. A function's namespace goes unless the operation holds it.
                setup.kept.append(old)
        return replace
    if what == "bases":
        # The namespace's class, else the first walked class below it that can take another base (a class right
        # on object cannot): its subclasses' MROs are made anew with it, the old ones go. For an instance's
        # namespace, its class. Trivial subclasses are left out: all runs change the same class.
        cls = owner if kind == "cls" else next(k for k in type(owner).__mro__ if k not in setup.subclasses.values())
        below = sorted((o for k, _, o in setup.walk.dicts.values()
                        if k == "cls" and cls in o.__mro__ and o not in setup.subclasses.values()),
                       key=lambda k: len(k.__mro__))

        def bases():
            mixin = logging_mixin(setup.log)
            for k in below:
                try:
                    k.__bases__ = (mixin,) if k.__bases__ == (object,) else k.__bases__ + (mixin,)
                    break
                except TypeError:
                    continue
            gc.collect()
        return bases
    if what == "collect":
        return gc.collect
    if what == "seek":
        return lambda: setup.bio.seek(3)
    if what == "close":
        return setup.bio.close
    if what == "truncate":
        return lambda: setup.bio.truncate(5)
    if what == "delete":
        return lambda: d.pop(name, None)
    if what in ("raise", "raise_every"):
        def raise_():
            raise RuntimeError("intruded at %s" % name)
        return raise_
    return None


def applies(kind, what, has_stream):
    """Whether intrusion `what` can be made on a dict of `kind`: a class's and a module's namespace cannot be
    replaced, only a class (an instance's, or the namespace's own) has bases, and only a record's operation has
    a stream. A key that raises at every comparison is put into class namespaces only: a lookup through a
    class drops the error, so that how often the lookup runs shows with a key that raises once."""
    if what == "raise_every":
        return kind == "cls"
    if what == "replace":
        return kind in ("inst", "fn")
    if what == "bases":
        return kind in ("inst", "cls")
    if what in ("seek", "close", "truncate"):
        return has_stream
    return True


def discover(mods, op, variant):
    """The (dict, name) pairs whose lookup compared a key during the operation."""
    setup = Setup(mods, op, variant)
    names = vocabulary(with_inspect=setup.bio is None)
    fired = set()
    armed = [False]
    for dict_id, (kind, d, owner) in setup.walk.dicts.items():
        present = {k for k in d if type(k) is str}
        for name in sorted(names | present):
            def note(dict_id=dict_id, name=name):
                if armed[0]:
                    fired.add((dict_id, name))
            put_ahead(d, Key(name, note=note), name)
    touch_all(setup.walk)
    armed[0] = True
    setup.outcome()
    armed[0] = False
    return sorted(fired)


def run_case(mods, case):
    """One intrusion: its operation's outcome, or "absent" where the run has no such dict."""
    setup = Setup(mods, case["op"], case["variant"])
    found = setup.walk.dicts.get(case["dict"])
    if found is None:
        return "absent"
    kind, d, owner = found
    name, what = case["name"], case["action"]
    shadow = what == "shadow" and name in d
    key = Key(name, shadow=shadow, every=what == "raise_every")
    put_ahead(d, key, name)
    touch_all(setup.walk)
    key.action = action(setup, kind, d, owner, name, what)
    # Nothing here holds the namespaces any more: what the operation does not hold may go.
    del found, d, owner, setup.walk
    return setup.outcome(key)


def worker(impl):
    """Answers requests from stdin, one JSON line each, until it ends."""
    mods = None if impl == "plain" else Modules("ours")
    for line in sys.stdin:
        request = json.loads(line)
        m = fresh_plain() if impl == "plain" else mods
        saved = None
        if impl == "ours":
            saved = Saved(Setup(m, request["op"], request["variant"]).walk)
        try:
            if request["cmd"] == "discover":
                answer = discover(m, request["op"], request["variant"])
            elif request["cmd"] == "untouched":
                answer = Setup(m, request["op"], request["variant"]).outcome()
            else:
                answer = run_case(m, request)
        finally:
            if saved is not None:
                saved.restore()
        gc.collect()
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()

