// The engine's bound on its own recursion (docs/engine.md, "Where the engine calls
// itself"). A record's read calls its children's reads, its write their writes, and
// so on, each through one of our functions or a module's RecordApi, none of which is
// a Python frame: a record graph that holds itself (`m.message = m`) would recurse
// until the C stack ran out, where the plain Python code raises RecursionError.
//
// A call that stands for one of the plain code's Python calls and can lead back into
// the engine is a level (Level): each call of one of our functions (function.cpp),
// and each operation through a module's RecordApi on a record that holds records
// (record.cpp, run_in). A level takes what a Python frame takes, one of the frames
// that sys.setrecursionlimit allows, so that a cycle raises RecursionError after as
// many levels as the plain code has frames; and it takes its share of the
// interpreter's C recursion budget, as CPython's own C code does
// (Py_EnterRecursiveCall), in proportion to the C stack it uses, so that it raises
// RecursionError well before the C stack runs out, whatever the recursion limit. The
// operations of a leaf record through its RecordApi, `construct`, and the engine's own
// `__init__` of an unchanged class of ours (init_vectorcall) are no level: they reach
// the engine again only through a call of the caller's code, which is a level (or a
// Python frame) of its own, and they nest nothing; their stack is part of the level
// that makes them. Near the recursion limit they take the frames of the plain code's
// calls they stand for (run_in, require_frames), and the engine's shortcuts stand
// back (near_recursion_limit), so that the RecursionError comes where the plain
// code's does.
#pragma once
#include "cpython.hpp"

namespace zarn {

// How many units of the C recursion budget (C_RECURSION_LIMIT, 1500 units) one level
// takes, in proportion to the C stack that a level of the engine's recursion uses:
// our function called, the record's operation, its field's, the child's, and the
// calls to the next level. The most, measured on the cycles of tests/test_cycles.py
// with the recursion limit raised so that the C budget trips (a write through a
// child of a list of children is the deepest), is below kLevelStackBytes; the budget
// then bounds the engine's levels to 1500 / kLevelUnits, within 1500 / kLevelUnits *
// kLevelStackBytes of C stack, well inside the 8 MiB that a thread's stack has,
// beside what the interpreter and the caller take.
//  - The optimised build: 0.86 KiB a level, 1.3 MiB when the budget trips. One unit:
//    the Python frames then run out first at the default recursion limit (1000), as
//    the plain code's do.
//  - Without optimisation: 2.7 KiB a level; two units, 2 MiB.
//  - The sanitizer's build (`make sanitize`: no optimisation, and guard zones around
//    each frame's objects): 5.9 KiB a level; three units, 2.9 MiB. Its levels stop
//    after 500, before the default limit's Python frames run out.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kLevelUnits = 3;
inline constexpr int kLevelStackBytes = 8 * 1024;
#elif !defined(__OPTIMIZE__)
inline constexpr int kLevelUnits = 2;
inline constexpr int kLevelStackBytes = 4 * 1024;
#else
inline constexpr int kLevelUnits = 1;
inline constexpr int kLevelStackBytes = 1536;
#endif
static_assert(layout::kCRecursionLimit / kLevelUnits * kLevelStackBytes <= 4 * 1024 * 1024,
              "the engine's levels could take more than 4 MiB of C stack");

// The deepest chain of Python calls that one of the engine's shortcuts stands for
// and does not make, with room to spare: a leaf record's `_read` or `_write__seq`
// (taken through its module's record API without a level), then the runtime's
// writer and the calls under it (`write_u4be`, `write_bytes`,
// `_write_bytes_not_aligned`, `_ensure_bytes_left_to_write`), five frames.
inline constexpr int kShortcutFrames = 8;

// Whether fewer Python frames than kShortcutFrames are left on the thread state `ts`
// (that of the running level; none: not known). Near the recursion limit the engine
// takes no shortcut that stands for calls of the runtime's Python methods (the runs,
// the frame's read in one piece, the reads and writes straight into the BytesIO):
// the calls, made as the plain code makes them, then raise RecursionError where its
// calls do, at the same field. Told once for each call of ours (Call::near_limit),
// as the frames left stay as they are while it runs (the calls it makes give back
// what they take), unless the caller's code moves the limit meanwhile. Not told where
// the load did not see the counters count as mirrored.
[[gnu::always_inline]] inline bool near_recursion_limit(PyThreadState* ts) {
    return ts && layout::live.recursion && cpython::py_recursion_remaining(ts) < kShortcutFrames;
}

// The Python frames of a construction that the engine makes without them: the
// class's `__init__`, and the struct base's `__setattr__` hook that its first store
// runs (the engine skips it, see attributes.hpp `store`).
inline constexpr int kConstructionFrames = 2;

// Raises RecursionError, as a frame's push would, unless `frames` Python frames are
// left on `ts`: for a call that the engine makes without the frames of the plain
// code's, near the recursion limit (Call::near_limit), where they would not be had.
void require_frames(PyThreadState* ts, int frames);

// Sets RecursionError, as the interpreter raises it, and throws.
[[noreturn, gnu::cold]] void refuse_level(PyThreadState* ts);
// A level where the load did not see the thread state's counters count as mirrored
// (layout::live.recursion): the C budget only, through the public API.
void enter_level_generic();
void leave_level_generic();

// One level of the engine's recursion, for its scope, on the thread state `ts` (the
// running thread's). Taking it fails (RecursionError, thrown as PyErrorSet) when no
// Python frame is left to take (the recursion limit, sys.setrecursionlimit's) or the
// C budget has fewer than kLevelUnits units left; it then takes nothing.
class Level {
public:
    [[gnu::always_inline]] explicit Level(PyThreadState* ts) : ts_(ts) {
        if (!layout::live.recursion) [[unlikely]] {
            enter_level_generic();
            return;
        }
        int& py = cpython::py_recursion_remaining(ts_);
        int& c = cpython::c_recursion_remaining(ts_);
        if (py <= 0 || c < kLevelUnits) [[unlikely]] refuse_level(ts_);
        --py;
        c -= kLevelUnits;
    }
    [[gnu::always_inline]] ~Level() {
        if (!layout::live.recursion) [[unlikely]] {
            leave_level_generic();
            return;
        }
        ++cpython::py_recursion_remaining(ts_);
        cpython::c_recursion_remaining(ts_) += kLevelUnits;
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

private:
    PyThreadState* ts_;
};

}  // namespace zarn
