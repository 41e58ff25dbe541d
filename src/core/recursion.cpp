// The engine's bound on its own recursion: the rare steps of a Level (recursion.hpp),
// its refusal and its generic path.
#include "recursion.hpp"

namespace zarn {

void refuse_level(PyThreadState* ts) {
    // With no unit of the C budget left, the interpreter's own check raises, as it
    // does for its own C recursion, and gives the error's making the headroom it keeps
    // for that. Otherwise the error is the one a Python frame's push raises; making
    // it takes a unit or two of what is left.
    if (cpython::c_recursion_remaining(ts) <= 0) {
        if (Py_EnterRecursiveCall("")) fail();
        Py_LeaveRecursiveCall();
    }
    PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded");
    fail();
}

void require_frames(PyThreadState* ts, int frames) {
    if (ts && layout::live.recursion && cpython::py_recursion_remaining(ts) < frames) refuse_level(ts);
}

void enter_level_generic() {
    for (int i = 0; i < kLevelUnits; ++i) {
        if (Py_EnterRecursiveCall("")) {
            for (int j = 0; j < i; ++j) Py_LeaveRecursiveCall();
            fail();
        }
    }
}

void leave_level_generic() {
    for (int i = 0; i < kLevelUnits; ++i) Py_LeaveRecursiveCall();
}

}  // namespace zarn
