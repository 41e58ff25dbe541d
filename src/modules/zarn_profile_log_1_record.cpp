// zarn_frame_protocol.generated.zarn_profile_log_1_record: one record of profile
// log 1, the readings of a half hour. Layout, 14 bytes:
//
//   timestamp   u4 little-endian
//   status      2 bytes, a ZarnProfileLogRecordStatus
//   import_a    u4 little-endian
//   import_b    u4 little-endian
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr Field kFields[] = {
    {.name = "timestamp", .kind = FK::U4LE},
    {.name = "status", .kind = FK::CHILD, .child_owner = "zarn_profile_log_record_status",
     .child_class = "ZarnProfileLogRecordStatus"},
    {.name = "import_a", .kind = FK::U4LE},
    {.name = "import_b", .kind = FK::U4LE},
};

constexpr Record kRecord = {
    .name = "ZarnProfileLog1Record",
    .qualname = "ZarnProfileLog1Record",
    .owner = "ZarnProfileLog1Record",
    .owner_attr = nullptr,
    .params = {},
    .root_fallback = true,
    .init_links_first = true,
    .fields = kFields,
    .doc = "Profile logs are a special type of ZARN message. The response to a profile\n"
           "log 1 request holds four records of this type, each of them the readings\n"
           "of a single half hour.\n",
};

constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) {
    load_runtime(module, false);
    from_import(module, "zarn_frame_protocol.generated", {"zarn_profile_log_record_status"});
    Ref cls = record_class(module, kRecord, kMethods);
    publish_record_class(module, cls.get(), kRecord);
}

}  // namespace

ZARN_MODULE(zarn_profile_log_1_record, exec)
