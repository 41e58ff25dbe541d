// Building and publishing the classes of a module of plain records, and their
// docstrings.
#include "zarn.hpp"

#include <cstdlib>
#include <string>

namespace zarn {

namespace {

// What one value of field `f` is, e.g. "u1, as DayOfWeekType (an int for an unknown code)".
std::string value_doc(const Field& f) {
    std::string d;
    switch (f.kind) {
        case FK::U1: d = "u1"; break;
        case FK::U2LE: d = "u2 little-endian"; break;
        case FK::U4LE: d = "u4 little-endian"; break;
        case FK::U4BE: d = "u4 big-endian"; break;
        case FK::S4LE: d = "s4 little-endian"; break;
        case FK::BYTES:
            if (f.size_param) {
                d = f.size_param;
                if (f.size_adjust) d += (f.size_adjust < 0 ? " - " : " + ") + std::to_string(std::labs(f.size_adjust));
                d += " bytes";
            } else {
                d = std::to_string(f.size) + (f.size == 1 ? " byte" : " bytes");
            }
            break;
        case FK::ASCII: d = "str, " + std::to_string(f.size) + " bytes of ASCII"; break;
        case FK::BYTES_FULL: d = "bytes, to the end of the stream"; break;
        case FK::ASCII_FULL: d = "str, ASCII to the end of the stream"; break;
        case FK::U1_LIST: d = "list of int, one for each byte to the end of the stream"; break;
        case FK::BITS:
            d = f.as_bool ? std::string("bool, 1 bit")
                          : "int, " + std::to_string(f.size) + (f.size == 1 ? " bit" : " bits");
            break;
        case FK::CUSTOM: d = f.custom && f.custom->doc ? f.custom->doc : "read by the record's own code"; break;
        case FK::CHILD: d = std::string("a ") + f.child_class + " record"; break;
        case FK::CHILD_LIST: {
            const std::string count = f.count_param ? f.count_param : std::to_string(f.count);
            d = "list of " + count + (f.item ? " values, each " + value_doc(*f.item)
                                             : std::string(" ") + f.child_class + " records");
            break;
        }
    }
    if (f.enum_name) d += std::string(", as ") + f.enum_name + " (an int for an unknown code)";
    if (!f.contents.empty()) {
        static constexpr char kHex[] = "0123456789abcdef";
        d += ", always ";
        for (unsigned char ch : f.contents) {
            d += kHex[ch >> 4];
            d += kHex[ch & 15];
        }
    }
    return d;
}

}  // namespace

std::string record_doc(const Record& r) {
    // The record's own text stands first, as it is.
    std::string d = r.doc ? r.doc : "";
    if (r.fields.empty()) return d;
    if (!d.empty()) d += d.back() == '\n' ? "\n" : "\n\n";
    d += "Fields, in the order of the stream:\n";
    for (const Field& f : r.fields) {
        d += std::string("    ") + f.name + ": " + value_doc(f);
        if (f.when_param) {
            d += std::string("; only while ") + f.when_param + (f.when_gt ? " > " : " >= ");
            d += std::to_string(f.when_min);
        }
        d += "\n";
    }
    return d;
}

Ref record_class(PyObject* module, const Record& r, const RecordMethods& m, std::vector<Member> members) {
    add_record_methods(module, r, m, members);
    Ref base = global(PyModule_GetDict(module), state_of(module)->n.ReadWriteKaitaiStruct);
    Ref bases = Ref::check(PyTuple_Pack(1, base.get()));
    return make_class(module, r.name, r.qualname, record_doc(r).c_str(), bases.get(), members);
}

void publish_record_class(PyObject* module, PyObject* cls, const Record& r) {
    check_int(PyModule_AddObjectRef(module, r.name, cls));
    publish_record_api(module, cls, r);
    fast_construct(module, cls);
}

Ref define_record_class(PyObject* module, const Record& r, const RecordMethods& m, std::vector<Member> members) {
    Ref cls = record_class(module, r, m, std::move(members));
    publish_record_class(module, cls.get(), r);
    return cls;
}

void record_module(PyObject* module, const Record& r, const RecordMethods& m,
                   std::initializer_list<const char*> children) {
    load_runtime(module, false);
    if (children.size()) from_import(module, "zarn_frame_protocol.generated", children);
    Ref cls = record_class(module, r, m);
    publish_record_class(module, cls.get(), r);
}

}  // namespace zarn
