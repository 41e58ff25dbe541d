// CPython's dict and type watchers (watchers.cpp), shared by every module of ours in
// an interpreter: what tells, on the generic path, that a namespace or a class may
// have changed, where the version tags cannot be read. Included by watch.hpp; for the
// engine's own files.
#pragma once
#include "ref.hpp"

#include <cstdint>

namespace zarn {

// The interpreter's registration: the ids of our watchers (-1 where the interpreter
// had no free slot) and what they have told.
//
// `dict_id` watches namespaces (module namespaces, class namespaces, builtins, an
// enumeration's value map): `dict_changes` moves at every event on one of them,
// before the dict changes, as CPython tells it. A value found in such a dict may be
// noted under `dict_changes` only when the dict is not `last_dict`, the dict of the
// latest event: that event's change may still be under way (another watcher's
// callback running code between the event and the change), and a lookup then finds
// the value before it.
//
// `type_id` watches classes: `type_changes` moves at every change of a class
// watched, or of one of its bases, while the class holds a valid version tag
// (PyType_Modified tells only then: a class is armed again by
// PyUnstable_Type_AssignVersionTag).
//
// `instance_id` watches the dicts that hold instances' attributes (records',
// streams'), which change at every store: `instance_keys` (a table by the dict's
// address, NULL without that watcher) holds the dicts found to have exact str keys
// only, with their size then; its callback forgets a dict at once when a key of
// another kind is added to it, when it takes another dict's items while empty, or
// when it goes. A key of another kind told as added may still be on its way: the
// size tells that, and the dict of the latest such key (`last_general`) is not noted
// again until another key of the kind is told.
//
// The counts start at 1, so that a count noted as 0 (a state just made) never
// matches.
struct Watchers {
    int dict_id;
    int type_id;
    int instance_id;
    uint64_t dict_changes;
    uint64_t type_changes;
    const void* last_dict;  // compared only
    struct KeysSeen {
        const void* dict;  // compared only
        Py_ssize_t size;
    };
    static constexpr size_t kInstanceKeys = 256;
    KeysSeen* instance_keys;
    const void* last_general;  // compared only
};

// The interpreter's Watchers (`*out`), registered by the first of our modules that
// asks, whichever .so it is: a capsule in the interpreter's dict (PyInterpreterState_
// GetDict) holds them, and the returned new reference to it keeps them registered as
// long as the caller holds it. NULL, with `*out` NULL and no error, where no watcher
// could be had (no free slot of either kind, no interpreter dict): the caller then
// takes every lookup as Python takes it. Raises only on a failed allocation.
PyObject* watchers_join(Watchers** out);
// Watches `d` (an exact dict) or `cls` (a class) with the interpreter's watcher;
// false, with no error, where there is none.
bool watchers_watch_dict(const Watchers* w, PyObject* d);
bool watchers_watch_type(const Watchers* w, PyObject* cls);
// Whether every key of `d`, an exact dict holding an instance's attributes, is an
// exact str, so that looking a str up in it runs no code: noted in the interpreter's
// table while the instance watcher watches `d` (walked again only after a change that
// could bring a key of another kind); false where there is no such watcher.
bool watchers_str_keys(Watchers* w, PyObject* d);
// After an exact str key was added to `d` with nothing else run: its entry in the
// table, if it still stands (no event has cleared it), takes the new size.
void watchers_str_key_added(Watchers* w, PyObject* d);

}  // namespace zarn
