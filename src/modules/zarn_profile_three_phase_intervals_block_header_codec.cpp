// zarn_frame_protocol.generated.zarn_profile_three_phase_intervals_block_header: the
// header of a three-phase intervals response block. Layout, numbers little-endian:
//
//   block start time (4, whole seconds since epoch2000) | interval duration (2, seconds)
//   | number of channels (1) | that many channel identifiers (3 bytes each)
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr Field kChannelId = {.name = "channel_ids", .kind = FK::BYTES, .size = 3};

constexpr Field kFields[] = {
    {.name = "block_start_time", .kind = FK::U4LE},
    {.name = "interval_duration", .kind = FK::U2LE},
    {.name = "num_channel_ids", .kind = FK::U1},
    {.name = "channel_ids", .kind = FK::CHILD_LIST, .count_param = "num_channel_ids", .item = &kChannelId},
};

constexpr const char* kDoc =
    "The header of a three-phase intervals response block: when the block starts, how\n"
    "long each interval lasts and the identifiers of the channels that every interval\n"
    "record carries a value for.\n";

constexpr Record kRecord = top_record("ZarnProfileThreePhaseIntervalsBlockHeader", kFields, kDoc);

constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) { record_module(module, kRecord, kMethods); }

constexpr const char* kModuleDoc =
    "The codec of the header of a three-phase intervals response block.\n"
    "\n"
    "ZarnProfileThreePhaseIntervalsBlockHeader: the block's start time, the interval\n"
    "duration, the number of channels and their identifiers. Its text form is\n"
    "zarn_frame_protocol.zarn_profile_three_phase_intervals_block_header.";

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_intervals_block_header, kModuleDoc, exec)
