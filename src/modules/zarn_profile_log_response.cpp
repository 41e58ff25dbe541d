// zarn_frame_protocol.generated.zarn_profile_log_response: the response for profile
// logs 1 and 2. Layout, 84 bytes when `len_data` > 5, else 4:
//
//   timestamp   u4 little-endian
//   payload     80 bytes, kept whole        (only when len_data > 5)
//
// `len_data` is the wrapping data record's length; it is used for that test alone.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr Field kFields[] = {
    {.name = "timestamp", .kind = FK::U4LE},
    {.name = "payload", .kind = FK::BYTES, .size = 80, .when_param = "len_data", .when_min = 5, .when_gt = true},
};

constexpr const char* kParams[] = {"len_data"};
constexpr const char* kInitParams[] = {"self", "len_data", "_io", "_parent", "_root"};

constexpr Record kRecord = top_record(
    "ZarnProfileLogResponse", kFields,
    "Profile log response for profile logs 1 and 2.", kParams);

constexpr RecordMethods kMethods = record_methods(kRecord, kInitParams);

void exec(PyObject* module) { record_module(module, kRecord, kMethods); }

constexpr const char* kModuleDoc =
    "The codec of the response for profile logs 1 and 2.\n"
    "\n"
    "ZarnProfileLogResponse(len_data): a time stamp and, when `len_data` (the data\n"
    "record's length) is over 5, the 80-byte payload.\n"
    "zarn_frame_protocol.zarn_profile_log_2_response builds it for log 2.";

}  // namespace

ZARN_MODULE(zarn_profile_log_response, kModuleDoc, exec)
