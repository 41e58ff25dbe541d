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

namespace {

// What the keys of `d`, an exact dict, were found to be on the generic path, where no
// version tells a change: noted while the interpreter's dict watcher watches `d`, and
// valid while no watched dict has changed since (Watchers::dict_changes) and `d` has
// the size it had. The watcher tells of a change before it is made: a walk made by
// code that runs between the two (another watcher's callback) sees the keys before
// the change, and the size tells of a key added after it, the only change that can
// bring a key of another kind. NULL where `d` cannot be watched: the caller then
// takes its lookups as Python takes them, with no walk at every call.
const CacheState::KeysSeen* keys_noted(State* st, PyObject* d) {
    const Watchers* w = st->watchers;
    if (!w || w->dict_id < 0) return nullptr;
    const size_t h = (reinterpret_cast<uintptr_t>(d) >> 4) % State::kKeysSeen;
    CacheState::KeysSeen* a = &st->keys_seen[h];
    CacheState::KeysSeen* b = &st->keys_seen[(h + 1) % State::kKeysSeen];
    for (CacheState::KeysSeen* e : {a, b})
        if (e->dict == d && e->changes == w->dict_changes && e->size == PyDict_GET_SIZE(d)) return e;
    if (!watchers_watch_dict(w, d)) return nullptr;
    bool all_str = true, all_int = true;
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while ((all_str || all_int) && PyDict_Next(d, &pos, &k, &v)) {
        all_str = all_str && PyUnicode_CheckExact(k);
        all_int = all_int && (PyLong_CheckExact(k) || PyBool_Check(k));
    }
    // The entry of `d`, else one no longer valid, else the second.
    CacheState::KeysSeen* e = a->dict == d ? a : b->dict == d ? b : a->changes != w->dict_changes ? a : b;
    *e = {d, w->dict_changes, PyDict_GET_SIZE(d), all_str, all_int};
    return e;
}

}  // namespace

bool namespace_str_keys(State* st, PyObject* d) {
    if (str_keys_only(d)) return true;
    if (!layout::live.versions) {
        const CacheState::KeysSeen* e = keys_noted(st, d);
        return e && e->str_keys;
    }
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

bool noted_int_keys(State* st, PyObject* d) {
    const CacheState::KeysSeen* e = keys_noted(st, d);
    return e && e->int_keys;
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
    // Without versions nothing tells a value still there: it is looked up each time.
    if (!layout::live.versions) return PyDict_GetItemWithError(d, name);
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
