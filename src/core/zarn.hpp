// The header a codec module's author includes: the field and record tables, the
// record class's definition and its methods, module setup (ZARN_MODULE, the runtime's
// import, enumerations, text modules), renderings, and the record API that modules
// call across each other. It brings the module state (state.hpp), the function type
// (function.hpp) and Python-level calls (calls.hpp), which a module's own code uses;
// the engine's other headers declare the rest, each what its .cpp defines.
#pragma once
#include "calls.hpp"
#include "cpython.hpp"
#include "function.hpp"
#include "ref.hpp"
#include "state.hpp"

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

// ---------------------------------------------------------------------------
// Class building, as a class statement does it.
struct Member {
    const char* name;
    Ref value;
};
struct EnumItem {
    const char* name;
    long value;
};
// The enumeration `name` (qualified `qualname`) of the module, built on the `Enum` its
// namespace binds, as a class member.
Member enum_member(PyObject* module, const char* name, const char* qualname, std::span<const EnumItem> items,
                   const char* doc = nullptr);

// The name bound in the module's namespace, or in the builtins; NameError otherwise.
Ref global(Call& c, PyObject* name);
Ref global(PyObject* globals, PyObject* name);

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
