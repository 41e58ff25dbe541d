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

constexpr Record kRecord = top_record(
    "ZarnProfileLog1Record", kFields,
    "Profile logs are a special type of ZARN message. The response to a profile\n"
    "log 1 request holds four records of this type, each of them the readings\n"
    "of a single half hour.\n");

constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) { record_module(module, kRecord, kMethods, {"zarn_profile_log_record_status"}); }

constexpr const char* kModuleDoc =
    "The codec of one record of profile log 1, the readings of a half hour.\n"
    "\n"
    "ZarnProfileLog1Record: a time stamp, its status word (ZarnProfileLogRecordStatus)\n"
    "and two import readings, 14 bytes.";

}  // namespace

ZARN_MODULE(zarn_profile_log_1_record, kModuleDoc, exec)
