// The runs of the record engine: consecutive fixed-size fields, and lists of numbers
// or fixed-size bytes, moved in one piece between the record and the BytesIO under
// the runtime's own stream (read_run_fast, write_run_fast, read_list_fast,
// write_list_fast). What a run does at each step where code of the caller's may run,
// and why, is in docs/engine.md ("The runs, step by step").
//
// Called by record.cpp for each run of a record's fields and by child.cpp for lists;
// whatever a run leaves goes field by field there.
#include "engine.hpp"
#include "attributes.hpp"
#include "enums.hpp"
#include "stream.hpp"
#include "cpython.hpp"

#include <algorithm>
#include <new>

#include <cstring>
#include <string>

namespace zarn {

namespace {

// Decodes field `f` from `p` at bit offset `bit` with its kind's decoder; text
// decoding may fail.
[[gnu::always_inline]] inline Ref decode_run_value(const Field& f, const unsigned char* p, size_t bit,
                                                  Py_ssize_t nbytes) {
    return with_kind(f.kind, [&](auto kind) __attribute__((always_inline)) -> Ref {
        if constexpr (row<kind>.run) {
            constexpr Decode decode = row<kind>.decode.fn;
            return decode(f, p, bit, nbytes);
        } else {
            PyErr_SetString(PyExc_SystemError, "field kind not in a run");
            fail();
        }
    });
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
// where they lie, and only plain ints are taken, so nothing here runs caller code.
// False, having run nothing, when a parameter cannot be read so.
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
                PyObject* v = load_lying(c.st, self, intern(c.st, name));
                if (!v) return false;
                cached_value = Ref::borrow(v);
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
        if (!bitwise(*out[i].f) && total % 8) return false;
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
        s.has_bits |= bitwise(f);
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

// Whether the stream's attribute `name` (one of those fast_stream found on it) may be
// replaced without running code: its value drops quietly. False when that cannot be
// told.
bool old_drops_quietly(State* st, PyObject* stream, PyObject* name) {
    PyObject* old = load_lying(st, stream, name);
    return old && drops_quietly(old);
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

// The bytes of a run being read: `p` points at them, held by `data` (a read of the
// BytesIO `bio` of the stream `io`) or, when they were taken from the stream's known
// content (`use_known`), by that content, from `base` on.
struct RunBytes {
    Ref io, data, bio;
    const unsigned char* p = nullptr;
    bool use_known = false;
    Py_ssize_t base = 0;
};

// Takes the `total` bytes of a run from `self._io`: from its known content, by moving
// the BytesIO past them as the read would, when that content holds them and the run
// has no bit field; otherwise with one read of the runtime stream's BytesIO.
// False, with the stream as it was, when neither can be done.
[[gnu::always_inline]] inline bool take_run_bytes(Call& c, PyObject* self, KnownContent* known, Py_ssize_t total,
                                                  bool has_bits, RunBytes& b) {
    const Names& n = c.n();
    if (c.near_limit) return false;
    b.use_known = known && known->valid && !has_bits && known->len - known->pos >= total;
    b.base = b.use_known ? known->pos : 0;
    if (b.use_known) {
        b.bio = known->bio.dup();
        known->valid = false;  // until the BytesIO stands where the run ends
        if (total > 0) bio_seek(c.st, b.bio.get(), b.base + total);
        known->pos = b.base + total;
        known->valid = true;
        b.p = reinterpret_cast<const unsigned char*>(known->buf) + b.base;
        return true;
    }
    if (known) known->valid = false;
    PyObject* found = load_lying(c.st, self, n._io);
    if (!found) return false;
    b.io = Ref::borrow(found);
    FastStream fs;
    if (!fast_stream(c.st, b.io.get(), fs)) return false;
    // The bit reader's first step stores bits_write_mode; its old value must go
    // quietly wherever the run stores it.
    if (has_bits && !old_drops_quietly(c.st, b.io.get(), n.bits_write_mode)) return false;
    b.bio = std::move(fs.bio);
    b.data = bio_read(c.st, b.bio.get(), total);
    if (!PyBytes_Check(b.data.get())) return false;
    const Py_ssize_t got = PyBytes_GET_SIZE(b.data.get());
    if (got < total) {
        // Put back what was taken; the fields go one by one and fail where they fail.
        bio_unread(c.st, b.bio.get(), got);
        return false;
    }
    b.p = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(b.data.get()));
    return true;
}

}  // namespace

// Reads a run in one piece when the stream allows it. Returns how many of the run's
// fields are done: all, or those before the first one that must go by itself, or
// none.
//
// Only an instance of the module's own class, unchanged, whose stores are generic, on
// the runtime stream. Everything the run does before the bytes are taken runs
// no code of the caller's, or the run is not taken. Past that point, a step that
// may run such code (see the list at the top) first gives back the bytes behind the
// field at hand, so that the stream stands where the field-by-field read would, and
// the rest of the run goes field by field. Errors are raised where the
// field-by-field read would stand.
size_t read_run_fast(Call& c, const Record& r, std::span<const Field> run, PyObject* self, KnownContent* known) {
    const Names& n = c.n();
    if (!stores_generic(c.st, r, self)) return 0;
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
        if (plan[i].f->enum_name && !lookup_enum_quiet(c, r, *plan[i].f, enums[i])) {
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
            has_bits |= bitwise(*plan[i].f);
        }
    }
    if (total_bits % 8) return 0;
    const Py_ssize_t total = static_cast<Py_ssize_t>(total_bits / 8);
    RunBytes b;
    if (!take_run_bytes(c, self, known, total, has_bits, b)) return 0;
    const unsigned char* p = b.p;
    bool bit_mode_set = false;
    size_t bit = 0;
    size_t i = 0;  // the field being read, for the error's traceback entry
    try {
        for (; i < count; ++i) {
            const Field& f = *plan[i].f;
            const size_t w = static_cast<size_t>(plan[i].bits);
            // Gives back the bytes behind this field: the stream then stands where the
            // field-by-field read would, with this field's bytes taken, and the bits of
            // its last byte that it leaves in the bit reader's buffer.
            auto give_back_rest = [&] {
                const size_t end = bit + w;
                const Py_ssize_t used = static_cast<Py_ssize_t>((end + 7) / 8);
                const Py_ssize_t back = total - used;
                if (b.use_known) {
                    if (known) known->valid = false;
                    if (back > 0) bio_seek(c.st, b.bio.get(), b.base + total - back);
                    return;
                }
                bio_unread(c.st, b.bio.get(), back);
                if (end % 8) {
                    const long left = static_cast<long>(8 - end % 8);
                    Ref bits_left = from_long(left);
                    Ref bits = from_long(p[used - 1] & ((1l << left) - 1));
                    store(c.st, b.io.get(), n.bits_left, bits_left.get());
                    store(c.st, b.io.get(), n.bits, bits.get());
                }
            };
            if (bitwise(f) && !bit_mode_set) {
                // Where the first bit read stores it (its old value goes quietly).
                store(c.st, b.io.get(), n.bits_write_mode, Py_False);
                bit_mode_set = true;
            }
            Ref v;
            try {
                v = decode_run_value(f, p, bit, static_cast<Py_ssize_t>(w / 8));
                // Nothing has run since the lookups (a store that may run code ends the run).
                if (f.enum_name) v = resolve(c, enums[i], v.get(), true);
            } catch (const PyErrorSet&) {
                keeping_error(give_back_rest);
                fail();
            }
            // A fixed run's plan is the run itself, field for field.
            PyObject* name = shape.fixed ? shape.names[i] : field_name(c, f);
            if (!store_quiet(c.st, self, name, v.get(), shape.fixed ? &slots[i] : nullptr)) {
                // The store may run code of the caller's (an old value's finaliser, a dict
                // key's __eq__): it runs as the assignment, with the stream where the
                // field-by-field read leaves it, and the rest goes field by field.
                give_back_rest();
                if (known) known->before_foreign();
                store(c.st, self, name, v.get());
                validate_field(c, f, self);
                return static_cast<size_t>(&f - run.data()) + 1;
            }
            if (f.path) {
                const bool same = PyBytes_CheckExact(v.get()) &&
                                  PyBytes_GET_SIZE(v.get()) == static_cast<Py_ssize_t>(f.contents.size()) &&
                                  std::memcmp(PyBytes_AS_STRING(v.get()), f.contents.data(), f.contents.size()) == 0;
                if (!same) {
                    // The error is built with the stream where it stands after this field.
                    give_back_rest();
                    if (known) known->before_foreign();
                    validate_field(c, f, self);
                    return static_cast<size_t>(&f - run.data()) + 1;  // equal after all: the rest one by one
                }
            }
            bit += w;
        }
    } catch (const PyErrorSet&) {
        if (!c.field) c.field = plan[i].f->name;
        throw;
    }
    return done_fields;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// `self.<name>` (borrowed) as load_lying takes it, trying `slot` (where the name
// stood last among the class's shared keys: a hint, checked here) first, and
// updating it.
PyObject* load_at(State* st, PyObject* self, PyObject* name, int8_t* slot) {
#ifdef ZARN_INLINE_VALUES
    PyTypeObject* tp = Py_TYPE(self);
    if (tp->tp_getattro == PyObject_GenericGetAttr && PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT) &&
        PyUnicode_CheckExact(name)) {
        if (PyObject** values = layout::values_of(self)) {
            const layout::SharedKeys* keys = layout::shared_keys(tp);
            if (!keys) return nullptr;
            Py_ssize_t ix = *slot;
            if (ix < 0 || ix >= keys->nentries || layout::entries(keys)[ix].key != name) {
                ix = layout::find_key(keys, name);
                *slot = static_cast<int8_t>(ix);
            }
            return ix >= 0 ? values[ix] : nullptr;
        }
    }
#else
    (void)slot;
#endif
    return load_lying(st, self, name);
}

// The rest of pack_value: `v` is the field's value, taken through its enumeration,
// then given to its kind's encoder.
bool pack_other(Call& c, const Field& f, PyObject* v, ByteBuf& out, unsigned long& bitval) {
    Ref val = Ref::borrow(v);
    // A truth flag, the commonest bit field, before the dispatch (its encoder takes it
    // alike).
    if (bitwise(f) && f.size == 1 && !f.enum_name && (val.get() == Py_True || val.get() == Py_False)) {
        bitval = val.get() == Py_True;
        return true;
    }
    // Anything but a member of the module's own enumeration, unchanged, is left to
    // the field's writer, which may call its `value`; so is a member whose own
    // attributes might run code when looked at.
    if (f.enum_name) {
        Ref plain;
        if (!loads_quietly(c.st, val.get()) || !own_enum_value(c.st, val.get(), plain)) return false;
        val = std::move(plain);
    }
    return with_kind(f.kind, [&](auto kind) __attribute__((always_inline)) -> bool {
        if constexpr (row<kind>.run) {
            constexpr Encode encode = row<kind>.encode.fn;
            return encode(f, val.get(), out, bitval);
        } else {
            return false;
        }
    });
}

// Packs one field's value into `out` with its kind's encoder; false (with no error
// set) when the value is not one the fast path handles, so the field's own writer must
// report on it. `given`, when not NULL, is the field's value as already taken from
// `self`. `slot`, when given, is a hint of where the value stands beside `self`
// (load_at), and `name` the field's name, interned. With `whole`, a value that is a
// byte string as it stands is not appended but given back there (borrowed), to be
// written as it is.
[[gnu::always_inline]] inline bool pack_value(Call& c, const Field& f, PyObject* self, ByteBuf& out,
                                              unsigned long& bitval, PyObject* given = nullptr,
                                              int8_t* slot = nullptr, PyObject* name = nullptr,
                                              PyObject** whole = nullptr) {
    PyObject* v = given ? given : slot ? load_at(c.st, self, name, slot) : load_lying(c.st, self, field_name(c, f));
    if (!v) return false;
    return with_kind(f.kind, [&](auto kind) __attribute__((always_inline)) -> bool {
        constexpr const Kind& k = row<kind>;
        if constexpr (k.run) {
            // The commonest fields here, packed straight from the value (nothing here
            // can drop it): bytes as they are, an integer from an int of a machine word;
            // the others, and these through the general conversion, in pack_other.
            if (!f.enum_name) {
                if constexpr (k.value == Value::Bytes) {
                    if (PyBytes_CheckExact(v)) {
                        if (whole) *whole = v;
                        else out.append(PyBytes_AS_STRING(v), static_cast<size_t>(PyBytes_GET_SIZE(v)));
                        return true;
                    }
                }
                if constexpr (constexpr auto pack = k.pack; pack.given) {
                    constexpr PackInt pack_fn = pack.fn;
                    if (PyLong_CheckExact(v) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(v)))
                        return pack_fn(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(v)), out);
                }
            }
            return pack_other(c, f, v, out, bitval);
        } else {
            return false;
        }
    });
}

}  // namespace

namespace {

// Makes `w` the cursor of `io` unless it is already: the runtime stream (see
// fast_stream), its `_size` taken where its __init__ left it, and its BytesIO's
// position. False, with the cursor dropped, for any other stream.
bool open_cursor(Call& c, WriteCursor& w, PyObject* io) {
    if (w.valid && w.io.get() == io) return true;
    w.valid = false;
    FastStream fs;
    if (!fast_stream(c.st, io, fs)) return false;
    Py_ssize_t full = 0;
    if (!as_ssize(fs.size, full)) return false;
    w.io = Ref::borrow(io);
    w.bio = std::move(fs.bio);
    w.size = full;
    w.pos = bio_tell(c.st, w.bio.get());
    w.bits_set = false;
    w.valid = true;
    return true;
}

// Packs the values of the planned fields of a run into `buf`, the bits of bit fields
// most significant first, and tells whether there were any. A run of one byte string
// leaves it in `sole` (borrowed) instead, to go as that string, as the field's own
// write passes it on. False when a value is not one this packs, or when the bits do
// not end on a byte.
[[gnu::always_inline]] inline bool pack_run(Call& c, const Planned* plan, size_t count, PyObject* self,
                                            State::RunShape& cached, ByteBuf& buf, PyObject*& sole,
                                            bool& has_bits) {
    int8_t* slots = cached.fixed ? cached.slots : nullptr;
    size_t pending_bits = 0;
    unsigned long acc = 0;
    for (size_t i = 0; i < count; ++i) {
        const Field& f = *plan[i].f;
        unsigned long bv = 0;
        const bool bits = bitwise(f);
        if (!bits && pending_bits) return false;
        if (!pack_value(c, f, self, buf, bv, nullptr, slots ? &slots[i] : nullptr, slots ? cached.names[i] : nullptr,
                        count == 1 ? &sole : nullptr))
            return false;
        if (bits) {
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
    return pending_bits == 0;
}

// The bit writer's stores on `io` after a run with bit fields. Their old values go
// quietly (checked before the write, or left so by an earlier run), and the bit
// buffer was empty: made in place, these stores run nothing, and the cursor `w`
// stands again; should one not be made so, it stays dropped.
void store_bit_state(Call& c, PyObject* io, WriteCursor& w) {
    const Names& n = c.n();
    PyObject* names[] = {n.bits_le, n.bits_write_mode, n.bits, n.bits_left};
    PyObject* vals[] = {Py_False, Py_True, c.st->small_zero, c.st->small_zero};
    bool quiet = c.st->ks_init_straight;
    for (int k = 0; k < 4; ++k) {
        if (quiet && store_quiet(c.st, io, names[k], vals[k])) continue;
        quiet = false;
        store(c.st, io, names[k], vals[k]);
    }
    if (!quiet) return;
    w.bits_set = true;
    w.valid = true;
}

}  // namespace

// Only an instance of the module's own class, unchanged, whose values load without
// running code, are plain (ints, bytes, text, members of the module's own
// enumerations) and fit, on the runtime stream whose bit-mode stores drop
// nothing that runs code: then nothing from taking the values to writing the bytes
// can run code of the caller's, and nobody can tell the order in which it was done.
// Otherwise nothing is written, and the run goes field by field.
bool write_run_fast(Call& c, const Record& r, std::span<const Field> run, PyObject* self, WriteCursor* cur,
                    PyObject** io_used) {
    const Names& n = c.n();
    if (!c.st->record_names_free[r.index] || !own_instance(c.st, r, self)) return false;
    Planned plan[kMaxRun];
    size_t count = 0;
    // The plan of a run without conditions is the run itself (run_shape), and its
    // values are looked for where they were last found.
    State::RunShape& cached = run_shape(c, run, self);
    if (cached.fixed) {
        for (const Field& f : run) plan[count++] = {&f, width_bits(f)};
    } else if (!plan_run(c, run, self, plan, count)) {
        return false;
    }
    ByteBuf buf;
    PyObject* sole = nullptr;
    bool has_bits = false;
    if (!pack_run(c, plan, count, self, cached, buf, sole, has_bits)) return false;
    // Held until written: the BytesIO's calls below may be Python code where its type
    // is not the interpreter's own.
    Ref sole_held = Ref::borrow(sole);
    PyObject* io_found = load_lying(c.st, self, n._io);
    if (!io_found) return false;
    Ref io = Ref::borrow(io_found);
    WriteCursor local;
    WriteCursor& w = cur ? *cur : local;
    if (c.near_limit || !open_cursor(c, w, io.get())) return false;
    // The bit writer's first step stores bits_le and bits_write_mode: their old
    // values must go quietly, unless they are those an earlier run left.
    if (has_bits && !w.bits_set &&
        (!old_drops_quietly(c.st, io.get(), n.bits_le) || !old_drops_quietly(c.st, io.get(), n.bits_write_mode)))
        return false;
    const Py_ssize_t size = sole ? PyBytes_GET_SIZE(sole) : static_cast<Py_ssize_t>(buf.size());
    Py_ssize_t room = 0;
    if (!room_for_one_piece(w.size, w.pos, room) || room < size) {
        w.valid = false;
        return false;
    }
    w.valid = false;  // until the write is done
    Ref bio = w.bio.dup();
    if (sole) {
        bio_write(c.st, bio.get(), sole_held.get());
    } else {
        Ref bytes = Ref::check(PyBytes_FromStringAndSize(buf.data(), size));
        bio_write_new(c.st, bio.get(), bytes);
    }
    w.pos += size;
    if (io_used) *io_used = io.get();
    if (has_bits) store_bit_state(c, io.get(), w);
    else w.valid = true;
    return true;
}

// ---------------------------------------------------------------------------
// Lists of plain values

namespace {

// The width in bytes of a list's item that goes in one piece, 0 for any other.
Py_ssize_t item_width(const Field& item) {
    if (item.enum_name || item.size_param) return 0;
    return in(kRunItemKinds, item.kind) ? width_bits(item) / 8 : 0;
}

}  // namespace

Py_ssize_t read_list_fast(Call& c, const Record& r, const Field& f, PyObject* self, Py_ssize_t count) {
    const Py_ssize_t w = item_width(*f.item);
    if (count <= 0 || w <= 0 || !stores_generic(c.st, r, self)) return 0;
    PyObject* found = load_lying(c.st, self, field_name(c, f));
    if (!found || !PyList_CheckExact(found)) return 0;
    Ref list = Ref::borrow(found);
    found = load_lying(c.st, self, c.n()._io);
    if (!found) return 0;
    Ref io = Ref::borrow(found);
    FastStream fs;
    if (c.near_limit || !fast_stream(c.st, io.get(), fs)) return 0;
    Ref bio = std::move(fs.bio);
    // A count beyond the stream is read as the loop reads it: as many whole items as
    // the stream holds, then the next one fails on its own.
    const Py_ssize_t want = count > PY_SSIZE_T_MAX / w ? (PY_SSIZE_T_MAX / w) * w : count * w;
    Ref data = bio_read(c.st, bio.get(), want);
    if (!PyBytes_Check(data.get())) return 0;
    const Py_ssize_t got = PyBytes_GET_SIZE(data.get());
    const Py_ssize_t whole = got / w;
    // The bytes of an item the stream cannot complete go back first: the item's own
    // read finds them there and fails as it fails.
    bio_unread(c.st, bio.get(), got - whole * w);
    const auto* p = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(data.get()));
    Py_ssize_t i = 0;
    try {
        for (; i < whole; ++i) {
            Ref v = decode_run_value(*f.item, p + i * w, 0, w);
            check_int(PyList_Append(list.get(), v.get()));
        }
    } catch (const PyErrorSet&) {
        // The stream stands after the item at hand, as its own read leaves it.
        keeping_error([&] { bio_unread(c.st, bio.get(), (whole - i - 1) * w); });
        fail();
    }
    return whole;
}

Py_ssize_t write_list_fast(Call& c, const Record& r, const Field& f, PyObject* self, Py_ssize_t count,
                           WriteCursor* cur) {
    const Names& n = c.n();
    if (count <= 0 || item_width(*f.item) <= 0) return 0;
    if (!c.st->record_names_free[r.index] || !own_instance(c.st, r, self)) return 0;
    PyObject* found = load_lying(c.st, self, field_name(c, f));
    if (!found || !PyList_CheckExact(found)) return 0;
    Ref list = Ref::borrow(found);
    found = load_lying(c.st, self, n._io);
    if (!found) return 0;
    Ref io = Ref::borrow(found);
    WriteCursor local;
    WriteCursor& w = cur ? *cur : local;
    if (c.near_limit || !open_cursor(c, w, io.get())) return 0;
    // The items that are plain, fit and find room, from the first on; the first that
    // does not, and those after it, are written by their own calls, which fail where
    // they fail with the stream after the items before them.
    Py_ssize_t room = 0;
    if (!room_for_one_piece(w.size, w.pos, room)) return 0;
    const Py_ssize_t items = std::min(count, PyList_GET_SIZE(list.get()));
    ByteBuf buf;
    Py_ssize_t k = 0;
    for (; k < items; ++k) {
        const size_t before = buf.size();
        unsigned long unused = 0;
        if (!pack_value(c, *f.item, self, buf, unused, PyList_GET_ITEM(list.get(), k))) break;
        if (static_cast<Py_ssize_t>(buf.size()) > room) {
            buf.truncate(before);
            break;
        }
    }
    if (k == 0) return 0;
    Ref bytes = Ref::check(PyBytes_FromStringAndSize(buf.data(), static_cast<Py_ssize_t>(buf.size())));
    w.valid = false;  // until the write is done
    Ref bio = w.bio.dup();
    bio_write(c.st, bio.get(), bytes.get());
    w.pos += static_cast<Py_ssize_t>(buf.size());
    w.valid = true;
    return k;
}

}  // namespace zarn
