// zarn_frame_protocol.generated.zarn_profile_log_record_status: the status word of a
// profile-log-1 record. Layout, 2 bytes: sixteen one-bit flags, most significant bit
// of the first byte first, each a bool once read (profile_log_status_flags.hpp has
// their order):
//
//   byte 0: unused_4 unused_5 unused_6 unused_7 unused_8 unused_9 unused_10 reset
//   byte 1: valid_data power_fail minor_time_error major_time_error comms_error
//           unused_1 unused_2 unused_3
#include "../core/zarn.hpp"
#include "profile_log_status_flags.hpp"

namespace {

using namespace zarn;

constexpr auto kFields = flag_fields(kProfileLogStatusFlags);

constexpr Record kRecord = top_record(
    "ZarnProfileLogRecordStatus", kFields,
    "Profile log records have 2 bytes reserved for setting status flags.\n"
    "This type defines the flags in the 2 bytes.\n");

constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) { record_module(module, kRecord, kMethods); }

constexpr const char* kModuleDoc =
    "The codec of the 2-byte status word of a profile-log-1 record.\n"
    "\n"
    "ZarnProfileLogRecordStatus: sixteen one-bit flags, each a bool once read.";

}  // namespace

ZARN_MODULE(zarn_profile_log_record_status, kModuleDoc, exec)
