// The layer every zarn_frame_protocol extension module shares: module state with
// interned names and cached runtime objects, functions that bind as instance methods,
// argument parsing, class and enumeration building, and the record engine.
#pragma once
#include "cpython.hpp"
#include "ref.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

struct Record;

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
    X(_raw_data) X(data) X(__name__) X(_value_)                                               \
    X(__setattr__) X(super) X(handler) X(_dirty) X(fget) X(__call__) X(__new__) X(_missing_)  \
    X(__get__) X(_member_map_)

struct Names {
#define ZARN_DECLARE_NAME(n) PyObject* n;
    ZARN_NAMES(ZARN_DECLARE_NAME)
#undef ZARN_DECLARE_NAME
};

// The attributes that KaitaiStream.__init__ gives a stream, in its order (`_size`
// only when the stream could tell its size).
constexpr int kStreamInitAttributes = 8;
inline std::array<PyObject*, kStreamInitAttributes> stream_init_names(const Names& n) {
    return {n._io, n.bits_left, n.bits, n.bits_le, n.bits_write_mode, n.write_back_handler, n.child_streams, n._size};
}

// ---------------------------------------------------------------------------
// Module state. Every module of the package keeps one of these; the objects in it
// are owned by the module and released when it is.
constexpr int kExtraSlots = 16;
constexpr uint64_t kStateMagic = 0x7A61726E53746174ull;  // tells our modules' states from others'

// A class as it was when noted: its version tag then, and the items of the namespaces
// of its MRO. A change to the class, or to a base, drops its tag; when the content
// is again what was noted (a patch undone), the class counts as unchanged again.
// The noted items are C++-side (no Python object that a caller could reach and
// edit), and hold their keys and values: whatever the engine takes from a class
// while it is unchanged stays alive.
struct WatchSnapshot;
struct Watch {
    PyObject* cls = nullptr;        // owned
    WatchSnapshot* snap = nullptr;  // owned
    unsigned tag = 0;
};
// Notes `cls` (replacing what `w` held); a class that cannot be watched is never
// unchanged.
void watch_set(Watch& w, PyObject* cls);
void watch_clear(Watch& w);
int watch_visit(const Watch& w, visitproc visit, void* arg);
// True when `cls` is the watched class and its content, and that of its bases, is
// as noted. Runs no code of the caller's and never raises.
bool watch_slow(Watch& w);
[[gnu::always_inline]] inline bool watch_holds(Watch& w, PyObject* cls) {
    if (!cls || cls != w.cls) return false;
    auto* tp = reinterpret_cast<PyTypeObject*>(cls);
    if (w.tag && cpython::type_version(tp) == w.tag) return true;
    return watch_slow(w);
}

// A Python function as noted: while its code and defaults are the same objects, a
// call of it runs what it ran then. (A class's watch tells that the class still
// holds the function; this tells that nobody rewrote the function in place.)
struct FunctionPin {
    PyObject* fn = nullptr;  // owned, as are the two below
    PyObject* code = nullptr;
    PyObject* defaults = nullptr;
};
// Notes `fn` (the function behind a static or class method); anything else is
// never held.
void pin_set(FunctionPin& p, PyObject* fn);
void pin_clear(FunctionPin& p);
int pin_visit(const FunctionPin& p, visitproc visit, void* arg);
inline bool pin_holds(const FunctionPin& p) {
    if (!p.fn) return false;
    return cpython::func_code(p.fn) == p.code && cpython::func_defaults(p.fn) == p.defaults;
}

struct State {
    uint64_t magic;           // kStateMagic: the state of one of our modules
    const struct RecordApi* api;  // the record API the module offers, or NULL
    PyTypeObject* func_type;  // our function type (heap type of this module)
    Names n;
    // The runtime's objects as they were when the module loaded. They serve only to
    // recognise the runtime stream, so that the fast paths can be taken.
    PyObject* ks_stream;       // kaitaistruct.KaitaiStream
    Watch ks_watch;            // it, while unchanged
    PyObject* resolve_enum;    // the function behind KaitaiStream.resolve_enum
    FunctionPin resolve_pin;   // it, as noted
    // Its shared keys when their first eight are the attributes of its __init__,
    // and where `_io`, `bits_left`, `bits` and `_size` stand among them.
    const void* ks_keys;
    uint8_t ks_slots[4];
    // Whether, when noted, its __new__ was object's, its stores the generic store and
    // it had no attribute named like one of its __init__'s: while it is unchanged, a
    // new stream is then made by object's __new__ with its attributes straight beside
    // the instance.
    bool ks_init_straight;
    // The struct base's __setattr__ hook: its function, its code and its module's
    // namespace, whose version tells when a name it looks up may have changed.
    PyObject* rw_struct;
    PyObject* rw_setattr;
    PyObject* rw_setattr_code;
    PyObject* rw_globals;
    uint64_t rw_globals_version;
    uint64_t rw_builtins_version;  // and that of its builtins, where `super` is found
    // Record types whose attribute stores last ran that hook unchanged (see store()).
    static constexpr int kHookTypes = 64;
    PyTypeObject* hook_types[kHookTypes];
    unsigned hook_tags[kHookTypes];
    PyObject* bytesio;         // the C type _io.BytesIO itself, NULL when there is none
    // Its read, seek, tell, write and getvalue methods, taken from that type (which is
    // immutable), so that a bare BytesIO's calls need no lookup; NULL without it.
    PyObject* bytesio_read;
    PyObject* bytesio_seek;
    PyObject* bytesio_tell;
    PyObject* bytesio_write;
    PyObject* bytesio_getvalue;
    // Whether a bare BytesIO's position and content may be read, and moved as its own
    // methods move them, where they lie (layout::BytesIOObject), as the module's load
    // found BytesIO laid out so.
    bool bytesio_layout;
    PyObject* small_zero;      // the int 0
    PyObject* empty_tuple;
    PyObject* extra[kExtraSlots];  // module-specific cached objects (none of them mutable)
    void* interned;                // names of the module's tables, by their C string
    void* trace_lines;             // the lines that traceback entries of the module show (trace.cpp)
    // The module's own enumerations and their version tags when made: members of
    // these, while unchanged, give their value without the `value` property's call.
    static constexpr int kMaxEnums = 16;
    PyObject* enums[kMaxEnums];
    PyObject* enum_maps[kMaxEnums];    // their _value2member_map_
    PyObject* enum_members[kMaxEnums]; // their _member_map_
    const char* enum_names[kMaxEnums];
    Watch enum_watch[kMaxEnums];
    int n_enums;
    // What a call of one of them and a member's `value` run, as when the first was
    // made: their metaclass, the class of Enum's `value` property, that property,
    // and the functions that these run (EnumType.__call__, Enum.__new__,
    // Enum._missing_, the property's __get__ and its getter). While all of it is as
    // noted, `en(v)` is the value map's member and `member.value` its `_value_`.
    Watch enum_meta_watch;
    Watch enum_property_watch;
    PyObject* enum_value_property;
    enum { kPinCall, kPinNew, kPinMissing, kPinGet, kPinGetter, kEnumPins };
    FunctionPin enum_pins[kEnumPins];
    // The class that holds the module's enumerations, and the version tags of it and
    // of KaitaiStream when recorded: while they hold, names looked up on them are
    // the ones recorded here.
    PyObject* owner_cls;
    Watch owner_watch;
    const Record* owner_record;  // the record the owner class was built from, when published
    // The module's record classes, by their Record's index, as built: an instance of
    // one of them, unchanged, has no attribute hook or descriptor of anyone else's,
    // so the engine may move its fields without calls that could run caller code.
    static constexpr int kMaxRecords = 32;
    Watch record_watch[kMaxRecords];
    // Whether the class, as built, has no attribute named like a name its record
    // stores (see stores_generic).
    bool record_names_free[kMaxRecords];
    // Where `_io`, `_parent` and `_root` last went beside an instance of each (hints
    // for store_generic).
    int8_t link_slots[kMaxRecords][3];
    // Module globals as last found in the module's dict, valid while the dict's
    // version is the one recorded (any change to the dict gives it a new one).
    struct GlobalSlot {
        PyObject* dict;
        PyObject* name;
        PyObject* value;  // borrowed: the dict holds it while its version stands
        uint64_t version;
    };
    static constexpr int kGlobalSlots = 32;
    GlobalSlot globals_seen[kGlobalSlots];
    // Runs of fixed fields whose every field is read (no condition, no computed
    // size), by their first field: the same for every record read.
    struct RunShape {
        const struct Field* first;
        size_t size;
        size_t total_bits;
        bool fixed;     // no condition, no computed size, and its fields split on byte bounds
        bool has_bits;
        bool any_enum;
        PyObject* names[16];  // the fields' interned names (borrowed from the state), when fixed
        int8_t slots[16];     // where their values were last stored beside an instance (see store_generic)
    };
    static constexpr int kRunShapes = 32;
    RunShape run_shapes[kRunShapes];
    // The version of each of the module's enumerations' value maps when it was last
    // seen to hold plain int keys only (0: not yet), so that looking a plain int up
    // in it runs no code.
    uint64_t enum_map_seen[kMaxEnums];
    // The last namespace whose general table namespace_str_keys looked through (not
    // owned: compared only), its version then, and whether its keys were all str.
    PyObject* general_dict;
    uint64_t general_version;
    bool general_str_keys;
};

// Records `cls` as the class holding the module's enumerations.
void set_owner(PyObject* module, PyObject* cls);
// True while `cls` is the module's owner class, unchanged.
inline bool owner_unchanged(State* st, PyObject* cls) { return watch_holds(st->owner_watch, cls); }
// Records `cls` as the class built from `r` (whose index is unique in its module).
void register_record_class(PyObject* module, PyObject* cls, const Record& r);
// True when `obj` is an instance of the class built from `r`, unchanged.
bool own_instance(State* st, const Record& r, PyObject* obj);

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
// class is unchanged, building it and reading it need no Python-level calls.
struct RecordApi {
    // `cls(*args)`; NULL without an error set when `cls` is not the module's own
    // unchanged class, and the caller must call it.
    PyObject* (*construct)(PyObject* module, PyObject* cls, PyObject* const* args, Py_ssize_t nargs);
    // `obj._read()` for an instance of that class without attributes of its own
    // named like the method, whose attributes load without running code (a lookup
    // of the method that may run code is left to the caller's call, which makes it
    // once); 0 when not applicable (having run nothing), 1 done, -1 on error.
    int (*read)(PyObject* module, PyObject* obj);
    // `obj._read()` for an object that `construct` has just returned, before any
    // other code has run: it has no attributes of its own but those of __init__.
    // `bio`, when not NULL, is the BytesIO of its stream, a new runtime stream
    // at its start over the byte string `content`; `params`, when not NULL, are the
    // values of the record's parameters that `construct` was given. `notice`, when
    // not NULL, is called with `ctx` once before anything that could run code of the
    // caller's.
    int (*read_fresh)(PyObject* module, PyObject* obj, PyObject* bio, PyObject* content, PyObject* const* params,
                      void (*notice)(void*), void* ctx);
    // `obj._write__seq(io)`, like `read`; `cur`, when valid, is `io` as checked.
    // 2 when done without any call that could have run code of the caller's.
    int (*write)(PyObject* module, PyObject* obj, PyObject* io, WriteCursor* cur);
    // `obj._fetch_instances()`, like `read`.
    int (*fetch)(PyObject* module, PyObject* obj);
};
// Offers the module's API to the codecs of other modules, for its owner class, built
// from `r` and registered (define_record_class). It lives in the module's state, not
// in its namespace.
void publish_record_api(PyObject* module, const Record& r);
// The API that `module`, one of ours, offers; NULL for anything else.
const RecordApi* module_api(PyObject* module);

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

PyObject* intern_slow(State* st, const char* name);

// The interned Python string for a name of the module's tables (borrowed; owned
// by the module state).
inline PyObject* intern(State* st, const char* name) {
    if (PyObject* v = static_cast<const InternMap*>(st->interned)->find(name)) return v;
    return intern_slow(st, name);
}
// The interned Python string for the text from `start` up to `end`, a point of a
// dotted path of the module's tables (the map is keyed by `end`, where no name starts).
PyObject* intern_part_slow(State* st, const char* start, const char* end);
inline PyObject* intern_part(State* st, const char* start, const char* end) {
    if (PyObject* v = static_cast<const InternMap*>(st->interned)->find(end)) return v;
    return intern_part_slow(st, start, end);
}

State* state_of(PyObject* module);
// Fills the names and the function type; call first in a module's exec slot. Raises
// ImportError when the module is loaded under a name other than its own.
void state_init(PyObject* module);
int state_traverse(PyObject* module, visitproc visit, void* arg);
int state_clear(PyObject* module);
void state_free(void* module);

// Links between the core's own files, not for the modules: the function type, made
// for a module's state, and a call of one of our functions, for fast construction
// (function.cpp); a module's fast classes, dropped with its state (construct.cpp).
PyTypeObject* new_function_type(PyObject* module);
PyObject* func_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
void forget_fast_classes(PyObject* module);

// ---------------------------------------------------------------------------
// Functions that behave as Python functions defined in the module: they bind as
// instance methods, take each parameter by position or keyword, and report bad calls
// with the texts of the host's compiled extension functions.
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
    const Names& n() const { return st->n; }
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

// The name bound in the module's namespace, or in the builtins; NameError otherwise.
Ref global(Call& c, PyObject* name);
// `d[name]` (borrowed) for a dict that lives as long as the module, such as a module's
// namespace; remembered until the dict changes. NULL when absent or on an error, and
// (without looking) when `d` holds a key other than a str, whose __eq__ a lookup
// could run: the caller then looks the name up its own way.
PyObject* dict_get_seen(State* st, PyObject* d, PyObject* name);
// The version of a dict: every change to its content gives it a new one.
inline uint64_t dict_version(PyObject* d) { return cpython::dict_version(d); }
// Whether looking an exact str up in the exact dict `d` runs no code: all its keys
// are exact str (see cpython.hpp). False where that cannot be told.
bool str_keys_only(PyObject* d);
// The same for a module's namespace `d`, its keys looked at when its table cannot
// tell (once after each change of the dict).
bool namespace_str_keys(State* st, PyObject* d);
// Whether looking an exact str up on the class `tp` (_PyType_Lookup, an attribute's
// class lookup) runs no code: the namespace of every class of its MRO is a dict of
// str keys only. Runs no code itself.
bool lookups_quiet(State* st, PyTypeObject* tp);
// Whether looking an exact int up in the exact dict `d` runs no code: all its keys
// are exact ints or bools.
bool int_keys_only(PyObject* d);
Ref global(PyObject* globals, PyObject* name);
// Whether looking a name up in the module's namespace (as global() does) runs no
// code: the namespace is a dict of str keys only. Otherwise any lookup in it may
// run a key's __eq__, a point where code of the caller's runs (docs/engine.md).
bool globals_quiet(Call& c);

// ---------------------------------------------------------------------------
// Class building, as a class statement does it.
struct Member {
    const char* name;
    Ref value;
};
// Lets calls of `cls`, a record class built here and registered, skip the generic
// type call while the class is unchanged.
void fast_construct(PyObject* module, PyObject* cls);
Ref make_class(PyObject* module, const char* name, const char* qualname, const char* doc,
               PyObject* bases, std::vector<Member>& members);
struct EnumItem {
    const char* name;
    long value;
};
// `doc`, when given, is the enumeration's `__doc__`, set before anything is noted of it.
Ref make_enum(PyObject* module, PyObject* enum_base, const char* modname, const char* name, const char* qualname,
              std::span<const EnumItem> items, const char* doc = nullptr);
// The enumeration `name` (qualified `qualname`) of the module, built on the `Enum` its
// namespace binds, as a class member.
Member enum_member(PyObject* module, const char* name, const char* qualname, std::span<const EnumItem> items,
                   const char* doc = nullptr);
// A member's `value`, as `member.value` gives it.
Ref enum_value(State* st, PyObject* member);
// True while a call of the module's enumeration `i` runs what it ran when made: a
// value its value map holds then gives that member, a plain int it does not hold
// raises ValueError. Runs no code.
bool enum_call_pinned(State* st, int i);
// True while KaitaiStream.resolve_enum, `resolve`, is the runtime's function as noted.
inline bool resolve_pinned(State* st, PyObject* resolve) {
    return resolve && resolve == st->resolve_enum && pin_holds(st->resolve_pin);
}
// The same for a member of one of the module's own enumerations, unchanged, taken
// without a call; false (nothing set) otherwise.
bool own_enum_value(State* st, PyObject* member, Ref& out);

// Import helpers with the host's errors.
Ref import_module(const char* name);
// `from <modname> import a, b, ...` (relative when `level` > 0) into the module's
// namespace: one import, then each name bound in turn, so that a missing name stops
// the load with the names before it already bound.
void from_import(PyObject* module, const char* modname, std::initializer_list<const char*> names, int level = 0);
// The value of `from <modname> import <name>` run in the namespace `globals`,
// bound nowhere (a function's own import).
Ref import_from(PyObject* globals, const char* modname, const char* name, int level = 0);
// `from <modname> import <name> as <alias>` into the module's namespace.
void from_import_as(PyObject* module, const char* modname, const char* name, const char* alias, int level = 0);
// The name `attr` taken from a module that a from-import has just imported, with the
// host's fallback to an imported submodule and its "cannot import name" ImportError.
Ref import_attr(PyObject* mod, PyObject* attr);
// The runtime's API-version guard; raises the host's Exception when too old.
void api_version_guard(PyObject* kaitaistruct);
// The common start of a codec module: binds kaitaistruct, ReadWriteKaitaiStruct,
// KaitaiStream and BytesIO (and Enum when asked), then runs the guard.
void load_runtime(PyObject* module, bool with_enum);
// Notes the runtime's KaitaiStream class as it is now, for the fast paths.
void note_runtime(State* st, PyObject* ks);
// True while `ks` is that class, unchanged since it was noted: its methods are
// then the runtime's own.
bool runtime_stream_unchanged(State* st, PyObject* ks);

// `raise obj`, as the interpreter does it.
[[noreturn]] void raise_object(PyObject* obj);

// ---------------------------------------------------------------------------
// Errors raised by codecs, taken from the runtime module bound as `kaitaistruct` at
// the moment of raising.
// The class of `raise kaitaistruct.ConsistencyError(...)`, looked up as that does,
// and the error of that class raised with the values given.
Ref consistency_class(Call& c);
[[noreturn]] void raise_consistency_as(Call& c, PyObject* cls, const char* field, PyObject* actual,
                                       PyObject* expected);
// `raise kaitaistruct.ConsistencyError(field, actual=<actual_of()>, expected=<expected_of()>)`
// in Python's order: the class first, then the two values, each computed anew.
template <class Actual, class Expected>
[[noreturn]] void raise_inconsistent(Call& c, const char* field, Actual&& actual_of, Expected&& expected_of) {
    Ref cls = consistency_class(c);
    Ref actual = actual_of();
    Ref expected = expected_of();
    raise_consistency_as(c, cls.get(), field, actual.get(), expected.get());
}

// ---------------------------------------------------------------------------
// Error locations (trace.cpp). As an error passes out of a record's read, write or
// check, its traceback gets an entry for `function` (e.g. "ZarnFrame._read") at a
// line that names `field`, when given. The exception itself is left as it is.
void add_trace(Call& c, const char* function, const char* field);
void add_trace(Call& c, PyObject* function, const char* field);
// The entry for `<r.qualname>.<op>` at the field noted in `c`, which it then forgets.
void add_trace(Call& c, const Record& r, const char* op);
void trace_lines_free(State* st);
// Runs `body`, the operation `op` (e.g. "_read") of record `r` called without its
// method: an error passing out of it gets the entry that the method's call adds.
template <class F>
inline void as_operation(Call& c, const Record& r, const char* op, F&& body) {
    try {
        body();
    } catch (const PyErrorSet&) {
        add_trace(c, r, op);
        throw;
    }
}
// Runs `body`; an error passing out of it was met at `field`, unless a step inside
// already said where. Costs nothing while no error passes.
template <class F>
inline void at_field(Call& c, const char* field, F&& body) {
    try {
        body();
    } catch (const PyErrorSet&) {
        if (!c.field) c.field = field;
        throw;
    }
}

// ---------------------------------------------------------------------------
// Stream access. Calls go to the stream's methods; the fast paths apply only to the
// runtime's own KaitaiStream over a bare BytesIO with an empty bit buffer.
Ref call_method(PyObject* obj, PyObject* name);
Ref call_method(PyObject* obj, PyObject* name, PyObject* arg);
Ref call_method(PyObject* obj, PyObject* name, PyObject* a1, PyObject* a2);
Ref getattr(PyObject* obj, PyObject* name);
// A method as `obj.<name>(...)` takes it, looked up once as the interpreter does it
// (the class's function, to be called with `obj` first, unless the instance has an
// attribute of that name).
struct Method {
    Ref fn;
    bool self_first = false;
    // The definition of the function found, when it is one of the module's own
    // functions (the module whose state is `st`), to be called with `obj` first:
    // running its implementation in place is then what the call would do.
    const MethodDef* own(State* st) const;
    Ref call(PyObject* obj) const;
    Ref call(PyObject* obj, PyObject* arg) const;
};
Method find_method(PyObject* obj, PyObject* name);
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
// of `r`: those names may then be stored with store_generic.
bool stores_generic(State* st, const Record& r, PyObject* obj);
// Whether dropping a reference to `v` runs no code: nothing is dropped (NULL), `v`
// is a value whose release runs none (None, an exact int, bool, bytes or str), or
// others hold it too.
bool drops_quietly(PyObject* v);
// Whether loading an attribute of `obj` by an exact str name (one its class has no
// descriptor for) runs no code: its class keeps the generic lookup, and its
// attributes are kept beside it or in a dict of exact str keys only. A dict that
// ever held another key may hold one whose __eq__ runs code of the caller's.
bool loads_quietly(PyObject* obj);
// `obj.<name>` (borrowed) for an object that stores_generic holds for and `name` one
// of those names, when it stands among its attributes and loads_quietly(obj) holds;
// NULL without an error otherwise (the generic lookup then tells). Runs no code.
PyObject* load_lying(PyObject* obj, PyObject* name);
// Whether `obj` has an attribute of its own named `name` (an exact str), told
// without running code: 1 when it has, 0 when it has none, -1 when that cannot be
// told so (loads_quietly(obj) does not hold, say).
int has_instance_attribute(PyObject* obj, PyObject* name);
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
bool store_quiet(PyObject* obj, PyObject* name, PyObject* value, int8_t* slot = nullptr);
// The same store, made the generic way when store_quiet cannot make it; false
// then, as it may have run code, so that stores_generic must be asked again.
bool store_generic(PyObject* obj, PyObject* name, PyObject* value, int8_t* slot = nullptr);
// `self.<name> = v` for a name of `r`: through store_generic while `plain` (what
// stores_generic last said of `self`) holds, asking again after a store that may have
// run code; through store() otherwise. True when the store ran nothing but the
// generic store, so that `self.<name>` is `v`.
inline bool store_field(State* st, const Record& r, PyObject* self, PyObject* name, PyObject* v, bool& plain,
                        int8_t* slot = nullptr) {
    if (!plain) {
        store(st, self, name, v);
        return false;
    }
    if (store_generic(self, name, v, slot)) return true;
    plain = stores_generic(st, r, self);
    return false;
}
// Notes the struct base class (after the runtime's import).
void note_struct_base(State* st, PyObject* rw);
// `v` as a Py_ssize_t when it is a plain int that fits; never leaves an error set.
bool as_ssize(PyObject* v, Py_ssize_t& out);
// `a <op> b` as Python's operator gives it, taken for its truth.
bool compare(PyObject* a, PyObject* b, int op);
// `full_size - pos`, the room that _ensure_bytes_left_to_write measures before a
// write, into `room`; false when the difference does not fit a Py_ssize_t (a
// `_size` of the caller's, such as -2**63), where only Python's own arithmetic, in
// the stream's own call, may judge.
inline bool room_left(Py_ssize_t full_size, Py_ssize_t pos, Py_ssize_t& room) {
    return !__builtin_sub_overflow(full_size, pos, &room);
}

struct FastStream {
    Ref bio;                  // the stream's BytesIO
    PyObject* size = nullptr;  // its `_size`, borrowed: the stream holds it until code of the caller's runs
    FastStream() = default;
    FastStream(const FastStream&) = delete;
    FastStream& operator=(const FastStream&) = delete;
    ZARN_INLINE ~FastStream() {}  // on every run of the engine: never a call
};
// True when `stream` may be driven through its BytesIO directly: the runtime's
// KaitaiStream, unchanged, with no attribute of its own but those its __init__ sets,
// over a bare BytesIO without attributes of its own, its bit buffer empty. Runs no
// code of the caller's.
bool fast_stream(State* st, PyObject* stream, FastStream& fs);
// `stream.<name>`, one of the attributes its __init__ sets, for a stream that
// fast_stream took: where it lies beside the instance (the runtime's class, unchanged,
// has no descriptor of those names), else looked up.
Ref stream_attribute(PyObject* stream, PyObject* name);
// Reads up to n bytes straight from the BytesIO; returns NULL-free Ref of bytes.
Ref bio_read(State* st, PyObject* bio, Py_ssize_t n);
Py_ssize_t bio_tell(State* st, PyObject* bio);
void bio_seek(State* st, PyObject* bio, Py_ssize_t pos);
void bio_write(State* st, PyObject* bio, PyObject* data);
// The same for a byte string just made and held by nobody else, which the BytesIO
// may come to hold itself (`data` is then emptied).
void bio_write_new(State* st, PyObject* bio, Ref& data);
Ref bio_getvalue(State* st, PyObject* bio);
// Moves the BytesIO back by `k` bytes (none when k <= 0).
void bio_unread(State* st, PyObject* bio, Py_ssize_t k);

// `o.<names[i]> = values[i]` for each name in turn, for `o` a new instance (nothing
// stored in it yet) of a class whose stores are the generic store and which has no
// attribute of those names (stores_straight): straight beside the instance where its
// class keeps attributes so. Runs no code of the caller's.
void store_new(PyObject* o, std::span<PyObject* const> names, PyObject* const* values);
// Whether `tp` is such a class for `names`.
bool stores_straight(PyTypeObject* tp, std::span<PyObject* const> names);
// KaitaiStream.__init__(bio)'s stores, in its order, straight into `s`, a new
// instance of the runtime's stream class (unchanged since noted, ks_init_straight) over
// `bio` of `size` bytes.
void init_new_stream(State* st, PyObject* s, PyObject* bio, Py_ssize_t size);
// `obj.<method>(<arguments>)` in Python's order: the object (here `self.<io_name>`),
// then its method, looked up as a method call looks it up; the arguments are
// computed after that, then the call is made.
class StreamCall {
public:
    StreamCall(PyObject* self, PyObject* io_name, PyObject* method) : StreamCall(getattr(self, io_name), method) {}
    StreamCall(Ref io, PyObject* method) : io_(std::move(io)), m_(find_method(io_.get(), method)) {}
    Ref operator()(PyObject* a1 = nullptr, PyObject* a2 = nullptr) {
        PyObject* args[] = {io_.get(), a1, a2};
        const size_t nargs = a2 ? 2 : a1 ? 1 : 0;
        if (m_.self_first) return Ref::check(PyObject_Vectorcall(m_.fn.get(), args, nargs + 1, nullptr));
        return Ref::check(PyObject_Vectorcall(m_.fn.get(), args + 1, nargs, nullptr));
    }

    // Whether the method found is the function `fn`, found on the object's class.
    bool found(PyObject* fn) const { return m_.self_first && m_.fn.get() == fn; }
    // The object the method was taken from.
    PyObject* object() const { return io_.get(); }

private:
    Ref io_;
    Method m_;
};
// Reads the fields of `r` from `from` on, as rec_read does, after the caller has read
// and stored the field before them itself: that field's fixed contents, if any, are
// tested first.
void rec_read_on(Call& c, const Record& r, PyObject* self, size_t from);

// `bytearray(size)` (size >= 0) as Python makes it: the empty object first, whole, then
// its room of zeros. (PyByteArray_FromStringAndSize gives up an object that is not yet
// whole when the room cannot be had, and its release then reads memory never set.)
Ref zeroed_bytearray(Py_ssize_t size);
// Whether `ks(bio_cls(data))` makes the stream with the runtime's own classes, unchanged.
bool runtime_stream_classes(State* st, PyObject* ks, PyObject* bio_cls, PyObject* data);
// `ks(bio_cls(data))`, the classes as the caller looked them up; `plain`, when given,
// tells whether the runtime's own classes made it (so no code of the caller's ran).
// `bio`, when given, receives the new BytesIO (borrowed from the stream) for a runtime stream.
Ref new_stream_of(Call& c, PyObject* ks, PyObject* bio_cls, PyObject* data, bool* plain = nullptr,
                  PyObject** bio = nullptr);
// KaitaiStream(BytesIO(data)) through the module's names, each looked up once.
Ref new_stream(Call& c, PyObject* data, bool* plain = nullptr, PyObject** bio = nullptr);
// The stream's pos(), seek(n) and write_bytes(b), through its BytesIO when that is
// the same. The method given as a StreamCall was taken before its argument was
// computed, as `stream.seek(<expression>)` takes it: it is the one called, unless it
// is still the runtime stream's own.
Ref stream_pos(State* st, PyObject* stream);
void stream_seek(State* st, StreamCall& seek, PyObject* target);
void stream_write_bytes(State* st, PyObject* stream, PyObject* data);
void stream_write_bytes(State* st, StreamCall& write, PyObject* data);
// stream.to_byte_array(): its whole content.
Ref stream_content(State* st, PyObject* stream);

// ---------------------------------------------------------------------------
// The record engine.
enum class FK : uint8_t {
    U1, U2LE, U4LE, U4BE, S4LE,  // integers
    BYTES,       // raw bytes of a fixed size
    ASCII,       // strict ASCII text of a fixed size
    BYTES_FULL,  // raw bytes to the end of the stream
    ASCII_FULL,  // strict ASCII text to the end of the stream
    U1_LIST,     // unsigned bytes to the end of the stream, as a list of ints
    BITS,        // big-endian bit field of `size` bits
    CUSTOM,      // handled by the record's own hooks
    CHILD,       // a child record, built and read in the record's stream
    CHILD_LIST,  // a list of child records
};

struct Record;
struct CustomField {
    void (*read)(Call&, const Record&, PyObject* self);
    void (*write)(Call&, const Record&, PyObject* self);
    void (*check)(Call&, const Record&, PyObject* self);
    void (*fetch)(Call&, const Record&, PyObject* self);
    const char* doc = nullptr;  // what the field holds, for the class's docstring (record_doc)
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
    int index = 0;               // unique among the module's records, below State::kMaxRecords
    // Whether the record's Python takes each writer from `_io` before the value it
    // writes (`self._io.write_u1(self.x)`) rather than after it
    // (`_io, v = self._io, self.x; _io.write_u1(v)`).
    bool writer_first = false;
    // Whether the record's `_write__seq` first names its class through the module
    // global `owner` (and `owner_attr` on it), as the message's records do
    // (`ZarnMessage.TimeRec`); the others adopt `io` without looking anything up.
    bool write_names_class = false;
};


// The engine's operations.
void rec_init(Call& c, const Record& r, PyObject* self, PyObject* const* args);
// The content of a record's stream, when known: its BytesIO stands at `pos` of `buf`.
// Fields read from it while `valid`; anything else clears `valid`.
struct KnownContent {
    Ref bio;
    const char* buf = nullptr;
    Py_ssize_t len = 0;
    Py_ssize_t pos = 0;
    PyObject* const* params = nullptr;  // the record's parameter values, when known
    bool valid = false;
    // Called once before the read does anything that could run code of the caller's.
    void (*notice)(void*) = nullptr;
    void* ctx = nullptr;
    void before_foreign() {
        if (notice) std::exchange(notice, nullptr)(ctx);
    }
};
void rec_read(Call& c, const Record& r, PyObject* self, KnownContent* known = nullptr);
void rec_write(Call& c, const Record& r, PyObject* self, PyObject* io);
// The locals `_io, v` of a record's Python write that takes each field as
// `_io, v = self._io, <value>` and then calls `_io.<writer>(v)` (a record not
// writer_first): each pair stays held until the next replaces it, the last until the
// method returns, and the finalisers of what they drop run then.
struct WriteLocals {
    Ref v;   // declared before `io`, so that `io` goes first, as `_io` does before `v`
    Ref io;
    // `_io, v = io, v`, both taken: the old `_io` goes, then the old `v`.
    void assign(Ref new_io, Ref new_v) {
        io = std::move(new_io);
        v = std::move(new_v);
    }
};

// Writes a run of fixed fields of `r` (after the base step), keeping `cur` when given.
// True when it went in one piece, with no call that could run code of the caller's. `locals`, when given, are the `_io, v` of the record's Python
// write (a record not writer_first).
bool rec_write_run(Call& c, const Record& r, std::span<const Field> run, PyObject* self, WriteCursor* cur,
                   WriteLocals* locals = nullptr);
// Writes `fields` of `r`; true when every one went as above.
bool rec_write_fields(Call& c, const Record& r, std::span<const Field> fields, PyObject* self,
                      WriteCursor* cur = nullptr);
void rec_check(Call& c, const Record& r, PyObject* self);
void rec_fetch(Call& c, const Record& r, PyObject* self);
// The base step of writing: the class lookups (write_names_class), then adopting
// `io` as `_io`. True when that ran no code of the caller's: the lookups found
// their names without a call or a key's __eq__, the old stream dropped quietly.
bool rec_write_base(Call& c, const Record& r, PyObject* self, PyObject* io);

// One value of field `f` read from `self._io` (its enumeration resolved), and the
// name of the stream's method that writes one as field `f` (numbers and fixed-size
// bytes).
Ref read_value(Call& c, const Record& r, const Field& f, PyObject* self);
PyObject* value_writer(Call& c, const Field& f);

// Child records (fields of the kinds CHILD and CHILD_LIST), as the engine's field
// steps call them once the field's presence test has held.
void child_read(Call& c, const Record& r, const Field& f, PyObject* self);
// `cur`, when given, is the record's stream as last checked: children of our own
// modules write on with it while no code of the caller's can have run.
void child_write(Call& c, const Record& r, const Field& f, PyObject* self, WriteCursor* cur = nullptr);
void child_check(Call& c, const Record& r, const Field& f, PyObject* self);
void child_fetch(Call& c, const Record& r, const Field& f, PyObject* self);

// The engine's methods; each takes its Record from MethodDef::data.
PyObject* meth_init(Call& c);
PyObject* meth_read(Call& c);
PyObject* meth_fetch(Call& c);
PyObject* meth_write(Call& c);
PyObject* meth_check(Call& c);
inline constexpr const char* kSelfParams[] = {"self"};
inline constexpr const char* kWriteParams[] = {"self", "io"};
inline constexpr const char* kLinkParams[] = {"self", "_io", "_parent", "_root"};

struct RecordMethods {
    MethodDef init, read, fetch, write, check;
};
// Declared only, as above: a record's `init_params` other than its own parameters and
// the four around them stops the compile.
void init_params_differ_from_the_record_params();
// The five methods of a record; `init_params` is self, the record's own parameters,
// then _io, _parent and _root.
consteval RecordMethods record_methods(const Record& r, std::span<const char* const> init_params) {
    if (init_params.size() != r.params.size() + 4) init_params_differ_from_the_record_params();
    return RecordMethods{
        {"__init__", init_params, 1 + static_cast<int>(r.params.size()), meth_init, &r},
        {"_read", kSelfParams, 1, meth_read, &r},
        {"_fetch_instances", kSelfParams, 1, meth_fetch, &r},
        {"_write__seq", kWriteParams, 1, meth_write, &r},
        {"_check", kSelfParams, 1, meth_check, &r},
    };
}
// The docstring of the class of record `r`: its `doc`, then, under kFieldsHeading, the
// fields it holds in the order of the stream, each with its type and when it is
// present, as its table says (so that help() on the class lists them).
std::string record_doc(const Record& r);
inline constexpr const char kFieldsHeading[] = "Fields, in the order of the stream:\n";
// Appends the five methods, in class order, to `members`.
void add_record_methods(PyObject* module, const Record& r, const RecordMethods& m,
                        std::vector<Member>& members);

// What the class of a record holds besides its five methods, in the order of its
// body: `before` them (enumerations, nested record classes), then `after` them
// (properties, nested record classes).
struct ClassMembers {
    std::vector<Member> before = {};
    std::vector<Member> after = {};
};

// The class of record `r` on the runtime's ReadWriteKaitaiStruct: `members.before`,
// the five methods of `m`, `members.after`. The one way a record class is built, for
// a nested record as for a module's own.
Ref record_class(PyObject* module, const Record& r, const RecordMethods& m, ClassMembers members = {});

// The module's top-level record class (record_class), published: under its name on
// the module, as its owner class, registered, with the fast construction, and with
// `offer_api` its record API, through which containing codecs build, read, write and
// fetch it with the engine's own five methods (publish_record_api).
Ref define_record_class(PyObject* module, const Record& r, const RecordMethods& m, ClassMembers members = {},
                        bool offer_api = true);

// A status word's table: one-bit truth values, most significant bit first, in the
// order of `names`.
template <size_t N>
constexpr std::array<Field, N> flag_fields(const char* const (&names)[N]) {
    std::array<Field, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = Field{.name = names[i], .kind = FK::BITS, .size = 1, .as_bool = true};
    return out;
}

// A module's top-level record: its class's name, qualified name and owner are `name`,
// it stores `_io`, `_parent` and `_root` first and is its own root without one.
constexpr Record top_record(const char* name, std::span<const Field> fields, const char* doc,
                            std::span<const char* const> params = {}) {
    return Record{.name = name, .qualname = name, .owner = name, .owner_attr = nullptr, .params = params,
                  .root_fallback = true, .init_links_first = true, .fields = fields, .doc = doc,
                  .writer_first = true};
}

// The load of a module whose one class is the record `r`: the runtime (without Enum)
// and its guard, then `from zarn_frame_protocol.generated import <children>`, then
// the class, published (define_record_class).
void record_module(PyObject* module, const Record& r, const RecordMethods& m,
                   std::initializer_list<const char*> children = {});

// A read-only property whose getter is `def`.
Ref make_property(PyObject* module, const MethodDef* def, const char* qualname);

// ---------------------------------------------------------------------------
// Text renderings.
// The standard text form of `v`: text unchanged, anything else as str() makes it.
Ref text_of(PyObject* v);
// The standard text of `v`, as format(v, "") gives it: an enumeration member as its
// enumeration's name, a point and its name; an integer as its digits.
Ref format_text(PyObject* v);
// Lowercase hexadecimal digits of a bytes-like object, two per byte, no separator.
Ref hex_text(PyObject* v);
// The same two as item conversions for join_field.
Ref item_text(Call& c, PyObject* v);
Ref item_hex(Call& c, PyObject* v);
// `<function>(arg)`, the function looked up in the module's globals at the call.
Ref call_global(Call& c, const char* function, PyObject* arg);
// `rec.<field>` as text.
Ref field_text(Call& c, PyObject* rec, const char* field);
// `rec.<field>` in hexadecimal digits.
Ref field_hex(Call& c, PyObject* rec, const char* field);
// `<function>(rec.<field>)` as text.
Ref field_call_text(Call& c, PyObject* rec, const char* field, const char* function);
// `rec.<field>` in hexadecimal digits when `rec` has that attribute (read again
// for the text), "None" when it has none; only the missing-attribute error counts
// as absence.
Ref optional_hex_field(Call& c, PyObject* rec, const char* field);
// A status word as `label(flag=value, ...)`, every flag of `flags` read once, in order.
Ref flags_text(Call& c, PyObject* status, const char* label, std::span<const char* const> flags);
// The items of `rec.<field>` converted, every one before the next is taken, then the
// results joined with ", " (which insists on text).
Ref join_field(Call& c, PyObject* rec, const char* field, Ref (*convert)(Call&, PyObject*));
// `__str__` of a presentation class: the result of the module-level function named
// by the method's data (a C string), called with the object; anything but text or
// None is refused with TypeError.
PyObject* meth_str_via(Call& c);
// The same, accepting only exactly text (not a subclass of it) or None.
PyObject* meth_str_via_exact(Call& c);
// The presentation class `name`, derived from the module global `base` alone, with
// `__str__` from `str_def` (after `__init__` from `init_def`, when given), published
// on the module. Its docstring is `doc`, followed by the list of fields that the
// base's docstring gives (record_doc), which it holds as the base does.
void define_presentation_class(PyObject* module, const char* name, const char* base, const char* doc,
                               const MethodDef& str_def, const MethodDef* init_def = nullptr);
// A function `def` published on the module under its name.
void define_function(PyObject* module, const MethodDef& def);
// The parameters of a pretty-print function.
inline constexpr const char* kRecParams[] = {"rec"};

// The load of a presentation module at the package root:
//   from .<codec_module> import <codec> as <codec>Generated
//   from .<module> import <name>          (each of `imports`, in order)
//   class <name or codec>(<codec>Generated): __init__ (when given), __str__
//   def <pretty_print>(...)
struct TextImport {
    const char* module;
    const char* name;
};
struct TextModule {
    const char* codec_module;  // relative to the package, e.g. "generated.zarn_profile_log_request"
    const char* codec;
    const MethodDef* str;
    const MethodDef* pretty_print;
    std::span<const TextImport> imports = {};
    const char* name = nullptr;  // the presentation class; the codec's name when not given
    const MethodDef* init = nullptr;
    const char* doc = nullptr;   // the presentation class's own text (define_presentation_class)
};
void text_module(PyObject* module, const TextModule& t);

// Integer helpers.
Ref from_long(long v);
Ref from_ulong(unsigned long v);

}  // namespace zarn

// ---------------------------------------------------------------------------
// Module definition: one entry point, multi-phase initialisation, state as above.
// The build gives each module its full dotted name (ZARN_MODULE_NAME): a module's
// file found under any other name refuses to load (state_init), so that a file
// installed in the wrong place fails its import instead of standing in unseen. `doc`
// is the module's docstring.
#define ZARN_MODULE(modname, doc, exec_body)                                            \
    static int zarn_exec_##modname(PyObject* module) {                                  \
        return ::zarn::guard_int([&]() -> int {                                         \
            ::zarn::state_init(module);                                                 \
            exec_body(module);                                                          \
            return 0;                                                                   \
        });                                                                             \
    }                                                                                   \
    static PyModuleDef_Slot zarn_slots_##modname[] = {                                  \
        {Py_mod_exec, reinterpret_cast<void*>(zarn_exec_##modname)}, {0, nullptr}};     \
    static PyModuleDef zarn_def_##modname = {                                           \
        PyModuleDef_HEAD_INIT, ZARN_MODULE_NAME, doc, sizeof(::zarn::State),            \
        nullptr, zarn_slots_##modname, ::zarn::state_traverse, ::zarn::state_clear,     \
        ::zarn::state_free};                                                            \
    PyMODINIT_FUNC PyInit_##modname(void) { return PyModuleDef_Init(&zarn_def_##modname); }
