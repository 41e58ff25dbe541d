// zarn_frame_protocol.generated.zarn_data: the data record that a frame carries in
// its data field. Layout: one record-format byte, then the payload, together
// exactly `len_data` bytes; an empty data field holds neither.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr EnumItem kRecordFormat[] = {
    {"default", 0x01},
    {"profile_log_1", 0x03},
    {"profile_log_2", 0x04},
    {"event_log", 0x05},
    {"three_phase_profile_intervals", 0x14},
};

// Both fields exist only when the data field has at least one byte.
bool has_content(Call& c, PyObject* self) {
    Ref len = getattr(self, c.n().len_data);
    if (PyLong_CheckExact(len.get())) {
        int overflow = 0;
        const long v = PyLong_AsLongAndOverflow(len.get(), &overflow);
        if (overflow) return overflow > 0;
        return v >= 1;
    }
    Ref one = from_long(1);
    int ge = PyObject_RichCompareBool(len.get(), one.get(), Py_GE);
    if (ge < 0) fail();
    return ge != 0;
}

Ref message_size(Call& c, PyObject* self) {
    Ref len = getattr(self, c.n().len_data);
    if (PyLong_CheckExact(len.get())) {
        int overflow = 0;
        const long v = PyLong_AsLongAndOverflow(len.get(), &overflow);
        if (!overflow) return from_long(v - 1);
    }
    Ref one = from_long(1);
    return Ref::check(PyNumber_Subtract(len.get(), one.get()));
}

constexpr Field kFields[] = {
    {.name = "format", .kind = FK::U1, .enum_name = "RecordFormat", .cond = has_content},
    {.name = "message", .kind = FK::BYTES, .cond = has_content, .size_of = message_size},
};

constexpr const char* kParams[] = {"len_data"};
constexpr const char* kInitParams[] = {"self", "len_data", "_io", "_parent", "_root"};

constexpr Record kRecord = {
    .name = "ZarnData",
    .qualname = "ZarnData",
    .owner = "ZarnData",
    .owner_attr = nullptr,
    .params = kParams,
    .root_fallback = true,
    .init_links_first = true,
    .fields = kFields,
    .doc = "The data record of a ZARN frame: a record-format byte followed by the payload.",
};

constexpr RecordMethods kMethods = record_methods(kRecord, kInitParams);

void exec(PyObject* module) {
    load_runtime(module, true);
    PyObject* g = PyModule_GetDict(module);
    Ref en = global(g, state_of(module)->n.Enum);
    Ref modname = Ref::check(PyModule_GetNameObject(module));
    std::vector<Member> members;
    members.push_back({"RecordFormat", make_enum(module, en.get(), PyUnicode_AsUTF8(modname.get()), "RecordFormat",
                                                 "ZarnData.RecordFormat", kRecordFormat)});
    add_record_methods(module, kRecord, kMethods, members);
    Ref base = global(g, state_of(module)->n.ReadWriteKaitaiStruct);
    Ref bases = Ref::check(PyTuple_Pack(1, base.get()));
    Ref cls = make_class(module, kRecord.name, kRecord.qualname, kRecord.doc, bases.get(), members);
    check_int(PyModule_AddObjectRef(module, "ZarnData", cls.get()));
    publish_record_api(module, cls.get(), kRecord);
}

}  // namespace

ZARN_MODULE(zarn_data, exec)
