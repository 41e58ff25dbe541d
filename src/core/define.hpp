// Building a module's record classes (define.cpp, with the record methods of
// record.cpp, enum_members of enums.cpp and make_property of function.cpp): the five
// methods of a record, the class built on the runtime's ReadWriteKaitaiStruct as a
// class statement builds it, the module of records described by their tables alone,
// and the helpers that write those tables. For the codec modules (through zarn.hpp)
// and the engine's files that build classes.
#pragma once
#include "base.hpp"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zarn {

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
// An enumeration of the module: `name`, qualified `qualname`, its members and its
// docstring.
struct EnumDef {
    const char* name;
    const char* qualname;
    std::span<const EnumItem> items;
    const char* doc = nullptr;
};
// Declared only: a module whose list names more enumerations than its state has room
// for (kMaxEnums), or one of them twice, calls one of these, which stops the compile.
void module_has_more_than_kMaxEnums_enumerations();
void module_names_an_enumeration_twice();
// The module's enumerations, listed once: the list the state holds them by, checked
// when the module is compiled.
template <size_t N>
consteval std::array<EnumDef, N> module_enums(const EnumDef (&enums)[N]) {
    if (N > static_cast<size_t>(kMaxEnums)) module_has_more_than_kMaxEnums_enumerations();
    std::array<EnumDef, N> out{};
    for (size_t i = 0; i < N; ++i) {
        for (size_t j = 0; j < i; ++j)
            if (std::string_view(enums[i].name) == enums[j].name) module_names_an_enumeration_twice();
        out[i] = enums[i];
    }
    return out;
}
// The module's enumerations of `enums`, in their order, each built on the `Enum` that
// the module's namespace binds, as members of a class body.
std::vector<Member> enum_members(PyObject* module, std::span<const EnumDef> enums);

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// The records of a module. Its top-level record (the class it publishes, which holds
// its enumerations) has index 0; a module whose top-level class holds records of its
// own lists them all once, the top-level record first:
//
//   constexpr auto kRecords = module_records(top_record("ZarnEventLogResponse", ...), {kEventTable});
//   constexpr const Record& kRecord = kRecords[0];
//   constexpr const Record& kEventRecord = kRecords[1];
//
// which gives each nested record its place in the list as its index: unique, and
// below kMaxRecords, the room the state has for what it notes of each record's class.
// A record's methods are made from the record so indexed (record_methods), its class
// by nested_record_class.
//
// Declared only: a list that breaks one of these rules calls the one that names it,
// which stops the compile.
void module_has_more_than_kMaxRecords_records();
void top_level_record_is_nested_or_indexed();
void nested_record_names_no_attribute_of_the_top_level_class();
void nested_record_is_not_held_by_the_top_level_class();
void nested_record_qualname_is_not_the_top_level_class_dot_its_attribute();
void nested_record_index_set_by_hand();
void module_lists_a_nested_record_twice();

consteval bool qualname_nests(const Record& top, const Record& r) {
    const std::string_view q = r.qualname, t = top.qualname, a = r.owner_attr;
    return q.size() == t.size() + 1 + a.size() && q.starts_with(t) && q[t.size()] == '.' && q.ends_with(a);
}

template <size_t N>
consteval std::array<Record, N + 1> module_records(const Record& top, const Record (&nested)[N]) {
    if (N + 1 > static_cast<size_t>(kMaxRecords)) module_has_more_than_kMaxRecords_records();
    if (top.owner_attr || top.index != 0) top_level_record_is_nested_or_indexed();
    std::array<Record, N + 1> out{top};
    for (size_t i = 0; i < N; ++i) {
        const Record& r = nested[i];
        if (!r.owner_attr) nested_record_names_no_attribute_of_the_top_level_class();
        if (std::string_view(r.owner) != top.name) nested_record_is_not_held_by_the_top_level_class();
        if (!qualname_nests(top, r)) nested_record_qualname_is_not_the_top_level_class_dot_its_attribute();
        if (r.index != 0) nested_record_index_set_by_hand();
        for (size_t j = 0; j < i; ++j)
            if (std::string_view(nested[j].owner_attr) == r.owner_attr) module_lists_a_nested_record_twice();
        out[i + 1] = r;
        out[i + 1].index = static_cast<int>(i + 1);
    }
    return out;
}

// Declared only, as above: a record's `init_params` other than its own parameters and
// the four around them stops the compile; so does a record whose index is not the one
// its place gives it (a nested record not passed through module_records shares the
// top-level record's 0).
void init_params_differ_from_the_record_params();
void record_index_is_not_its_place_among_the_module_records();
// The five methods of a record; `init_params` is self, the record's own parameters,
// then _io, _parent and _root.
consteval RecordMethods record_methods(const Record& r, std::span<const char* const> init_params) {
    if (init_params.size() != r.params.size() + 4) init_params_differ_from_the_record_params();
    if (r.index < 0 || r.index >= kMaxRecords || (r.index == 0) != (r.owner_attr == nullptr))
        record_index_is_not_its_place_among_the_module_records();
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

// The class of record `r`, nested in the module's top-level class (module_records):
// built as record_class builds it, registered under its index and offered to fast
// construction, as the member `r.owner_attr` of the top-level class's body.
Member nested_record_class(PyObject* module, const Record& r, const RecordMethods& m, ClassMembers members = {});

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

}  // namespace zarn
