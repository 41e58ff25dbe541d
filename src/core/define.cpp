// Building and publishing the classes of a module of records described by their
// tables alone, and their docstrings.
//
// record_module is the module definition of such a module; define_record_class,
// nested_record_class and record_class serve the modules that add classes or members
// of their own (the frame, the message, zarn_data, the three-phase intervals request,
// the event log's response); record_doc serves render.cpp too.
#include "define.hpp"
#include "calls.hpp"
#include "imports.hpp"
#include "state.hpp"
#include "classes.hpp"
#include "kinds.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace zarn {

namespace {

// The kinds whose fields an entry of the docstring's "Raises:" names, from the table.
// Of a fixed size, or records of one: a stream that ends before it fails the read or
// the write.
constexpr uint32_t kFixedOrRecords = kinds_where([](const Kind& k) { return k.fixed || k.step == Step::Child; });
// Bytes or text to the end of the stream, written whole.
constexpr uint32_t kRest = kinds_where([](const Kind& k) { return k.to_end && k.step == Step::Value; });
constexpr uint32_t kText = kinds_where([](const Kind& k) { return k.value == Value::Str; });
constexpr uint32_t kEach = kinds_where([](const Kind& k) { return k.step == Step::Each; });
constexpr uint32_t kRanged = kinds_where([](const Kind& k) { return k.ranged; });

// "a, b" of the names of the fields of `r` that `pick` picks; empty without one. Kept
// out of line: inlined, g++ 12 warns falsely (-Wstringop-overread) where its result
// is assigned.
template <class Pick>
[[gnu::noinline]] std::string names_of(const Record& r, Pick pick) {
    std::string out;
    for (const Field& f : r.fields) {
        if (!pick(f)) continue;
        if (!out.empty()) out += ", ";
        out += f.name;
    }
    return out;
}

// `text` as lines of at most kDocWidth columns, broken at its spaces, the first
// indented by four, the others by eight.
constexpr size_t kDocWidth = 88;
std::string wrapped(const std::string& text) {
    std::string out = "    ";
    size_t column = 4;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const size_t len = end - start;
        if (column > 8 && column + 1 + len > kDocWidth) {
            out += "\n        ";
            column = 8;
        } else if (start > 0) {
            out += ' ';
            ++column;
        }
        out.append(text, start, len);
        column += len;
        start = end + 1;
    }
    return out + "\n";
}

// Whether `f` is a list whose items are of a kind of `kinds`.
bool item_kind(const Field& f, uint32_t kinds) { return f.kind == FK::CHILD_LIST && f.item && in(kinds, f.item->kind); }

// What the record's methods raise for bad bytes or values, as its fields' kinds make
// the engine raise it (what the plain Python code of such a field raises): one entry
// for each error, under the method.
std::string raises_doc(const Record& r) {
    std::string d;
    auto entry = [&](const char* method, const std::string& what) { d += wrapped(std::string(method) + what); };
    // The entries that the record's own code for its fields gives for `method`.
    auto own_entries = [&](std::string_view method) {
        for (const Field& f : r.fields)
            if (f.custom)
                for (const RaisesDoc& e : f.custom->raises)
                    if (method == e.method) entry("", std::string(e.method) + ": " + e.what);
    };
    if (!names_of(r, [](const Field& f) { return in(kFixedOrRecords, f.kind); }).empty())
        entry("_read(): ", "kaitaistruct.EndOfStreamError when the stream ends before the record");
    std::string names = names_of(r, [](const Field& f) { return !f.contents.empty(); });
    if (!names.empty())
        entry("_read(), _check(): ", "kaitaistruct.ValidationNotEqualError when " + names + " is not its fixed value");
    names = names_of(r, [](const Field& f) { return in(kText, f.kind); });
    if (!names.empty()) entry("_read(): ", "UnicodeDecodeError when " + names + " has a byte outside ASCII");
    names = names_of(r, [](const Field& f) { return sized(f) && f.strict && f.size_param; });
    if (!names.empty())
        entry("_read(): ", "kaitaistruct.InvalidArgumentError when the size of " + names + " is negative");
    own_entries("_read()");
    names = names_of(r, [](const Field& f) { return sized(f); });
    if (!names.empty()) entry("_check(): ", "kaitaistruct.ConsistencyError when " + names + " is not of its size");
    for (const Field& f : r.fields)
        if (f.kind == FK::CHILD_LIST && (f.count || f.count_param))
            entry("_check(): ", std::string("kaitaistruct.ConsistencyError when ") + f.name + " does not hold " +
                                    (f.count_param ? f.count_param : std::to_string(f.count)) + " items");
    names = names_of(r, [](const Field& f) { return item_kind(f, kSizedKinds); });
    if (!names.empty())
        entry("_check(): ", "kaitaistruct.ConsistencyError when an item of " + names + " is not of its size");
    names = names_of(r, [](const Field& f) { return !f.child_params.empty(); });
    if (!names.empty())
        entry("_check(): ", "kaitaistruct.ConsistencyError when " + names + " holds other parameters than the record");
    own_entries("_check()");
    if (!names_of(r, [](const Field& f) { return in(kFixedOrRecords | kRest, f.kind); }).empty())
        entry("_write(io): ", "kaitaistruct.EndOfStreamError when `io` is smaller than the record");
    names = names_of(r, [](const Field& f) { return in(kRest, f.kind); });
    if (!names.empty()) entry("_write(io): ", "kaitaistruct.ConsistencyError when `io` goes on after " + names);
    names = names_of(r, [](const Field& f) { return in(kEach, f.kind); });
    if (!names.empty())
        entry("_write(io): ", "kaitaistruct.ConsistencyError when `io` does not end where " + names + " ends");
    names = names_of(r, [](const Field& f) {
        return (in(kRanged, f.kind) && !f.enum_name) || item_kind(f, kRanged);
    });
    if (!names.empty()) entry("_write(io): ", "struct.error when a number of " + names + " is outside its range");
    names = names_of(r, [](const Field& f) { return f.enum_name != nullptr; });
    if (!names.empty()) entry("_write(io): ", "AttributeError when " + names + " holds a plain int, not a member");
    names = names_of(r, [](const Field& f) { return bitwise(f) && f.strict; });
    if (!names.empty())
        entry("_write(io): ", "kaitaistruct.InvalidArgumentError when " + names +
                                  " does not fit its bits (a flag: is not True, False, 0 or 1)");
    own_entries("_write(io)");
    return d;
}

}  // namespace

std::string record_doc(const Record& r) {
    // The record's own text stands first, as it is.
    std::string d = r.doc ? r.doc : "";
    if (r.fields.empty()) return d;
    if (!d.empty()) d += d.back() == '\n' ? "\n" : "\n\n";
    d += kFieldsHeading;
    for (const Field& f : r.fields) {
        d += std::string("    ") + f.name + ": " + value_doc(f);
        if (f.when_param) {
            d += std::string("; only while ") + f.when_param + (f.when_gt ? " > " : " >= ");
            d += std::to_string(f.when_min);
        }
        d += "\n";
    }
    if (std::string raises = raises_doc(r); !raises.empty()) d += "\nRaises:\n" + raises;
    return d;
}

Ref record_class(PyObject* module, const Record& r, const RecordMethods& m, ClassMembers members) {
    std::vector<Member> body = std::move(members.before);
    add_record_methods(module, r, m, body);
    for (Member& member : members.after) body.push_back(std::move(member));
    Ref base = global(PyModule_GetDict(module), state_of(module)->n.ReadWriteKaitaiStruct);
    Ref bases = Ref::check(PyTuple_Pack(1, base.get()));
    return make_class(module, r.name, r.qualname, record_doc(r).c_str(), bases.get(), body);
}

Member nested_record_class(PyObject* module, const Record& r, const RecordMethods& m, ClassMembers members) {
    Ref cls = record_class(module, r, m, std::move(members));
    register_record_class(module, cls.get(), r);
    fast_construct(module, cls.get());
    return {r.owner_attr, std::move(cls)};
}

Ref define_record_class(PyObject* module, const Record& r, const RecordMethods& m, ClassMembers members,
                        bool offer_api) {
    Ref cls = record_class(module, r, m, std::move(members));
    check_int(PyModule_AddObjectRef(module, r.name, cls.get()));
    set_owner(module, cls.get());
    register_record_class(module, cls.get(), r);
    if (offer_api) publish_record_api(module, r);
    fast_construct(module, cls.get());
    return cls;
}

void record_module(PyObject* module, const Record& r, const RecordMethods& m,
                   std::initializer_list<const char*> children) {
    load_runtime(module, false);
    if (children.size()) from_import(module, "zarn_frame_protocol.generated", children);
    define_record_class(module, r, m);
}

}  // namespace zarn
