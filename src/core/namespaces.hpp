// Lookups in module namespaces and class dicts (namespaces.cpp), and whether they can
// run code of the caller's. For the engine's own files and the special modules.
#pragma once
#include "base.hpp"
#include "cpython.hpp"

namespace zarn {

// `d[name]` (borrowed) for a dict that lives as long as the module, such as a module's
// namespace; remembered until the dict changes. NULL when absent or on an error, and
// (without looking) when `d` holds a key other than a str, whose __eq__ a lookup
// could run: the caller then looks the name up its own way.
PyObject* dict_get_seen(State* st, PyObject* d, PyObject* name);
// The version of a dict: every change to its content gives it a new one.
inline uint64_t dict_version(PyObject* d) { return cpython::dict_version(d); }
// Whether looking an exact str up in the exact dict `d` runs no code: all its keys
// are exact str (see cpython.hpp). False where that cannot be told.
bool str_keys_only(PyObject* d);
// The same for a module's namespace `d`, its keys looked at when its table cannot
// tell (once after each change of the dict; on the generic path, once after each
// change that the interpreter's dict watcher tells, and never where there is none).
bool namespace_str_keys(State* st, PyObject* d);
// Whether looking an exact str up on the class `tp` (_PyType_Lookup, an attribute's
// class lookup) runs no code: the namespace of every class of its MRO is a dict of
// str keys only. Runs no code itself.
bool lookups_quiet(State* st, PyTypeObject* tp);
// Whether looking an exact int up in the exact dict `d` runs no code: all its keys
// are exact ints or bools.
bool int_keys_only(PyObject* d);
// The same on the generic path, where no version tells a change of `d`: its keys
// looked at once after each change that the interpreter's dict watcher tells; false
// where there is none.
bool noted_int_keys(State* st, PyObject* d);
// Whether looking a name up in the module's namespace (as global() does) runs no
// code: the namespace is a dict of str keys only. Otherwise any lookup in it may
// run a key's __eq__, a point where code of the caller's runs (docs/engine.md).
bool globals_quiet(Call& c);

}  // namespace zarn
