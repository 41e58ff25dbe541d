// CPython's dict and type watchers (watchers.cpp), shared by every module of ours in
// an interpreter: what tells, on the generic path, that a namespace or a class may
// have changed, where the version tags cannot be read. Included by watch.hpp; for the
// engine's own files.
#pragma once
#include "ref.hpp"

#include <cstdint>

namespace zarn {

// The interpreter's registration: the ids of our dict watcher and our type watcher
// (-1 where the interpreter had no free slot), and how many changes each has told of.
// `dict_changes` moves at every event on a dict watched (before the dict changes, as
// CPython tells it); `type_changes` at every change of a class watched, or of one of
// its bases, while the class holds a valid version tag (PyType_Modified tells only
// then: a class is armed again by PyUnstable_Type_AssignVersionTag). Both start at 1,
// so that a count noted as 0 (a state just made) never matches.
//
// A value found in a watched dict may be noted under `dict_changes` only when the
// dict is not `last_dict`, the dict of the latest event: that event's change may
// still be under way (another watcher's callback running code between the event and
// the change), and what a lookup finds then is the value before it.
struct Watchers {
    int dict_id;
    int type_id;
    uint64_t dict_changes;
    uint64_t type_changes;
    const void* last_dict;  // compared only
};

// The interpreter's Watchers (`*out`), registered by the first of our modules that
// asks, whichever .so it is: a capsule in the interpreter's dict (PyInterpreterState_
// GetDict) holds them, and the returned new reference to it keeps them registered as
// long as the caller holds it. NULL, with `*out` NULL and no error, where no watcher
// could be had (no free slot of either kind, no interpreter dict): the caller then
// takes every lookup as Python takes it. Raises only on a failed allocation.
PyObject* watchers_join(const Watchers** out);
// Watches `d` (an exact dict) or `cls` (a class) with the interpreter's watcher;
// false, with no error, where there is none.
bool watchers_watch_dict(const Watchers* w, PyObject* d);
bool watchers_watch_type(const Watchers* w, PyObject* cls);

}  // namespace zarn
