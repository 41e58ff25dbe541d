// Watches on classes and pins on functions (watch.cpp): how the engine tells that a
// class, or a function behind a method, is as it was when noted. Included by
// state.hpp; for the engine's own files.
#pragma once
#include "cpython.hpp"
#include "ref.hpp"
#include "watchers.hpp"

namespace zarn {

// A class as it was when noted: its version tag then, and the items of the namespaces
// of its MRO. A change to the class, or to a base, drops its tag; when the content
// is again what was noted (a patch undone), the class counts as unchanged again.
// The noted items are C++-side (no Python object that a caller could reach and
// edit), and hold their keys and values: whatever the engine takes from a class
// while it is unchanged stays alive.
struct WatchSnapshot;
struct Watch {
    PyObject* cls = nullptr;        // owned
    WatchSnapshot* snap = nullptr;  // owned
    unsigned tag = 0;
    // On the generic path, where the class's tag cannot be read: the interpreter's
    // count of class changes (Watchers::type_changes; NULL where its type watcher
    // does not watch the class), that count when the class was last compared with
    // the snapshot, and whether it was as noted then.
    const uint64_t* changes = nullptr;
    uint64_t seen = 0;
    bool held = false;
};
// Notes `cls` (replacing what `w` held), watched by `watchers`' type watcher when
// given; a class that cannot be watched is never unchanged.
void watch_set(Watch& w, PyObject* cls, const Watchers* watchers);
void watch_clear(Watch& w);
int watch_visit(const Watch& w, visitproc visit, void* arg);
// True when `cls` is the watched class and its content, and that of its bases, is
// as noted. Runs no code of the caller's and never raises. The class's tag tells
// where it can be read; on the generic path its type watcher does (watch_slow), and
// the snapshot is compared once after each change it tells of.
bool watch_slow(Watch& w);
[[gnu::always_inline]] inline bool watch_holds(Watch& w, PyObject* cls) {
    if (!cls || cls != w.cls) return false;
    auto* tp = reinterpret_cast<PyTypeObject*>(cls);
    if (w.tag && cpython::type_version(tp) == w.tag) return true;
    return watch_slow(w);
}

// A Python function as noted: while its code and defaults are the same objects, a
// call of it runs what it ran then. (A class's watch tells that the class still
// holds the function; this tells that nobody rewrote the function in place.)
struct FunctionPin {
    PyObject* fn = nullptr;  // owned, as are the two below
    PyObject* code = nullptr;
    PyObject* defaults = nullptr;
};
// Notes `fn` (the function behind a static or class method); anything else is
// never held.
void pin_set(FunctionPin& p, PyObject* fn);
void pin_clear(FunctionPin& p);
int pin_visit(const FunctionPin& p, visitproc visit, void* arg);
inline bool pin_holds(const FunctionPin& p) {
    if (!p.fn) return false;
    return cpython::func_code(p.fn) == p.code && cpython::func_defaults(p.fn) == p.defaults;
}

}  // namespace zarn
