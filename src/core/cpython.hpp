// CPython 3.12's private surface, all of it that the engine uses, in one place: the
// interpreter's layouts copied here, its private functions and the raw fields read.
// Each item names the CPython source it mirrors. The public API is used where it
// is, elsewhere.
//
// Guarded twice. At build time cpython_check.c holds each copied layout against
// CPython's own internal headers (sizes and offsets). At load, probe_layouts()
// (cpython.cpp) and the BytesIO probe (state.cpp) try each layout on live objects;
// what depends on a layout that does not answer as expected takes the generic path
// (layout::live, State::bytesio_layout), so that a build made on one 3.12 release
// and run on another cannot corrupt memory. ZARN_FORCE_GENERIC=1 in the environment
// makes every probe fail.
//
// The layouts are written in C, so that cpython_check.c can include them.
#pragma once
#ifdef __cplusplus
#include "ref.hpp"

#include <cstdint>
#else
#include <Python.h>
#include <stdint.h>
#endif

#if PY_VERSION_HEX >= 0x030C0000 && PY_VERSION_HEX < 0x030D0000
#define ZARN_INLINE_VALUES 1

// CPython 3.12 keeps the attributes of an instance of an ordinary class in an array
// beside it, keyed by the class's shared keys, until someone asks for its __dict__.
// These mirror the interpreter's layout of that array and of the shared keys, so
// that the engine can take and store attributes of its own records there without
// making the dict (which would slow every later attribute access).
#ifdef __cplusplus
namespace zarn::layout {
#endif

// struct _dictkeysobject (Include/internal/pycore_dict.h; Objects/dictobject.c):
// the keys of a dict, the shared keys of a class among them.
struct SharedKeys {
    Py_ssize_t refcnt;
    uint8_t log2_size;
    uint8_t log2_index_bytes;
    uint8_t kind;
    uint32_t version;
    Py_ssize_t usable;
    Py_ssize_t nentries;
    char indices[];
};
// PyDictUnicodeEntry (Include/internal/pycore_dict.h): an entry of keys that are
// all str, as shared keys are.
struct KeyEntry {
    PyObject* key;
    PyObject* value;
};
// DictKeysKind (Include/internal/pycore_dict.h).
enum { kGeneralKeys = 0, kUnicodeKeys = 1, kSplitKeys = 2 };
// Where an instance of a class with a managed dict keeps its dict, or its values
// tagged with the low bit: this many pointers in front of the object
// (_PyObject_DictOrValuesPointer, PyDictOrValues: Include/internal/pycore_object.h).
// The values are preceded by bytes: [-1] the size of that prefix, [-2] the number
// of attributes, before them their indices in the order of insertion
// (_PyDictValues_AddToInsertionOrder, Include/internal/pycore_dict.h). That order
// is in no header as a layout: only the load's probe holds it.
enum { kDictOrValuesSlot = 3 };

// C_RECURSION_LIMIT (Include/cpython/pystate.h): the budget of the interpreter's own
// C recursion, which the engine's charge for each of its levels is measured against
// (recursion.hpp). Not a layout: cpython_check.c holds it against the header, the
// load's probe against the running interpreter's thread state.
enum { kCRecursionLimit = 1500 };

// An io.BytesIO as the interpreter lays it out (bytesio, Modules/_io/bytesio.c).
// Not in any header: cpython_check.c cannot hold it; relied on only once the
// module's load has seen a BytesIO of its own keep these fields so
// (State::bytesio_layout).
struct BytesIOObject {
    PyObject_HEAD
    PyObject* buf;  // the content, NULL once closed
    Py_ssize_t pos;
    Py_ssize_t string_size;
    PyObject* dict;
    PyObject* weakreflist;
    Py_ssize_t exports;
};

#ifdef __cplusplus
}  // namespace zarn::layout
#endif
#endif  // 3.12

#ifdef __cplusplus
namespace zarn {
namespace layout {

// What the load's probes found (probe_layouts), the same for every module of a
// build since it is the running interpreter that they probe. False: the generic
// path for what depends on it.
struct Live {
    bool values;      // instance values, their order of insertion and shared keys
    bool dict_kinds;  // the kind of a dict's keys
    bool versions;    // dict and type version tags change with their content
    bool recursion;   // the thread state's recursion counters count as Python/ceval.c counts them
};
extern Live live;
// Tries each layout on live objects and notes in `live` which answer as mirrored;
// none of them under ZARN_FORCE_GENERIC=1.
void probe_layouts();
// Whether ZARN_FORCE_GENERIC was in the environment at load with a value other than
// "" and "0" (which, as unset, leave the probes to decide).
bool forced_generic();

}  // namespace layout

// CPython's private functions and raw fields, each as the engine uses it.
namespace cpython {

// _PyType_Lookup (Objects/typeobject.c): `name` along the MRO of `tp`, borrowed,
// NULL when absent; sets no error.
inline PyObject* type_lookup(PyTypeObject* tp, PyObject* name) { return _PyType_Lookup(tp, name); }
// _PyObject_GetMethod (Objects/object.c): 1 with the function in `*method` when it is
// an unbound method to call with `obj` first, 0 with the bound attribute otherwise
// (NULL in `*method` and an error set when there is none).
inline int get_method(PyObject* obj, PyObject* name, PyObject** method) {
    return _PyObject_GetMethod(obj, name, method);
}
// _PyObject_LookupAttr (Objects/object.c): 1 and the attribute, 0 when there is none
// (AttributeError swallowed), -1 on another error.
inline int lookup_attr(PyObject* obj, PyObject* name, PyObject** result) {
    return _PyObject_LookupAttr(obj, name, result);
}
// _PyTraceback_Add (Python/traceback.c): a traceback entry for a function of ours.
inline void traceback_add(const char* fn, const char* file, int line) { _PyTraceback_Add(fn, file, line); }
// _PyLong_Sign (Objects/longobject.c): -1, 0 or 1 for an int.
inline int long_sign(PyObject* v) { return _PyLong_Sign(v); }
// _PyObject_GetDictPtr (Objects/object.c): where the instance keeps its dict (made
// now if its attributes were beside it), NULL for none. A function, not a layout: the
// generic path reaches instances' attributes through it (attributes.cpp told_dict).
inline PyObject** dict_ptr(PyObject* obj) { return _PyObject_GetDictPtr(obj); }

// PyFunctionObject's fields (Include/cpython/funcobject.h).
inline PyObject* func_code(PyObject* f) { return reinterpret_cast<PyFunctionObject*>(f)->func_code; }
inline PyObject* func_globals(PyObject* f) { return reinterpret_cast<PyFunctionObject*>(f)->func_globals; }
inline PyObject* func_builtins(PyObject* f) { return reinterpret_cast<PyFunctionObject*>(f)->func_builtins; }
inline PyObject* func_defaults(PyObject* f) { return reinterpret_cast<PyFunctionObject*>(f)->func_defaults; }

// The hash a str keeps (PyASCIIObject.hash, Include/cpython/unicodeobject.h), -1
// while not computed.
inline Py_hash_t str_hash(PyObject* s) { return reinterpret_cast<PyASCIIObject*>(s)->hash; }

// ma_version_tag (PyDictObject, Include/cpython/dictobject.h): every change to the
// dict's content gives it a new one. Where the load did not see it do so, a new
// number at each call, so that no answer noted under one is ever taken again: the
// generic path asks the interpreter's dict watchers instead (watchers.hpp).
inline uint64_t dict_version(PyObject* d) {
    if (!layout::live.versions) [[unlikely]] {
        static uint64_t fresh = 0;
        return ++fresh;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return reinterpret_cast<PyDictObject*>(d)->ma_version_tag;
#pragma GCC diagnostic pop
}

// tp_version_tag (PyTypeObject, Include/cpython/object.h), 0 while the type has no
// valid one (or the load did not see tags change with a class's content): a change
// to the class or a base gives it a new one.
inline unsigned type_version(PyTypeObject* tp) {
    return layout::live.versions && PyType_HasFeature(tp, Py_TPFLAGS_VALID_VERSION_TAG) ? tp->tp_version_tag : 0u;
}

// The recursion counters of a thread state (PyThreadState, Include/cpython/pystate.h),
// as Python/ceval.c keeps them. py_recursion_remaining: the Python frames that may
// still be pushed, sys.setrecursionlimit's budget; a frame's push takes one and
// raises RecursionError when none was left (_Py_EnterRecursivePy,
// _Py_CheckRecursiveCallPy). c_recursion_remaining: the budget of the interpreter's
// own C recursion (C_RECURSION_LIMIT, not moved by sys.setrecursionlimit), that
// Py_EnterRecursiveCall takes one of and raises when none was left
// (_Py_EnterRecursiveCallTstate, Include/internal/pycore_ceval.h). Read and written
// only where the load saw them count so (live.recursion).
inline int& py_recursion_remaining(PyThreadState* ts) { return ts->py_recursion_remaining; }
inline int& c_recursion_remaining(PyThreadState* ts) { return ts->c_recursion_remaining; }

// ht_cached_keys (PyHeapTypeObject, Include/cpython/object.h): the shared keys of a
// heap type's instances, when it has them (layout::SharedKeys).
inline const void* cached_keys(PyTypeObject* tp) { return reinterpret_cast<PyHeapTypeObject*>(tp)->ht_cached_keys; }

}  // namespace cpython

#ifdef ZARN_INLINE_VALUES
namespace layout {

// The word in front of `obj`, an instance of a class with a managed dict, that holds
// its dict or its values (tagged), whether or not the load found it there.
inline char* dict_or_values(PyObject* obj) { return *(reinterpret_cast<char**>(obj) - kDictOrValuesSlot); }

// The attribute array of `obj`, an instance of a class with a managed dict, while
// its dict has not been made; NULL once it has.
inline PyObject** values_of(PyObject* obj) {
    if (!live.values) return nullptr;
    char* dv = dict_or_values(obj);
    if (!(reinterpret_cast<uintptr_t>(dv) & 1)) return nullptr;
    return reinterpret_cast<PyObject**>(dv + 1);
}

// The keys of `tp`'s instances' attributes when the class has split keys, whether
// or not the load found them laid out so.
inline const SharedKeys* split_keys(PyTypeObject* tp) {
    if (!PyType_HasFeature(tp, Py_TPFLAGS_HEAPTYPE)) return nullptr;
    auto* keys = static_cast<const SharedKeys*>(cpython::cached_keys(tp));
    return keys && keys->kind == kSplitKeys ? keys : nullptr;
}

// The shared keys of the class `tp`, when it has split keys.
inline const SharedKeys* shared_keys(PyTypeObject* tp) { return live.values ? split_keys(tp) : nullptr; }

inline const KeyEntry* entries(const SharedKeys* keys) {
    return reinterpret_cast<const KeyEntry*>(keys->indices + (size_t{1} << keys->log2_index_bytes));
}

// Probes `keys` for `name` as the interpreter's own lookup does, offering each key
// met to `match(key, hash)`: the index of the first it takes, -1 at an empty slot,
// `unknown` where the table cannot be probed here.
template <class Match>
inline Py_ssize_t probe_keys(const SharedKeys* keys, PyObject* name, Py_ssize_t unknown, Match&& match) {
    const Py_hash_t h = cpython::str_hash(name);
    // Shared keys hold at most 30 entries: their table has one-byte indices.
    if (h == -1 || keys->log2_size >= 8) return unknown;
    const KeyEntry* e = entries(keys);
    const size_t mask = (size_t{1} << keys->log2_size) - 1;
    size_t perturb = static_cast<size_t>(h);
    size_t i = static_cast<size_t>(h) & mask;
    for (size_t probes = 0; probes <= mask; ++probes) {
        const Py_ssize_t ix = reinterpret_cast<const int8_t*>(keys->indices)[i];
        if (ix == -1) return -1;
        if (ix >= 0) {
            if (ix >= keys->nentries) return unknown;
            if (match(e[ix].key, h)) return ix;
        }
        perturb >>= 5;
        i = (i * 5 + perturb + 1) & mask;
    }
    return unknown;
}

// The index of the key `name` itself (the same object) in `keys`, or -1 when it is
// not there or is there as another, equal string.
inline Py_ssize_t find_key(const SharedKeys* keys, PyObject* name) {
    return probe_keys(keys, name, -1, [name](PyObject* k, Py_hash_t) { return k == name; });
}

// The index of a key of `keys` equal to `name` (itself or another string of the same
// text), or -1. Compares strings only, so runs no code.
inline Py_ssize_t find_equal_key(const SharedKeys* keys, PyObject* name) {
    const Py_ssize_t ix = find_key(keys, name);
    if (ix >= 0) return ix;
    const KeyEntry* e = entries(keys);
    for (Py_ssize_t i = 0; i < keys->nentries; ++i) {
        PyObject* k = e[i].key;
        if (k && PyUnicode_CheckExact(k) && PyUnicode_Compare(k, name) == 0) return i;
    }
    return -1;
}

// Where a key of `keys` equal to `name` stands, probing as the interpreter's own
// lookup does: its index, -1 when there is none, -2 when that cannot be told here.
// Compares strings only, so runs no code.
inline Py_ssize_t lookup_equal_key(const SharedKeys* keys, PyObject* name) {
    return probe_keys(keys, name, -2, [name](PyObject* k, Py_hash_t h) {
        return k == name || (k && PyUnicode_CheckExact(k) && cpython::str_hash(k) == h &&
                             PyUnicode_Compare(k, name) == 0);
    });
}

// The bytes in front of `values` (values_of) that hold the order of insertion:
// [-1] their size, [-2] the number of attributes, before them their indices.
inline uint8_t* insertion_order(PyObject** values) { return reinterpret_cast<uint8_t*>(values); }

// The dict of `obj`, an instance of a class with a managed dict, once it has been
// made; NULL while its attributes are kept beside it (or it has none), and where the
// load did not find the layout (the caller then asks the interpreter).
inline PyObject* dict_of(PyObject* obj) {
    if (!live.values) return nullptr;
    char* dv = dict_or_values(obj);
    if (reinterpret_cast<uintptr_t>(dv) & 1) return nullptr;
    return reinterpret_cast<PyObject*>(dv);
}

// Whether every key of the dict `d` is an exact str: the interpreter keeps such a
// table apart (unicode or split keys) from one that has ever held another key, and
// looks an exact str up in it by comparing strings only, running no code. A table
// that once held another key stays general and may hold a key whose __eq__ runs
// code of the caller's. False where the load did not find the layout.
inline int keys_kind(PyObject* d) {
    return reinterpret_cast<const SharedKeys*>(reinterpret_cast<PyDictObject*>(d)->ma_keys)->kind;
}
inline bool str_keys_only(PyObject* d) { return live.dict_kinds && keys_kind(d) != kGeneralKeys; }

inline BytesIOObject* bytesio_of(PyObject* bio) { return reinterpret_cast<BytesIOObject*>(bio); }

}  // namespace layout
#endif  // ZARN_INLINE_VALUES
}  // namespace zarn
#endif  // __cplusplus
