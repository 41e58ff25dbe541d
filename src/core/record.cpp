// The record engine: construction, reading, writing, checking and fetching of a
// record described by a field table.
//
// Every field is read, written and checked as a call on the record's stream would
// do it. A run of consecutive fixed-size fields on the runtime's own KaitaiStream
// over a plain BytesIO is moved in one piece and split here; when the stream holds
// fewer bytes than the run needs, or anything else about the run is unusual, the
// fields go one call at a time, so that values, stream position and errors come
// out the same either way.
#include "zarn.hpp"

#include <new>

#include <cstring>
#include <string>

namespace zarn {

namespace {

bool fixed_kind(FK k) {
    switch (k) {
        case FK::U1: case FK::U2LE: case FK::U4LE: case FK::U4BE: case FK::S4LE:
        case FK::BYTES: case FK::ASCII: case FK::BITS:
            return true;
        default:
            return false;
    }
}

// Fields that may join a run.
bool runnable(const Field& f) { return fixed_kind(f.kind); }

// Width in bits of a runnable field.
int width_bits(const Field& f) {
    switch (f.kind) {
        case FK::U1: return 8;
        case FK::U2LE: return 16;
        case FK::U4LE: case FK::U4BE: case FK::S4LE: return 32;
        case FK::BYTES: case FK::ASCII: return 8 * f.size;
        case FK::BITS: return f.size;
        default: return 0;
    }
}

PyObject* reader_name(const Names& n, FK k) {
    switch (k) {
        case FK::U1: return n.read_u1;
        case FK::U2LE: return n.read_u2le;
        case FK::U4LE: return n.read_u4le;
        case FK::U4BE: return n.read_u4be;
        case FK::S4LE: return n.read_s4le;
        default: return nullptr;
    }
}

PyObject* writer_name(const Names& n, FK k) {
    switch (k) {
        case FK::U1: return n.write_u1;
        case FK::U2LE: return n.write_u2le;
        case FK::U4LE: return n.write_u4le;
        case FK::U4BE: return n.write_u4be;
        case FK::S4LE: return n.write_s4le;
        default: return nullptr;
    }
}

PyObject* field_name(Call& c, const Field& f) { return intern(c.st, f.name); }

// The enumeration a field resolves against, looked up through the owner's global name.
struct EnumRef {
    Ref resolve;          // KaitaiStream.resolve_enum
    Ref en;               // <owner>.<enum_name>
    int index = -1;       // which of the module's own enumerations it is, when it is one
};

// The lookups of the enumeration that need no call: the runtime's KaitaiStream and
// the owner class, both unchanged, and one of the module's own enumerations,
// unchanged, whose members resolve from its value map. False (having run nothing)
// when any of that does not hold.
bool lookup_enum_plain(Call& c, const Record& r, const Field& f, EnumRef& e) {
    State* st = c.st;
    if (!st->resolve_enum || !PyDict_CheckExact(c.globals)) return false;
    PyObject* ks = dict_get_seen(st, c.globals, c.n().KaitaiStream);
    PyObject* owner = ks ? dict_get_seen(st, c.globals, intern(st, r.owner)) : nullptr;
    if (!owner) {
        PyErr_Clear();  // the full lookup reports it
        return false;
    }
    if (!runtime_stream_unchanged(st, ks) || !owner_unchanged(st, owner) || !resolve_plain(st, st->resolve_enum))
        return false;
    for (int i = 0; i < st->n_enums; ++i) {
        if (std::strcmp(st->enum_names[i], f.enum_name) != 0) continue;
        if (!enum_call_plain(st, i)) return false;
        e.resolve = Ref::borrow(st->resolve_enum);
        e.en = Ref::borrow(st->enums[i]);
        e.index = i;
        return true;
    }
    return false;
}

EnumRef lookup_enum(Call& c, const Record& r, const Field& f) {
    State* st = c.st;
    EnumRef e;
    if (lookup_enum_plain(c, r, f, e)) return e;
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

// resolve_enum(en, value): the member with that value, else the value itself. The
// runtime's own function, on one of the module's own enumerations, is answered from
// the enumeration's value map while what the call would run is as noted (checked
// here, at the call: code of the caller's may have run since the lookup).
Ref resolve(Call& c, const EnumRef& e, PyObject* value) {
    State* st = c.st;
    if (e.index >= 0 && resolve_plain(st, e.resolve.get()) && enum_call_plain(st, e.index)) {
        PyObject* m = PyDict_GetItemWithError(st->enum_maps[e.index], value);
        if (m) return Ref::borrow(m);
        if (PyErr_Occurred()) PyErr_Clear();
        // A plain int that names no member comes back as it is.
        else if (PyLong_CheckExact(value)) return Ref::borrow(value);
    }
    PyObject* args[] = {e.en.get(), value};
    return Ref::check(PyObject_Vectorcall(e.resolve.get(), args, 2, nullptr));
}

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

// `self.<size_param> + size_adjust`.
Ref computed_size(Call& c, const Field& f, PyObject* self, PyObject* param = nullptr) {
    Ref v = param ? Ref::borrow(param) : getattr(self, intern(c.st, f.size_param));
    if (PyLong_CheckExact(v.get())) {
        int overflow = 0;
        const long x = PyLong_AsLongAndOverflow(v.get(), &overflow);
        if (!overflow) return from_long(x + f.size_adjust);
    }
    Ref adjust = from_long(f.size_adjust);
    return Ref::check(PyNumber_Add(v.get(), adjust.get()));
}

// A strict field's size taken from a parameter: refused when negative.
void refuse_negative_size(Call& c, const Field& f, PyObject* size) {
    if (!f.strict || !PyLong_CheckExact(size)) return;
    const int negative = PyObject_RichCompareBool(size, c.st->small_zero, Py_LT);
    if (negative < 0) fail();
    if (!negative) return;
    Ref adjust = from_long(f.size_adjust);
    Ref param = Ref::check(PyNumber_Subtract(size, adjust.get()));
    Ref minimum = from_long(-f.size_adjust);
    Ref msg = Ref::check(PyUnicode_FromFormat("%s would be %S bytes long: %s is %S, below %S", f.name, size,
                                              f.size_param, param.get(), minimum.get()));
    raise_invalid_argument(c, msg.get());
}

// Whether the integer `v` fits a bit field of `bits` bits.
bool fits_bits(PyObject* v, int bits) {
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow || (x == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return false;
    }
    return x >= 0 && static_cast<unsigned long long>(x) < (1ull << bits);
}

// A strict bit field's value `given`, `v` as it goes to the writer: refused unless
// it fits the field. Values of other types are the writer's to judge.
void refuse_unfit_bits(Call& c, const Field& f, PyObject* given, PyObject* v) {
    if (!f.strict || !PyLong_Check(v) || fits_bits(v, f.size)) return;
    Ref msg = Ref::check(f.as_bool ? PyUnicode_FromFormat("%s must be true, false, 0 or 1, not %R", f.name, given)
                                   : PyUnicode_FromFormat("%s must be 0 to %llu, not %R", f.name,
                                                          (1ull << f.size) - 1, given));
    raise_invalid_argument(c, msg.get());
}

// ---------------------------------------------------------------------------
// Reading

Ref read_one_value(Call& c, const Record& r, const Field& f, PyObject* self) {
    const Names& n = c.n();
    EnumRef e;
    if (f.enum_name) e = lookup_enum(c, r, f);
    Ref io = getattr(self, n._io);
    Ref v;
    switch (f.kind) {
        case FK::U1: case FK::U2LE: case FK::U4LE: case FK::U4BE: case FK::S4LE:
            v = call_method(io.get(), reader_name(n, f.kind));
            break;
        case FK::BITS: {
            Ref cnt = from_long(f.size);
            v = call_method(io.get(), n.read_bits_int_be, cnt.get());
            if (f.as_bool) {
                int nz = PyObject_IsTrue(v.get());  // `!= 0` on an int
                if (nz < 0) fail();
                v = Ref::borrow(nz ? Py_True : Py_False);
            }
            break;
        }
        case FK::BYTES: case FK::ASCII: {
            Ref cnt;
            if (f.size_param) cnt = computed_size(c, f, self);
            else cnt = from_long(f.size);
            refuse_negative_size(c, f, cnt.get());
            io = getattr(self, n._io);
            v = call_method(io.get(), n.read_bytes, cnt.get());
            break;
        }
        case FK::BYTES_FULL: case FK::ASCII_FULL:
            v = call_method(io.get(), n.read_bytes_full);
            break;
        default:
            PyErr_SetString(PyExc_SystemError, "field kind not readable");
            fail();
    }
    if (f.kind == FK::ASCII || f.kind == FK::ASCII_FULL) {
        v = Ref::check(PyUnicode_FromEncodedObject(v.get(), "ascii", "strict"));
    }
    if (f.enum_name) v = resolve(c, e, v.get());
    return v;
}

void validate_contents(Call& c, const Field& f, PyObject* self, PyObject* value) {
    if (f.contents.empty() && !f.path) return;
    if (PyBytes_CheckExact(value) && PyBytes_GET_SIZE(value) == static_cast<Py_ssize_t>(f.contents.size()) &&
        std::memcmp(PyBytes_AS_STRING(value), f.contents.data(), f.contents.size()) == 0)
        return;
    Ref expected = Ref::check(PyBytes_FromStringAndSize(f.contents.data(), static_cast<Py_ssize_t>(f.contents.size())));
    int eq = PyObject_RichCompareBool(value, expected.get(), Py_EQ);
    if (eq < 0) fail();
    if (!eq) {
        Ref io = getattr(self, c.n()._io);
        raise_validation_not_equal(c, expected.get(), value, io.get(), f.path);
    }
}

void read_field(Call& c, const Record& r, const Field& f, PyObject* self) {
    const Names& n = c.n();
    if (!present(c, f, self)) return;
    if (f.kind == FK::CUSTOM) {
        f.custom->read(c, r, self);
        return;
    }
    if (f.kind == FK::CHILD || f.kind == FK::CHILD_LIST) {
        child_read(c, r, f, self);
        return;
    }
    PyObject* name = field_name(c, f);
    if (f.kind == FK::U1_LIST) {
        Ref list = Ref::check(PyList_New(0));
        store(c.st, self, name, list.get());
        Ref io = getattr(self, n._io);
        FastStream fs;
        // The list read back is the one just stored only for the module's own class.
        if (own_instance(c.st, r, self) && fast_stream(c.st, io.get(), fs)) {
            Ref rest = bio_read(c.st, fs.bio.get(), -1);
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
            io = getattr(self, n._io);
            Ref eof = call_method(io.get(), n.is_eof);
            int t = PyObject_IsTrue(eof.get());
            if (t < 0) fail();
            if (t) break;
            Ref cur = getattr(self, name);
            io = getattr(self, n._io);
            Ref b = call_method(io.get(), n.read_u1);
            call_method(cur.get(), n.append, b.get());
        }
        return;
    }
    Ref v = read_one_value(c, r, f, self);
    store(c.st, self, name, v.get());
    validate_contents(c, f, self, v.get());
}

// Decodes field `f` from `p` at bit offset `bit`; text decoding may fail.
Ref decode_run_value(const Field& f, const unsigned char* p, size_t bit, Py_ssize_t nbytes) {
    const unsigned char* q = p + bit / 8;
    switch (f.kind) {
        case FK::U1: return from_ulong(q[0]);
        case FK::U2LE: return from_ulong(q[0] | (q[1] << 8));
        case FK::U4LE:
            return from_ulong(static_cast<unsigned long>(q[0]) | (static_cast<unsigned long>(q[1]) << 8) |
                              (static_cast<unsigned long>(q[2]) << 16) | (static_cast<unsigned long>(q[3]) << 24));
        case FK::U4BE:
            return from_ulong(static_cast<unsigned long>(q[3]) | (static_cast<unsigned long>(q[2]) << 8) |
                              (static_cast<unsigned long>(q[1]) << 16) | (static_cast<unsigned long>(q[0]) << 24));
        case FK::S4LE: {
            uint32_t u = static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) |
                         (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[3]) << 24);
            return from_long(static_cast<int32_t>(u));
        }
        case FK::BYTES:
            return Ref::check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(q), nbytes));
        case FK::ASCII:
            return Ref::check(PyUnicode_DecodeASCII(reinterpret_cast<const char*>(q), nbytes, "strict"));
        case FK::BITS: {
            unsigned long v = 0;
            for (int i = 0; i < f.size; ++i) {
                const size_t b = bit + static_cast<size_t>(i);
                v = (v << 1) | ((p[b / 8] >> (7 - b % 8)) & 1u);
            }
            if (f.as_bool) return Ref::borrow(v ? Py_True : Py_False);
            return from_ulong(v);
        }
        default:
            PyErr_SetString(PyExc_SystemError, "field kind not in a run");
            fail();
    }
}

constexpr size_t kMaxRun = 16;
static_assert(sizeof(State::RunShape::names) / sizeof(PyObject*) == kMaxRun, "a run shape names every field of a run");

// A run's fields whose condition holds, with their widths; the conditions and
// computed sizes depend only on the record's parameters, never on the run's fields.
struct Planned {
    const Field* f;
    int bits;
};

// `known`, when given, holds the values of the record's parameters, `names`.
// Only for an instance of the module's own class: the parameters are read from it
// without calls, and only plain ints are taken, so nothing here runs caller code.
bool plan_run(Call& c, std::span<const Field> run, PyObject* self, Planned* out, size_t& count,
              std::span<const char* const> names = {}, PyObject* const* known = nullptr) {
    count = 0;
    if (run.size() > kMaxRun) return false;
    // The record's parameters that the conditions and sizes name, each read once.
    const char* cached_name = nullptr;
    Ref cached_value;
    long cached_long = 0;
    auto param = [&](const char* name, long& out_value) -> bool {
        if (name != cached_name) {
            cached_value = Ref();
            for (size_t i = 0; known && i < names.size(); ++i)
                if (names[i] == name) cached_value = Ref::borrow(known[i]);
            if (!cached_value) {
                PyObject* v = PyObject_GetAttr(self, intern(c.st, name));
                if (!v) {
                    PyErr_Clear();
                    return false;
                }
                cached_value = Ref::steal(v);
            }
            cached_name = name;
            int overflow = 0;
            cached_long = PyLong_CheckExact(cached_value.get())
                              ? PyLong_AsLongAndOverflow(cached_value.get(), &overflow) : 0;
            if (!PyLong_CheckExact(cached_value.get()) || overflow || cached_long <= -(1l << 40) ||
                cached_long >= (1l << 40)) {
                PyErr_Clear();
                cached_value = Ref();
                cached_name = nullptr;
                return false;
            }
        }
        out_value = cached_long;
        return true;
    };
    for (const Field& f : run) {
        long v = 0;
        if (f.when_param) {
            if (!param(f.when_param, v)) return false;
            if (f.when_gt ? v <= f.when_min : v < f.when_min) continue;
        }
        int bits = width_bits(f);
        if (f.size_param) {
            if (!param(f.size_param, v)) return false;
            const long size = v + f.size_adjust;
            if (size < 0 || size > (1l << 24)) return false;
            bits = static_cast<int>(8 * size);
        }
        out[count++] = {&f, bits};
    }
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        if (out[i].f->kind != FK::BITS && total % 8) return false;
        total += static_cast<size_t>(out[i].bits);
    }
    return total % 8 == 0;
}

// The shape of `run`, worked out once per run (and again should another run take
// its slot).
State::RunShape& run_shape(Call& c, std::span<const Field> run, PyObject* self) {
    const auto key = reinterpret_cast<uintptr_t>(run.data());
    State::RunShape& s = c.st->run_shapes[((key * 0x9E3779B97F4A7C15ull) >> 32) % State::kRunShapes];
    if (s.first == run.data() && s.size == run.size()) return s;
    s = State::RunShape{run.data(), run.size(), 0, false, false, false, {}, {}};
    for (int8_t& slot : s.slots) slot = -1;
    bool conditional = false;
    for (const Field& f : run) {
        conditional |= f.when_param || f.size_param;
        s.any_enum |= f.enum_name != nullptr;
        s.has_bits |= f.kind == FK::BITS;
    }
    Planned plan[kMaxRun];
    size_t count = 0;
    // Without conditions or computed sizes, the plan does not look at the record.
    s.fixed = !conditional && plan_run(c, run, self, plan, count);
    for (size_t i = 0; s.fixed && i < count; ++i) {
        s.total_bits += static_cast<size_t>(plan[i].bits);
        s.names[i] = field_name(c, *plan[i].f);
    }
    return s;
}

// The enumerations of a run's fields; only as many slots as the run has fields are
// made, as this sits on every read.
class EnumSlots {
public:
    explicit EnumSlots(size_t n) : n_(n) {
        for (size_t i = 0; i < n_; ++i) new (at(i)) EnumRef();
    }
    ~EnumSlots() {
        for (size_t i = 0; i < n_; ++i) at(i)->~EnumRef();
    }
    EnumSlots(const EnumSlots&) = delete;
    EnumSlots& operator=(const EnumSlots&) = delete;
    EnumRef& operator[](size_t i) { return *at(i); }

private:
    EnumRef* at(size_t i) { return std::launder(reinterpret_cast<EnumRef*>(raw_)) + i; }
    alignas(EnumRef) unsigned char raw_[kMaxRun * sizeof(EnumRef)];
    size_t n_;
};

// Reads a run in one piece when the stream allows it. Returns how many of the run's
// fields are done: all, or those before the first one that must go by itself (its
// enumeration needs calls that may run code of the caller's), or none.
//
// Only an instance of the module's own class, unchanged, on the plain runtime
// stream: then nothing between taking the bytes and storing the last field can run
// code of the caller's, so nobody can tell the bytes were taken at once. Errors are
// raised where the field-by-field read would stand.
size_t read_run_fast(Call& c, const Record& r, std::span<const Field> run, PyObject* self, KnownContent* known) {
    const Names& n = c.n();
    if (!own_instance(c.st, r, self)) return 0;
    Planned plan[kMaxRun];
    size_t count = 0;
    State::RunShape& cached = run_shape(c, run, self);
    const State::RunShape shape = cached;  // a copy: its slot may be taken meanwhile
    // Where the fields' values go beside the instance: hints, checked at each use, so
    // they may stay with the slot whatever run takes it.
    int8_t* slots = cached.slots;
    if (shape.fixed) {
        for (const Field& f : run) plan[count++] = {&f, width_bits(f)};
    } else {
        const bool params_known = known && known->valid && known->params;
        if (!plan_run(c, run, self, plan, count, r.params, params_known ? known->params : nullptr)) return 0;
    }
    // Enumerations are looked up before anything is read; only lookups that need no
    // call are made here. The first field whose lookup needs one ends the run.
    const bool any_enum = shape.any_enum;
    EnumSlots enums(any_enum ? count : 0);
    size_t done_fields = run.size();
    for (size_t i = 0; i < count; ++i) {
        if (plan[i].f->enum_name && !lookup_enum_plain(c, r, *plan[i].f, enums[i])) {
            done_fields = static_cast<size_t>(plan[i].f - run.data());
            count = i;
            break;
        }
    }
    if (count == 0) return done_fields == run.size() ? run.size() : 0;
    size_t total_bits = 0;
    bool has_bits = false;
    if (shape.fixed && count == run.size()) {
        total_bits = shape.total_bits;
        has_bits = shape.has_bits;
    } else {
        for (size_t i = 0; i < count; ++i) {
            total_bits += static_cast<size_t>(plan[i].bits);
            has_bits |= plan[i].f->kind == FK::BITS;
        }
    }
    if (total_bits % 8) return 0;
    const Py_ssize_t total = static_cast<Py_ssize_t>(total_bits / 8);
    Ref io, data;
    Ref bio;
    const unsigned char* p = nullptr;
    // With the stream's content known, the run's bytes are taken by moving the
    // BytesIO past them, as the read would.
    const bool use_known = known && known->valid && !has_bits && known->len - known->pos >= total;
    const Py_ssize_t base = use_known ? known->pos : 0;
    if (use_known) {
        bio = known->bio.dup();
        known->valid = false;  // until the BytesIO stands where the run ends
        if (total > 0) bio_seek(c.st, bio.get(), base + total);
        known->pos = base + total;
        known->valid = true;
        p = reinterpret_cast<const unsigned char*>(known->buf) + base;
    } else {
        if (known) known->valid = false;
        io = load_field(c.st, r, self, n._io);
        FastStream fs;
        if (!fast_stream(c.st, io.get(), fs)) return 0;
        bio = std::move(fs.bio);
        data = bio_read(c.st, bio.get(), total);
        if (!PyBytes_Check(data.get())) return 0;
        const Py_ssize_t got = PyBytes_GET_SIZE(data.get());
        if (got < total) {
            // Put back what was taken; the fields go one by one and fail where they fail.
            bio_unread(c.st, bio.get(), got);
            return 0;
        }
        p = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(data.get()));
        if (has_bits) store(c.st, io.get(), n.bits_write_mode, Py_False);
    }
    bool plain_store = plain_stores(c.st, r, self);
    size_t bit = 0;
    for (size_t i = 0; i < count; ++i) {
        const Field& f = *plan[i].f;
        const size_t w = static_cast<size_t>(plan[i].bits);
        // Gives back the bytes behind this field: the stream then stands where the
        // field-by-field read would, with this field's bytes taken.
        auto give_back_rest = [&] {
            const Py_ssize_t back = total - static_cast<Py_ssize_t>((bit + w) / 8);
            if (use_known) {
                if (known) known->valid = false;
                if (back > 0) bio_seek(c.st, bio.get(), base + total - back);
            } else {
                bio_unread(c.st, bio.get(), back);
            }
        };
        Ref v;
        try {
            v = decode_run_value(f, p, bit, static_cast<Py_ssize_t>(w / 8));
            if (f.enum_name) v = resolve(c, enums[i], v.get());
        } catch (const PyErrorSet&) {
            Ref exc = Ref::steal(PyErr_GetRaisedException());
            give_back_rest();
            PyErr_SetRaisedException(exc.release());
            fail();
        }
        // A fixed run's plan is the run itself, field for field.
        PyObject* name = shape.fixed ? shape.names[i] : field_name(c, f);
        store_field(c.st, r, self, name, v.get(), plain_store, shape.fixed ? &slots[i] : nullptr);
        if (f.path) {
            const bool same = PyBytes_CheckExact(v.get()) &&
                              PyBytes_GET_SIZE(v.get()) == static_cast<Py_ssize_t>(f.contents.size()) &&
                              std::memcmp(PyBytes_AS_STRING(v.get()), f.contents.data(), f.contents.size()) == 0;
            if (!same) {
                // The error is built with the stream where it stands after this field.
                give_back_rest();
                if (known) known->before_foreign();
                validate_contents(c, f, self, v.get());
                return static_cast<size_t>(&f - run.data()) + 1;  // equal after all: the rest one by one
            }
        }
        bit += w;
    }
    return done_fields;
}

// ---------------------------------------------------------------------------
// Writing

// Packs one field's value into `out`; false (with no error set) when the value is
// not one the fast path handles, so the field's own writer must report on it.
// The bytes of a run being written: on the stack unless the run is large.
class ByteBuf {
public:
    [[gnu::always_inline]] void push_back(char ch) { append(&ch, 1); }
    [[gnu::always_inline]] void append(const char* p, size_t len) {
        if (!big_ && n_ + len <= sizeof(inline_)) {
            std::memcpy(inline_ + n_, p, len);
            n_ += len;
            return;
        }
        if (!big_) {
            heap_.assign(inline_, n_);
            big_ = true;
        }
        heap_.append(p, len);
        n_ += len;
    }
    const char* data() const { return big_ ? heap_.data() : inline_; }
    size_t size() const { return n_; }

private:
    char inline_[256];
    std::string heap_;
    size_t n_ = 0;
    bool big_ = false;
};

// `given`, when not NULL, is the field's value as already taken from `self`.
bool pack_value(Call& c, const Field& f, PyObject* self, ByteBuf& out, unsigned long& bitval,
                PyObject* given = nullptr) {
    Ref val;
    if (given) {
        val = Ref::borrow(given);
    } else {
        PyObject* v = PyObject_GetAttr(self, field_name(c, f));
        if (!v) {
            PyErr_Clear();
            return false;
        }
        val = Ref::steal(v);
    }
    // Anything but a member of the module's own enumeration, unchanged, is left to
    // the field's writer, which may call its `value`.
    if (f.enum_name) {
        Ref plain;
        if (!plain_enum_value(c.st, val.get(), plain)) return false;
        val = std::move(plain);
    }
    switch (f.kind) {
        case FK::U1: case FK::U2LE: case FK::U4LE: case FK::U4BE: case FK::S4LE: case FK::BITS: {
            PyObject* o = val.get();
            if (f.kind == FK::BITS && f.as_bool) {
                if (!(PyLong_CheckExact(o) || PyBool_Check(o))) return false;
            } else if (!PyLong_CheckExact(o) && !PyBool_Check(o)) {
                return false;
            }
            int overflow = 0;
            long long x = PyLong_AsLongLongAndOverflow(o, &overflow);
            if (overflow || (x == -1 && PyErr_Occurred())) {
                PyErr_Clear();
                return false;
            }
            switch (f.kind) {
                case FK::U1:
                    if (x < 0 || x > 0xFF) return false;
                    out.push_back(static_cast<char>(x));
                    break;
                case FK::U2LE:
                    if (x < 0 || x > 0xFFFF) return false;
                    out.push_back(static_cast<char>(x & 0xFF));
                    out.push_back(static_cast<char>((x >> 8) & 0xFF));
                    break;
                case FK::U4LE: case FK::U4BE: case FK::S4LE: {
                    if (f.kind == FK::S4LE ? (x < INT32_MIN || x > INT32_MAX) : (x < 0 || x > 0xFFFFFFFFLL))
                        return false;
                    const uint32_t u = static_cast<uint32_t>(x);
                    if (f.kind == FK::U4BE) {
                        for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
                    } else {
                        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
                    }
                    break;
                }
                case FK::BITS: {
                    if (x < 0) return false;  // masking of negative values is left to the runtime
                    if (f.strict && static_cast<unsigned long long>(x) >= (1ull << f.size)) return false;
                    const unsigned long mask = (1ul << f.size) - 1;
                    bitval = static_cast<unsigned long>(x) & mask;
                    break;
                }
                default:
                    break;
            }
            return true;
        }
        case FK::BYTES: {
            if (!PyBytes_CheckExact(val.get())) return false;
            out.append(PyBytes_AS_STRING(val.get()), static_cast<size_t>(PyBytes_GET_SIZE(val.get())));
            return true;
        }
        case FK::ASCII: {
            if (!PyUnicode_CheckExact(val.get())) return false;
            PyObject* enc = PyUnicode_AsASCIIString(val.get());
            if (!enc) {
                PyErr_Clear();
                return false;
            }
            out.append(PyBytes_AS_STRING(enc), static_cast<size_t>(PyBytes_GET_SIZE(enc)));
            Py_DECREF(enc);
            return true;
        }
        default:
            return false;
    }
}

// `values`, when given, are the run's field values and `io_value` the record's `_io`,
// taken in that order from `self` (the run has no conditional field).
//
// Only an instance of the module's own class, unchanged, whose values are plain
// (ints, bytes, text, members of the module's own enumerations) and fit: then
// nothing from taking the values to writing the bytes can run code of the caller's.
bool write_run_fast(Call& c, const Record& r, std::span<const Field> run, PyObject* self, WriteCursor* cur,
                    PyObject* const* values = nullptr, PyObject* io_value = nullptr) {
    const Names& n = c.n();
    if (!own_instance(c.st, r, self)) return false;
    Planned plan[kMaxRun];
    size_t count = 0;
    if (!plan_run(c, run, self, plan, count)) return false;
    if (values && count != run.size()) return false;
    ByteBuf buf;
    bool has_bits = false;
    size_t pending_bits = 0;
    unsigned long acc = 0;
    for (size_t i = 0; i < count; ++i) {
        const Field& f = *plan[i].f;
        unsigned long bv = 0;
        if (f.kind != FK::BITS && pending_bits) return false;
        if (!pack_value(c, f, self, buf, bv, values ? values[i] : nullptr)) return false;
        if (f.kind == FK::BITS) {
            has_bits = true;
            acc = (acc << f.size) | bv;
            pending_bits += static_cast<size_t>(f.size);
            while (pending_bits >= 8) {
                pending_bits -= 8;
                buf.push_back(static_cast<char>((acc >> pending_bits) & 0xFF));
            }
            acc &= (1ul << pending_bits) - 1;
        }
    }
    if (pending_bits) return false;
    Ref io = io_value ? Ref::borrow(io_value) : getattr(self, n._io);
    WriteCursor local;
    WriteCursor& w = cur ? *cur : local;
    if (!w.valid || w.io.get() != io.get() || has_bits) {
        w.valid = false;
        FastStream fs;
        if (!fast_stream(c.st, io.get(), fs)) return false;
        Ref size = getattr(io.get(), n._size);
        Py_ssize_t full = 0;
        if (!as_ssize(size.get(), full)) return false;
        w.io = io.dup();
        w.bio = std::move(fs.bio);
        w.size = full;
        w.pos = bio_tell(c.st, w.bio.get());
    }
    if (w.size - w.pos < static_cast<Py_ssize_t>(buf.size())) {
        w.valid = false;
        return false;
    }
    Ref bytes = Ref::check(PyBytes_FromStringAndSize(buf.data(), static_cast<Py_ssize_t>(buf.size())));
    w.valid = false;  // until the write is done
    Ref bio = w.bio.dup();
    call_method(bio.get(), n.write, bytes.get());
    w.pos += static_cast<Py_ssize_t>(buf.size());
    w.valid = !has_bits;
    if (has_bits) {
        store(c.st, io.get(), n.bits_le, Py_False);
        store(c.st, io.get(), n.bits_write_mode, Py_True);
        store(c.st, io.get(), n.bits, c.st->small_zero);
        store(c.st, io.get(), n.bits_left, c.st->small_zero);
    }
    return true;
}

// The bytes left after the stream's position, for the end-of-stream tests.
[[noreturn]] void raise_not_at_end(Call& c, const Field& f, PyObject* self) {
    const Names& n = c.n();
    Ref ks = global(c, n.kaitaistruct);
    Ref cls = getattr(ks.get(), n.ConsistencyError);
    Ref io = getattr(self, n._io);
    Ref size = call_method(io.get(), n.size);
    io = getattr(self, n._io);
    Ref pos = call_method(io.get(), n.pos);
    Ref left = Ref::check(PyNumber_Subtract(size.get(), pos.get()));
    raise_consistency(c, f.name, left.get(), c.st->small_zero);
}

bool at_end(Call& c, PyObject* self) {
    Ref io = getattr(self, c.n()._io);
    Ref eof = call_method(io.get(), c.n().is_eof);
    int t = PyObject_IsTrue(eof.get());
    if (t < 0) fail();
    return t != 0;
}

void write_field(Call& c, const Record& r, const Field& f, PyObject* self) {
    const Names& n = c.n();
    if (!present(c, f, self)) return;
    if (f.kind == FK::CUSTOM) {
        f.custom->write(c, r, self);
        return;
    }
    if (f.kind == FK::CHILD || f.kind == FK::CHILD_LIST) {
        child_write(c, r, f, self);
        return;
    }
    PyObject* name = field_name(c, f);
    if (f.kind == FK::U1_LIST) {
        Ref items = getattr(self, name);
        const Py_ssize_t count = PyObject_Length(items.get());
        if (count < 0) fail();
        for (Py_ssize_t i = 0; i < count; ++i) {
            if (at_end(c, self)) raise_not_at_end(c, f, self);
            Ref io = getattr(self, n._io);
            Ref cur = getattr(self, name);
            Ref index = Ref::check(PyLong_FromSsize_t(i));
            Ref item = Ref::check(PyObject_GetItem(cur.get(), index.get()));
            call_method(io.get(), n.write_u1, item.get());
        }
        if (!at_end(c, self)) raise_not_at_end(c, f, self);
        return;
    }
    // The stream is taken first, then the field's value, then the writer.
    Ref io = getattr(self, n._io);
    Ref v = getattr(self, name);
    if (f.enum_name) v = enum_value(c.st, v.get());
    switch (f.kind) {
        case FK::U1: case FK::U2LE: case FK::U4LE: case FK::U4BE: case FK::S4LE:
            call_method(io.get(), writer_name(n, f.kind), v.get());
            break;
        case FK::BITS: {
            Ref given = v.dup();
            if (f.as_bool) v = Ref::check(PyNumber_Long(v.get()));
            refuse_unfit_bits(c, f, given.get(), v.get());
            Ref cnt = from_long(f.size);
            call_method(io.get(), n.write_bits_int_be, cnt.get(), v.get());
            break;
        }
        case FK::BYTES: case FK::BYTES_FULL:
            call_method(io.get(), n.write_bytes, v.get());
            break;
        case FK::ASCII: case FK::ASCII_FULL: {
            Ref a = Ref::check(PyUnicode_FromString("ASCII"));
            Ref enc = call_method(v.get(), n.encode, a.get());
            call_method(io.get(), n.write_bytes, enc.get());
            break;
        }
        default:
            break;
    }
    if (f.kind == FK::BYTES_FULL || f.kind == FK::ASCII_FULL) {
        if (!at_end(c, self)) raise_not_at_end(c, f, self);
    }
}

}  // namespace

Ref read_value(Call& c, const Record& r, const Field& f, PyObject* self) { return read_one_value(c, r, f, self); }

void write_value(Call& c, const Field& f, PyObject* io, PyObject* v) {
    const Names& n = c.n();
    Ref value = f.enum_name ? enum_value(c.st, v) : Ref::borrow(v);
    switch (f.kind) {
        case FK::U1: case FK::U2LE: case FK::U4LE: case FK::U4BE: case FK::S4LE:
            call_method(io, writer_name(n, f.kind), value.get());
            return;
        case FK::BYTES:
            call_method(io, n.write_bytes, value.get());
            return;
        default:
            PyErr_SetString(PyExc_SystemError, "field kind not writable as a list item");
            fail();
    }
}

namespace {

// ---------------------------------------------------------------------------
// Checking

void check_field(Call& c, const Record& r, const Field& f, PyObject* self) {
    if (!present(c, f, self)) return;
    if (f.kind == FK::CUSTOM) {
        if (f.custom->check) f.custom->check(c, r, self);
        return;
    }
    if (f.kind == FK::CHILD || f.kind == FK::CHILD_LIST) {
        child_check(c, r, f, self);
        return;
    }
    if (f.kind == FK::U1_LIST) {
        PyObject* name = field_name(c, f);
        Ref v = getattr(self, name);
        if (PyObject_Length(v.get()) < 0) fail();
        return;
    }
    if (f.kind != FK::BYTES && f.kind != FK::ASCII) return;
    PyObject* name = field_name(c, f);
    Ref v = getattr(self, name);
    Ref measured = v.dup();
    if (f.kind == FK::ASCII) {
        Ref a = Ref::check(PyUnicode_FromString("ASCII"));
        measured = call_method(v.get(), c.n().encode, a.get());
    }
    const Py_ssize_t len = PyObject_Length(measured.get());
    if (len < 0) fail();
    // Compared as Python compares them: the size may be any number.
    Ref expected = f.size_param ? computed_size(c, f, self) : Ref();
    Py_ssize_t want = f.size;
    if (!expected || as_ssize(expected.get(), want)) {
        if (len != want) raise_consistency(c, f.name, len, want);
    } else {
        Ref len_obj = Ref::check(PyLong_FromSsize_t(len));
        const int ne = PyObject_RichCompareBool(len_obj.get(), expected.get(), Py_NE);
        if (ne < 0) fail();
        if (ne) raise_consistency(c, f.name, len_obj.get(), expected.get());
    }
    if (f.path) {
        Ref cur = getattr(self, name);
        validate_contents(c, f, self, cur.get());
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine entry points

void rec_init(Call& c, const Record& r, PyObject* self, PyObject* const* args) {
    const Names& n = c.n();
    const size_t np = r.params.size();
    bool plain = plain_stores(c.st, r, self);
    int8_t* slots = c.st->link_slots[r.index];
    auto links = [&] {
        store_field(c.st, r, self, n._io, args[np], plain, &slots[0]);
        store_field(c.st, r, self, n._parent, args[np + 1], plain, &slots[1]);
        PyObject* root = args[np + 2];
        if (r.root_fallback) {
            int t = PyObject_IsTrue(root);
            if (t < 0) fail();
            if (!t) root = self;
            // Its truth test may have run code of the caller's.
            if (args[np + 2] != Py_None && plain) plain = plain_stores(c.st, r, self);
        }
        store_field(c.st, r, self, n._root, root, plain, &slots[2]);
    };
    auto own = [&] {
        for (size_t i = 0; i < np; ++i) {
            store_field(c.st, r, self, intern(c.st, r.params[i]), args[i], plain);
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
            read_field(c, r, fields[i], self);
            ++i;
            continue;
        }
        size_t j = i;
        while (j < fields.size() && runnable(fields[j])) ++j;
        auto run = fields.subspan(i, j - i);
        const size_t done = read_run_fast(c, r, run, self, known);
        if (done < run.size()) {
            if (known) {
                known->valid = false;
                known->before_foreign();
            }
            for (const Field& f : run.subspan(done)) read_field(c, r, f, self);
        }
        i = j;
    }
}

void rec_write_base(Call& c, const Record& r, PyObject* self, PyObject* io) {
    // The lookups that name the record's class come first, as `super(...)` would
    // make them; a failure leaves `_io` as it was.
    State* st = c.st;
    Ref owner = global(c, intern(st, r.owner));
    // The record classes are attributes of the owner class as it was built; while it
    // is unchanged, the lookup cannot fail and needs not be made.
    if (r.owner_attr && !owner_unchanged(st, owner.get())) Ref cls = getattr(owner.get(), intern(st, r.owner_attr));
    if (io != Py_None) store(st, self, c.n()._io, io);
}

bool rec_write_run(Call& c, const Record& r, std::span<const Field> run, PyObject* self, WriteCursor* cur,
                   PyObject* const* values, PyObject* io) {
    if (write_run_fast(c, r, run, self, cur, values, io)) return true;
    if (cur) cur->valid = false;
    for (const Field& f : run) write_field(c, r, f, self);
    return false;
}

bool rec_write_fields(Call& c, const Record& r, std::span<const Field> fields, PyObject* self, WriteCursor* cur) {
    bool plain = true;
    size_t i = 0;
    while (i < fields.size()) {
        if (cur && !fields[i].when_param && (fields[i].kind == FK::CHILD || fields[i].kind == FK::CHILD_LIST)) {
            child_write(c, r, fields[i], self, cur);
            // A child that ran code of the caller's leaves the cursor dropped.
            plain = plain && cur->valid;
            ++i;
            continue;
        }
        if (!runnable(fields[i])) {
            if (cur) cur->valid = false;
            plain = false;
            write_field(c, r, fields[i], self);
            ++i;
            continue;
        }
        size_t j = i;
        while (j < fields.size() && runnable(fields[j])) ++j;
        plain &= rec_write_run(c, r, fields.subspan(i, j - i), self, cur);
        i = j;
    }
    return plain;
}

void rec_write(Call& c, const Record& r, PyObject* self, PyObject* io) {
    rec_write_base(c, r, self, io);
    rec_write_fields(c, r, r.fields, self);
}

void rec_check(Call& c, const Record& r, PyObject* self) {
    for (const Field& f : r.fields) check_field(c, r, f, self);
}

void rec_fetch(Call& c, const Record& r, PyObject* self) {
    for (const Field& f : r.fields) {
        if (f.kind == FK::CUSTOM) {
            if (f.custom->fetch) f.custom->fetch(c, r, self);
        } else if (f.kind == FK::CHILD || f.kind == FK::CHILD_LIST) {
            if (present(c, f, self)) child_fetch(c, r, f, self);
        } else if (f.kind == FK::U1_LIST) {
            PyObject* name = field_name(c, f);
            Ref v = getattr(self, name);
            if (PyObject_Length(v.get()) < 0) fail();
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

// Runs `body` on a call context of `module`: 1 when done, -1 on error.
template <class F>
int run_in(PyObject* module, State* st, F&& body) {
    PyObject* res = guard([&]() -> PyObject* {
        Call c{};
        c.st = st;
        c.globals = PyModule_GetDict(module);
        body(c);
        return Py_NewRef(Py_None);
    });
    if (!res) return -1;
    Py_DECREF(res);
    return 1;
}

// The record of `obj` when its class is the module's own, unchanged, and `obj.<method>`
// is that class's own method, not an attribute of the instance; NULL otherwise, or
// on an error (then set).
const Record* own_method(State* st, PyObject* obj, PyObject* method) {
    PyObject* cls = reinterpret_cast<PyObject*>(Py_TYPE(obj));
    const Record* r = own_unchanged(st, cls);
    if (!r) return nullptr;
    PyObject* own = PyDict_GetItemWithError(reinterpret_cast<PyTypeObject*>(cls)->tp_dict, method);
    if (!own) return nullptr;
    // The lookup a method call makes: the class's function unless the instance has an
    // attribute of that name; no bound method is made.
    PyObject* found = nullptr;
    const int unbound = _PyObject_GetMethod(obj, method, &found);
    if (!found) return nullptr;
    const bool plain = unbound == 1 && found == own;
    Py_DECREF(found);
    return plain ? r : nullptr;
}

int api_read_fresh(PyObject* module, PyObject* obj, PyObject* bio, PyObject* content, PyObject* const* params,
                   void (*notice)(void*), void* ctx) {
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
    return run_in(module, st, [&](Call& c) { rec_read(c, *r, obj, &known); });
}

int api_read(PyObject* module, PyObject* obj) {
    State* st = state_of(module);
    const Record* r = own_method(st, obj, st->n._read);
    if (!r) return PyErr_Occurred() ? -1 : 0;
    return run_in(module, st, [&](Call& c) { rec_read(c, *r, obj); });
}

int api_write(PyObject* module, PyObject* obj, PyObject* io, WriteCursor* cur) {
    State* st = state_of(module);
    const Record* r = own_method(st, obj, st->n._write__seq);
    if (!r) return PyErr_Occurred() ? -1 : 0;
    bool plain = false;
    const int rc = run_in(module, st, [&](Call& c) {
        rec_write_base(c, *r, obj, io);
        plain = rec_write_fields(c, *r, r->fields, obj, cur);
    });
    return rc == 1 && plain ? 2 : rc;
}

constexpr RecordApi kRecordApi = {api_construct, api_read, api_read_fresh, api_write};

}  // namespace

void publish_record_api(PyObject* module, PyObject* cls, const Record& r) {
    State* st = state_of(module);
    set_owner(module, cls);
    register_record_class(module, cls, r);
    st->owner_record = &r;
    st->api = &kRecordApi;
}

const RecordApi* module_api(PyObject* module) {
    if (!module || !PyModule_Check(module)) return nullptr;
    PyModuleDef* def = PyModule_GetDef(module);
    if (!def || def->m_size != static_cast<Py_ssize_t>(sizeof(State))) {
        PyErr_Clear();
        return nullptr;
    }
    auto* other = static_cast<const State*>(PyModule_GetState(module));
    return other && other->magic == kStateMagic ? other->api : nullptr;
}

}  // namespace zarn
