// Attribute and method lookups and calls as Python makes them, Python's
// comparison operators taken for their truth, and conversions between Python's
// ints and C's.
//
// Helpers for the engine and every module; nothing here is cached.
#include "state.hpp"
#include "calls.hpp"

namespace zarn {

Ref getattr(PyObject* obj, PyObject* name) { return Ref::check(PyObject_GetAttr(obj, name)); }

bool as_ssize(PyObject* v, Py_ssize_t& out) {
    if (!PyLong_CheckExact(v)) return false;
    out = PyLong_AsSsize_t(v);
    if (out == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

Ref call_method(PyObject* obj, PyObject* name) {
    PyObject* args[] = {obj};
    return Ref::check(PyObject_VectorcallMethod(name, args, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}
Ref call_method(PyObject* obj, PyObject* name, PyObject* arg) {
    PyObject* args[] = {obj, arg};
    return Ref::check(PyObject_VectorcallMethod(name, args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}
Ref call_method(PyObject* obj, PyObject* name, PyObject* a1, PyObject* a2) {
    PyObject* args[] = {obj, a1, a2};
    return Ref::check(PyObject_VectorcallMethod(name, args, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

Method find_method(PyObject* obj, PyObject* name) {
    PyObject* found = nullptr;
    const int unbound = cpython::get_method(obj, name, &found);
    if (!found) fail();
    return {Ref::steal(found), unbound != 0};
}

const MethodDef* Method::own(State* st) const {
    if (!self_first || Py_TYPE(fn.get()) != st->func_type) return nullptr;
    auto* f = reinterpret_cast<FuncObject*>(fn.get());
    return f->state == st ? f->def : nullptr;
}

Ref Method::call(PyObject* obj) const {
    if (!self_first) return Ref::check(PyObject_CallNoArgs(fn.get()));
    return Ref::check(PyObject_CallOneArg(fn.get(), obj));
}

Ref Method::call(PyObject* obj, PyObject* arg) const {
    if (!self_first) return Ref::check(PyObject_CallOneArg(fn.get(), arg));
    PyObject* args[] = {obj, arg};
    return Ref::check(PyObject_Vectorcall(fn.get(), args, 2, nullptr));
}

Ref from_long(long v) { return Ref::check(PyLong_FromLong(v)); }
Ref from_ulong(unsigned long v) { return Ref::check(PyLong_FromUnsignedLong(v)); }

bool compare(PyObject* a, PyObject* b, int op) {
    // Two exact ints of a machine word or less compare as their values, as int's own
    // comparison does, running no code.
    if (PyLong_CheckExact(a) && PyLong_CheckExact(b) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(a)) &&
        PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(b))) {
        const Py_ssize_t x = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(a));
        const Py_ssize_t y = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(b));
        switch (op) {
            case Py_LT: return x < y;
            case Py_LE: return x <= y;
            case Py_EQ: return x == y;
            case Py_NE: return x != y;
            case Py_GT: return x > y;
            case Py_GE: return x >= y;
            default: break;
        }
    }
    Ref res = Ref::check(PyObject_RichCompare(a, b, op));
    const int t = PyObject_IsTrue(res.get());
    if (t < 0) fail();
    return t != 0;
}

}  // namespace zarn
