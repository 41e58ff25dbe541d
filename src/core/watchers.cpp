// CPython's dict and type watchers, registered once per interpreter and shared by all
// our modules: an interpreter has eight slots of each kind, and each of our modules
// links its own copy of this file. The first module that needs them (one on the
// generic path, state.cpp) registers a callback of each kind, keeps the counters
// they move in a registration of its own .so, and publishes it in a capsule in the
// interpreter's dict; the modules after it, from any .so, find the capsule there and
// read the same counters.
//
// Lifetime. The callbacks get no argument to find their counters by, so each .so
// keeps its registrations in a small static table, by interpreter; only the .so that
// registered in an interpreter is ever called there. CPython never unloads an
// extension module's .so, so the callbacks' code and that table outlive every
// interpreter. Each module state holds a reference to the capsule; the capsule goes
// when the interpreter's dict has dropped it and the last of our module states has
// gone, whatever the order of the interpreter's teardown, and its destructor then
// clears both watchers and frees the registration. Until then the callbacks find
// their registration without the interpreter's dict, which the teardown clears
// before its last collection (which may clear our modules). The callbacks run no
// Python code and never fail.
//
// Our modules load with the GIL shared between interpreters (they declare no
// per-interpreter GIL), so the table is only ever touched under one lock.
#include "watchers.hpp"

namespace zarn {

namespace {

// The interpreter dict's key, and the capsule's name; its last part counts the
// layout of Registration, so that two builds in one process never share one.
constexpr const char* kKey = "zarn_frame_protocol.watchers.2";

struct Registration {
    PyInterpreterState* interp;  // NULL: free
    uint64_t generation;         // told to the capsule, so that an old capsule frees no newer one
    Watchers w;
};
constexpr int kInterpreters = 8;
Registration g_registrations[kInterpreters];
uint64_t g_generation = 0;

Watchers* registered_here() {
    PyInterpreterState* interp = PyInterpreterState_Get();
    for (Registration& r : g_registrations)
        if (r.interp == interp) return &r.w;
    return nullptr;
}

int on_dict_event(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) {
    if (Watchers* w = registered_here()) {
        ++w->dict_changes;
        w->last_dict = dict;
    }
    return 0;
}

size_t instance_slot(const void* d) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(d) * 0x9E3779B97F4A7C15ull) >> 56) %
           Watchers::kInstanceKeys;
}

// Called at every store into a watched instance dict: the common events return at
// once, before any lookup.
int on_instance_event(PyDict_WatchEvent event, PyObject* dict, PyObject* key, PyObject*) {
    if (event == PyDict_EVENT_ADDED ? PyUnicode_CheckExact(key)
                                    : event != PyDict_EVENT_CLONED && event != PyDict_EVENT_DEALLOCATED)
        return 0;
    Watchers* w = registered_here();
    if (!w || !w->instance_keys) return 0;
    Watchers::KeysSeen& e = w->instance_keys[instance_slot(dict)];
    if (e.dict == dict) e = {};
    // A dict that goes has no change under way: it may be noted again at its address.
    if (event == PyDict_EVENT_ADDED) w->last_general = dict;
    else if (event == PyDict_EVENT_DEALLOCATED && w->last_general == dict) w->last_general = nullptr;
    return 0;
}

int on_type_change(PyTypeObject*) {
    if (Watchers* w = registered_here()) ++w->type_changes;
    return 0;
}

// Clears the interpreter's watchers of `r` and frees it, an error pending kept aside.
void unregister(Registration& r) {
    keeping_error([&] {
        if (r.interp == PyInterpreterState_Get()) {
            if (r.w.dict_id >= 0 && PyDict_ClearWatcher(r.w.dict_id) < 0) PyErr_Clear();
            if (r.w.instance_id >= 0 && PyDict_ClearWatcher(r.w.instance_id) < 0) PyErr_Clear();
            if (r.w.type_id >= 0 && PyType_ClearWatcher(r.w.type_id) < 0) PyErr_Clear();
        }
        // Freed once no callback can reach it.
        PyMem_RawFree(r.w.instance_keys);
        r = Registration{};
    });
}

// The capsule's destructor.
void release(PyObject* capsule) {
    auto* r = static_cast<Registration*>(PyCapsule_GetPointer(capsule, kKey));
    if (!r) {
        PyErr_Clear();
        return;
    }
    if (r->generation == reinterpret_cast<uintptr_t>(PyCapsule_GetContext(capsule))) unregister(*r);
}

// A new registration in the interpreter, published under `key` in `idict`; NULL with
// no error where no watcher could be had.
PyObject* register_watchers(PyInterpreterState* interp, PyObject* idict, PyObject* key) {
    Registration* r = nullptr;
    // One left by an interpreter that had this address and whose capsule never went
    // is taken again; otherwise a free one.
    for (Registration& s : g_registrations)
        if (s.interp == interp) r = &s;
    for (Registration& s : g_registrations)
        if (!r && !s.interp) r = &s;
    if (!r) return nullptr;
    // Each watcher that can be had; the table of instance dicts first, as its
    // watcher is of no use without it.
    auto* table =
        static_cast<Watchers::KeysSeen*>(PyMem_RawCalloc(Watchers::kInstanceKeys, sizeof(Watchers::KeysSeen)));
    const int dict_id = PyDict_AddWatcher(on_dict_event);
    if (dict_id < 0) PyErr_Clear();
    const int type_id = PyType_AddWatcher(on_type_change);
    if (type_id < 0) PyErr_Clear();
    const int instance_id = table ? PyDict_AddWatcher(on_instance_event) : -1;
    if (instance_id < 0) {
        PyErr_Clear();
        PyMem_RawFree(table);
        table = nullptr;
    }
    if (dict_id < 0 && type_id < 0 && instance_id < 0) return nullptr;
    *r = Registration{interp, ++g_generation, Watchers{dict_id, type_id, instance_id, 1, 1, nullptr, table, nullptr}};
    // The destructor is set once the capsule knows its generation.
    Ref capsule = Ref::steal(PyCapsule_New(r, kKey, nullptr));
    if (!capsule ||
        PyCapsule_SetContext(capsule.get(), reinterpret_cast<void*>(static_cast<uintptr_t>(r->generation))) < 0 ||
        PyCapsule_SetDestructor(capsule.get(), release) < 0) {
        capsule.reset();
        unregister(*r);
        fail();
    }
    // Dropped on failure: its destructor unregisters.
    check_int(PyDict_SetItem(idict, key, capsule.get()));
    return capsule.release();
}

}  // namespace

PyObject* watchers_join(Watchers** out) {
    *out = nullptr;
    PyInterpreterState* interp = PyInterpreterState_Get();
    PyObject* idict = PyInterpreterState_GetDict(interp);
    if (!idict) return nullptr;
    Ref key = Ref::check(PyUnicode_FromString(kKey));
    PyObject* found = PyDict_GetItemWithError(idict, key.get());
    if (!found && PyErr_Occurred()) fail();
    Ref capsule = found ? Ref::borrow(found) : Ref::steal(register_watchers(interp, idict, key.get()));
    // Something else under our key is left alone, and no watcher is used.
    if (!capsule || !PyCapsule_IsValid(capsule.get(), kKey)) return nullptr;
    *out = &static_cast<Registration*>(PyCapsule_GetPointer(capsule.get(), kKey))->w;
    return capsule.release();
}

bool watchers_watch_dict(const Watchers* w, PyObject* d) {
    if (!w || w->dict_id < 0) return false;
    if (PyDict_Watch(w->dict_id, d) == 0) return true;
    PyErr_Clear();
    return false;
}

bool watchers_watch_type(const Watchers* w, PyObject* cls) {
    if (!w || w->type_id < 0) return false;
    if (PyType_Watch(w->type_id, cls) == 0) return true;
    PyErr_Clear();
    return false;
}

bool watchers_str_keys(Watchers* w, PyObject* d) {
    if (!w || w->instance_id < 0 || !w->instance_keys) return false;
    Watchers::KeysSeen& e = w->instance_keys[instance_slot(d)];
    if (e.dict == d && e.size == PyDict_GET_SIZE(d)) return true;
    if (PyDict_Watch(w->instance_id, d) < 0) {
        PyErr_Clear();
        return false;
    }
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(d, &pos, &k, &v))
        if (!PyUnicode_CheckExact(k)) return false;
    if (w->last_general != d) e = {d, PyDict_GET_SIZE(d)};
    return true;
}

void watchers_str_key_added(Watchers* w, PyObject* d) {
    if (!w || !w->instance_keys) return;
    Watchers::KeysSeen& e = w->instance_keys[instance_slot(d)];
    if (e.dict == d) e.size = PyDict_GET_SIZE(d);
}

}  // namespace zarn
