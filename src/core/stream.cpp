// Stream helpers and the errors that codecs raise.
#include "zarn.hpp"

#include <cstdio>

namespace zarn {

static bool is_zero(State* st, PyObject* v) {
    if (v == st->small_zero) return true;
    if (!PyLong_CheckExact(v)) return false;
    int overflow = 0;
    return PyLong_AsLongAndOverflow(v, &overflow) == 0 && !overflow;
}

bool fast_stream(State* st, PyObject* stream, FastStream& fs) {
    if (!st->ks_stream || reinterpret_cast<PyObject*>(Py_TYPE(stream)) != st->ks_stream) return false;
    // Attribute reads on the plain runtime stream cannot run code of the caller's.
    PyObject* bio = PyObject_GetAttr(stream, st->n._io);
    if (!bio) {
        PyErr_Clear();
        return false;
    }
    const bool plain = reinterpret_cast<PyObject*>(Py_TYPE(bio)) == st->bytesio;
    Py_DECREF(bio);  // the stream keeps it alive
    if (!plain) return false;
    PyObject* bl = PyObject_GetAttr(stream, st->n.bits_left);
    if (!bl) {
        PyErr_Clear();
        return false;
    }
    // With no bit left over, the runtime's own operations always leave `bits` at 0,
    // so an empty bit buffer is told by `bits_left` alone.
    const bool ok = is_zero(st, bl);
    Py_DECREF(bl);
    fs.bio = bio;
    return ok;
}

Ref bio_read(State* st, PyObject* bio, Py_ssize_t n) {
    if (n < 0) return call_method(bio, st->n.read);
    Ref count = Ref::check(PyLong_FromSsize_t(n));
    return call_method(bio, st->n.read, count.get());
}

Py_ssize_t bio_tell(State* st, PyObject* bio) {
    Ref p = call_method(bio, st->n.tell);
    Py_ssize_t v = PyLong_AsSsize_t(p.get());
    if (v == -1 && PyErr_Occurred()) fail();
    return v;
}

void bio_seek(State* st, PyObject* bio, Py_ssize_t pos) {
    Ref p = Ref::check(PyLong_FromSsize_t(pos));
    call_method(bio, st->n.seek, p.get());
}

void bio_unread(State* st, PyObject* bio, Py_ssize_t k) {
    if (k <= 0) return;
    Ref back = Ref::check(PyLong_FromSsize_t(-k));
    Ref whence = from_long(SEEK_CUR);
    call_method(bio, st->n.seek, back.get(), whence.get());
}

bool makes_plain_stream(Call& c, PyObject* data) {
    const Names& n = c.n();
    Ref ks = global(c, n.KaitaiStream);
    Ref bio_cls = global(c, n.BytesIO);
    return bio_cls.get() == c.st->bytesio && (PyBytes_CheckExact(data) || PyByteArray_CheckExact(data)) &&
           runtime_stream_unchanged(c.st, ks.get());
}

Ref new_stream(Call& c, PyObject* data, bool* plain, PyObject** bio_out) {
    if (plain) *plain = false;
    if (bio_out) *bio_out = nullptr;
    if (!makes_plain_stream(c, data)) {
        Ref ks = global(c, c.n().KaitaiStream);
        Ref bio_cls = global(c, c.n().BytesIO);
        Ref bio = Ref::check(PyObject_CallOneArg(bio_cls.get(), data));
        return Ref::check(PyObject_CallOneArg(ks.get(), bio.get()));
    }
    Ref bio = Ref::check(PyObject_CallOneArg(c.st->bytesio, data));
    auto* tp = reinterpret_cast<PyTypeObject*>(c.st->ks_stream);
    Ref s = Ref::check(tp->tp_new(tp, c.st->empty_tuple, nullptr));
    // KaitaiStream.__init__, attribute by attribute and in its order; the class is
    // unchanged, so these are plain stores into the instance.
    const Py_ssize_t size = PyBytes_CheckExact(data) ? PyBytes_GET_SIZE(data) : PyByteArray_GET_SIZE(data);
    Ref sz = Ref::check(PyLong_FromSsize_t(size));
    PyObject* args[] = {s.get(), bio.get(), sz.get()};
    Ref done = Ref::check(PyObject_Vectorcall(c.st->fill_stream, args, 3, nullptr));
    if (plain) *plain = true;
    if (bio_out) *bio_out = bio.get();  // the stream holds it
    return s;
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

// ConsistencyError takes (id, expected, actual) in this runtime release; passing the
// values by keyword keeps the labels right whatever the positional order.
[[noreturn]] void raise_consistency(Call& c, const char* field, PyObject* actual, PyObject* expected) {
    Ref ks = global(c, c.n().kaitaistruct);
    Ref cls = getattr(ks.get(), c.n().ConsistencyError);
    Ref name = Ref::check(PyUnicode_FromString(field));
    Ref kw = Ref::check(PyTuple_Pack(2, c.n().actual, c.n().expected));
    PyObject* args[] = {name.get(), actual, expected};
    Ref exc = Ref::check(PyObject_Vectorcall(cls.get(), args, 1, kw.get()));
    raise_object(exc.get());
}

[[noreturn]] void raise_consistency(Call& c, const char* field, Py_ssize_t actual, Py_ssize_t expected) {
    Ref a = Ref::check(PyLong_FromSsize_t(actual));
    Ref e = Ref::check(PyLong_FromSsize_t(expected));
    raise_consistency(c, field, a.get(), e.get());
}

[[noreturn]] void raise_validation_not_equal(Call& c, PyObject* expected, PyObject* actual, PyObject* io,
                                             const char* path) {
    Ref ks = global(c, c.n().kaitaistruct);
    Ref cls = getattr(ks.get(), c.n().ValidationNotEqualError);
    Ref p = Ref::check(PyUnicode_FromString(path));
    PyObject* args[] = {expected, actual, io, p.get()};
    Ref exc = Ref::check(PyObject_Vectorcall(cls.get(), args, 4, nullptr));
    raise_object(exc.get());
}

[[noreturn]] void raise_invalid_argument(Call& c, PyObject* message) {
    Ref ks = global(c, c.n().kaitaistruct);
    Ref cls = getattr(ks.get(), intern(c.st, "InvalidArgumentError"));
    Ref exc = Ref::check(PyObject_CallOneArg(cls.get(), message));
    raise_object(exc.get());
}

}  // namespace zarn

namespace zarn {

Ref stream_content(State* st, PyObject* stream) {
    // On the runtime's own stream, unchanged, over a plain BytesIO with an empty bit
    // buffer, that is the BytesIO's value, and the method's seeks leave the stream
    // as it was.
    FastStream fs;
    if (runtime_stream_unchanged(st, reinterpret_cast<PyObject*>(Py_TYPE(stream))) && fast_stream(st, stream, fs))
        return call_method(fs.bio, st->n.getvalue);
    return call_method(stream, st->n.to_byte_array);
}

Ref stream_pos(State* st, PyObject* stream) {
    FastStream fs;
    if (fast_stream(st, stream, fs)) return call_method(fs.bio, st->n.tell);
    return call_method(stream, st->n.pos);
}

void stream_seek(State* st, PyObject* stream, PyObject* target) {
    FastStream fs;
    if (PyLong_CheckExact(target) && fast_stream(st, stream, fs)) {
        const Py_ssize_t to = PyLong_AsSsize_t(target);
        if (!(to == -1 && PyErr_Occurred()) && to >= 0) {
            call_method(fs.bio, st->n.seek, target);
            return;
        }
        PyErr_Clear();
    }
    call_method(stream, st->n.seek, target);
}

void stream_write_bytes(State* st, PyObject* stream, PyObject* data) {
    FastStream fs;
    if (PyBytes_CheckExact(data) && fast_stream(st, stream, fs)) {
        PyObject* size = PyObject_GetAttr(stream, st->n._size);
        if (size) {
            const Py_ssize_t full = PyLong_AsSsize_t(size);
            Py_DECREF(size);
            if (!(full == -1 && PyErr_Occurred())) {
                const Py_ssize_t pos = bio_tell(st, fs.bio);
                if (full - pos >= PyBytes_GET_SIZE(data)) {
                    call_method(fs.bio, st->n.write, data);
                    return;
                }
            }
        }
        PyErr_Clear();
    }
    call_method(stream, st->n.write_bytes, data);
}

}  // namespace zarn
