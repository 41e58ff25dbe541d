// Watched classes: a class noted with the namespaces of its MRO, so that the
// engine can tell, without running code, that it and its bases are as they were
// (a patch undone counts as unchanged again); and the registry of the module's own
// record classes and owner class built on it.
//
// Called by the engine and the modules before any shortcut that relies on a class
// being as built.
#include "state.hpp"
#include "watch.hpp"
#include "attributes.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace zarn {

// The namespaces of a class's MRO as noted, level by level: the class (owned) and,
// for a class whose namespace can change (a heap type), its items (keys and values
// owned). Nothing of it is a Python object, so no caller can reach it.
struct WatchSnapshot {
    struct Level {
        PyObject* cls;
        bool noted;
        std::vector<std::pair<PyObject*, PyObject*>> items;
    };
    std::vector<Level> levels;

    WatchSnapshot() = default;
    WatchSnapshot(const WatchSnapshot&) = delete;
    WatchSnapshot& operator=(const WatchSnapshot&) = delete;
    ~WatchSnapshot() {
        for (Level& l : levels) {
            for (auto& [k, v] : l.items) {
                Py_DECREF(k);
                Py_DECREF(v);
            }
            Py_DECREF(l.cls);
        }
    }
};

void watch_clear(Watch& w) {
    // Detached first: the releases may run finalisers.
    WatchSnapshot* snap = std::exchange(w.snap, nullptr);
    PyObject* cls = std::exchange(w.cls, nullptr);
    w.tag = 0;
    w.changes = nullptr;
    w.held = false;
    delete snap;
    Py_XDECREF(cls);
}

int watch_visit(const Watch& w, visitproc visit, void* arg) {
    Py_VISIT(w.cls);
    if (w.snap) {
        for (const auto& l : w.snap->levels) {
            Py_VISIT(l.cls);
            for (const auto& [k, v] : l.items) {
                Py_VISIT(k);
                Py_VISIT(v);
            }
        }
    }
    return 0;
}

void watch_set(Watch& w, PyObject* cls, const Watchers* watchers) {
    watch_clear(w);
    if (!PyType_Check(cls)) return;
    auto* tp = reinterpret_cast<PyTypeObject*>(cls);
    PyObject* mro = tp->tp_mro;
    if (!mro || !PyTuple_CheckExact(mro)) return;
    const Py_ssize_t n = PyTuple_GET_SIZE(mro);
    auto snap = std::make_unique<WatchSnapshot>();
    snap->levels.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* k = PyTuple_GET_ITEM(mro, i);
        if (!PyType_Check(k)) return;
        auto* kt = reinterpret_cast<PyTypeObject*>(k);
        PyObject* d = kt->tp_dict;
        const bool noted = PyType_HasFeature(kt, Py_TPFLAGS_HEAPTYPE);
        if (noted && (!d || !PyDict_CheckExact(d))) return;
        snap->levels.push_back({Py_NewRef(k), noted, {}});
        if (!noted) continue;
        auto& items = snap->levels.back().items;
        items.reserve(static_cast<size_t>(PyDict_GET_SIZE(d)));
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (PyDict_Next(d, &pos, &key, &value)) {
            // Class namespaces have string keys only; anything else is not watched.
            if (!PyUnicode_CheckExact(key)) return;
            items.emplace_back(Py_NewRef(key), Py_NewRef(value));
        }
    }
    // Watched before its tag is taken: from then on, PyType_Modified tells the
    // watcher of every change to it or to a base.
    const bool watched = !layout::live.versions && watchers_watch_type(watchers, cls);
    if (!PyUnstable_Type_AssignVersionTag(tp)) return;
    w.cls = Py_NewRef(cls);
    w.snap = snap.release();
    w.tag = cpython::type_version(tp);
    if (watched) {
        w.changes = &watchers->type_changes;
        w.seen = watchers->type_changes;
        w.held = true;
    }
}

// Whether `d` holds exactly `items`, value by value the same objects.
static bool same_items(PyObject* d, const std::vector<std::pair<PyObject*, PyObject*>>& items) {
    if (!d || !PyDict_CheckExact(d) || PyDict_GET_SIZE(d) != static_cast<Py_ssize_t>(items.size())) return false;
    // Both sides' keys exact strings: the lookups below compare strings only and run
    // no code.
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(d, &pos, &key, &value))
        if (!PyUnicode_CheckExact(key)) return false;
    for (const auto& [k, v] : items) {
        PyObject* now = PyDict_GetItemWithError(d, k);
        if (now != v) {
            PyErr_Clear();
            return false;
        }
    }
    return true;
}

// Whether the MRO of the watched class and the namespaces along it are as noted.
static bool as_noted(const Watch& w) {
    auto* tp = reinterpret_cast<PyTypeObject*>(w.cls);
    PyObject* mro = tp->tp_mro;
    const auto& levels = w.snap->levels;
    const Py_ssize_t n = static_cast<Py_ssize_t>(levels.size());
    if (!mro || !PyTuple_CheckExact(mro) || PyTuple_GET_SIZE(mro) != n) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* k = PyTuple_GET_ITEM(mro, i);
        if (k != levels[static_cast<size_t>(i)].cls) return false;
        if (levels[static_cast<size_t>(i)].noted &&
            !same_items(reinterpret_cast<PyTypeObject*>(k)->tp_dict, levels[static_cast<size_t>(i)].items))
            return false;
    }
    return true;
}

// watch_slow on the generic path, for a class that the interpreter's type watcher
// watches: the snapshot is compared once after each change told, and the class armed
// again (a valid tag), so that the next change is told too; the answer, either way,
// stands until then. A class that can have no tag any more is compared at every call,
// and never holds, as where tags are read.
static bool watch_told(Watch& w) {
    if (*w.changes == w.seen) return w.held;
    const bool held = as_noted(w);
    if (!PyUnstable_Type_AssignVersionTag(reinterpret_cast<PyTypeObject*>(w.cls))) return false;
    w.seen = *w.changes;
    w.held = held;
    return held;
}

bool watch_slow(Watch& w) {
    if (!w.cls || !w.snap) return false;
    if (w.changes) return watch_told(w);
    if (!as_noted(w)) return false;
    // As noted: the class's new tag stands for the same content.
    auto* tp = reinterpret_cast<PyTypeObject*>(w.cls);
    if (!PyUnstable_Type_AssignVersionTag(tp)) return false;
    w.tag = cpython::type_version(tp);
    return true;
}

// Whether `tp` has no attribute named like a field, parameter or link of `r`.
static bool names_free(State* st, PyTypeObject* tp, const Record& r) {
    auto absent = [&](PyObject* name) { return cpython::type_lookup(tp, name) == nullptr; };
    if (!absent(st->n._io) || !absent(st->n._parent) || !absent(st->n._root)) return false;
    for (const char* p : r.params)
        if (!absent(intern(st, p))) return false;
    for (const Field& f : r.fields)
        if (f.name && !absent(intern(st, f.name))) return false;
    return true;
}

void register_record_class(PyObject* module, PyObject* cls, const Record& r) {
    State* st = state_of(module);
    // Indices come from the module's list of its records (module_records), checked
    // when it is compiled; a record registered twice, or two lists, are refused here.
    if (r.index < 0 || r.index >= State::kMaxRecords || st->record_watch[r.index].cls) {
        PyErr_Format(PyExc_SystemError, "zarn_frame_protocol: record %s has no index of its own", r.qualname);
        fail();
    }
    watch_set(st->record_watch[r.index], cls, st->watchers);
    // Where neither the layout of an instance's attributes nor what its dict holds can
    // be told, none of its names is taken or stored where it lies: every store is an
    // assignment's (store()).
    st->record_names_free[r.index] = PyType_Check(cls) && names_free(st, reinterpret_cast<PyTypeObject*>(cls), r) &&
                                     (layout::live.values || dicts_told(st));
}

bool own_instance(State* st, const Record& r, PyObject* obj) {
    return watch_holds(st->record_watch[r.index], reinterpret_cast<PyObject*>(Py_TYPE(obj)));
}

void set_owner(PyObject* module, PyObject* cls) {
    State* st = state_of(module);
    if (!PyType_Check(cls)) return;
    Py_XSETREF(st->owner_cls, Py_NewRef(cls));
    watch_set(st->owner_watch, cls, st->watchers);
}

}  // namespace zarn
