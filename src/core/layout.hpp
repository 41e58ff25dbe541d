// CPython 3.12 keeps the attributes of an instance of a plain class in an array
// beside it, keyed by the class's shared keys, until someone asks for its __dict__.
// These mirror the interpreter's layout of that array and of the shared keys, so
// that the engine can take and store attributes of its own records there without
// making the dict (which would slow every later attribute access).
#pragma once
#include "ref.hpp"

#include <cstdint>

#if PY_VERSION_HEX >= 0x030C0000 && PY_VERSION_HEX < 0x030D0000
#define ZARN_INLINE_VALUES 1

namespace zarn::layout {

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
struct KeyEntry {
    PyObject* key;
    PyObject* value;
};
constexpr uint8_t kGeneralKeys = 0;
constexpr uint8_t kSplitKeys = 2;

// The attribute array of `obj`, an instance of a class with a managed dict, while
// its dict has not been made; NULL once it has.
inline PyObject** values_of(PyObject* obj) {
    char* dict_or_values = *(reinterpret_cast<char**>(obj) - 3);
    if (!(reinterpret_cast<uintptr_t>(dict_or_values) & 1)) return nullptr;
    return reinterpret_cast<PyObject**>(dict_or_values + 1);
}

// The shared keys of the class `tp`, when it has split keys.
inline const SharedKeys* shared_keys(PyTypeObject* tp) {
    if (!PyType_HasFeature(tp, Py_TPFLAGS_HEAPTYPE)) return nullptr;
    auto* keys = reinterpret_cast<const SharedKeys*>(reinterpret_cast<PyHeapTypeObject*>(tp)->ht_cached_keys);
    return keys && keys->kind == kSplitKeys ? keys : nullptr;
}

inline const KeyEntry* entries(const SharedKeys* keys) {
    return reinterpret_cast<const KeyEntry*>(keys->indices + (size_t{1} << keys->log2_index_bytes));
}

// Probes `keys` for `name` as the interpreter's own lookup does, offering each key
// met to `match(key, hash)`: the index of the first it takes, -1 at an empty slot,
// `unknown` where the table cannot be probed here.
template <class Match>
inline Py_ssize_t probe_keys(const SharedKeys* keys, PyObject* name, Py_ssize_t unknown, Match&& match) {
    const Py_hash_t h = reinterpret_cast<PyASCIIObject*>(name)->hash;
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
        return k == name || (k && PyUnicode_CheckExact(k) && reinterpret_cast<PyASCIIObject*>(k)->hash == h &&
                             PyUnicode_Compare(k, name) == 0);
    });
}

// The dict of `obj`, an instance of a class with a managed dict, once it has been
// made; NULL while its attributes are kept beside it (or it has none).
inline PyObject* dict_of(PyObject* obj) {
    char* dict_or_values = *(reinterpret_cast<char**>(obj) - 3);
    if (reinterpret_cast<uintptr_t>(dict_or_values) & 1) return nullptr;
    return reinterpret_cast<PyObject*>(dict_or_values);
}

// Whether every key of the dict `d` is an exact str: the interpreter keeps such a
// table apart (unicode or split keys) from one that has ever held another key, and
// looks an exact str up in it by comparing strings only, running no code. A table
// that once held another key stays general and may hold a key whose __eq__ runs
// code of the caller's.
inline bool str_keys_only(PyObject* d) {
    const auto* keys = reinterpret_cast<const SharedKeys*>(reinterpret_cast<PyDictObject*>(d)->ma_keys);
    return keys->kind != kGeneralKeys;
}

// An io.BytesIO as the interpreter lays it out. Relied on only once the module's
// load has seen a BytesIO of its own keep these fields so (State::bytesio_layout).
struct BytesIOObject {
    PyObject_HEAD
    PyObject* buf;  // the content, NULL once closed
    Py_ssize_t pos;
    Py_ssize_t string_size;
    PyObject* dict;
    PyObject* weakreflist;
    Py_ssize_t exports;
};

inline BytesIOObject* bytesio_of(PyObject* bio) { return reinterpret_cast<BytesIOObject*>(bio); }

}  // namespace zarn::layout
#endif
