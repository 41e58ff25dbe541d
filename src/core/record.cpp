// The record engine: construction, reading, writing, checking and fetching of a
// record described by a field table.
//
// Every field is read, written and checked as a call on the record's stream would
// do it. Runs of consecutive fixed-size fields are first offered to runs.cpp, which
// moves them in one piece where nobody can tell; whatever it leaves goes field by
// field here, so that values, stream position and errors come out the same either
// way. docs/engine.md describes the whole engine.
//
// Its methods are those of every record class (add_record_methods, from define.cpp,
// the frame and the message); the frame and the message also drive its operations
// directly (rec_read, rec_write_base, ...), and other modules reach a module's records
// through the RecordApi it publishes (publish_record_api). runs.cpp and child.cpp
// share its helpers through engine.hpp.
#include "engine.hpp"
#include "define.hpp"
#include "attributes.hpp"
#include "enums.hpp"
#include "imports.hpp"
#include "namespaces.hpp"
#include "recursion.hpp"
#include "stream.hpp"
#include "trace.hpp"

#include <cstring>
#include <optional>
#include <string>

namespace zarn {

// Whether a lookup of a plain int in the value map of the module's enumeration `i`
// runs no code: its keys are plain ints (checked again after any change to the map).
static bool enum_map_int_keys(State* st, int i) {
    PyObject* map = st->enum_maps[i];
    if (!layout::live.versions) [[unlikely]]
        return noted_int_keys(st, map);
    if (dict_version(map) == st->enum_map_seen[i]) return true;
    if (!int_keys_only(map)) return false;
    st->enum_map_seen[i] = dict_version(map);
    return true;
}

// The lookups of the enumeration that need no call: the runtime's KaitaiStream and
// the owner class, both unchanged, and one of the module's own enumerations,
// unchanged, whose members resolve from its value map. False (having run nothing)
// when any of that does not hold.
bool lookup_enum_quiet(Call& c, const Record& r, const Field& f, EnumRef& e) {
    State* st = c.st;
    // A lookup in a namespace with a key other than a str may run that key's __eq__.
    if (!st->resolve_enum || !PyDict_CheckExact(c.globals) || !namespace_str_keys(st, c.globals)) return false;
    PyObject* ks = dict_get_seen(st, c.globals, c.n().KaitaiStream);
    PyObject* owner = ks ? dict_get_seen(st, c.globals, intern(st, r.owner)) : nullptr;
    if (!owner) {
        PyErr_Clear();  // the full lookup reports it
        return false;
    }
    if (!runtime_stream_unchanged(st, ks) || !owner_unchanged(st, owner) || !resolve_pinned(st, st->resolve_enum))
        return false;
    for (int i = 0; i < st->n_enums; ++i) {
        if (std::strcmp(st->enum_names[i], f.enum_name) != 0) continue;
        if (!enum_call_pinned(st, i) || !enum_map_int_keys(st, i)) return false;
        e.resolve = Ref::borrow(st->resolve_enum);
        e.en = Ref::borrow(st->enums[i]);
        e.index = i;
        return true;
    }
    return false;
}

namespace {

EnumRef lookup_enum(Call& c, const Record& r, const Field& f) {
    State* st = c.st;
    EnumRef e;
    if (lookup_enum_quiet(c, r, f, e)) return e;
    Ref ks = global(c, c.n().KaitaiStream);
    // The runtime's KaitaiStream, unchanged since the module loaded, still has its
    // own resolve_enum; any enumeration of its is called.
    if (st->resolve_enum && runtime_stream_unchanged(st, ks.get()))
        e.resolve = Ref::borrow(st->resolve_enum);
    else
        e.resolve = getattr(ks.get(), c.n().resolve_enum);
    Ref owner = global(c, intern(st, r.owner));
    e.en = getattr(owner.get(), intern(st, f.enum_name));
    for (int i = 0; i < st->n_enums; ++i)
        if (st->enums[i] == e.en.get()) e.index = i;
    return e;
}

}  // namespace

// resolve_enum(en, value): the member with that value, else the value itself. The
// runtime's own function, on one of the module's own enumerations, is answered from
// the enumeration's value map while what the call would run is as noted and the
// lookup of a plain int in the map runs no code (its keys are plain ints too); both
// are checked here, at the call, as code of the caller's may have run since the
// lookup (unless the caller knows that nothing has).
Ref resolve(Call& c, const EnumRef& e, PyObject* value, bool fresh) {
    State* st = c.st;
    if (e.index >= 0 && PyLong_CheckExact(value) &&
        (fresh || (resolve_pinned(st, e.resolve.get()) && enum_call_pinned(st, e.index) &&
                   enum_map_int_keys(st, e.index)))) {
        PyObject* m = PyDict_GetItemWithError(st->enum_maps[e.index], value);
        if (m) return Ref::borrow(m);
        if (PyErr_Occurred()) fail();
        // A plain int that names no member comes back as it is.
        return Ref::borrow(value);
    }
    PyObject* args[] = {e.en.get(), value};
    return Ref::check(PyObject_Vectorcall(e.resolve.get(), args, 2, nullptr));
}

namespace {

// `self.<when_param> >= when_min`; `param`, when given, is that attribute's value.
bool present(Call& c, const Field& f, PyObject* self, PyObject* param = nullptr) {
    if (!f.when_param) return true;
    Ref v = param ? Ref::borrow(param) : getattr(self, intern(c.st, f.when_param));
    if (PyLong_CheckExact(v.get())) {
        int overflow = 0;
        const long x = PyLong_AsLongAndOverflow(v.get(), &overflow);
        if (overflow) return overflow > 0;
        return f.when_gt ? x > f.when_min : x >= f.when_min;
    }
    Ref bound = from_long(f.when_min);
    const int ge = PyObject_RichCompareBool(v.get(), bound.get(), f.when_gt ? Py_GT : Py_GE);
    if (ge < 0) fail();
    return ge != 0;
}

// `v + k` as Python computes it, written `v - |k|` for a negative k: C arithmetic
// only for an exact int whose result fits, Python's own operator otherwise.
Ref add_const(PyObject* v, long k) {
    if (k == 0) return Ref::borrow(v);
    if (PyLong_CheckExact(v)) {
        int overflow = 0;
        const long x = PyLong_AsLongAndOverflow(v, &overflow);
        long sum = 0;
        if (!overflow && !__builtin_add_overflow(x, k, &sum)) return from_long(sum);
    }
    if (k < 0) {
        Ref magnitude = from_ulong(0ul - static_cast<unsigned long>(k));
        return Ref::check(PyNumber_Subtract(v, magnitude.get()));
    }
    Ref addend = from_long(k);
    return Ref::check(PyNumber_Add(v, addend.get()));
}

// `self.<size_param> + size_adjust`, as the Python expression computes it: a
// subtraction for a negative adjustment (`len_data - 2`), an addition otherwise.
Ref computed_size(Call& c, const Field& f, PyObject* self) {
    Ref v = getattr(self, intern(c.st, f.size_param));
    return add_const(v.get(), f.size_adjust);
}

// `raise kaitaistruct.InvalidArgumentError(<message()>)`: the class is looked up
// before the message is made.
template <class Message>
[[noreturn]] void raise_invalid(Call& c, Message&& message) {
    Ref ks = global(c, c.n().kaitaistruct);
    Ref cls = getattr(ks.get(), intern(c.st, "InvalidArgumentError"));
    Ref msg = message();
    Ref exc = Ref::check(PyObject_CallOneArg(cls.get(), msg.get()));
    raise_object(exc.get());
}

// A strict field's size taken from a parameter, refused when negative before the
// stream is asked:
//   if self.<p> - k < 0:
//       raise InvalidArgumentError("<name> would be %d bytes long: <p> is %d, below k" % (self.<p> - k, self.<p>))
void refuse_negative_size(Call& c, const Field& f, PyObject* self) {
    Ref size = computed_size(c, f, self);
    bool negative;
    if (PyLong_CheckExact(size.get())) {
        negative = cpython::long_sign(size.get()) < 0;
    } else {
        negative = compare(size.get(), c.st->small_zero, Py_LT);
    }
    if (!negative) return;
    raise_invalid(c, [&] {
        Ref fmt = Ref::check(PyUnicode_FromFormat("%s would be %%d bytes long: %s is %%d, below %ld", f.name,
                                                  f.size_param, -f.size_adjust));
        Ref again = computed_size(c, f, self);
        Ref param = getattr(self, intern(c.st, f.size_param));
        Ref args = Ref::check(PyTuple_Pack(2, again.get(), param.get()));
        return Ref::check(PyUnicode_Format(fmt.get(), args.get()));
    });
}

// A strict bit field's value `given`, `v` as it goes to the writer, refused unless
// it fits the field, as the Python checks put it: for a truth value
// `v = int(given); if v not in (0, 1): raise ...`, for a number
// `if isinstance(v, int) and not 0 <= v <= <max>: raise ...`. Values of other types
// are the writer's to judge.
void refuse_unfit_bits(Call& c, const Field& f, PyObject* given, PyObject* v) {
    if (!f.strict) return;
    const long max = (1l << f.size) - 1;
    bool fits;
    if (PyLong_CheckExact(v) || PyBool_Check(v)) {
        int overflow = 0;
        const long x = PyLong_AsLongAndOverflow(v, &overflow);
        fits = !overflow && x >= 0 && x <= max;
    } else if (f.as_bool) {
        Ref zero_one = Ref::check(Py_BuildValue("(ii)", 0, 1));
        const int in = PySequence_Contains(zero_one.get(), v);
        if (in < 0) fail();
        fits = in != 0;
    } else if (!PyLong_Check(v)) {
        return;
    } else {
        Ref top = from_long(max);
        fits = compare(c.st->small_zero, v, Py_LE) && compare(v, top.get(), Py_LE);
    }
    if (fits) return;
    raise_invalid(c, [&] {
        return Ref::check(f.as_bool ? PyUnicode_FromFormat("%s must be true, false, 0 or 1, not %R", f.name, given)
                                    : PyUnicode_FromFormat("%s must be 0 to %ld, not %R", f.name, max, given));
    });
}

// ---------------------------------------------------------------------------
// Reading

// The rest of `self._io` as read_bytes_full() reads it, taken straight from the
// BytesIO when `self._io`, loaded where it lies, is the runtime stream (see
// fast_stream), whose alignment then stores the zeros its bit buffer holds; an empty
// Ref, with nothing done, otherwise. Only for a record whose attributes load quietly.
Ref read_rest_straight(Call& c, PyObject* self) {
    if (c.near_limit) return Ref();
    PyObject* io = load_lying(c.st, self, c.n()._io);
    FastStream fs;
    if (!io || !fast_stream(c.st, io, fs)) return Ref();
    return bio_read(c.st, fs.bio.get(), -1);
}

// The codec name that the Python code gives `encode` and `decode`.
constexpr char kAsciiCodec[] = "ASCII";

// `v.encode("ASCII")`.
Ref encode_ascii(Call& c, PyObject* v) { return call_method(v, c.n().encode, intern(c.st, kAsciiCodec)); }

// `v.decode("ASCII")`: the read value's own method, whatever the reader gave; for
// bytes themselves, what that method does.
Ref decode_ascii(Call& c, PyObject* v) {
    if (PyBytes_CheckExact(v))
        return Ref::check(PyUnicode_DecodeASCII(PyBytes_AS_STRING(v), PyBytes_GET_SIZE(v), "strict"));
    return call_method(v, c.n().decode, intern(c.st, kAsciiCodec));
}

}  // namespace

// `self._io.<reader>(<arg>)` for a field of the Value step, its text decoded and its
// enumeration resolved.
Ref read_value(Call& c, const Record& r, const Field& f, PyObject* self) {
    const Names& n = c.n();
    if (step_of(f) != Step::Value) {
        PyErr_SetString(PyExc_SystemError, "field kind not readable");
        fail();
    }
    PyObject* reader = n.*column<&Kind::reader>(f);
    EnumRef e;
    if (f.enum_name) e = lookup_enum(c, r, f);
    if (f.strict && f.size_param) refuse_negative_size(c, f, self);
    Ref v;
    if (column<&Kind::to_end>(f)) {
        // read_bytes_full() (kinds.hpp holds every such kind to it).
        if (stores_generic(c.st, r, self)) v = read_rest_straight(c, self);
        if (!v) v = StreamCall(self, n._io, reader)();
    } else if (column<&Kind::arg>(f) == Arg::None) {
        v = StreamCall(self, n._io, reader)();
    } else {
        // The method first, then its count: the bits, or the bytes (fixed or computed).
        StreamCall read(self, n._io, reader);
        Ref cnt = f.size_param ? computed_size(c, f, self) : from_long(f.size);
        v = read(cnt.get());
    }
    // `read_bits_int_be(n) != 0`, whatever the stream gave, once the stream and its
    // method are let go.
    if (bitwise(f) && f.as_bool) v = Ref::check(PyObject_RichCompare(v.get(), c.st->small_zero, Py_NE));
    if (column<&Kind::value>(f) == Value::Str) v = decode_ascii(c, v.get());
    if (f.enum_name) v = resolve(c, e, v.get());
    return v;
}

void validate_field(Call& c, const Field& f, PyObject* self) {
    if (f.contents.empty() && !f.path) return;
    PyObject* name = field_name(c, f);
    const Py_ssize_t size = static_cast<Py_ssize_t>(f.contents.size());
    // The value goes with the comparison, before the error takes it anew.
    const bool equal = [&] {
        Ref value = getattr(self, name);
        if (PyBytes_CheckExact(value.get()) && PyBytes_GET_SIZE(value.get()) == size &&
            std::memcmp(PyBytes_AS_STRING(value.get()), f.contents.data(), f.contents.size()) == 0)
            return true;
        Ref contents = Ref::check(PyBytes_FromStringAndSize(f.contents.data(), size));
        return compare(value.get(), contents.get(), Py_EQ);
    }();
    if (equal) return;
    Ref expected = Ref::check(PyBytes_FromStringAndSize(f.contents.data(), size));
    const Names& n = c.n();
    Ref ks = global(c, n.kaitaistruct);
    Ref cls = getattr(ks.get(), n.ValidationNotEqualError);
    Ref actual = getattr(self, name);
    Ref io = getattr(self, n._io);
    Ref path = Ref::check(PyUnicode_FromString(f.path));
    PyObject* args[] = {expected.get(), actual.get(), io.get(), path.get()};
    Ref exc = Ref::check(PyObject_Vectorcall(cls.get(), args, 4, nullptr));
    raise_object(exc.get());
}

namespace {

// `self.<name> = []`, then `while not self._io.is_eof():
// self.<name>.append(self._io.read_u1())`: the Each step (kinds.hpp holds every such
// kind to read_u1 and write_u1).
void read_each(Call& c, const Record& r, const Field& f, PyObject* self, PyObject* name) {
    const Names& n = c.n();
    Ref list = Ref::check(PyList_New(0));
    // The list read back is the one just stored only for the module's own class
    // and a store that ran nothing else.
    const bool quiet = stores_generic(c.st, r, self) && store_quiet(c.st, self, name, list.get());
    if (!quiet) store(c.st, self, name, list.get());
    if (Ref rest = quiet ? read_rest_straight(c, self) : Ref()) {
        if (!PyBytes_Check(rest.get())) {
            PyErr_SetString(PyExc_TypeError, "stream read did not give bytes");
            fail();
        }
        const auto* p = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(rest.get()));
        const Py_ssize_t len = PyBytes_GET_SIZE(rest.get());
        for (Py_ssize_t i = 0; i < len; ++i) {
            PyObject* b = PyLong_FromLong(p[i]);
            if (!b) fail();
            int rc = PyList_Append(list.get(), b);
            Py_DECREF(b);
            check_int(rc);
        }
        return;
    }
    for (;;) {
        Ref eof = StreamCall(self, n._io, n.is_eof)();
        int t = PyObject_IsTrue(eof.get());
        if (t < 0) fail();
        if (t) break;
        Ref cur = getattr(self, name);
        Ref append = getattr(cur.get(), n.append);
        Ref b = StreamCall(self, n._io, n.*column<&Kind::reader>(f))();
        Ref done = Ref::check(PyObject_CallOneArg(append.get(), b.get()));
    }
}

void read_field(Call& c, const Record& r, const Field& f, PyObject* self) {
    if (!present(c, f, self)) return;
    switch (step_of(f)) {
        case Step::Own:
            f.custom->read(c, r, self);
            return;
        case Step::Child:
            child_read(c, r, f, self);
            return;
        case Step::Each:
            read_each(c, r, f, self, field_name(c, f));
            return;
        case Step::Value:
            break;
    }
    PyObject* name = field_name(c, f);
    {
        // `self.<name> = <read>`: the value read goes with the store, before the test
        // of the field's contents loads it back.
        Ref v = read_value(c, r, f, self);
        bool generic = stores_generic(c.st, r, self);
        store_field(c.st, r, self, name, v.get(), generic);
    }
    validate_field(c, f, self);
}

// ---------------------------------------------------------------------------
// Writing

// raise ConsistencyError(<name>, actual=self._io.size() - self._io.pos(), expected=0)
[[noreturn]] void raise_not_at_end(Call& c, const Field& f, PyObject* self) {
    const Names& n = c.n();
    auto left = [&] {
        Ref size = StreamCall(self, n._io, n.size)();
        Ref pos = StreamCall(self, n._io, n.pos)();
        return Ref::check(PyNumber_Subtract(size.get(), pos.get()));
    };
    raise_inconsistent(c, f.name, left, [&] { return Ref::borrow(c.st->small_zero); });
}

bool at_end(Call& c, PyObject* self) {
    Ref io = getattr(self, c.n()._io);
    Ref eof = call_method(io.get(), c.n().is_eof);
    int t = PyObject_IsTrue(eof.get());
    if (t < 0) fail();
    return t != 0;
}

// `self.<name>` item by item, each with the test of the stream's end before it and
// once after the last: `self._io.write_u1(self.<name>[i])` (writer_first) or
// `_io, v = self._io, self.<name>[i]; _io.write_u1(v)`: the Each step.
void write_each(Call& c, const Record& r, const Field& f, PyObject* self, PyObject* name, WriteLocals* locals) {
    const Names& n = c.n();
    PyObject* writer = n.*column<&Kind::writer>(f);
    Ref items = getattr(self, name);
    const Py_ssize_t count = PyObject_Length(items.get());
    if (count < 0) fail();
    items.reset();
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (at_end(c, self)) raise_not_at_end(c, f, self);
        Ref io = getattr(self, n._io);
        std::optional<StreamCall> write;
        if (r.writer_first) write.emplace(io.dup(), writer);
        Ref cur = getattr(self, name);
        Ref index = Ref::check(PyLong_FromSsize_t(i));
        Ref item = Ref::check(PyObject_GetItem(cur.get(), index.get()));
        cur.reset();
        if (locals) locals->assign(io.dup(), item.dup());
        if (!write) write.emplace(std::move(io), writer);
        (*write)(item.get());
    }
    if (!at_end(c, self)) raise_not_at_end(c, f, self);
}

// The stream, the field's value and the writer, in the order of the record's
// Python: `_io, v = self._io, self.<name>; _io.<writer>(v)`, or
// `self._io.<writer>(self.<name>)` (writer_first), or, for a checked bit field,
// `self._write_flag("<name>", self.<name>)`, which takes `_io` after the value.
// What the call is given goes with it, before the test of the stream's end.
[[gnu::always_inline]] inline void write_value(Call& c, const Record& r, const Field& f, PyObject* self,
                                               PyObject* name, PyObject* writer, WriteLocals* locals) {
    const Names& n = c.n();
    const bool flag = f.strict && bitwise(f);
    Ref io, v;
    std::optional<StreamCall> write;
    if (flag) {
        v = getattr(self, name);
        io = getattr(self, n._io);
    } else {
        io = getattr(self, n._io);
        if (r.writer_first) write.emplace(io.dup(), writer);
        v = getattr(self, name);
    }
    if (f.enum_name) v = enum_value(c.st, v.get());
    Ref cnt;
    if (bitwise(f)) {
        Ref given = v.dup();
        if (f.as_bool) v = Ref::check(PyNumber_Long(v.get()));
        refuse_unfit_bits(c, f, given.get(), v.get());
        cnt = from_long(f.size);
    } else if (column<&Kind::value>(f) == Value::Str) {
        v = encode_ascii(c, v.get());
    }
    if (locals && !flag) locals->assign(io.dup(), v.dup());
    if (!write) write.emplace(std::move(io), writer);
    if (cnt) (*write)(cnt.get(), v.get());
    else (*write)(v.get());
}

// `locals`, for a record whose Python writes `_io, v = self._io, <value>` then
// `_io.<writer>(v)` (not writer_first), are those two locals: each field's pair
// replaces the last once both are taken, and stays until the next one does.
void write_field(Call& c, const Record& r, const Field& f, PyObject* self, WriteLocals* locals) {
    if (!present(c, f, self)) return;
    switch (step_of(f)) {
        case Step::Own:
            f.custom->write(c, r, self);
            return;
        case Step::Child:
            child_write(c, r, f, self);
            return;
        case Step::Each:
            write_each(c, r, f, self, field_name(c, f), locals);
            return;
        case Step::Value:
            break;
    }
    write_value(c, r, f, self, field_name(c, f), c.n().*column<&Kind::writer>(f), locals);
    // What goes to the end of the stream must end it.
    if (column<&Kind::to_end>(f) && !at_end(c, self)) raise_not_at_end(c, f, self);
}

}  // namespace

PyObject* value_writer(Call& c, const Field& f) {
    if (!in(kItemKinds, f.kind)) {
        PyErr_SetString(PyExc_SystemError, "field kind not writable as a list item");
        fail();
    }
    return c.n().*column<&Kind::writer>(f);
}

namespace {

// ---------------------------------------------------------------------------
// Checking

// Whether the Python check has a test for field `f`: its fixed size or its size
// parameter, a child's parameters, a list's length, the items of a list of bytes;
// a field without one has no statement there, not even its presence test.
bool checks(const Field& f) {
    switch (step_of(f)) {
        case Step::Own: return f.custom->check != nullptr;
        case Step::Child: return f.kind == FK::CHILD_LIST || !f.child_params.empty();
        case Step::Each: return true;
        case Step::Value: return sized(f);
    }
    return false;
}

void check_field(Call& c, const Record& r, const Field& f, PyObject* self) {
    if (!present(c, f, self)) return;
    switch (step_of(f)) {
        case Step::Own:
            if (f.custom->check) f.custom->check(c, r, self);
            return;
        case Step::Child:
            child_check(c, r, f, self);
            return;
        case Step::Each: {
            PyObject* name = field_name(c, f);
            Ref v = getattr(self, name);
            if (PyObject_Length(v.get()) < 0) fail();
            return;
        }
        case Step::Value:
            break;
    }
    if (!sized(f)) return;
    // if len(self.<name>) != <size>:            (len((self.<name>).encode("ASCII")) for text)
    //     raise ConsistencyError(<name>, actual=len(self.<name>), expected=<size>)
    // where <size> is the field's own, or `self.<size_param> - k` computed as Python does.
    PyObject* name = field_name(c, f);
    auto measure = [&] {
        Ref v = getattr(self, name);
        if (column<&Kind::value>(f) == Value::Str) v = encode_ascii(c, v.get());
        const Py_ssize_t len = PyObject_Length(v.get());
        if (len < 0) fail();
        return len;
    };
    auto size = [&] { return f.size_param ? computed_size(c, f, self) : from_long(f.size); };
    // The two sides of the comparison go with it, before the error takes them anew.
    const bool differ = [&] {
        const Py_ssize_t len = measure();
        Ref expected = f.size_param ? computed_size(c, f, self) : Ref();
        Py_ssize_t want = f.size;
        if (!expected || as_ssize(expected.get(), want)) return len != want;
        Ref len_obj = Ref::check(PyLong_FromSsize_t(len));
        return compare(len_obj.get(), expected.get(), Py_NE);
    }();
    if (differ) raise_inconsistent(c, f.name, [&] { return Ref::check(PyLong_FromSsize_t(measure())); }, size);
    validate_field(c, f, self);
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine entry points

void rec_init(Call& c, const Record& r, PyObject* self, PyObject* const* args) {
    const Names& n = c.n();
    const size_t np = r.params.size();
    bool generic = stores_generic(c.st, r, self);
    int8_t* slots = c.st->link_slots[r.index];
    auto links = [&] {
        store_field(c.st, r, self, n._io, args[np], generic, &slots[0]);
        store_field(c.st, r, self, n._parent, args[np + 1], generic, &slots[1]);
        PyObject* root = args[np + 2];
        if (r.root_fallback) {
            int t = PyObject_IsTrue(root);
            if (t < 0) fail();
            if (!t) root = self;
            // Its truth test may have run code of the caller's.
            if (args[np + 2] != Py_None && generic) generic = stores_generic(c.st, r, self);
        }
        store_field(c.st, r, self, n._root, root, generic, &slots[2]);
    };
    auto own = [&] {
        for (size_t i = 0; i < np; ++i) {
            store_field(c.st, r, self, intern(c.st, r.params[i]), args[i], generic);
        }
    };
    if (r.init_links_first) {
        links();
        own();
    } else {
        own();
        links();
    }
}

void rec_read(Call& c, const Record& r, PyObject* self, KnownContent* known) {
    const auto fields = r.fields;
    size_t i = 0;
    while (i < fields.size()) {
        if (!runnable(fields[i])) {
            if (known) {
                known->valid = false;
                known->before_foreign();
            }
            at_field(c, fields[i].name, [&] { read_field(c, r, fields[i], self); });
            ++i;
            continue;
        }
        size_t j = i;
        while (j < fields.size() && runnable(fields[j])) ++j;
        auto run = fields.subspan(i, j - i);
        size_t done = 0;
        at_field(c, run.front().name, [&] { done = read_run_fast(c, r, run, self, known); });
        if (done < run.size()) {
            if (known) {
                known->valid = false;
                known->before_foreign();
            }
            for (const Field& f : run.subspan(done)) at_field(c, f.name, [&] { read_field(c, r, f, self); });
        }
        i = j;
    }
}

void rec_read_on(Call& c, const Record& r, PyObject* self, size_t from) {
    if (from > 0) at_field(c, r.fields[from - 1].name, [&] { validate_field(c, r.fields[from - 1], self); });
    Record rest = r;
    rest.fields = r.fields.subspan(from);
    rec_read(c, rest, self);
}

bool rec_write_base(Call& c, const Record& r, PyObject* self, PyObject* io) {
    State* st = c.st;
    bool quiet = true;
    if (r.write_names_class) {
        // The lookups that name the record's class come first, as `super(...)` would
        // make them; a failure leaves `_io` as it was. In a namespace with a key other
        // than a str, the lookup may run that key's __eq__.
        PyObject* name = intern(st, r.owner);
        PyObject* seen = PyDict_CheckExact(c.globals) ? dict_get_seen(st, c.globals, name) : nullptr;
        if (!seen && PyErr_Occurred()) fail();
        quiet = seen != nullptr;
        Ref owner = seen ? Ref::borrow(seen) : global(c, name);
        // The record classes are attributes of the owner class as it was built; while
        // it is unchanged, the lookup cannot fail and needs not be made.
        if (r.owner_attr && !owner_unchanged(st, owner.get())) {
            quiet = false;
            Ref cls = getattr(owner.get(), intern(st, r.owner_attr));
        }
    }
    if (io == Py_None) return quiet;
    if (stores_generic(st, r, self) && store_quiet(st, self, c.n()._io, io, &st->link_slots[r.index][0])) return quiet;
    store(st, self, c.n()._io, io);
    return false;
}

bool rec_write_run(Call& c, const Record& r, std::span<const Field> run, PyObject* self, WriteCursor* cur,
                   WriteLocals* locals) {
    bool done = false;
    // With the locals `_io, v` of a record not writer_first, the run's first field
    // replaces the pair that the field before it left, whose release may run code of
    // the caller's: only when it cannot does the run go in one piece. It then leaves
    // there the stream it wrote to; its last value is plain, and goes quietly
    // whenever it goes.
    PyObject* used = nullptr;
    if (!locals || (drops_quietly(locals->io.get()) && drops_quietly(locals->v.get())))
        at_field(c, run.front().name,
                 [&] { done = write_run_fast(c, r, run, self, cur, locals ? &used : nullptr); });
    if (done) {
        if (locals) {
            locals->io = Ref::borrow(used);
            locals->v.reset();
        }
        return true;
    }
    if (cur) cur->valid = false;
    for (const Field& f : run) at_field(c, f.name, [&] { write_field(c, r, f, self, locals); });
    return false;
}

namespace {

// The fields' writes; `locals`, for a record not writer_first, are its Python's `_io, v`.
bool write_fields(Call& c, const Record& r, std::span<const Field> fields, PyObject* self, WriteCursor* cur,
                  WriteLocals* locals) {
    bool quiet = true;
    size_t i = 0;
    while (i < fields.size()) {
        if (cur && !fields[i].when_param && step_of(fields[i]) == Step::Child) {
            at_field(c, fields[i].name, [&] { child_write(c, r, fields[i], self, cur); });
            // A child that ran code of the caller's leaves the cursor dropped.
            quiet = quiet && cur->valid;
            ++i;
            continue;
        }
        if (!runnable(fields[i])) {
            if (cur) cur->valid = false;
            quiet = false;
            at_field(c, fields[i].name, [&] { write_field(c, r, fields[i], self, locals); });
            ++i;
            continue;
        }
        size_t j = i;
        while (j < fields.size() && runnable(fields[j])) ++j;
        quiet &= rec_write_run(c, r, fields.subspan(i, j - i), self, cur, locals);
        i = j;
    }
    return quiet;
}

}  // namespace

bool rec_write_fields(Call& c, const Record& r, std::span<const Field> fields, PyObject* self, WriteCursor* cur) {
    if (r.writer_first) return write_fields(c, r, fields, self, cur, nullptr);
    // The Python method's locals `_io, v`, released as it returns.
    WriteLocals locals;
    return write_fields(c, r, fields, self, cur, &locals);
}

void rec_write(Call& c, const Record& r, PyObject* self, PyObject* io) {
    rec_write_base(c, r, self, io);
    rec_write_fields(c, r, r.fields, self);
}

// Whether passes_quietly looks at field `f`.
inline bool passes_looked_at(const Field& f) { return sized_bytes(f) && !f.when_param && !f.size_param; }

// Whether `v`, the value of field `f` that passes_quietly looks at, is bytes of its
// fixed size (and contents).
inline bool holds_its_bytes(const Field& f, PyObject* v) {
    if (!v || !PyBytes_CheckExact(v) || PyBytes_GET_SIZE(v) != f.size) return false;
    if (f.contents.empty() && !f.path) return true;
    return f.contents.size() == static_cast<size_t>(f.size) &&
           std::memcmp(PyBytes_AS_STRING(v), f.contents.data(), f.contents.size()) == 0;
}

// Whether field `f` of a record whose attributes load quietly holds bytes of its fixed
// size (and contents), looked at where they lie: its check would then pass having run
// no code, so it needs no call.
bool passes_quietly(Call& c, const Field& f, PyObject* self) {
    return passes_looked_at(f) && holds_its_bytes(f, load_lying(c.st, self, field_name(c, f)));
}

// rec_check on the generic path, where the attributes that passes_quietly looks at
// stand in the record's dict, whose finding and telling quiet costs about what a
// lookup in it does: the dict is taken once, and each field looked up in it, until
// the first check that may run code (after which each is taken as load_lying takes it).
[[gnu::noinline]] void check_told(Call& c, const Record& r, PyObject* self) {
    PyTypeObject* tp = Py_TYPE(self);
    PyObject* d = lying_dict(c.st, self);
    bool quiet = true;
    for (const Field& f : r.fields) {
        if (quiet && passes_looked_at(f)) {
            PyObject* name = field_name(c, f);
            if (holds_its_bytes(f, d ? dict_get_lying(c.st, tp, d, name) : load_lying(c.st, self, name))) continue;
        }
        if (!checks(f)) continue;
        at_field(c, f.name, [&] { check_field(c, r, f, self); });
        // The check may have run code of the caller's.
        d = nullptr;
        if (quiet) quiet = stores_generic(c.st, r, self);
    }
}

void rec_check(Call& c, const Record& r, PyObject* self) {
    bool quiet = stores_generic(c.st, r, self);
    if (quiet && !layout::live.values) [[unlikely]]
        return check_told(c, r, self);
    for (const Field& f : r.fields) {
        if (quiet && passes_quietly(c, f, self)) continue;
        if (!checks(f)) continue;
        at_field(c, f.name, [&] { check_field(c, r, f, self); });
        // The check may have run code of the caller's.
        if (quiet) quiet = stores_generic(c.st, r, self);
    }
}

void rec_fetch(Call& c, const Record& r, PyObject* self) {
    for (const Field& f : r.fields) {
        switch (step_of(f)) {
            case Step::Own:
                if (f.custom->fetch) f.custom->fetch(c, r, self);
                break;
            case Step::Child:
                if (present(c, f, self)) child_fetch(c, r, f, self);
                break;
            case Step::Each: {
                PyObject* name = field_name(c, f);
                Ref v = getattr(self, name);
                if (PyObject_Length(v.get()) < 0) fail();
                break;
            }
            case Step::Value:
                break;
        }
    }
}

PyObject* meth_init(Call& c) {
    rec_init(c, c.data<Record>(), c.a[0], c.a + 1);
    return Py_NewRef(Py_None);
}
PyObject* meth_read(Call& c) {
    rec_read(c, c.data<Record>(), c.a[0]);
    return Py_NewRef(Py_None);
}
PyObject* meth_fetch(Call& c) {
    rec_fetch(c, c.data<Record>(), c.a[0]);
    return Py_NewRef(Py_None);
}
PyObject* meth_write(Call& c) {
    rec_write(c, c.data<Record>(), c.a[0], c.a[1]);
    return Py_NewRef(Py_None);
}
PyObject* meth_check(Call& c) {
    rec_check(c, c.data<Record>(), c.a[0]);
    return Py_NewRef(Py_None);
}

void add_record_methods(PyObject* module, const Record& r, const RecordMethods& m, std::vector<Member>& members) {
    const MethodDef* defs[] = {&m.init, &m.read, &m.fetch, &m.write, &m.check};
    for (const MethodDef* d : defs) {
        std::string qn = std::string(r.qualname) + "." + d->name;
        members.push_back({d->name, make_function(module, d, qn.c_str())});
    }
}

}  // namespace zarn

namespace zarn {

namespace {

// The owner class of `module`, when `cls` is it and it is unchanged.
const Record* own_unchanged(State* st, PyObject* cls) {
    if (!st || !st->owner_record) return nullptr;
    return owner_unchanged(st, cls) ? st->owner_record : nullptr;
}

PyObject* api_construct(PyObject* module, PyObject* cls, PyObject* const* args, Py_ssize_t nargs) {
    State* st = state_of(module);
    const Record* r = own_unchanged(st, cls);
    const Py_ssize_t np = static_cast<Py_ssize_t>(r ? r->params.size() : 0);
    if (!r || nargs < np || nargs > np + 3) return nullptr;
    return guard([&]() -> PyObject* {
        Call c{};
        c.st = st;
        c.globals = PyModule_GetDict(module);
        auto* tp = reinterpret_cast<PyTypeObject*>(cls);
        Ref self = Ref::check(tp->tp_new(tp, st->empty_tuple, nullptr));
        PyObject* bound[kMaxParams];
        for (Py_ssize_t i = 0; i < np + 3; ++i) bound[i] = i < nargs ? args[i] : Py_None;
        rec_init(c, *r, self.get(), bound);
        return self.release();
    });
}

// Runs `body`, the operation `op` of record `r`, on a call context of `module`: 1
// when done, -1 on error (with its traceback entry, as a call of the method has it).
// The operation of a record that calls other records' is a level of the engine's
// recursion, as the method's call it stands for is a frame. That of a leaf record
// calls the engine again only through a call of the caller's code, which is a level
// (or a frame) of its own, and takes none, but near the recursion limit: there it
// takes the frame of the call it stands for, so that the runtime's calls that it
// then makes raise where the plain code's do.
template <class F>
int run_in(PyThreadState* ts, PyObject* module, State* st, const Record& r, const char* op, F&& body) {
    auto run = [&](bool near) {
        Call c{};
        c.st = st;
        c.ts = ts;
        c.near_limit = near;
        c.globals = PyModule_GetDict(module);
        as_operation(c, r, op, [&] { body(c); });
        return Py_None;
    };
    PyObject* res = guard([&]() -> PyObject* {
        if (!st->owner_nests && !near_recursion_limit(ts)) return run(false);
        Level level(ts);
        return run(near_recursion_limit(ts));
    });
    return res ? 1 : -1;
}

// The record of `obj` when its class is the module's own, unchanged, and `obj.<method>`
// is that class's own method, not an attribute of the instance; NULL otherwise, or
// on an error (then set).
const Record* own_method(State* st, PyObject* obj, PyObject* method) {
    // Looking the method up in attributes that may run code (a dict key's __eq__) is
    // left to the caller's call, which makes it once, where the Python code does.
    if (!loads_quietly(st, obj)) return nullptr;
    PyObject* cls = reinterpret_cast<PyObject*>(Py_TYPE(obj));
    const Record* r = own_unchanged(st, cls);
    if (!r) return nullptr;
    // The class, unchanged, holds the method as it was built, one of our functions:
    // with the generic lookup, an instance without an attribute of that name finds it
    // there and calls it unbound. Told so without running code when it can be.
    auto* tp = reinterpret_cast<PyTypeObject*>(cls);
    if (tp->tp_getattro == PyObject_GenericGetAttr) {
        PyObject* in_class = cpython::type_lookup(tp, method);
        if (in_class && Py_TYPE(in_class) == st->func_type && has_instance_attribute(st, obj, method) == 0) return r;
    }
    // Held: the lookup below may run code of the caller's where it cannot be told
    // otherwise, and the two are compared after it.
    Ref own = Ref::borrow(PyDict_GetItemWithError(reinterpret_cast<PyTypeObject*>(cls)->tp_dict, method));
    if (!own) return nullptr;
    // The lookup a method call makes: the class's function unless the instance has an
    // attribute of that name; no bound method is made.
    PyObject* found = nullptr;
    const int unbound = cpython::get_method(obj, method, &found);
    if (!found) return nullptr;
    const bool own_impl = unbound == 1 && found == own.get();
    Py_DECREF(found);
    return own_impl ? r : nullptr;
}

int api_read_fresh(PyThreadState* ts, PyObject* module, PyObject* obj, PyObject* bio, PyObject* content,
                   PyObject* const* params, void (*notice)(void*), void* ctx) {
    State* st = state_of(module);
    const Record* r = own_unchanged(st, reinterpret_cast<PyObject*>(Py_TYPE(obj)));
    if (!r) return 0;
    KnownContent known;
    known.notice = notice;
    known.ctx = ctx;
    if (bio && content && PyBytes_CheckExact(content)) {
        known.bio = Ref::borrow(bio);
        known.buf = PyBytes_AS_STRING(content);
        known.len = PyBytes_GET_SIZE(content);
        known.params = params;
        known.valid = true;
    }
    return run_in(ts, module, st, *r, "_read", [&](Call& c) { rec_read(c, *r, obj, &known); });
}

int api_read(PyThreadState* ts, PyObject* module, PyObject* obj) {
    State* st = state_of(module);
    const Record* r = own_method(st, obj, st->n._read);
    if (!r) return PyErr_Occurred() ? -1 : 0;
    return run_in(ts, module, st, *r, "_read", [&](Call& c) { rec_read(c, *r, obj); });
}

int api_write(PyThreadState* ts, PyObject* module, PyObject* obj, PyObject* io, WriteCursor* cur) {
    State* st = state_of(module);
    const Record* r = own_method(st, obj, st->n._write__seq);
    if (!r) return PyErr_Occurred() ? -1 : 0;
    bool wrote_quietly = false;
    const int rc = run_in(ts, module, st, *r, "_write__seq", [&](Call& c) {
        // A base step that ran code of the caller's (the old stream's finaliser) leaves
        // the cursor dropped.
        const bool quiet = rec_write_base(c, *r, obj, io);
        if (!quiet && cur) cur->valid = false;
        wrote_quietly = rec_write_fields(c, *r, r->fields, obj, cur) && quiet;
    });
    return rc == 1 && wrote_quietly ? 2 : rc;
}

// Whether the record's `_fetch_instances` does nothing: it has no field that fetches
// (a child, a list read value by value, or the record's own with a fetch hook).
constexpr uint32_t kFetchKinds =
    kinds_where([](const Kind& k) { return k.step == Step::Child || k.step == Step::Each; });
constexpr uint32_t kOwnKinds = kinds_where([](const Kind& k) { return k.step == Step::Own; });
bool fetches_nothing(const Record& r) {
    for (const Field& f : r.fields)
        if (in(kFetchKinds, f.kind) || (in(kOwnKinds, f.kind) && f.custom->fetch)) return false;
    return true;
}

int api_fetch(PyThreadState* ts, PyObject* module, PyObject* obj) {
    State* st = state_of(module);
    const Record* r = own_method(st, obj, st->n._fetch_instances);
    if (!r) return PyErr_Occurred() ? -1 : 0;
    // A method that does nothing is not run, but near the recursion limit, where its
    // call would still need its frame (run_in).
    if (fetches_nothing(*r) && !near_recursion_limit(ts)) return 1;
    return run_in(ts, module, st, *r, "_fetch_instances", [&](Call& c) { rec_fetch(c, *r, obj); });
}

constexpr RecordApi kRecordApi = {api_construct, api_read, api_read_fresh, api_write, api_fetch};

}  // namespace

void publish_record_api(PyObject* module, const Record& r) {
    State* st = state_of(module);
    st->owner_record = &r;
    st->owner_nests = false;
    for (const Field& f : r.fields)
        if (f.kind == FK::CUSTOM || f.kind == FK::CHILD || (f.kind == FK::CHILD_LIST && !f.item))
            st->owner_nests = true;
    st->api = &kRecordApi;
}

const RecordApi* module_api(PyObject* module) {
    if (!module || !PyModule_Check(module)) return nullptr;
    // A state as large as ours at least (a module's own data may follow it), marked
    // as ours.
    PyModuleDef* def = PyModule_GetDef(module);
    if (!def || def->m_size < static_cast<Py_ssize_t>(sizeof(State))) {
        PyErr_Clear();
        return nullptr;
    }
    auto* other = static_cast<const State*>(PyModule_GetState(module));
    return other && other->magic == kStateMagic ? other->api : nullptr;
}

}  // namespace zarn
