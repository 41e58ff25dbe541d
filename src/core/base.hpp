// What the codec modules and the engine share, and nothing of either's own: the
// field and record tables (FK, Field, Record), owned references and the one way an
// error travels (ref.hpp), the function definitions and the call they get (MethodDef,
// Call), the part of a module's state that a module's own code reads (its interned
// names and its own data), and the record API through which modules reach each
// other's records.
//
// The lowest of the headers in layers: it includes no other header of ours but
// ref.hpp, and in particular neither the rest of the module state (state.hpp), nor
// CPython's private surface (cpython.hpp), nor the function type's engine side
// (function.hpp). The engine's headers build on it; zarn.hpp, the codec module's
// header, too. docs/engine.md ("Headers") describes the layers.
#pragma once
#include "ref.hpp"

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zarn {

// ---------------------------------------------------------------------------
// Interned names
#define ZARN_NAMES(X)                                                                         \
    X(_io) X(_parent) X(_root) X(value)                                                       \
    X(read_bytes) X(read_bytes_full) X(read_u1) X(read_u2le) X(read_u4le) X(read_u4be)        \
    X(read_s4le) X(read_bits_int_be) X(write_bytes) X(write_u1) X(write_u2le) X(write_u4le)   \
    X(write_u4be) X(write_s4le) X(write_bits_int_be) X(is_eof) X(pos) X(size) X(seek) X(tell) \
    X(read) X(write) X(getvalue) X(add_child_stream) X(to_byte_array) X(write_back_handler)   \
    X(child_streams) X(WriteBackHandler) X(resolve_enum) X(bits_left) X(bits)                 \
    X(bits_write_mode) X(bits_le) X(_size) X(KaitaiStream) X(BytesIO) X(kaitaistruct)         \
    X(ReadWriteKaitaiStruct) X(ConsistencyError) X(ValidationNotEqualError) X(actual)         \
    X(expected) X(encode) X(decode) X(__doc__)                                                \
    X(_value2member_map_) X(append) X(Enum)                                                   \
    X(__init__) X(_read) X(_write__seq) X(_fetch_instances) X(_write)                         \
    X(len_data) X(object_id) X(message) X(_m_len_data) X(_m_seq_num)                          \
    X(_m_ack_nak_code) X(format) X(control) X(frame_length)                                   \
    X(_raw_data) X(data) X(__name__) X(__builtins__) X(_value_)                               \
    X(__setattr__) X(super) X(handler) X(fget) X(__call__) X(__new__) X(_missing_)            \
    X(__get__) X(_member_map_)

struct Names {
#define ZARN_DECLARE_NAME(n) PyObject* n;
    ZARN_NAMES(ZARN_DECLARE_NAME)
#undef ZARN_DECLARE_NAME
};

// Names of the tables, keyed by the address of their C string: an open-addressing
// table, as these lookups sit on every field of every record.
struct InternMap {
    struct Slot {
        const char* key;
        PyObject* value;
    };
    std::vector<Slot> slots = std::vector<Slot>(256, Slot{nullptr, nullptr});
    size_t used = 0;

    static size_t hash(const char* k) {
        return (reinterpret_cast<uintptr_t>(k) * 0x9E3779B97F4A7C15ull) >> 20;
    }
    PyObject* find(const char* k) const {
        const size_t mask = slots.size() - 1;
        for (size_t i = hash(k) & mask;; i = (i + 1) & mask) {
            if (slots[i].key == k) return slots[i].value;
            if (!slots[i].key) return nullptr;
        }
    }
    void insert(const char* k, PyObject* v) {
        if (2 * (used + 1) > slots.size()) {
            std::vector<Slot> old(slots.size() * 2, Slot{nullptr, nullptr});
            old.swap(slots);
            used = 0;
            for (const Slot& s : old)
                if (s.key) insert(s.key, s.value);
        }
        const size_t mask = slots.size() - 1;
        size_t i = hash(k) & mask;
        while (slots[i].key) i = (i + 1) & mask;
        slots[i] = {k, v};
        ++used;
    }
};

// ---------------------------------------------------------------------------
// Module state: the part that a module's own code reads. Every module of the package
// keeps a State (state.hpp), whose first part, at its start, is this; the objects in
// it are owned by the module and released when it is. The other parts are the
// engine's and are known only to the files that include state.hpp.
struct CoreState {
    Names n;
    InternMap* interned;  // names of the module's tables, by their C string
    void* data;           // the module's own data (module_data), NULL for a module without
    void clear();         // the names go (the data is the state's to clear and destroy)
};

struct State;
// The CoreState at the start of `st`, taken without the rest of State's definition
// (state.hpp asserts that it stands there).
[[gnu::always_inline]] inline CoreState* core(State* st) { return reinterpret_cast<CoreState*>(st); }
[[gnu::always_inline]] inline const Names& names(State* st) { return core(st)->n; }

// ---------------------------------------------------------------------------
// A module's own data: a type of the module's, named by its ZARN_MODULE, which the
// state holds after the engine's parts. It is made (value-initialised) as the
// module's load begins and destroyed with the module. It owns its objects by Refs
// and names each of them to `refs(each)`, so that the cyclic collector traverses and
// clears them as it does the state's other parts:
//
//   struct FrameData {
//       Ref frame_class;
//       std::array<Ref, 244> zeros;
//       template <class Each> void refs(Each&& each) {
//           each(frame_class);
//           for (Ref& z : zeros) each(z);
//       }
//   };
//   ZARN_MODULE(zarn_frame, kModuleDoc, exec, FrameData)
//
// The module's code reaches it by its type, module_data<FrameData>(st); nothing else
// names the type, which stands in the module's own file.
struct DataType {
    size_t size;
    size_t align;
    void (*make)(void* at);
    void (*destroy)(void* data);
    int (*visit)(void* data, visitproc visit, void* arg);
    void (*clear)(void* data);
};

template <class D>
inline constexpr DataType kDataType = {
    sizeof(D),
    alignof(D),
    [](void* at) { new (at) D(); },
    [](void* data) { static_cast<D*>(data)->~D(); },
    [](void* data, visitproc visit, void* arg) {
        int rc = 0;
        static_cast<D*>(data)->refs([&](const Ref& r) {
            if (!rc && r) rc = visit(r.get(), arg);
        });
        return rc;
    },
    [](void* data) { static_cast<D*>(data)->refs([](Ref& r) { r.reset(); }); },
};

// The DataType of ZARN_MODULE's optional argument: NULL without one.
template <class... D>
consteval const DataType* data_type_of() {
    static_assert(sizeof...(D) <= 1, "a module has one data type");
    if constexpr (sizeof...(D) == 0) {
        return nullptr;
    } else {
        static_assert((std::is_nothrow_default_constructible_v<D> && ...),
                      "a module's data is made without an error to report");
        static_assert(((alignof(D) <= alignof(std::max_align_t)) && ...),
                      "a module's data stands in the state's block, aligned as an allocation is");
        return &kDataType<D...>;
    }
}

// The module's own data, of the type its ZARN_MODULE names.
template <class D>
[[gnu::always_inline]] inline D& module_data(State* st) {
    return *static_cast<D*>(core(st)->data);
}

State* state_of(PyObject* module);
// Makes the module's data (of `data`, when not NULL), then fills the names and the
// function type; call first in a module's exec slot. Raises ImportError when the
// module is loaded under a name other than its own.
void state_init(PyObject* module, const DataType* data);
// `def` completed with the module state (its size, room for the module's data of
// `data` included, its traverse, clear and free), then PyModuleDef_Init(def): what a
// module's PyInit returns (ZARN_MODULE).
PyObject* module_def_init(PyModuleDef* def, const DataType* data);

PyObject* intern_slow(State* st, const char* name);
// The interned Python string for a name of the module's tables (borrowed; owned
// by the module state).
inline PyObject* intern(State* st, const char* name) {
    if (PyObject* v = core(st)->interned->find(name)) return v;
    return intern_slow(st, name);
}
// The interned Python string for the text from `start` up to `end`, a point of a
// dotted path of the module's tables (the map is keyed by `end`, where no name starts).
PyObject* intern_part_slow(State* st, const char* start, const char* end);
inline PyObject* intern_part(State* st, const char* start, const char* end) {
    if (PyObject* v = core(st)->interned->find(end)) return v;
    return intern_part_slow(st, start, end);
}

// ---------------------------------------------------------------------------
// Functions that behave as Python functions defined in the module (function.cpp):
// they bind as instance methods, take each parameter by position or keyword, and
// report bad calls with the texts of the host's compiled extension functions.
struct Call;
using Impl = PyObject* (*)(Call&);

// A call binds its arguments into Call::a, which holds this many.
constexpr int kMaxParams = 8;
// Declared only: a method definition with more parameters than that calls it, which
// stops the compile (every definition is made at compile time).
void method_has_more_than_kMaxParams_parameters();

struct MethodDef {
    const char* name;
    std::span<const char* const> params;  // self first, where there is one
    int nrequired;                        // leading parameters without a default
    Impl impl;
    const void* data = nullptr;           // what the implementation works from
    const char* doc = nullptr;

    consteval MethodDef(const char* name_, std::span<const char* const> params_, int nrequired_, Impl impl_,
                        const void* data_ = nullptr, const char* doc_ = nullptr)
        : name(name_), params(params_), nrequired(nrequired_), impl(impl_), data(data_), doc(doc_) {
        if (params.size() > static_cast<size_t>(kMaxParams)) method_has_more_than_kMaxParams_parameters();
    }
};

struct FuncObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const MethodDef* def;
    PyObject* module;    // owning module
    State* state;        // its state, and its namespace (borrowed: both live as long as the module)
    PyObject* globals;
    PyObject* name;
    PyObject* qualname;
    PyObject* modname;
    PyObject* doc;
    PyObject* closure;   // an object the function was made for, or NULL
    PyObject* defaults;  // tuple of defaults for the trailing optional parameters, or NULL (all None)
    PyObject* last_default;  // the last parameter's default, while `defaults` is not made; or NULL
    PyObject* dict;
    bool last_default_weak;  // `last_default` is a weak reference to the default (weaken_last_default)
};

struct Call {
    FuncObject* f;
    State* st;
    PyObject* globals;            // the module's namespace (borrowed)
    PyObject* a[kMaxParams];      // bound arguments (borrowed)
    // The field where the error now passing out of the call was met (see at_field).
    const char* field = nullptr;
    // The running thread's state, whose recursion counters the engine's levels take
    // from (recursion.hpp).
    PyThreadState* ts = nullptr;
    // Whether the call runs near the recursion limit, where the engine takes no
    // shortcut that stands for calls of the runtime's Python methods
    // (near_recursion_limit, told once the call's level is taken).
    bool near_limit = false;
    const Names& n() const { return names(st); }
    template <class T> const T& data() const { return *static_cast<const T*>(f->def->data); }
};

// A new function object of `module` for `def` (qualname e.g. "ZarnFrame._read").
Ref make_function(PyObject* module, const MethodDef* def, const char* qualname,
                  PyObject* closure = nullptr, PyObject* defaults = nullptr);

// A new function like `proto` (same definition and names) made for `closure`.
// Its last parameter defaults to `last_default` (the other optional ones to None); the
// tuple of its defaults is made when first asked for.
Ref clone_function(PyObject* proto, PyObject* closure, PyObject* last_default);
// From now on, holds the last parameter's default by a weak reference, unless the
// tuple of defaults has been made or the default takes none: a call that needs the
// default once it is gone raises ReferenceError. For a function that its default
// holds (a cycle), so that the two go as soon as nothing else holds the default.
void weaken_last_default(FuncObject* f);

// ---------------------------------------------------------------------------
// The field and record tables.

// The kinds of field, in the order of FK and of the engine's table of kinds
// (kinds.hpp), which has one row for each and says what the engine does with it:
//   U1, U2LE, U4LE, U4BE, S4LE   integers
//   BYTES        raw bytes of a fixed size
//   ASCII        strict ASCII text of a fixed size
//   BYTES_FULL   raw bytes to the end of the stream
//   ASCII_FULL   strict ASCII text to the end of the stream
//   U1_LIST      unsigned bytes to the end of the stream, as a list of ints
//   BITS         big-endian bit field of `size` bits
//   CUSTOM       handled by the record's own hooks
//   CHILD        a child record, built and read in the record's stream
//   CHILD_LIST   a list of child records
#define ZARN_FIELD_KINDS(X) \
    X(U1) X(U2LE) X(U4LE) X(U4BE) X(S4LE) X(BYTES) X(ASCII) X(BYTES_FULL) X(ASCII_FULL) X(U1_LIST) X(BITS) \
    X(CUSTOM) X(CHILD) X(CHILD_LIST)

enum class FK : uint8_t {
#define ZARN_KIND_ENUMERATOR(k) k,
    ZARN_FIELD_KINDS(ZARN_KIND_ENUMERATOR)
#undef ZARN_KIND_ENUMERATOR
};
// How many kinds there are: the rows that the table of kinds must have.
constexpr size_t kFieldKinds = 0
#define ZARN_KIND_ONE(k) +1
    ZARN_FIELD_KINDS(ZARN_KIND_ONE)
#undef ZARN_KIND_ONE
    ;

struct Record;
// An error that a method of a record raises, as its class's docstring lists it
// (record_doc): `method` is "_read()", "_check()" or "_write(io)", `what` the error
// and when it is raised ("ValueError when ...").
struct RaisesDoc {
    const char* method;
    const char* what;
};
struct CustomField {
    void (*read)(Call&, const Record&, PyObject* self);
    void (*write)(Call&, const Record&, PyObject* self);
    void (*check)(Call&, const Record&, PyObject* self);
    void (*fetch)(Call&, const Record&, PyObject* self);
    const char* doc = nullptr;  // what the field holds, for the class's docstring (record_doc)
    // The errors that the record's own code for the field raises, which the engine's
    // kinds of field do not tell, for the same docstring.
    std::span<const RaisesDoc> raises = {};
};

struct Field {
    const char* name;
    FK kind;
    int size = 0;                    // bytes for BYTES/ASCII, bits for BITS
    const char* enum_name = nullptr; // resolved against <owner>.<enum_name>
    bool as_bool = false;            // BITS: a truth value
    // BITS: a value the field cannot hold (an integer outside its width, a truth value
    // other than 0 and 1) is refused when written; BYTES sized by a parameter: a
    // negative size is refused when read. Both with the runtime's InvalidArgumentError,
    // before the stream is asked, so that no neighbouring bit or byte is touched.
    bool strict = false;
    std::string_view contents = {};  // fixed contents, validated when read and checked
    const char* path = nullptr;      // validation path
    const CustomField* custom = nullptr;
    // A field with `when_param` is read, written and checked only while
    // `self.<when_param> >= when_min`.
    const char* when_param = nullptr;
    long when_min = 0;
    // BYTES: the size `self.<size_param> + size_adjust` (overrides `size`).
    const char* size_param = nullptr;
    long size_adjust = 0;
    // CHILD and CHILD_LIST: the class `child_class` found on what the global
    // `child_owner` names (a module, or the class holding a nested record), both
    // looked up anew for every child built. A child is built with the values of the
    // record's attributes `child_args`, then the record's `_io`, and stored (or
    // appended) before (CHILD) or after (CHILD_LIST) it reads itself, so that a list
    // keeps only the children read whole.
    const char* child_owner = nullptr;
    const char* child_class = nullptr;
    std::span<const char* const> child_args = {};
    // CHILD_LIST: the number of children, `count` or the value of `self.<count_param>`,
    // taken once before the first is read; `_check` insists on it.
    int count = 0;
    const char* count_param = nullptr;
    // The presence test is `self.<when_param> > when_min` instead of `>=`.
    bool when_gt = false;
    // CHILD_LIST: with `item`, the list holds values read and written as the field
    // `*item` (a number or fixed-size bytes) in place of child records; `_check` also
    // insists on the size of fixed-size bytes. A name in `child_args` may be a path
    // through the record's children ("header.count").
    const Field* item = nullptr;
    // CHILD and CHILD_LIST: the parameters under which each child keeps the values
    // of `child_args`, in their order. `_check` insists that every child still holds
    // what the record gives it (`child.<param> != self.<arg>` fails, the child's
    // value found, the record's required).
    std::span<const char* const> child_params = {};
};

struct Record {
    const char* name;            // class name
    const char* qualname;        // e.g. "ZarnMessage.TimeRec"
    const char* owner;           // global naming the class that holds the record's enumerations
    const char* owner_attr;      // attribute of owner naming this class (nested records), or nullptr
    std::span<const char* const> params;  // own parameters, before _io/_parent/_root
    bool root_fallback;          // _root falls back to the record itself when false
    bool init_links_first;       // store _io/_parent/_root before the own parameters
    std::span<const Field> fields;
    const char* doc = nullptr;
    // Its place among the module's records, under which the state keeps what the
    // engine notes of its class: 0 for the module's top-level record, and for a record
    // nested in it the place that module_records gives it (define.hpp). Never set by hand.
    int index = 0;
    // Whether the record's Python takes each writer from `_io` before the value it
    // writes (`self._io.write_u1(self.x)`) rather than after it
    // (`_io, v = self._io, self.x; _io.write_u1(v)`).
    bool writer_first = false;
    // Whether the record's `_write__seq` first names its class through the module
    // global `owner` (and `owner_attr` on it), as the message's records do
    // (`ZarnMessage.TimeRec`); the others adopt `io` without looking anything up.
    bool write_names_class = false;
};

// What a module's state has room for: records (the top-level one and those nested
// in it, by their index) and enumerations. module_records and module_enums
// (define.hpp) hold a module's lists to them when it is compiled.
constexpr int kMaxRecords = 32;
constexpr int kMaxEnums = 16;

// A stream checked for writing straight into its BytesIO, carried from one run of
// fields to the next while no code but ours runs between them.
struct WriteCursor {
    Ref io;                  // the stream, as the record's `_io` gave it
    Ref bio;                 // its BytesIO
    Py_ssize_t size = 0;     // the stream's `_size`
    Py_ssize_t pos = 0;      // where the next byte goes
    bool valid = false;
    // Whether the stream's bit state is the one a run's bit writer leaves (bits_le
    // False, bits_write_mode True, no bits pending), stored by the run itself.
    bool bits_set = false;
};

// ---------------------------------------------------------------------------
// A module's top-level record, offered to the codecs that contain it: while its
// class is unchanged, building it and reading it need no Python-level calls. `ts`
// is the running thread's state (Call::ts): a record whose operations call other
// records' (recursion.hpp) takes a level of the engine's recursion on it for each
// operation, as the call of the method it stands for would be a frame.
struct RecordApi {
    // `cls(*args)`; NULL without an error set when `cls` is not the module's own
    // unchanged class, and the caller must call it.
    PyObject* (*construct)(PyObject* module, PyObject* cls, PyObject* const* args, Py_ssize_t nargs);
    // `obj._read()` for an instance of that class without attributes of its own
    // named like the method, whose attributes load without running code (a lookup
    // of the method that may run code is left to the caller's call, which makes it
    // once); 0 when not applicable (having run nothing), 1 done, -1 on error.
    int (*read)(PyThreadState* ts, PyObject* module, PyObject* obj);
    // `obj._read()` for an object that `construct` has just returned, before any
    // other code has run: it has no attributes of its own but those of __init__.
    // `bio`, when not NULL, is the BytesIO of its stream, a new runtime stream
    // at its start over the byte string `content`; `params`, when not NULL, are the
    // values of the record's parameters that `construct` was given. `notice`, when
    // not NULL, is called with `ctx` once before anything that could run code of the
    // caller's.
    int (*read_fresh)(PyThreadState* ts, PyObject* module, PyObject* obj, PyObject* bio, PyObject* content,
                      PyObject* const* params, void (*notice)(void*), void* ctx);
    // `obj._write__seq(io)`, like `read`; `cur`, when valid, is `io` as checked.
    // 2 when done without any call that could have run code of the caller's.
    int (*write)(PyThreadState* ts, PyObject* module, PyObject* obj, PyObject* io, WriteCursor* cur);
    // `obj._fetch_instances()`, like `read`.
    int (*fetch)(PyThreadState* ts, PyObject* module, PyObject* obj);
};
// Offers the module's API to the codecs of other modules, for its owner class, built
// from `r` and registered (define_record_class). It lives in the module's state, not
// in its namespace.
void publish_record_api(PyObject* module, const Record& r);
// The API that `module`, one of ours, offers; NULL for anything else.
const RecordApi* module_api(PyObject* module);

}  // namespace zarn
