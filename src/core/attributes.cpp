// Quiet loads and stores: a record's attributes read and written where they lie,
// beside the instance or in its dict, when that runs no code of the caller's (no
// descriptor, no __eq__ of a key, no finaliser of an old value); otherwise as
// Python's own attribute access makes them. Also the runtime's struct base hook,
// whose store is the generic one as long as the hook is the runtime's own.
//
// Called by the engine (record.cpp, runs.cpp, child.cpp) and the frame and message
// modules for every field they load or store; by stream.cpp and enums.cpp for the
// attributes they take where they lie; by imports.cpp and util.cpp, which note the
// struct base and ask after its hook; and by the load's probes (cpython.cpp).
#include "calls.hpp"
#include "state.hpp"
#include "attributes.hpp"
#include "namespaces.hpp"
#include "cpython.hpp"

namespace zarn {

void note_struct_base(State* st, PyObject* rw) {
    Py_XSETREF(st->rw_struct, Py_NewRef(rw));
    Py_CLEAR(st->rw_setattr);
    Py_CLEAR(st->rw_setattr_code);
    Py_CLEAR(st->rw_globals);
    Py_CLEAR(st->rw_globals_keys);
    Py_CLEAR(st->rw_globals_values);
    st->rw_names_version = 0;
    if (!PyType_Check(rw)) return;
    PyObject* hook = PyDict_GetItemWithError(reinterpret_cast<PyTypeObject*>(rw)->tp_dict, st->n.__setattr__);
    if (!hook) {
        if (PyErr_Occurred()) fail();
        return;
    }
    if (!PyFunction_Check(hook)) return;
    st->rw_setattr = Py_NewRef(hook);
    st->rw_setattr_code = Py_NewRef(PyFunction_GET_CODE(hook));
    st->rw_globals = Py_NewRef(PyFunction_GET_GLOBALS(hook));
    // Its keys and values, as tuples, which nobody can change (runtime_stream_unchanged).
    Ref keys = Ref::check(PyDict_Keys(st->rw_globals));
    Ref values = Ref::check(PyDict_Values(st->rw_globals));
    st->rw_globals_keys = Ref::check(PySequence_Tuple(keys.get())).release();
    st->rw_globals_values = Ref::check(PySequence_Tuple(values.get())).release();
    // Looked at on the first store.
    st->rw_globals_version = 0;
    st->rw_builtins_version = 0;
}

// Whether the names that the struct base's hook looks up, in its module and in its
// builtins (`super(ReadWriteKaitaiStruct, self).__setattr__`), are the ones noted;
// noted anew when they are. Looked at once after each change of either namespace.
[[gnu::noinline]] static bool hook_names_unchanged(State* st, PyObject* fn, PyObject* builtins) {
    const Watchers* w = st->watchers;
    // On the generic path, the answer noted while the dict watcher watched both
    // namespaces holds until an event on a watched dict is told.
    if (w && st->hook_names_builtins == builtins && st->hook_names_changes == w->dict_changes) return true;
    PyObject* globals = cpython::func_globals(fn);
    // In a namespace with a key other than a str, these lookups may run its __eq__,
    // as the hook's own lookups would: the hook then runs.
    if (!namespace_str_keys(st, globals) || !namespace_str_keys(st, builtins) ||
        PyDict_GetItemWithError(globals, st->n.ReadWriteKaitaiStruct) != st->rw_struct ||
        PyDict_GetItemWithError(globals, st->n.super) ||
        PyDict_GetItemWithError(builtins, st->n.super) != reinterpret_cast<PyObject*>(&PySuper_Type)) {
        PyErr_Clear();
        return false;
    }
    st->rw_globals_version = dict_version(st->rw_globals);
    st->rw_builtins_version = dict_version(builtins);
    for (PyTypeObject*& t : st->hook_types) t = nullptr;
    // Both namespaces were watched by namespace_str_keys; values found in a dict that
    // the latest event was on are not noted (watchers.hpp).
    if (!layout::live.versions && watchers_watch_dict(w, globals) && watchers_watch_dict(w, builtins) &&
        w->last_dict != globals && w->last_dict != builtins) {
        st->hook_names_builtins = builtins;
        st->hook_names_changes = w->dict_changes;
    }
    return true;
}

// The rest of runtime_store_hook, for a class not noted under its present tag: the
// lookups that `type(obj).__setattr__` and the hook's `super(ReadWriteKaitaiStruct,
// self).__setattr__` make. A key of a class namespace met on the way may run its
// __eq__, which may change the class, its bases (and so its MRO) or the hook's
// state: the class, the MRO and each class searched are held across the walk, which
// goes on over the MRO it began with, as super() does. The answer is the one for the
// store at hand, and it is noted only when the class's tag is the one it had before
// the walk, so that a change made meanwhile is seen by the next store.
[[gnu::noinline]] static bool store_hook_slow(State* st, PyTypeObject* tp, unsigned slot) {
    // On the generic path, a class noted while the type watcher watched it holds until
    // a change to it or to a base is told.
    const Watchers* w = st->watchers;
    if (w && st->hook_types_watched[slot] == tp && st->hook_changes[slot] == w->type_changes) return true;
    Ref held_type = Ref::borrow(reinterpret_cast<PyObject*>(tp));
    Ref rw = Ref::borrow(st->rw_struct);
    Ref hook = Ref::borrow(st->rw_setattr);
    const bool told = !layout::live.versions && watchers_watch_type(w, held_type.get());
    const bool armed = PyUnstable_Type_AssignVersionTag(tp);
    const unsigned tag = armed ? cpython::type_version(tp) : 0u;
    const uint64_t changes = told && armed ? w->type_changes : 0;
    if (tp->tp_setattro != reinterpret_cast<PyTypeObject*>(rw.get())->tp_setattro) return false;
    if (cpython::type_lookup(tp, st->n.__setattr__) != hook.get()) return false;
    // What super() finds past the struct base must be object's own __setattr__.
    Ref mro = Ref::borrow(tp->tp_mro);
    if (!mro || !PyTuple_Check(mro.get())) return false;
    const Py_ssize_t n = PyTuple_GET_SIZE(mro.get());
    Py_ssize_t i = 0;
    while (i < n && PyTuple_GET_ITEM(mro.get(), i) != rw.get()) ++i;
    bool object_setattr = false;
    for (++i; i < n; ++i) {
        Ref k = Ref::borrow(PyTuple_GET_ITEM(mro.get(), i));
        if (k.get() == reinterpret_cast<PyObject*>(&PyBaseObject_Type)) {
            object_setattr = true;
            break;
        }
        if (!PyType_Check(k.get())) break;
        Ref d = Ref::borrow(reinterpret_cast<PyTypeObject*>(k.get())->tp_dict);
        if (!d) break;
        if (PyDict_GetItemWithError(d.get(), st->n.__setattr__)) break;
        if (PyErr_Occurred()) {
            PyErr_Clear();
            break;
        }
    }
    if (object_setattr && tag && cpython::type_version(tp) == tag) {
        st->hook_types[slot] = tp;
        st->hook_tags[slot] = tag;
    }
    if (object_setattr && changes && w->type_changes == changes) {
        st->hook_types_watched[slot] = tp;
        st->hook_changes[slot] = changes;
    }
    return object_setattr;
}

static unsigned hook_slot(PyTypeObject* tp) {
    return static_cast<unsigned>((reinterpret_cast<uintptr_t>(tp) * 0x9E3779B97F4A7C15ull) >> 58) % State::kHookTypes;
}

// runtime_store_hook on the generic path, where no version tag tells a change: the
// names the hook looks up and the class are noted under the interpreter's counts of
// changes told (hook_names_unchanged, store_hook_slow), both held at once here.
[[gnu::noinline]] static bool store_hook_told(State* st, PyTypeObject* tp, PyObject* fn, PyObject* builtins) {
    const unsigned slot = hook_slot(tp);
    const Watchers* w = st->watchers;
    if (w && st->hook_names_builtins == builtins && st->hook_names_changes == w->dict_changes &&
        st->hook_types_watched[slot] == tp && st->hook_changes[slot] == w->type_changes)
        return true;
    return hook_names_unchanged(st, fn, builtins) && store_hook_slow(st, tp, slot);
}

bool runtime_store_hook(State* st, PyTypeObject* tp) {
    PyObject* rw = st->rw_struct;
    PyObject* hook = st->rw_setattr;
    if (!hook || !rw) return false;
    PyObject* fn = hook;
    if (cpython::func_code(fn) != st->rw_setattr_code || cpython::func_globals(fn) != st->rw_globals) return false;
    PyObject* builtins = cpython::func_builtins(fn);
    if (!builtins || !PyDict_Check(builtins)) return false;
    if (!layout::live.versions) [[unlikely]]
        return store_hook_told(st, tp, fn, builtins);
    if ((dict_version(st->rw_globals) != st->rw_globals_version || dict_version(builtins) != st->rw_builtins_version) &&
        !hook_names_unchanged(st, fn, builtins))
        return false;
    const unsigned slot = hook_slot(tp);
    if (st->hook_types[slot] == tp && cpython::type_version(tp) == st->hook_tags[slot])
        return true;
    return store_hook_slow(st, tp, slot);
}

void store(State* st, PyObject* obj, PyObject* name, PyObject* value) {
    PyTypeObject* tp = Py_TYPE(obj);
    if (tp->tp_setattro == PyObject_GenericSetAttr || runtime_store_hook(st, tp))
        check_int(PyObject_GenericSetAttr(obj, name, value));
    else
        check_int(PyObject_SetAttr(obj, name, value));
}

bool stores_generic(State* st, const Record& r, PyObject* obj) {
    if (!st->record_names_free[r.index] || !own_instance(st, r, obj)) return false;
    PyTypeObject* tp = Py_TYPE(obj);
    return tp->tp_setattro == PyObject_GenericSetAttr || runtime_store_hook(st, tp);
}

// Values whose release runs no code.
static bool inert(PyObject* v) {
    return v == Py_None || PyLong_CheckExact(v) || PyBool_Check(v) || PyBytes_CheckExact(v) ||
           PyUnicode_CheckExact(v);
}

bool drops_quietly(PyObject* v) { return !v || inert(v) || Py_REFCNT(v) > 1; }

bool dicts_told(State* st) {
    return layout::live.dict_kinds || (st && st->watchers && st->watchers->instance_id >= 0);
}

#ifdef ZARN_INLINE_VALUES
// quiet_dict on the generic path, where the attributes beside an instance cannot be
// reached: the interpreter's own dict of them (made now if it was not), when the
// kind of its table or the instance watcher tells that its keys are exact str only.
// Once made, the dict holds the attributes for good, as after a `vars()`.
[[gnu::noinline]] static PyObject* told_dict(State* st, PyObject* obj) {
    Watchers* w = st ? st->watchers : nullptr;
    if (!layout::live.dict_kinds && (!w || w->instance_id < 0)) return nullptr;
    PyObject** dp = cpython::dict_ptr(obj);
    if (!dp) {
        PyErr_Clear();
        return nullptr;
    }
    PyObject* d = *dp;
    if (!d || !PyDict_CheckExact(d)) return nullptr;
    if (layout::live.dict_kinds) return layout::str_keys_only(d) ? d : nullptr;
    return watchers_str_keys(w, d) ? d : nullptr;
}

// The dict holding `obj`'s attributes when it has been made and an exact str is
// looked up in it without running code; NULL otherwise.
static PyObject* quiet_dict(State* st, PyObject* obj) {
    if (!layout::live.values) [[unlikely]]
        return told_dict(st, obj);
    PyObject* d = layout::dict_of(obj);
    return d && PyDict_CheckExact(d) && layout::str_keys_only(d) ? d : nullptr;
}
#endif

// dict_get_lying out of line, for load_lying: where the layout is known, attributes
// kept in a dict are the rare case, which need not grow load_lying itself.
[[gnu::noinline]] static PyObject* dict_get_lying_out(State* st, PyTypeObject* tp, PyObject* d, PyObject* name) {
    return dict_get_lying(st, tp, d, name);
}

PyObject* dict_get_lying_slow(State* st, PyTypeObject* tp, PyObject* d, PyObject* name) {
    PyObject* found = PyDict_GetItemWithError(d, name);
    if (!found) {
        PyErr_Clear();
        return nullptr;
    }
    if (layout::live.values) return found;
    // Where the name stands now, for the next lookup (keys are only looked at).
    PyObject *k, *v;
    for (Py_ssize_t pos = 0, at = 0; PyDict_Next(d, &pos, &k, &v); at = pos) {
        if (k == name) {
            st->lying_hints[lying_hint_slot(tp, name)] = {tp, name, at};
            break;
        }
    }
    return found;
}

bool loads_quietly(State* st, PyObject* obj) {
#ifdef ZARN_INLINE_VALUES
    PyTypeObject* tp = Py_TYPE(obj);
    if (tp->tp_getattro != PyObject_GenericGetAttr || !PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT)) return false;
    return layout::values_of(obj) ? layout::shared_keys(tp) != nullptr : quiet_dict(st, obj) != nullptr;
#else
    (void)obj;
    return false;
#endif
}

PyObject* load_lying(State* st, PyObject* obj, PyObject* name) {
#ifdef ZARN_INLINE_VALUES
    PyTypeObject* tp = Py_TYPE(obj);
    if (tp->tp_getattro != PyObject_GenericGetAttr || !PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT) ||
        !PyUnicode_CheckExact(name))
        return nullptr;
    if (PyObject** values = layout::values_of(obj)) {
        const layout::SharedKeys* keys = layout::shared_keys(tp);
        const Py_ssize_t ix = keys ? layout::find_key(keys, name) : -1;
        return ix >= 0 ? values[ix] : nullptr;
    }
    PyObject* d = quiet_dict(st, obj);
    return d ? dict_get_lying_out(st, tp, d, name) : nullptr;
#else
    (void)obj;
    (void)name;
    return nullptr;
#endif
}

PyObject* lying_dict(State* st, PyObject* obj) {
#ifdef ZARN_INLINE_VALUES
    PyTypeObject* tp = Py_TYPE(obj);
    if (tp->tp_getattro != PyObject_GenericGetAttr || !PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT) ||
        layout::values_of(obj))
        return nullptr;
    return quiet_dict(st, obj);
#else
    (void)st;
    (void)obj;
    return nullptr;
#endif
}

int has_instance_attribute(State* st, PyObject* obj, PyObject* name) {
#ifdef ZARN_INLINE_VALUES
    PyTypeObject* tp = Py_TYPE(obj);
    if (tp->tp_getattro != PyObject_GenericGetAttr || !PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT) ||
        !PyUnicode_CheckExact(name))
        return -1;
    if (PyObject** values = layout::values_of(obj)) {
        const layout::SharedKeys* keys = layout::shared_keys(tp);
        const Py_ssize_t ix = keys ? layout::lookup_equal_key(keys, name) : -2;
        if (ix == -2) return -1;
        return ix >= 0 && values[ix] ? 1 : 0;
    }
    PyObject* d = quiet_dict(st, obj);
    if (!d) return -1;
    if (PyDict_GetItemWithError(d, name)) return 1;
    if (!PyErr_Occurred()) return 0;
    PyErr_Clear();
    return -1;
#else
    (void)obj;
    (void)name;
    return -1;
#endif
}

Ref load_field(State* st, const Record& r, PyObject* self, PyObject* name) {
    if (st->record_names_free[r.index] && own_instance(st, r, self))
        if (PyObject* v = load_lying(st, self, name)) return Ref::borrow(v);
    return getattr(self, name);
}

#ifdef ZARN_INLINE_VALUES
// store_quiet where the attributes are kept in a dict.
[[gnu::noinline]] static bool store_in_dict(State* st, PyObject* obj, PyObject* name, PyObject* value) {
    PyObject* d = quiet_dict(st, obj);
    if (!d) return false;
    PyObject* old = PyDict_GetItemWithError(d, name);
    if (!old && PyErr_Occurred()) fail();
    if (!drops_quietly(old)) return false;
    check_int(PyObject_GenericSetAttr(obj, name, value));
    // A new str key leaves the keys as the instance watcher's table noted them.
    if (!old && !layout::live.values) watchers_str_key_added(st->watchers, d);
    return true;
}
#endif

bool store_quiet(State* st, PyObject* obj, PyObject* name, PyObject* value, int8_t* slot) {
#ifdef ZARN_INLINE_VALUES
    // What the generic store does for a name without a descriptor on the class: the
    // value goes into the instance's attributes, beside it or in its dict, and a new
    // attribute joins the order of insertion. It runs no code when the old value, if
    // any, goes quietly and the attributes are found by comparing strings only.
    PyTypeObject* tp = Py_TYPE(obj);
    if (!PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT) || !PyUnicode_CheckExact(name)) return false;
    if (PyObject** values = layout::values_of(obj)) {
        const layout::SharedKeys* keys = layout::shared_keys(tp);
        if (!keys) return false;
        Py_ssize_t ix = -1;
        if (slot && *slot >= 0 && *slot < keys->nentries && layout::entries(keys)[*slot].key == name) {
            ix = *slot;
        } else {
            ix = layout::find_key(keys, name);
            if (slot) *slot = static_cast<int8_t>(ix);
        }
        if (ix >= 0) {
            PyObject* old = values[ix];
            if (old) {
                if (!drops_quietly(old)) return false;
                values[ix] = Py_NewRef(value);
                Py_DECREF(old);
                return true;
            }
            // [-1]: the size of the prefix; [-2]: the number of attributes; before
            // them, their indices in the order of insertion.
            uint8_t* order = layout::insertion_order(values);
            const int used = order[-2];
            if (used + 2 < order[-1]) {
                values[ix] = Py_NewRef(value);
                order[-2 - (used + 1)] = static_cast<uint8_t>(ix);
                order[-2] = static_cast<uint8_t>(used + 1);
                return true;
            }
        } else {
            // Under a key of the same text that is another string object.
            ix = layout::find_equal_key(keys, name);
            if (ix >= 0 && !drops_quietly(values[ix])) return false;
        }
        // A new attribute (or an old one that goes quietly): the generic store drops
        // nothing that runs code.
        check_int(PyObject_GenericSetAttr(obj, name, value));
        return true;
    }
    return store_in_dict(st, obj, name, value);
#else
    (void)obj;
    (void)name;
    (void)value;
    (void)slot;
    return false;
#endif
}

bool store_generic(State* st, PyObject* obj, PyObject* name, PyObject* value, int8_t* slot) {
    if (store_quiet(st, obj, name, value, slot)) return true;
    // Otherwise the generic store itself, which may run code of the caller's.
    check_int(PyObject_GenericSetAttr(obj, name, value));
    return false;
}

}  // namespace zarn
