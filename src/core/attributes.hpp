// Attribute stores and loads (attributes.cpp): the generic store and the loads that
// run no code. For the engine's own files and the special modules.
#pragma once
#include "base.hpp"
#include "cpython.hpp"
#include "state.hpp"

namespace zarn {

// `obj.<name> = value` as an assignment makes it, except that the struct base's own
// hook, unchanged, is skipped: it only marks the record modified. Any other hook,
// a subclass's or a class's own, runs.
void store(State* st, PyObject* obj, PyObject* name, PyObject* value);
// True when an assignment to an instance of `tp` runs the struct base's hook,
// unchanged, and nothing else but the generic store.
bool runtime_store_hook(State* st, PyTypeObject* tp);
// True when `obj` is an instance of the class built from `r`, unchanged, whose
// assignments make the generic store (through the struct base's hook, unchanged,
// or none) and whose class has no attribute named like a field, parameter or link
// of `r`: those names may then be stored with store_generic. Never where neither the
// layout of an instance's attributes nor its dict can be told (dicts_told, noted in
// record_names_free): there store_generic would make no store in place and
// load_lying find nothing, and every store is store()'s.
bool stores_generic(State* st, const Record& r, PyObject* obj);
// Whether an instance's attributes can be told where the layout of them beside the
// instance is unknown (the generic path): their dict, made when needed, is then
// looked at, its keys told by the layout of its table or the instance watcher.
bool dicts_told(State* st);
// Whether dropping a reference to `v` runs no code: nothing is dropped (NULL), `v`
// is a value whose release runs none (None, an exact int, bool, bytes or str), or
// others hold it too.
bool drops_quietly(PyObject* v);
// Whether loading an attribute of `obj` by an exact str name (one its class has no
// descriptor for) runs no code: its class keeps the generic lookup, and its
// attributes are kept beside it or in a dict of exact str keys only. A dict that
// ever held another key may hold one whose __eq__ runs code of the caller's.
bool loads_quietly(State* st, PyObject* obj);
// `obj.<name>` (borrowed) for an object that stores_generic holds for and `name` one
// of those names, when it stands among its attributes and loads_quietly(obj) holds;
// NULL without an error otherwise (the generic lookup then tells). Runs no code.
PyObject* load_lying(State* st, PyObject* obj, PyObject* name);
// The dict (borrowed) that holds the attributes of `obj` when they are kept there,
// not beside it, and looking an exact str up in it runs no code: a lookup there is
// what load_lying makes, and callers that take several attributes at once, with
// nothing run between them, take the dict once (the generic path). NULL otherwise.
PyObject* lying_dict(State* st, PyObject* obj);
// `d[name]` (borrowed; NULL without an error when absent) for the dict that lying_dict
// gave for an instance of `tp`, `name` an exact str. Runs no code. On the generic path,
// where instances keep their attributes in dicts, the entry at the place in the order
// of insertion where the name stood last, among the attributes of an instance of the
// same class, is taken when it holds the name itself (keys are only looked at).
PyObject* dict_get_lying_slow(State* st, PyTypeObject* tp, PyObject* d, PyObject* name);
inline size_t lying_hint_slot(PyTypeObject* tp, PyObject* name) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(name) * 31 + reinterpret_cast<uintptr_t>(tp);
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 57) % State::kLyingHints;
}
inline PyObject* dict_get_lying(State* st, PyTypeObject* tp, PyObject* d, PyObject* name) {
    if (!layout::live.values) {
        const State::LyingHint& hint = st->lying_hints[lying_hint_slot(tp, name)];
        if (hint.type == tp && hint.name == name) {
            Py_ssize_t pos = hint.pos;
            PyObject *k, *v;
            if (PyDict_Next(d, &pos, &k, &v) && k == name) return v;
        }
    }
    return dict_get_lying_slow(st, tp, d, name);
}
// Whether `obj` has an attribute of its own named `name` (an exact str), told
// without running code: 1 when it has, 0 when it has none, -1 when that cannot be
// told so (loads_quietly(obj) does not hold, say).
int has_instance_attribute(State* st, PyObject* obj, PyObject* name);
// `self.<name>` for a name of `r`: taken from where store_generic puts it when `self`
// is an unchanged instance of r's class, otherwise by the generic lookup.
Ref load_field(State* st, const Record& r, PyObject* self, PyObject* name);
// `obj.<name> = value` as the generic store makes it, for an object that
// stores_generic holds for and `name` one of those names, when that runs no code:
// the attributes are found by comparing strings only (see loads_quietly) and the
// old value, if any, drops quietly. False, having changed nothing, otherwise: the
// caller then makes the store in its own time, as one that may run code of the
// caller's (an old value's finaliser, a dict key's __eq__).
// `slot`, when given, is where the name stood last time among the class's shared
// keys: tried first, and updated.
bool store_quiet(State* st, PyObject* obj, PyObject* name, PyObject* value, int8_t* slot = nullptr);
// The same store, made the generic way when store_quiet cannot make it; false
// then, as it may have run code, so that stores_generic must be asked again.
bool store_generic(State* st, PyObject* obj, PyObject* name, PyObject* value, int8_t* slot = nullptr);
// `self.<name> = v` for a name of `r`: through store_generic while `generic` (what
// stores_generic last said of `self`) holds, asking again after a store that may have
// run code; through store() otherwise. True when the store ran nothing but the
// generic store, so that `self.<name>` is `v`.
inline bool store_field(State* st, const Record& r, PyObject* self, PyObject* name, PyObject* v, bool& generic,
                        int8_t* slot = nullptr) {
    if (!generic) {
        store(st, self, name, v);
        return false;
    }
    if (store_generic(st, self, name, v, slot)) return true;
    generic = stores_generic(st, r, self);
    return false;
}
// Notes the struct base class (after the runtime's import).
void note_struct_base(State* st, PyObject* rw);

}  // namespace zarn
