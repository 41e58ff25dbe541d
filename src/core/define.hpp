// Building a module's record classes (define.cpp, with the record methods of
// record.cpp, enum_member of enums.cpp and make_property of function.cpp): the five
// methods of a record, the class built on the runtime's ReadWriteKaitaiStruct as a
// class statement builds it, the module of records described by their tables alone,
// and the helpers that write those tables. For the codec modules (through zarn.hpp)
// and the engine's files that build classes.
#pragma once
#include "base.hpp"

#include <array>
#include <initializer_list>
#include <string>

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
// The enumeration `name` (qualified `qualname`) of the module, built on the `Enum` its
// namespace binds, as a class member.
Member enum_member(PyObject* module, const char* name, const char* qualname, std::span<const EnumItem> items,
                   const char* doc = nullptr);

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

}  // namespace zarn
