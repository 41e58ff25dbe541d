// zarn_frame_protocol.generated.zarn_profile_three_phase_interval_record: one interval
// record of a three-phase intervals response block, for `num_channels` channels.
// Layout:
//
//   num_channels channel values (4 bytes each, unsigned little-endian)
//   | status word (2, zarn_profile_three_phase_interval_record_status)
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

// Item descriptor for the channel list: each element is decoded as one unsigned little-endian
// 4-byte value.
constexpr Field kChannelValue = {.name = "channel_data", .kind = FK::U4LE};

// The list length comes from the num_channels parameter, not a fixed count. For example,
// num_channels 3 gives 3 × 4 = 12 bytes of values, plus the 2-byte status, 14 bytes in all. The
// status is always read after every channel value.
constexpr Field kFields[] = {
    {.name = "channel_data", .kind = FK::CHILD_LIST, .count_param = "num_channels", .item = &kChannelValue},
    {.name = "status", .kind = FK::CHILD, .child_owner = "zarn_profile_three_phase_interval_record_status",
     .child_class = "ZarnProfileThreePhaseIntervalRecordStatus"},
};

// num_channels is the one record parameter that count_param refers to.
constexpr const char* kParams[] = {"num_channels"};
// The constructor takes num_channels right after self and before the link arguments _io, _parent
// and _root.
constexpr const char* kInitParams[] = {"self", "num_channels", "_io", "_parent", "_root"};

constexpr const char* kDoc =
    "One interval record of a three-phase intervals response block: a value for each\n"
    "channel of the block, then the interval's status word.\n";

constexpr Record kRecord = top_record("ZarnProfileThreePhaseIntervalRecord", kFields, kDoc, kParams);

constexpr RecordMethods kMethods = record_methods(kRecord, kInitParams);

void exec(PyObject* module) {
    // Names the module that owns ZarnProfileThreePhaseIntervalRecordStatus, the child_owner of the
    // status field.
    record_module(module, kRecord, kMethods, {"zarn_profile_three_phase_interval_record_status"});
}

constexpr const char* kModuleDoc =
    "The codec of one interval record of a three-phase intervals response block.\n"
    "\n"
    "ZarnProfileThreePhaseIntervalRecord(num_channels): a 4-byte value for each\n"
    "channel, then the 2-byte status word. Its text form is\n"
    "zarn_frame_protocol.zarn_profile_three_phase_interval_record.";

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_interval_record, kModuleDoc, exec)
