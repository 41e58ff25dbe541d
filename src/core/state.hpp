// A module's state (state.cpp): the engine's parts of it (the runtime's objects as
// noted, the struct base's hook, BytesIO, enumerations, record classes, the caches of
// the fast paths) over the part that every module's code reads (CoreState: the
// interned names, base.hpp). For the engine's own files and the special modules
// (frame, message), never for a plain codec module: its fields are the engine's own.
#pragma once
#include "base.hpp"
#include "watch.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zarn {

// The attributes that KaitaiStream.__init__ gives a stream, in its order (`_size`
// only when the stream could tell its size).
constexpr int kStreamInitAttributes = 8;
inline std::array<PyObject*, kStreamInitAttributes> stream_init_names(const Names& n) {
    return {n._io, n.bits_left, n.bits, n.bits_le, n.bits_write_mode, n.write_back_handler, n.child_streams, n._size};
}

// ---------------------------------------------------------------------------
// Module state. Every module of the package keeps one of these; the objects in it
// are owned by the module and released when it is.
//
// State comes in parts, one for each concern, and each part visits and clears the
// objects it holds itself: a field is added to a part together with its visit and
// its clear. State inherits them all, so that its fields read `st->field` as before.
// The first, CoreState (base.hpp), is what a module's own code reads; the module's
// own data (base.hpp, module_data) stands after State, in the same block.

constexpr uint64_t kStateMagic = 0x7A61726E53746174ull;  // tells our modules' states from others'

struct TraceLines;

// What the engine keeps of every module: the marker of our modules' states, the
// record API the module offers, its function type, two constants, the lines that its
// traceback entries show, and the type of its own data.
struct ModuleState {
    uint64_t magic;           // kStateMagic: the state of one of our modules
    const RecordApi* api;     // the record API the module offers, or NULL
    PyTypeObject* func_type;  // our function type (heap type of this module)
    PyObject* small_zero;     // the int 0
    PyObject* empty_tuple;
    TraceLines* trace_lines;  // the lines that traceback entries of the module show (trace.cpp)
    const DataType* data_type;  // what CoreState::data is, once made; NULL without
    // On the generic path (the load saw no version tags): the interpreter's dict and
    // type watchers (watchers.hpp) and the capsule that keeps them registered; NULL
    // elsewhere, and where the interpreter had none to give.
    PyObject* watchers_capsule;
    Watchers* watchers;
    int visit(visitproc visit, void* arg) const;
    void clear();
};

// The runtime's objects as they were when the module loaded. They serve only to
// recognise the runtime stream, so that the fast paths can be taken.
struct RuntimeState {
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
    int visit(visitproc visit, void* arg) const;
    void clear();
};

// The struct base's __setattr__ hook: its function, its code and its module's
// namespace, whose version tells when a name it looks up may have changed.
struct HookState {
    PyObject* rw_struct;
    PyObject* rw_setattr;
    PyObject* rw_setattr_code;
    PyObject* rw_globals;
    uint64_t rw_globals_version;
    uint64_t rw_builtins_version;  // and that of its builtins, where `super` is found
    // That namespace's keys and values when noted, two tuples in the dict's order:
    // the names that the runtime's methods look up there (`KaitaiStream`,
    // `SEEK_END`, ...). The version under which it was last found to hold them, with
    // no key named like a builtin that a method would call (runtime_stream_unchanged;
    // 0: not yet).
    PyObject* rw_globals_keys;
    PyObject* rw_globals_values;
    uint64_t rw_names_version;
    // Record types whose attribute stores last ran that hook unchanged (see store()).
    static constexpr int kHookTypes = 64;
    PyTypeObject* hook_types[kHookTypes];
    unsigned hook_tags[kHookTypes];
    // The same on the generic path, each type noted with the interpreter's count of
    // class changes (Watchers::type_changes) while its type watcher watched it.
    PyTypeObject* hook_types_watched[kHookTypes];
    uint64_t hook_changes[kHookTypes];
    // On the generic path, the builtins (compared only) and the interpreter's count of
    // dict events (Watchers::dict_changes) under which the names the hook looks up
    // were last found as noted.
    PyObject* hook_names_builtins;
    uint64_t hook_names_changes;
    int visit(visitproc visit, void* arg) const;
    void clear();
};

struct BytesIOState {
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
    int visit(visitproc visit, void* arg) const;
    void clear();
};

// The module's own enumerations and their version tags when made: members of
// these, while unchanged, give their value without the `value` property's call.
struct EnumState {
    static constexpr int kMaxEnums = zarn::kMaxEnums;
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
    // The version of each of the module's enumerations' value maps when it was last
    // seen to hold plain int keys only (0: not yet), so that looking a plain int up
    // in it runs no code.
    uint64_t enum_map_seen[kMaxEnums];
    int visit(visitproc visit, void* arg) const;
    void clear();
};

// The class that holds the module's enumerations, and the version tags of it and
// of KaitaiStream when recorded: while they hold, names looked up on them are
// the ones recorded here.
struct RecordState {
    PyObject* owner_cls;
    Watch owner_watch;
    const Record* owner_record;  // the record the owner class was built from, when published
    // Whether that record's operations call other records' (it has a field that
    // holds records, or hooks of its own): each of its operations through the
    // record API is then a level of the engine's recursion (recursion.hpp).
    bool owner_nests;
    // The module's record classes, by their Record's index, as built: an instance of
    // one of them, unchanged, has no attribute hook or descriptor of anyone else's,
    // so the engine may move its fields without calls that could run caller code.
    static constexpr int kMaxRecords = zarn::kMaxRecords;
    Watch record_watch[kMaxRecords];
    // Whether the class, as built, has no attribute named like a name its record
    // stores (see stores_generic), and an instance's attributes can be told where they
    // lie (the layout, or their dict: dicts_told).
    bool record_names_free[kMaxRecords];
    // Where `_io`, `_parent` and `_root` last went beside an instance of each (hints
    // for store_generic).
    int8_t link_slots[kMaxRecords][3];
    int visit(visitproc visit, void* arg) const;
    void clear();
};

// What the fast paths last found: borrowed or plain values only, each valid while
// a version recorded beside it holds, so there is nothing here to visit.
struct CacheState {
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
    // The last namespace whose general table namespace_str_keys looked through (not
    // owned: compared only), its version then, and whether its keys were all str.
    PyObject* general_dict;
    uint64_t general_version;
    bool general_str_keys;
    // On the generic path, what namespace_str_keys and noted_int_keys found of a dict's
    // keys (namespaces.cpp keys_noted): the dict (not owned: compared only), the
    // interpreter's count of dict events (Watchers::dict_changes) and its size then.
    struct KeysSeen {
        PyObject* dict;
        uint64_t changes;
        Py_ssize_t size;
        bool str_keys;
        bool int_keys;
    };
    static constexpr int kKeysSeen = 16;
    KeysSeen keys_seen[kKeysSeen];
    // On the generic path, where a name of an instance of a class last stood in the
    // order of its dict (attributes.cpp dict_get_lying): hints, checked at each use.
    struct LyingHint {
        PyTypeObject* type;  // compared only
        PyObject* name;      // compared only
        Py_ssize_t pos;
    };
    static constexpr int kLyingHints = 128;
    LyingHint lying_hints[kLyingHints];
    int visit(visitproc, void*) const { return 0; }
    void clear() {}
};

struct State : CoreState, ModuleState, RuntimeState, HookState, BytesIOState, EnumState, RecordState, CacheState {
    // Each part's, in turn.
    int visit(visitproc visit, void* arg) const;
    void clear();
};
// core() takes the CoreState of a State that it knows only by name to stand at its
// start, as here.
static_assert(std::is_base_of_v<CoreState, State>);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(State, n) == 0, "CoreState must stand at the start of State (base.hpp, core())");
#pragma GCC diagnostic pop

// Records `cls` as the class holding the module's enumerations.
void set_owner(PyObject* module, PyObject* cls);
// True while `cls` is the module's owner class, unchanged.
inline bool owner_unchanged(State* st, PyObject* cls) { return watch_holds(st->owner_watch, cls); }
// Records `cls` as the class built from `r` (whose index is unique in its module).
void register_record_class(PyObject* module, PyObject* cls, const Record& r);
// True when `obj` is an instance of the class built from `r`, unchanged.
bool own_instance(State* st, const Record& r, PyObject* obj);

// The module definition's hooks (module_def_init).
int state_traverse(PyObject* module, visitproc visit, void* arg);
int state_clear(PyObject* module);
void state_free(void* module);

}  // namespace zarn
