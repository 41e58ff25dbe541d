// The runtime's stream class as noted at load (imports.cpp). For the engine's own
// files and the modules that build streams themselves.
#pragma once
#include "state.hpp"

namespace zarn {

// Notes the runtime's KaitaiStream class as it is now, for the fast paths.
void note_runtime(State* st, PyObject* ks);
// True while `ks` is that class, unchanged since it was noted: its methods are
// then the runtime's own.
bool runtime_stream_unchanged(State* st, PyObject* ks);

}  // namespace zarn
