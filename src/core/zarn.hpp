// The header a codec module's author includes (src/modules/*.cpp), and no file of
// the engine: the top of the headers in layers. It brings what a module of records
// described by tables uses, and nothing of the engine's own: the tables, references,
// errors, functions and their calls, and the interned names (base.hpp); Python-level
// calls, attribute loads and global lookups (calls.hpp); building the module's
// record classes (define.hpp); imports and the runtime's load (imports.hpp); text
// renderings and text modules (render.hpp); and the module definition (ZARN_MODULE).
//
// A module that drives records or streams itself (the frame, the message, util)
// includes the engine's headers it needs beside this one (state.hpp, record.hpp,
// stream.hpp, ...), each by name. docs/engine.md ("Headers") describes the layers.
#pragma once
#include "base.hpp"
#include "calls.hpp"
#include "define.hpp"
#include "imports.hpp"
#include "render.hpp"

// ---------------------------------------------------------------------------
// Module definition: one entry point, multi-phase initialisation, and the module
// state (State, state.hpp), whose size, traverse, clear and free module_def_init
// gives the definition. The build gives each module its full dotted name
// (ZARN_MODULE_NAME): a module's file found under any other name refuses to load
// (state_init), so that a file installed in the wrong place fails its import instead
// of standing in unseen. `doc` is the module's docstring. A fourth argument, when
// given, is the module's data type (base.hpp, module_data), which the state holds.
#define ZARN_MODULE(modname, doc, exec_body, ...)                                       \
    static int zarn_exec_##modname(PyObject* module) {                                  \
        return ::zarn::guard_int([&]() -> int {                                         \
            ::zarn::state_init(module, ::zarn::data_type_of<__VA_ARGS__>());             \
            exec_body(module);                                                          \
            return 0;                                                                   \
        });                                                                             \
    }                                                                                   \
    static PyModuleDef_Slot zarn_slots_##modname[] = {                                  \
        {Py_mod_exec, reinterpret_cast<void*>(zarn_exec_##modname)}, {0, nullptr}};     \
    static PyModuleDef zarn_def_##modname = {                                           \
        PyModuleDef_HEAD_INIT, ZARN_MODULE_NAME, doc, 0,                                \
        nullptr, zarn_slots_##modname, nullptr, nullptr, nullptr};                      \
    PyMODINIT_FUNC PyInit_##modname(void) {                                             \
        return ::zarn::module_def_init(&zarn_def_##modname,                             \
                                       ::zarn::data_type_of<__VA_ARGS__>());             \
    }
