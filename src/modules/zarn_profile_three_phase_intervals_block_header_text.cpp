// zarn_frame_protocol.zarn_profile_three_phase_intervals_block_header: the text of
// the header of a three-phase intervals response block,
//
//   ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=<date-time>, interval_duration=<n>,
//       num_channel_ids=<n>, channel_ids=(<hex, ", ">))
//
// the start time converted from seconds since epoch2000 by util's conversion.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr const char* kToDatetime = "zarn_epoch_seconds_to_datetime";

PyObject* pretty_print(Call& c) {
    Ref ids = join_field(c, c.a[0], "channel_ids", item_hex);
    Ref start = field_call_text(c, c.a[0], "block_start_time", kToDatetime);
    Ref duration = field_text(c, c.a[0], "interval_duration");
    Ref count = field_text(c, c.a[0], "num_channel_ids");
    return PyUnicode_FromFormat(
        "ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=%U, interval_duration=%U, num_channel_ids=%U, "
        "channel_ids=(%U))",
        start.get(), duration.get(), count.get(), ids.get());
}

constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_intervals_block_header_pretty_print", kRecParams, 1,
                                    pretty_print};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

constexpr TextImport kImports[] = {{"util", kToDatetime}};

void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_profile_three_phase_intervals_block_header",
                         .codec = "ZarnProfileThreePhaseIntervalsBlockHeader",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint,
                         .imports = kImports});
}

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_intervals_block_header, exec)
