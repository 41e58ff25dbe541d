// zarn_frame_protocol.generated.zarn_profile_log_request: the request for a profile
// log (logs 1 and 2 alike). Layout, 4 bytes:
//
//   timestamp   u4 big-endian
//
// The record format (0x03 or 0x04) belongs to the wrapping data record.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr Field kFields[] = {
    {.name = "timestamp", .kind = FK::U4BE},
};

constexpr Record kRecord = top_record(
    "ZarnProfileLogRequest", kFields,
    "Profile log request message. Uses ZarnData formats 0x03 and 0x04 so be sure to set that in the "
    "wrapping ZarnData.");

constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) { record_module(module, kRecord, kMethods); }

constexpr const char* kModuleDoc =
    "The codec of a request for a profile log (record formats 0x03 and 0x04).\n"
    "\n"
    "ZarnProfileLogRequest: a 4-byte time stamp. Its text form is\n"
    "zarn_frame_protocol.zarn_profile_log_request.";

}  // namespace

ZARN_MODULE(zarn_profile_log_request, kModuleDoc, exec)
