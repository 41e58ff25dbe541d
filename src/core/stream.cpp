// Stream helpers and the errors that codecs raise.
//
// Called by the engine (record.cpp, runs.cpp: fast_stream and the BytesIO calls)
// for every stream it reads or writes, by the frame (its child streams, the seeks
// and writes of its handler) and by util and the text modules (new_stream,
// stream_content).
#include "state.hpp"
#include "attributes.hpp"
#include "imports.hpp"
#include "stream.hpp"
#include "cpython.hpp"

#include <cstdio>
#include <cstring>

namespace zarn {

static bool is_zero(State* st, PyObject* v) {
    if (v == st->small_zero) return true;
    if (!PyLong_CheckExact(v)) return false;
    int overflow = 0;
    return PyLong_AsLongAndOverflow(v, &overflow) == 0 && !overflow;
}

namespace {

// Calls `f(name, value)` for each attribute of the instance `obj` of an ordinary class
// that keeps its attributes itself, without running code or making its dict; false
// when they cannot be told so.
template <class F>
bool each_instance_attribute(PyObject* obj, F&& f) {
    PyTypeObject* tp = Py_TYPE(obj);
    if (!PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT)) return false;
    PyObject* d = nullptr;
#ifdef ZARN_INLINE_VALUES
    if (layout::live.values) {
        if (PyObject** values = layout::values_of(obj)) {
            const layout::SharedKeys* keys = layout::shared_keys(tp);
            if (!keys) return false;
            const layout::KeyEntry* entries = layout::entries(keys);
            for (Py_ssize_t i = 0; i < keys->nentries; ++i)
                if (values[i] && !f(entries[i].key, values[i])) return false;
            return true;
        }
        d = layout::dict_of(obj);
    } else
#endif
    {
        // (The interpreter makes the dict here if the attributes were beside the instance.)
        PyObject** dp = cpython::dict_ptr(obj);
        if (!dp) {
            PyErr_Clear();
            return false;
        }
        d = *dp;
    }
    if (!d) return true;
    if (!PyDict_CheckExact(d)) return false;
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(d, &pos, &k, &v))
        if (!f(k, v)) return false;
    return true;
}

}  // namespace

// `_size`, the last of the attributes that KaitaiStream.__init__ gives a stream.
constexpr int kSizeRole = kStreamInitAttributes - 1;

// Which of the attributes that KaitaiStream.__init__ gives a stream `key` names, or -1.
static int init_attribute(const Names& n, PyObject* key) {
    const auto names = stream_init_names(n);
    for (int i = 0; i < kStreamInitAttributes; ++i)
        if (key == names[i]) return i;
    return -1;
}

#ifdef ZARN_INLINE_VALUES
// The stream's `_io`, `bits_left`, `bits` and `_size` when its attributes are
// exactly the eight of __init__, kept beside it under shared keys whose first eight
// entries are those names (entries are only ever appended); false when that cannot
// be told this way.
static bool init_attributes_beside(State* st, PyObject* stream, PyObject* (&out)[4]) {
    PyObject** values = layout::values_of(stream);
    const layout::SharedKeys* keys = values ? layout::shared_keys(Py_TYPE(stream)) : nullptr;
    if (!keys || keys->nentries < kStreamInitAttributes) return false;
    if (keys != st->ks_keys) {
        const layout::KeyEntry* e = layout::entries(keys);
        unsigned seen = 0;
        for (int i = 0; i < kStreamInitAttributes; ++i) {
            const int role = init_attribute(st->n, e[i].key);
            if (role < 0) return false;
            seen |= 1u << role;
            if (role < 3) st->ks_slots[role] = static_cast<uint8_t>(i);
            if (role == kSizeRole) st->ks_slots[3] = static_cast<uint8_t>(i);
        }
        if (seen != 0xFFu) return false;
        st->ks_keys = keys;
    }
    for (int i = 0; i < kStreamInitAttributes; ++i)
        if (!values[i]) return false;
    for (Py_ssize_t i = kStreamInitAttributes; i < keys->nentries; ++i)
        if (values[i]) return false;
    for (int k = 0; k < 4; ++k) out[k] = values[st->ks_slots[k]];
    return true;
}
#endif

bool fast_stream(State* st, PyObject* stream, FastStream& fs) {
    if (!runtime_stream_unchanged(st, reinterpret_cast<PyObject*>(Py_TYPE(stream)))) return false;
    // The instance's own attributes: exactly those of __init__, so that no method
    // is set on the instance. Nothing here can run code of the caller's: the class
    // is the runtime's, unchanged, and has no descriptors for these names.
    PyObject* bio = nullptr;
    PyObject* bits_left = nullptr;
    PyObject* bits = nullptr;
    PyObject* size = nullptr;
    bool known = false;
#ifdef ZARN_INLINE_VALUES
    PyObject* four[4];
    if (init_attributes_beside(st, stream, four)) {
        known = true;
        bio = four[0];
        bits_left = four[1];
        bits = four[2];
        size = four[3];
    }
#endif
    if (!known) {
        const Names& n = st->n;
        unsigned seen = 0;
        known = each_instance_attribute(stream, [&](PyObject* k, PyObject* v) {
            const int i = init_attribute(n, k);
            if (i < 0) return false;
            seen |= 1u << i;
            if (i == 0) bio = v;
            else if (i == 1) bits_left = v;
            else if (i == 2) bits = v;
            else if (i == kSizeRole) size = v;
            return true;
        });
        known = known && seen == 0xFFu;
    }
    if (!known || reinterpret_cast<PyObject*>(Py_TYPE(bio)) != st->bytesio) return false;
    // A bare BytesIO with no attribute of its own, so its methods are the type's.
#ifdef ZARN_INLINE_VALUES
    PyObject* const* bd = st->bytesio_layout ? &layout::bytesio_of(bio)->dict : cpython::dict_ptr(bio);
#else
    PyObject** bd = cpython::dict_ptr(bio);
#endif
    if (bd && *bd && (!PyDict_CheckExact(*bd) || PyDict_GET_SIZE(*bd) != 0)) return false;
    // An empty bit buffer: the runtime's own operations leave `bits` at 0 once no bit
    // is left over, and its byte reads would set it so.
    if (!is_zero(st, bits_left) || !is_zero(st, bits)) return false;
    fs.bio = Ref::borrow(bio);
    fs.size = size;
    return true;
}

Ref stream_attribute(State* st, PyObject* stream, PyObject* name) {
    if (PyObject* v = load_lying(st, stream, name)) return Ref::borrow(v);
    return getattr(stream, name);
}

// `bio.<name>(args)`: a bare BytesIO (see fast_stream) has no attribute of its own,
// so its method is the type's, taken once when the type cannot change.
static Ref bio_call(PyObject* meth, PyObject* name, PyObject* bio, PyObject* arg = nullptr) {
    if (!meth) return arg ? call_method(bio, name, arg) : call_method(bio, name);
    PyObject* args[] = {bio, arg};
    return Ref::check(PyObject_Vectorcall(meth, args, arg ? 2 : 1, nullptr));
}

Ref bio_read(State* st, PyObject* bio, Py_ssize_t n) {
    if (n < 0) return bio_call(st->bytesio_read, st->n.read, bio);
    Ref count = Ref::check(PyLong_FromSsize_t(n));
    return bio_call(st->bytesio_read, st->n.read, bio, count.get());
}

#ifdef ZARN_INLINE_VALUES
// `bio` as laid out when it is an open io.BytesIO itself (not a subclass) and the
// module's load saw BytesIO laid out so; NULL otherwise.
static layout::BytesIOObject* open_bytesio(State* st, PyObject* bio) {
    if (!st->bytesio_layout || reinterpret_cast<PyObject*>(Py_TYPE(bio)) != st->bytesio) return nullptr;
    layout::BytesIOObject* b = layout::bytesio_of(bio);
    return b->buf ? b : nullptr;
}
#endif

Py_ssize_t bio_tell(State* st, PyObject* bio) {
#ifdef ZARN_INLINE_VALUES
    // tell() of an open BytesIO answers its position and does nothing else.
    if (const layout::BytesIOObject* b = open_bytesio(st, bio)) return b->pos;
#endif
    Ref p = bio_call(st->bytesio_tell, st->n.tell, bio);
    Py_ssize_t v = PyLong_AsSsize_t(p.get());
    if (v == -1 && PyErr_Occurred()) fail();
    return v;
}

void bio_write(State* st, PyObject* bio, PyObject* data) {
#ifdef ZARN_INLINE_VALUES
    // write(data) of an open BytesIO with no buffer exported, which holds its byte
    // string alone, with room for `data` from where it stands, within its content:
    // the bytes are copied there, and its position, and its size where it grows, move
    // on; nothing else happens.
    layout::BytesIOObject* b = PyBytes_CheckExact(data) ? open_bytesio(st, bio) : nullptr;
    if (b) {
        const Py_ssize_t len = PyBytes_GET_SIZE(data);
        if (PyBytes_CheckExact(b->buf) && Py_REFCNT(b->buf) == 1 && b->exports == 0 && len > 0 &&
            b->pos <= b->string_size && len <= PyBytes_GET_SIZE(b->buf) - b->pos) {
            std::memcpy(PyBytes_AS_STRING(b->buf) + b->pos, PyBytes_AS_STRING(data), static_cast<size_t>(len));
            b->pos += len;
            if (b->string_size < b->pos) b->string_size = b->pos;
            return;
        }
    }
#endif
    bio_call(st->bytesio_write, st->n.write, bio, data);
}

void bio_write_new(State* st, PyObject* bio, Ref& data) {
#ifdef ZARN_INLINE_VALUES
    // A write from the start over the whole content of an open BytesIO with no buffer
    // exported that shares its byte string (its initial value), within that string's
    // length: BytesIO would make a byte string of the written length for itself, copy
    // the bytes in and drop the shared one. `data`, new and held by nobody else, is
    // such a string.
    layout::BytesIOObject* b =
        PyBytes_CheckExact(data.get()) && Py_REFCNT(data.get()) == 1 ? open_bytesio(st, bio) : nullptr;
    if (b) {
        const Py_ssize_t len = PyBytes_GET_SIZE(data.get());
        if (PyBytes_CheckExact(b->buf) && Py_REFCNT(b->buf) > 1 && b->exports == 0 && b->pos == 0 &&
            len > 0 && len >= b->string_size && len <= PyBytes_GET_SIZE(b->buf)) {
            PyObject* shared = b->buf;
            b->buf = data.release();
            b->pos = len;
            b->string_size = len;
            Py_DECREF(shared);  // others hold it
            return;
        }
    }
#endif
    bio_write(st, bio, data.get());
}

Ref bio_getvalue(State* st, PyObject* bio) {
#ifdef ZARN_INLINE_VALUES
    // getvalue() of an open BytesIO whose content fills the byte string it holds, with
    // no buffer exported, answers that string and does nothing else.
    const layout::BytesIOObject* b = open_bytesio(st, bio);
    if (b && PyBytes_CheckExact(b->buf) && b->exports == 0 && b->string_size > 1 &&
        b->string_size == PyBytes_GET_SIZE(b->buf))
        return Ref::borrow(b->buf);
#endif
    return bio_call(st->bytesio_getvalue, st->n.getvalue, bio);
}

void bio_seek(State* st, PyObject* bio, Py_ssize_t pos) {
#ifdef ZARN_INLINE_VALUES
    // seek(pos) of an open BytesIO to a position that is not negative sets its
    // position and does nothing else.
    if (layout::BytesIOObject* b = pos >= 0 ? open_bytesio(st, bio) : nullptr) {
        b->pos = pos;
        return;
    }
#endif
    Ref p = Ref::check(PyLong_FromSsize_t(pos));
    bio_call(st->bytesio_seek, st->n.seek, bio, p.get());
}

void bio_unread(State* st, PyObject* bio, Py_ssize_t k) {
    if (k <= 0) return;
    Ref back = Ref::check(PyLong_FromSsize_t(-k));
    Ref whence = from_long(SEEK_CUR);
    call_method(bio, st->n.seek, back.get(), whence.get());
}

bool stores_straight(PyTypeObject* tp, std::span<PyObject* const> names) {
    if (tp->tp_setattro != PyObject_GenericSetAttr || !PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT)) return false;
    for (PyObject* name : names)
        if (!PyUnicode_CheckExact(name) || cpython::type_lookup(tp, name)) return false;
    return true;
}

#ifdef ZARN_INLINE_VALUES
// The stores of store_new all at once, when `o` keeps its attributes beside it, has
// none yet, and its class's shared keys hold `names` first, in their order (the
// class's instances have always been given these attributes first): each value goes
// into its place and joins the order of insertion, as the generic store would put it.
static bool store_new_beside(PyObject* o, std::span<PyObject* const> names, PyObject* const* values) {
    PyTypeObject* tp = Py_TYPE(o);
    if (!PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT)) return false;
    PyObject** slots = layout::values_of(o);
    const layout::SharedKeys* keys = slots ? layout::shared_keys(tp) : nullptr;
    const auto n = static_cast<Py_ssize_t>(names.size());
    if (!keys || keys->nentries < n) return false;
    // [-1]: the size of the prefix; [-2]: the number of attributes; before them, their
    // indices in the order of insertion.
    uint8_t* order = layout::insertion_order(slots);
    if (order[-2] != 0 || n + 1 >= order[-1]) return false;
    const layout::KeyEntry* e = layout::entries(keys);
    for (Py_ssize_t i = 0; i < n; ++i)
        if (e[i].key != names[static_cast<size_t>(i)] || slots[i]) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        slots[i] = Py_NewRef(values[i]);
        order[-3 - i] = static_cast<uint8_t>(i);
    }
    order[-2] = static_cast<uint8_t>(n);
    return true;
}
#endif

void store_new(State* st, PyObject* o, std::span<PyObject* const> names, PyObject* const* values) {
#ifdef ZARN_INLINE_VALUES
    if (store_new_beside(o, names, values)) return;
#endif
    for (size_t i = 0; i < names.size(); ++i) {
        // The i-th attribute of a new instance mostly stands i-th among its class's keys.
        int8_t hint = static_cast<int8_t>(i);
        store_generic(st, o, names[i], values[i], &hint);
    }
}

void init_new_stream(State* st, PyObject* s, PyObject* bio, Py_ssize_t size) {
    const auto names = stream_init_names(st->n);
    // `align_to_byte()` gives the two bit fields their zeros; `_size` is `size()`,
    // whose seeks leave a new BytesIO at its start.
    Ref children = Ref::check(PyList_New(0));
    Ref sz = Ref::check(PyLong_FromSsize_t(size));
    PyObject* const values[] = {bio, st->small_zero, st->small_zero, Py_False, Py_False, Py_None,
                                children.get(), sz.get()};
    store_new(st, s, names, values);
}

Ref zeroed_bytearray(Py_ssize_t size) {
    Ref b = Ref::check(PyByteArray_FromStringAndSize(nullptr, 0));
    if (size > 0) {
        check_int(PyByteArray_Resize(b.get(), size));
        std::memset(PyByteArray_AS_STRING(b.get()), 0, static_cast<size_t>(size));
    }
    return b;
}

bool runtime_stream_classes(State* st, PyObject* ks, PyObject* bio_cls, PyObject* data) {
    return bio_cls == st->bytesio && (PyBytes_CheckExact(data) || PyByteArray_CheckExact(data)) &&
           st->ks_init_straight && runtime_stream_unchanged(st, ks);
}

Ref new_stream_of(Call& c, PyObject* ks, PyObject* bio_cls, PyObject* data, bool* runtime_made, PyObject** bio_out) {
    if (runtime_made) *runtime_made = false;
    if (bio_out) *bio_out = nullptr;
    if (!runtime_stream_classes(c.st, ks, bio_cls, data)) {
        Ref bio = Ref::check(PyObject_CallOneArg(bio_cls, data));
        return Ref::check(PyObject_CallOneArg(ks, bio.get()));
    }
    Ref bio = Ref::check(PyObject_CallOneArg(c.st->bytesio, data));
    auto* tp = reinterpret_cast<PyTypeObject*>(c.st->ks_stream);
    Ref s = Ref::check(tp->tp_new(tp, c.st->empty_tuple, nullptr));
    const Py_ssize_t size = PyBytes_CheckExact(data) ? PyBytes_GET_SIZE(data) : PyByteArray_GET_SIZE(data);
    init_new_stream(c.st, s.get(), bio.get(), size);
    if (runtime_made) *runtime_made = true;
    if (bio_out) *bio_out = bio.get();  // the stream holds it, and nothing else has it yet
    return s;
}

Ref new_stream(Call& c, PyObject* data, bool* runtime_made, PyObject** bio_out) {
    // Each name looked up once, in the order of `KaitaiStream(BytesIO(data))`.
    Ref ks = global(c, c.n().KaitaiStream);
    Ref bio_cls = global(c, c.n().BytesIO);
    return new_stream_of(c, ks.get(), bio_cls.get(), data, runtime_made, bio_out);
}

[[noreturn]] void raise_object(PyObject* obj) {
    if (PyExceptionInstance_Check(obj)) {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(obj)), obj);
    } else if (PyExceptionClass_Check(obj)) {
        Ref inst = Ref::check(PyObject_CallNoArgs(obj));
        if (!PyExceptionInstance_Check(inst.get())) {
            PyErr_Format(PyExc_TypeError, "calling %R should have returned an instance of BaseException, not %s",
                         obj, Py_TYPE(inst.get())->tp_name);
            fail();
        }
        PyErr_SetObject(obj, inst.get());
    } else {
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    }
    fail();
}

Ref consistency_class(Call& c) {
    Ref ks = global(c, c.n().kaitaistruct);
    return getattr(ks.get(), c.n().ConsistencyError);
}

// ConsistencyError takes (id, expected, actual) in this runtime release; passing the
// values by keyword keeps the labels right whatever the positional order.
[[noreturn]] void raise_consistency_as(Call& c, PyObject* cls, const char* field, PyObject* actual,
                                       PyObject* expected) {
    Ref name = Ref::check(PyUnicode_FromString(field));
    Ref kw = Ref::check(PyTuple_Pack(2, c.n().actual, c.n().expected));
    PyObject* args[] = {name.get(), actual, expected};
    Ref exc = Ref::check(PyObject_Vectorcall(cls, args, 1, kw.get()));
    raise_object(exc.get());
}

Ref stream_content(State* st, PyObject* stream) {
    // On the runtime's own stream, unchanged, over a bare BytesIO with an empty bit
    // buffer, that is the BytesIO's value, and the method's seeks leave the stream
    // as it was.
    FastStream fs;
    if (fast_stream(st, stream, fs)) return bio_getvalue(st, fs.bio.get());
    return call_method(stream, st->n.to_byte_array);
}

Ref stream_pos(State* st, PyObject* stream) {
    FastStream fs;
    if (fast_stream(st, stream, fs)) return call_method(fs.bio.get(), st->n.tell);
    return call_method(stream, st->n.pos);
}

// Whether `stream` is the runtime stream (fast_stream) and `taken`, when given,
// the method taken from it earlier, is still the runtime stream's own `name`.
static bool runtime_stream_with(State* st, PyObject* stream, const StreamCall* taken, PyObject* name, FastStream& fs) {
    if (!fast_stream(st, stream, fs)) return false;
    // The class is the runtime's, unchanged: the lookup runs no code.
    return !taken || taken->found(cpython::type_lookup(Py_TYPE(stream), name));
}

void stream_seek(State* st, StreamCall& seek, PyObject* target) {
    FastStream fs;
    Py_ssize_t to = 0;
    if (as_ssize(target, to) && to >= 0 && runtime_stream_with(st, seek.object(), &seek, st->n.seek, fs)) {
        call_method(fs.bio.get(), st->n.seek, target);
        return;
    }
    seek(target);
}

// `stream.write_bytes(data)` straight into the BytesIO of the runtime stream
// when it has room for it; false, having done nothing, otherwise.
static bool write_bytes_straight(State* st, PyObject* stream, const StreamCall* taken, PyObject* data) {
    FastStream fs;
    if (!PyBytes_CheckExact(data) || !runtime_stream_with(st, stream, taken, st->n.write_bytes, fs)) return false;
    Py_ssize_t full = 0;
    if (!as_ssize(fs.size, full)) return false;
    const Py_ssize_t pos = bio_tell(st, fs.bio.get());
    Py_ssize_t room = 0;
    if (!room_left(full, pos, room) || room < PyBytes_GET_SIZE(data)) return false;
    bio_write(st, fs.bio.get(), data);
    return true;
}

void stream_write_bytes(State* st, PyObject* stream, PyObject* data) {
    if (!write_bytes_straight(st, stream, nullptr, data)) call_method(stream, st->n.write_bytes, data);
}

void stream_write_bytes(State* st, StreamCall& write, PyObject* data) {
    if (!write_bytes_straight(st, write.object(), &write, data)) write(data);
}

}  // namespace zarn
