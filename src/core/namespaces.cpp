// Names and namespaces: a module-level name looked up as a Python function looks
// it up (its module's namespace, then the builtins), remembered while the namespace
// is unchanged, and what can be told of a dict's keys: whether a lookup in it can
// run a key's __eq__ (code of the caller's) or compares strings or ints only.
//
// Called by the engine and the modules wherever a global is looked up or a dict
// is taken to be quiet.
#include "calls.hpp"
#include "state.hpp"
#include "namespaces.hpp"
#include "cpython.hpp"

namespace zarn {

Ref global(PyObject* globals, PyObject* name) {
    PyObject* v = PyDict_GetItemWithError(globals, name);
    if (v) return Ref::borrow(v);
    if (PyErr_Occurred()) fail();
    PyObject* builtins = PyEval_GetBuiltins();
    if (builtins) {
        v = PyDict_GetItemWithError(builtins, name);
        if (v) return Ref::borrow(v);
        if (PyErr_Occurred()) fail();
    }
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    fail();
}


bool str_keys_only(PyObject* d) {
#ifdef ZARN_INLINE_VALUES
    return layout::str_keys_only(d);
#else
    (void)d;
    return false;
#endif
}

bool namespace_str_keys(State* st, PyObject* d) {
    if (str_keys_only(d)) return true;
    // A table that once held another key stays general: its keys are looked at anew
    // after each change of the dict.
    const uint64_t version = dict_version(d);
    if (st->general_dict == d && st->general_version == version) return st->general_str_keys;
    bool all_str = true;
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (all_str && PyDict_Next(d, &pos, &k, &v)) all_str = PyUnicode_CheckExact(k);
    st->general_dict = d;
    st->general_version = version;
    st->general_str_keys = all_str;
    return all_str;
}

bool lookups_quiet(State* st, PyTypeObject* tp) {
    PyObject* mro = tp->tp_mro;
    if (!mro || !PyTuple_CheckExact(mro)) return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        PyObject* k = PyTuple_GET_ITEM(mro, i);
        if (!PyType_Check(k)) return false;
        auto* kt = reinterpret_cast<PyTypeObject*>(k);
        // A static type's namespace (kept by the interpreter, not in tp_dict) takes no
        // key from Python code, as the watches take it (watch_set).
        if (!PyType_HasFeature(kt, Py_TPFLAGS_HEAPTYPE)) continue;
        PyObject* d = kt->tp_dict;
        if (!d || !PyDict_CheckExact(d) || !namespace_str_keys(st, d)) return false;
    }
    return true;
}

bool globals_quiet(Call& c) {
    PyObject* g = c.globals;
    if (!c.st || !g || !PyDict_CheckExact(g)) return false;
#ifdef ZARN_INLINE_VALUES
    if (layout::str_keys_only(g)) return true;
#endif
    return namespace_str_keys(c.st, g);
}

bool int_keys_only(PyObject* d) {
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(d, &pos, &k, &v))
        if (!PyLong_CheckExact(k) && !PyBool_Check(k)) return false;
    return true;
}

PyObject* dict_get_seen(State* st, PyObject* d, PyObject* name) {
    // Only a namespace of str keys: in another, a lookup may run a key's __eq__, and
    // the caller looks the name up its own way, once, as the interpreter would.
    if (!namespace_str_keys(st, d)) return nullptr;
    auto& slot = st->globals_seen[((reinterpret_cast<uintptr_t>(name) ^ reinterpret_cast<uintptr_t>(d)) >> 4) %
                                  State::kGlobalSlots];
    const uint64_t version = dict_version(d);
    if (slot.name == name && slot.dict == d && slot.version == version) return slot.value;
    PyObject* v = PyDict_GetItemWithError(d, name);
    if (v) slot = {d, name, v, version};
    return v;
}

Ref global(Call& c, PyObject* name) {
    PyObject* g = c.globals;
    if (!c.st || !PyDict_CheckExact(g)) return global(g, name);
    PyObject* v = dict_get_seen(c.st, g, name);
    return v ? Ref::borrow(v) : global(g, name);  // the error, or the builtins
}

}  // namespace zarn
