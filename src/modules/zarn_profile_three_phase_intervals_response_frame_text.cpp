// zarn_frame_protocol.zarn_profile_three_phase_intervals_response_frame: the text of
// one response frame of a three-phase intervals response, its fields in wire order,
//
//   ZarnProfileThreePhaseIntervalsResponseFrame(block_is_last_flag=<b>, block_number=<n>,
//       frame_is_last_flag=<b>, frame_number=<n>, frame_data=<hex>)
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

// c.a[0] is one response frame. The fields are fetched and shown in wire order: the two byte-0 bit
// fields, then the two byte-1 bit fields, then the data.
PyObject* pretty_print(Call& c) {
    // The codec reads both last-flags with as_bool, so these texts show bools. The block and frame
    // numbers are 7-bit values from 0 to 127.
    Ref block_last = field_text(c, c.a[0], "block_is_last_flag");
    Ref block = field_text(c, c.a[0], "block_number");
    Ref frame_last = field_text(c, c.a[0], "frame_is_last_flag");
    Ref frame = field_text(c, c.a[0], "frame_number");
    // frame_data is shown as hex instead of its raw value. It holds len_data - 2 bytes, so with
    // len_data 10 the hex covers 8 bytes, and with len_data 2 it covers none.
    Ref data_text = field_hex(c, c.a[0], "frame_data");
    // The arguments follow the placeholders one for one, in the same order the fields were
    // fetched.
    return PyUnicode_FromFormat(
        "ZarnProfileThreePhaseIntervalsResponseFrame(block_is_last_flag=%U, block_number=%U, frame_is_last_flag=%U, "
        "frame_number=%U, frame_data=%U)",
        block_last.get(), block.get(), frame_last.get(), frame.get(), data_text.get());
}

constexpr const char* kPrintDoc =
    "The text of a response frame `rec`:\n"
    "ZarnProfileThreePhaseIntervalsResponseFrame(block_is_last_flag=<b>,\n"
    "block_number=<n>, frame_is_last_flag=<b>, frame_number=<n>, frame_data=<hex>).\n"
    "\n"
    "AttributeError when `rec` lacks a field that it shows (a record not read,\n"
    "or one read from a shorter stream).";
// This takes one record. Unlike the other two text modules, nothing else is called by name, so no
// imports are needed.
constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_intervals_response_frame_pretty_print", kRecParams, 1,
                                    pretty_print, nullptr, kPrintDoc};
// str(frame) calls the function named by kPrettyPrint.name and returns its text.
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

constexpr const char* kClassDoc =
    "One frame of a three-phase intervals response (record format 0x14), with its text form.\n"
    "\n"
    "The codec generated.zarn_profile_three_phase_intervals_response_frame.\n"
    "ZarnProfileThreePhaseIntervalsResponseFrame, built with `len_data` and read as it\n"
    "is; str() gives ZarnProfileThreePhaseIntervalsResponseFrame(block_is_last_flag=<b>,\n"
    "block_number=<n>, frame_is_last_flag=<b>, frame_number=<n>, frame_data=<hex>).";

// There is no .imports, since pretty_print uses only field helpers. The codec class is still built
// with `len_data`, as the generated module requires.
void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_profile_three_phase_intervals_response_frame",
                         .codec = "ZarnProfileThreePhaseIntervalsResponseFrame",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint,
                         .doc = kClassDoc});
}

constexpr const char* kModuleDoc =
    "The text form of one frame of a three-phase intervals response (record format 0x14).\n"
    "\n"
    "ZarnProfileThreePhaseIntervalsResponseFrame is the codec's class with str(), and\n"
    "zarn_profile_three_phase_intervals_response_frame_pretty_print the function that\n"
    "str() calls.";

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_intervals_response_frame, kModuleDoc, exec)
