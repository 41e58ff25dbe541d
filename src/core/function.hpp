// The function type (function.cpp): functions that bind as instance methods, their
// definitions and the call they get. Included by zarn.hpp, as a module defines its
// functions with MethodDef and writes them on Call.
#pragma once
#include "state.hpp"
#include <span>

namespace zarn {

// Links between the core's own files, not for the modules: the function type, made
// for a module's state, and a call of one of our functions, for fast construction
// (function.cpp); a module's fast classes, dropped with its state (construct.cpp).
PyTypeObject* new_function_type(PyObject* module);
PyObject* func_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
// The same call, but no level of the engine's recursion (recursion.hpp): for the
// engine's own `__init__` of a record class of ours, unchanged (construct.cpp), which
// only stores its arguments, and reaches the engine again only through a call of the
// caller's code (a truth test's `__bool__`), itself a level or a Python frame.
PyObject* init_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
void forget_fast_classes(PyObject* module);

// ---------------------------------------------------------------------------
// Functions that behave as Python functions defined in the module: they bind as
// instance methods, take each parameter by position or keyword, and report bad calls
// with the texts of the host's compiled extension functions.
struct Call;
using Impl = PyObject* (*)(Call&);

// A call binds its arguments into Call::a, which holds this many.
constexpr int kMaxParams = 8;
// Declared only: a method definition with more parameters than that calls it, which
// stops the compile (every definition is made at compile time).
void method_has_more_than_kMaxParams_parameters();

struct MethodDef {
    const char* name;
    std::span<const char* const> params;  // self first, where there is one
    int nrequired;                        // leading parameters without a default
    Impl impl;
    const void* data = nullptr;           // what the implementation works from
    const char* doc = nullptr;

    consteval MethodDef(const char* name_, std::span<const char* const> params_, int nrequired_, Impl impl_,
                        const void* data_ = nullptr, const char* doc_ = nullptr)
        : name(name_), params(params_), nrequired(nrequired_), impl(impl_), data(data_), doc(doc_) {
        if (params.size() > static_cast<size_t>(kMaxParams)) method_has_more_than_kMaxParams_parameters();
    }
};

struct FuncObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const MethodDef* def;
    PyObject* module;    // owning module
    State* state;        // its state, and its namespace (borrowed: both live as long as the module)
    PyObject* globals;
    PyObject* name;
    PyObject* qualname;
    PyObject* modname;
    PyObject* doc;
    PyObject* closure;   // an object the function was made for, or NULL
    PyObject* defaults;  // tuple of defaults for the trailing optional parameters, or NULL (all None)
    PyObject* last_default;  // the last parameter's default, while `defaults` is not made; or NULL
    PyObject* dict;
    bool last_default_weak;  // `last_default` is a weak reference to the default (weaken_last_default)
};

struct Call {
    FuncObject* f;
    State* st;
    PyObject* globals;            // the module's namespace (borrowed)
    PyObject* a[kMaxParams];      // bound arguments (borrowed)
    // The field where the error now passing out of the call was met (see at_field).
    const char* field = nullptr;
    // The running thread's state, whose recursion counters the engine's levels take
    // from (recursion.hpp).
    PyThreadState* ts = nullptr;
    // Whether the call runs near the recursion limit, where the engine takes no
    // shortcut that stands for calls of the runtime's Python methods
    // (near_recursion_limit, told once the call's level is taken).
    bool near_limit = false;
    const Names& n() const { return st->n; }
    template <class T> const T& data() const { return *static_cast<const T*>(f->def->data); }
};

// A new function object of `module` for `def` (qualname e.g. "ZarnFrame._read").
Ref make_function(PyObject* module, const MethodDef* def, const char* qualname,
                  PyObject* closure = nullptr, PyObject* defaults = nullptr);

// A new function like `proto` (same definition and names) made for `closure`.
// Its last parameter defaults to `last_default` (the other optional ones to None); the
// tuple of its defaults is made when first asked for.
Ref clone_function(PyObject* proto, PyObject* closure, PyObject* last_default);
// From now on, holds the last parameter's default by a weak reference, unless the
// tuple of defaults has been made or the default takes none: a call that needs the
// default once it is gone raises ReferenceError. For a function that its default
// holds (a cycle), so that the two go as soon as nothing else holds the default.
void weaken_last_default(FuncObject* f);

}  // namespace zarn
