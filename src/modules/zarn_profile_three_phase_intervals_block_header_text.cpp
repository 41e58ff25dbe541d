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

// The name of the date-time conversion function. field_call_text finds it by this name, and
// kImports brings it in from util, so both places must keep naming the same function.
constexpr const char* kToDatetime = "zarn_epoch_seconds_to_datetime";

// c.a[0] is the header record. All four texts are built before the format call, and the channel
// identifiers come first, not in the order the fields are shown.
PyObject* pretty_print(Call& c) {
    // Each 3-byte channel identifier becomes hex through item_hex, and the pieces are joined with
    // ", ". The number of pieces follows channel_ids, which the codec read num_channel_ids times.
    Ref ids = join_field(c, c.a[0], "channel_ids", item_hex);
    // block_start_time holds whole seconds since epoch2000, so it is passed through the imported
    // conversion instead of being shown as a bare number.
    Ref start = field_call_text(c, c.a[0], "block_start_time", kToDatetime);
    Ref duration = field_text(c, c.a[0], "interval_duration");
    Ref count = field_text(c, c.a[0], "num_channel_ids");
    // %U takes a Python str. The arguments are given in placeholder order (start, duration, count,
    // ids), which is not the order they were fetched.
    return PyUnicode_FromFormat(
        "ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=%U, interval_duration=%U, num_channel_ids=%U, "
        "channel_ids=(%U))",
        start.get(), duration.get(), count.get(), ids.get());
}

constexpr const char* kPrintDoc =
    "The text of a block header `rec`:\n"
    "ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=<date-time>,\n"
    "interval_duration=<n>, num_channel_ids=<n>, channel_ids=(<hex, \", \">)), the start\n"
    "time converted from seconds since epoch2000.\n"
    "\n"
    "AttributeError when `rec` lacks a field that it shows (a record not read,\n"
    "or one read from a shorter stream).";
// This is a module-level function that takes one record. The response block text module calls it
// by this exact name, so renaming it breaks the nested header text there.
constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_intervals_block_header_pretty_print", kRecParams, 1,
                                    pretty_print, nullptr, kPrintDoc};
// __str__ forwards to the function named by kPrettyPrint.name, so str(rec) and the pretty_print
// function always give the same text.
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

constexpr TextImport kImports[] = {{"util", kToDatetime}};

constexpr const char* kClassDoc =
    "The header of a three-phase intervals response block, with its text form.\n"
    "\n"
    "The codec generated.zarn_profile_three_phase_intervals_block_header.\n"
    "ZarnProfileThreePhaseIntervalsBlockHeader, built and read as it is; str() gives\n"
    "ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=<date-time>,\n"
    "interval_duration=<n>, num_channel_ids=<n>, channel_ids=(<hex, \", \">)).";

// The class here is the generated codec class, given __str__ and the text function. It is built
// and read exactly as in the codec module.
void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_profile_three_phase_intervals_block_header",
                         .codec = "ZarnProfileThreePhaseIntervalsBlockHeader",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint,
                         .imports = kImports,
                         .doc = kClassDoc});
}

constexpr const char* kModuleDoc =
    "The text form of the header of a three-phase intervals response block.\n"
    "\n"
    "ZarnProfileThreePhaseIntervalsBlockHeader is the codec's class with str(), and\n"
    "zarn_profile_three_phase_intervals_block_header_pretty_print the function that\n"
    "str() calls.";

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_intervals_block_header, kModuleDoc, exec)
