// zarn_frame_protocol.zarn_profile_three_phase_intervals_response_frame: the text of
// one response frame of a three-phase intervals response, its fields in wire order,
//
//   ZarnProfileThreePhaseIntervalsResponseFrame(block_is_last_flag=<b>, block_number=<n>,
//       frame_is_last_flag=<b>, frame_number=<n>, frame_data=<hex>)
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

PyObject* pretty_print(Call& c) {
    Ref block_last = field_text(c, c.a[0], "block_is_last_flag");
    Ref block = field_text(c, c.a[0], "block_number");
    Ref frame_last = field_text(c, c.a[0], "frame_is_last_flag");
    Ref frame = field_text(c, c.a[0], "frame_number");
    Ref data_text = field_hex(c, c.a[0], "frame_data");
    return PyUnicode_FromFormat(
        "ZarnProfileThreePhaseIntervalsResponseFrame(block_is_last_flag=%U, block_number=%U, frame_is_last_flag=%U, "
        "frame_number=%U, frame_data=%U)",
        block_last.get(), block.get(), frame_last.get(), frame.get(), data_text.get());
}

constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_intervals_response_frame_pretty_print", kRecParams, 1,
                                    pretty_print};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_profile_three_phase_intervals_response_frame",
                         .codec = "ZarnProfileThreePhaseIntervalsResponseFrame",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint});
}

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_intervals_response_frame, exec)
