// Calls, attribute loads and global lookups as Python code makes them, and
// conversions (calls.cpp; global() in namespaces.cpp). For the codec modules
// (through zarn.hpp), whose own functions make these calls, and the engine alike.
#pragma once
#include "base.hpp"

namespace zarn {

Ref call_method(PyObject* obj, PyObject* name);
Ref call_method(PyObject* obj, PyObject* name, PyObject* arg);
Ref call_method(PyObject* obj, PyObject* name, PyObject* a1, PyObject* a2);
Ref getattr(PyObject* obj, PyObject* name);
// The name bound in the module's namespace, or in the builtins; NameError otherwise.
Ref global(Call& c, PyObject* name);
Ref global(PyObject* globals, PyObject* name);
// A method as `obj.<name>(...)` takes it, looked up once as the interpreter does it
// (the class's function, to be called with `obj` first, unless the instance has an
// attribute of that name).
struct Method {
    Ref fn;
    bool self_first = false;
    // The definition of the function found, when it is one of the module's own
    // functions (the module whose state is `st`), to be called with `obj` first:
    // running its implementation in place is then what the call would do.
    const MethodDef* own(State* st) const;
    Ref call(PyObject* obj) const;
    Ref call(PyObject* obj, PyObject* arg) const;
};
Method find_method(PyObject* obj, PyObject* name);

// `v` as a Py_ssize_t when it is a plain int that fits; never leaves an error set.
bool as_ssize(PyObject* v, Py_ssize_t& out);
// `a <op> b` as Python's operator gives it, taken for its truth.
bool compare(PyObject* a, PyObject* b, int op);

// Integer helpers.
Ref from_long(long v);
Ref from_ulong(unsigned long v);

}  // namespace zarn
