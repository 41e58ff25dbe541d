// Imports as the interpreter makes them, the runtime's API-version guard and the
// runtime's classes noted for the fast paths (imports.cpp). For the codec modules
// (through zarn.hpp), which import at load and build streams of their own, and for
// the engine's own files.
#pragma once
#include "base.hpp"

#include <initializer_list>

namespace zarn {

// Import helpers with the host's errors.
Ref import_module(const char* name);
// `from <modname> import a, b, ...` (relative when `level` > 0) into the module's
// namespace: one import, then each name bound in turn, so that a missing name stops
// the load with the names before it already bound.
void from_import(PyObject* module, const char* modname, std::initializer_list<const char*> names, int level = 0);
// The value of `from <modname> import <name>` run in the namespace `globals`,
// bound nowhere (a function's own import).
Ref import_from(PyObject* globals, const char* modname, const char* name, int level = 0);
// `from <modname> import <name> as <alias>` into the module's namespace.
void from_import_as(PyObject* module, const char* modname, const char* name, const char* alias, int level = 0);
// The name `attr` taken from a module that a from-import has just imported, with the
// host's fallback to an imported submodule and its "cannot import name" ImportError.
Ref import_attr(PyObject* mod, PyObject* attr);
// The runtime's API-version guard; raises the host's Exception when too old.
void api_version_guard(PyObject* kaitaistruct);
// The common start of a codec module: binds kaitaistruct, ReadWriteKaitaiStruct,
// KaitaiStream and BytesIO (and Enum when asked), then runs the guard.
void load_runtime(PyObject* module, bool with_enum);

// Notes the runtime's KaitaiStream class as it is now, for the fast paths.
void note_runtime(State* st, PyObject* ks);
// True while `ks` is that class, unchanged since it was noted: its methods are
// then the runtime's own.
bool runtime_stream_unchanged(State* st, PyObject* ks);

}  // namespace zarn
