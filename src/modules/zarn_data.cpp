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

constexpr Field kFields[] = {
    // Both fields exist only when the data field has at least one byte.
    {.name = "format", .kind = FK::U1, .enum_name = "RecordFormat", .when_param = "len_data", .when_min = 1},
    {.name = "message", .kind = FK::BYTES, .when_param = "len_data", .when_min = 1, .size_param = "len_data",
     .size_adjust = -1},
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

constexpr const char* kRecordFormatDoc =
    "The record format of a data record, its first byte: which payload it carries.\n"
    "A byte without a member here reads as a plain int.";

constexpr auto kEnums = module_enums({{"RecordFormat", "ZarnData.RecordFormat", kRecordFormat, kRecordFormatDoc}});

constexpr RecordMethods kMethods = record_methods(kRecord, kInitParams);

void exec(PyObject* module) {
    load_runtime(module, true);
    define_record_class(module, kRecord, kMethods, {.before = enum_members(module, kEnums)});
}

constexpr const char* kModuleDoc =
    "The codec of the data record that a frame carries in its data field.\n"
    "\n"
    "ZarnData(len_data) holds one record-format byte (ZarnData.RecordFormat) and the\n"
    "payload, together exactly `len_data` bytes; an empty data field holds neither.\n"
    "Its text form is zarn_frame_protocol.zarn_data.ZarnData.";

}  // namespace

ZARN_MODULE(zarn_data, kModuleDoc, exec)
