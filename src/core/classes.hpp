// Class building (classes.cpp) and the fast construction of record classes
// (construct.cpp). For the engine's own files.
#pragma once
#include "define.hpp"

namespace zarn {

// Lets calls of `cls`, a record class built here and registered, skip the generic
// type call while the class is unchanged.
void fast_construct(PyObject* module, PyObject* cls);
Ref make_class(PyObject* module, const char* name, const char* qualname, const char* doc,
               PyObject* bases, std::vector<Member>& members);

}  // namespace zarn
