// zarn_frame_protocol.generated.zarn_profile_three_phase_intervals_response_block: a
// three-phase intervals response block, the response frames' frame data joined in
// frame order. Layout, numbers little-endian:
//
//   block header (zarn_profile_three_phase_intervals_block_header)
//   number of intervals (2)
//   that many interval records (zarn_profile_three_phase_interval_record), each with
//   as many channel values as the header has channel identifiers
//
// `_check` insists on the number of intervals and on each interval's num_channels
// being the header's num_channel_ids, so that what is written reads back.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr const char* kIntervalArgs[] = {"block_header.num_channel_ids"};
constexpr const char* kIntervalParams[] = {"num_channels"};

constexpr Field kFields[] = {
    {.name = "block_header", .kind = FK::CHILD, .child_owner = "zarn_profile_three_phase_intervals_block_header",
     .child_class = "ZarnProfileThreePhaseIntervalsBlockHeader"},
    {.name = "num_intervals", .kind = FK::U2LE},
    {.name = "intervals", .kind = FK::CHILD_LIST, .child_owner = "zarn_profile_three_phase_interval_record",
     .child_class = "ZarnProfileThreePhaseIntervalRecord", .child_args = kIntervalArgs,
     .count_param = "num_intervals", .child_params = kIntervalParams},
};

constexpr const char* kDoc =
    "A three-phase intervals response block: the data of the response frames of one\n"
    "block, joined in frame order. A block header, the number of intervals, then the\n"
    "interval records.\n";

constexpr Record kRecord = top_record("ZarnProfileThreePhaseIntervalsResponseBlock", kFields, kDoc);

constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) {
    record_module(module, kRecord, kMethods,
                  {"zarn_profile_three_phase_intervals_block_header", "zarn_profile_three_phase_interval_record"});
}

constexpr const char* kModuleDoc =
    "The codec of a three-phase intervals response block, the joined frame data of one block.\n"
    "\n"
    "ZarnProfileThreePhaseIntervalsResponseBlock: the block header, the number of\n"
    "intervals, then that many interval records. Its text form is\n"
    "zarn_frame_protocol.zarn_profile_three_phase_intervals_response_block.";

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_intervals_response_block, kModuleDoc, exec)
