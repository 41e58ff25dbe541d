// zarn_frame_protocol.generated.zarn_profile_three_phase_intervals_response_frame:
// one frame of a meter's answer to a three-phase intervals request, `len_data` bytes
// in all (the data record's format byte is not part of it):
//
//   byte 0: block is last (bit 7) | block number (bits 6-0)
//   byte 1: frame is last (bit 7) | frame number (bits 6-0)
//   bytes 2 to len_data - 1: frame data, this frame's share of its block
//
// The frames' data, joined in order, make up a response block. A `len_data` below 2
// is refused before any byte is taken as frame data, and a number outside 0 to 127
// or a flag other than 0 and 1 is refused before it is written.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr Field kFields[] = {
    {.name = "block_is_last_flag", .kind = FK::BITS, .size = 1, .as_bool = true, .strict = true},
    {.name = "block_number", .kind = FK::BITS, .size = 7, .strict = true},
    {.name = "frame_is_last_flag", .kind = FK::BITS, .size = 1, .as_bool = true, .strict = true},
    {.name = "frame_number", .kind = FK::BITS, .size = 7, .strict = true},
    {.name = "frame_data", .kind = FK::BYTES, .strict = true, .size_param = "len_data", .size_adjust = -2},
};

constexpr const char* kParams[] = {"len_data"};
constexpr const char* kInitParams[] = {"self", "len_data", "_io", "_parent", "_root"};

constexpr const char* kDoc =
    "Three-phase intervals are requested from meters by a profile request.\n"
    "The responses come back over a number of frames (messages). This type\n"
    "defines the shape of one of those frames, which is joined with the others\n"
    "to make up a single block.\n"
    "The format byte is not included: it is in the data record.\n";

constexpr Record kRecord = top_record("ZarnProfileThreePhaseIntervalsResponseFrame", kFields, kDoc, kParams);

constexpr RecordMethods kMethods = record_methods(kRecord, kInitParams);

void exec(PyObject* module) { record_module(module, kRecord, kMethods); }

constexpr const char* kModuleDoc =
    "The codec of one frame of the answer to a three-phase intervals request (record format 0x14).\n"
    "\n"
    "ZarnProfileThreePhaseIntervalsResponseFrame(len_data): the block and frame numbers\n"
    "with their last-flags, then the frame's share of its block. Its text form is\n"
    "zarn_frame_protocol.zarn_profile_three_phase_intervals_response_frame.";

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_intervals_response_frame, kModuleDoc, exec)
