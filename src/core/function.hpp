// The function type's engine side (function.cpp, construct.cpp): links between the
// core's own files, not for the modules. The definitions, the function object and
// the call it gets (MethodDef, FuncObject, Call) are in base.hpp.
#pragma once
#include "base.hpp"

namespace zarn {

// The function type, made for a module's state, and a call of one of our functions,
// for fast construction (function.cpp); a module's fast classes, dropped with its
// state (construct.cpp).
PyTypeObject* new_function_type(PyObject* module);
PyObject* func_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
// The same call, but no level of the engine's recursion (recursion.hpp): for the
// engine's own `__init__` of a record class of ours, unchanged (construct.cpp), which
// only stores its arguments, and reaches the engine again only through a call of the
// caller's code (a truth test's `__bool__`), itself a level or a Python frame.
PyObject* init_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
// The same call, but no level of the engine's recursion (recursion.hpp): for the
// engine's own `__init__` of a record class of ours, unchanged (construct.cpp), which
// only stores its arguments, and reaches the engine again only through a call of the
// caller's code (a truth test's `__bool__`), itself a level or a Python frame.
PyObject* init_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
void forget_fast_classes(PyObject* module);

}  // namespace zarn
