// zarn_frame_protocol.generated.zarn_profile_log_1_response: the response to a
// profile-log-1 request. Layout, 60 bytes:
//
//   request_timestamp   u4 big-endian
//   records             4 x ZarnProfileLog1Record (14 bytes each)
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

// The four records form a CHILD_LIST with a fixed count, each decoded by ZarnProfileLog1Record
// from the module named in child_owner. Its size works out as 4 + 4 × 14 = 60. request_timestamp
// is big-endian, while each record's own timestamp field is little-endian (FK::U4LE).
constexpr Field kFields[] = {
    {.name = "request_timestamp", .kind = FK::U4BE},
    {.name = "records", .kind = FK::CHILD_LIST, .child_owner = "zarn_profile_log_1_record",
     .child_class = "ZarnProfileLog1Record", .count = 4},
};

constexpr Record kRecord = top_record(
    "ZarnProfileLog1Response", kFields,
    "Profile logs are a special type of ZARN message. This type defines the\n"
    "response to a profile log 1 request, which holds four records.\n");

// The record takes no parameters of its own, so it uses kLinkParams, as the other parameterless
// records here do.
constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

// The list names zarn_profile_log_1_record, the child_owner of the records field.
void exec(PyObject* module) { record_module(module, kRecord, kMethods, {"zarn_profile_log_1_record"}); }

constexpr const char* kModuleDoc =
    "The codec of the response to a profile-log-1 request (record format 0x03).\n"
    "\n"
    "ZarnProfileLog1Response: the request's time stamp and four ZarnProfileLog1Record\n"
    "records, 60 bytes. Its text form is zarn_frame_protocol.zarn_profile_log_1_response.";

}  // namespace

ZARN_MODULE(zarn_profile_log_1_response, kModuleDoc, exec)
