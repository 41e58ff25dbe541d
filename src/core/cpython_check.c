/* The layouts that cpython.hpp copies from CPython 3.12, held at build time against
 * the interpreter's own internal headers, which are C (hence this file is). A
 * mismatch stops the build here; the load's probes (cpython.cpp) then guard the
 * release the build runs on, which may differ from the one it was built against.
 *
 * BytesIO's object (Modules/_io/bytesio.c) is in no header: only its load probe
 * (state.cpp) holds it. Nor are the bytes in front of an instance's values, that hold
 * the order of insertion, a layout in a header (only the code of
 * _PyDictValues_AddToInsertionOrder): the load's probe holds them. */
#define Py_BUILD_CORE 1
#include <Python.h>
#include <stddef.h>

#include "internal/pycore_dict.h"
#include "internal/pycore_object.h"

#include "cpython.hpp"

#define ZARN_SAME_FIELD(ours, theirs, a, b)                                                     \
    _Static_assert(offsetof(ours, a) == offsetof(theirs, b), #ours "." #a " stands elsewhere"); \
    _Static_assert(sizeof(((ours*)0)->a) == sizeof(((theirs*)0)->b), #ours "." #a " has another size")

/* Include/internal/pycore_dict.h: struct _dictkeysobject. */
_Static_assert(sizeof(struct SharedKeys) == sizeof(struct _dictkeysobject), "dict keys have another size");
ZARN_SAME_FIELD(struct SharedKeys, struct _dictkeysobject, refcnt, dk_refcnt);
ZARN_SAME_FIELD(struct SharedKeys, struct _dictkeysobject, log2_size, dk_log2_size);
ZARN_SAME_FIELD(struct SharedKeys, struct _dictkeysobject, log2_index_bytes, dk_log2_index_bytes);
ZARN_SAME_FIELD(struct SharedKeys, struct _dictkeysobject, kind, dk_kind);
ZARN_SAME_FIELD(struct SharedKeys, struct _dictkeysobject, version, dk_version);
ZARN_SAME_FIELD(struct SharedKeys, struct _dictkeysobject, usable, dk_usable);
ZARN_SAME_FIELD(struct SharedKeys, struct _dictkeysobject, nentries, dk_nentries);
_Static_assert(offsetof(struct SharedKeys, indices) == offsetof(struct _dictkeysobject, dk_indices),
               "the index table of dict keys stands elsewhere");

/* Include/internal/pycore_dict.h: PyDictUnicodeEntry, DictKeysKind, and shared keys
 * small enough for one-byte indices (probe_keys reads them so). */
_Static_assert(sizeof(struct KeyEntry) == sizeof(PyDictUnicodeEntry), "str-keyed entries have another size");
ZARN_SAME_FIELD(struct KeyEntry, PyDictUnicodeEntry, key, me_key);
ZARN_SAME_FIELD(struct KeyEntry, PyDictUnicodeEntry, value, me_value);
_Static_assert((int)kGeneralKeys == (int)DICT_KEYS_GENERAL && (int)kUnicodeKeys == (int)DICT_KEYS_UNICODE &&
                   (int)kSplitKeys == (int)DICT_KEYS_SPLIT,
               "dict keys kinds are numbered otherwise");
_Static_assert(SHARED_KEYS_MAX_SIZE < 128 && (1 << NEXT_LOG2_SHARED_KEYS_MAX_SIZE) < 128,
               "shared keys may need indices wider than a byte");

/* Include/internal/pycore_dict.h: the values of an instance start with the first. */
_Static_assert(offsetof(PyDictValues, values) == 0, "instance values start elsewhere");

/* Include/internal/pycore_object.h: the dict or values stand kDictOrValuesSlot words
 * in front of the object (_PyObject_DictOrValuesPointer): the collector's header
 * right in front, then the dict or values, then the weak references. */
_Static_assert(sizeof(PyDictOrValues) == sizeof(PyObject*), "the dict-or-values word has another size");
_Static_assert(sizeof(PyGC_Head) == (kDictOrValuesSlot - 1) * sizeof(PyObject*),
               "the collector's header has another size");
_Static_assert(MANAGED_WEAKREF_OFFSET == -(kDictOrValuesSlot + 1) * (Py_ssize_t)sizeof(PyObject*),
               "the managed weak references stand elsewhere");
_Static_assert(Py_TPFLAGS_PREHEADER == (Py_TPFLAGS_MANAGED_DICT | Py_TPFLAGS_MANAGED_WEAKREF),
               "the pre-header holds other fields");

/* Include/cpython/pystate.h: the C recursion budget that the engine's charge for each
 * of its levels is measured against (recursion.hpp), and the thread state's counters
 * that it reads and writes, as ints. */
_Static_assert(C_RECURSION_LIMIT == kCRecursionLimit, "the C recursion budget is another");
_Static_assert(sizeof(((PyThreadState*)0)->py_recursion_remaining) == sizeof(int) &&
                   sizeof(((PyThreadState*)0)->c_recursion_remaining) == sizeof(int),
               "the recursion counters have another size");
