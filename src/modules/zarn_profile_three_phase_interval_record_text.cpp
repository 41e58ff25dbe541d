// zarn_frame_protocol.zarn_profile_three_phase_interval_record: the text of one
// interval record of a three-phase intervals response block,
//
//   ZarnProfileThreePhaseIntervalRecord(values=(<values, ", ">), status=<status text>)
//
// the status text coming from the status word's text module.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

// This name has to match the function registered by the status word's text module, because
// field_call_text and kImports both look it up by this string.
constexpr const char* kStatusPrinter = "zarn_profile_three_phase_interval_record_status_pretty_print";

PyObject* pretty_print(Call& c) {
    // Each channel value is turned into text by item_text and joined, in list order, inside the
    // values parentheses.
    Ref values = join_field(c, c.a[0], "channel_data", item_text);
    // The status field is passed to the function named kStatusPrinter, so it gives the same flag
    // text as that module's pretty_print, with its sixteen flags in wire order.
    Ref status = field_call_text(c, c.a[0], "status", kStatusPrinter);
    return PyUnicode_FromFormat("ZarnProfileThreePhaseIntervalRecord(values=(%U), status=%U)", values.get(),
                                status.get());
}

constexpr const char* kPrintDoc =
    "The text of an interval record `rec`:\n"
    "ZarnProfileThreePhaseIntervalRecord(values=(<channel values, \", \">), status=<text>),\n"
    "the status word shown by\n"
    "zarn_profile_three_phase_interval_record_status_pretty_print.\n"
    "\n"
    "AttributeError when `rec` lacks a field that it shows (a record not read,\n"
    "or one read from a shorter stream).";
constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_interval_record_pretty_print", kRecParams, 1,
                                    pretty_print, nullptr, kPrintDoc};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

// Pairs the status text module with the function name it provides; text_module receives it through
// .imports.
constexpr TextImport kImports[] = {{"zarn_profile_three_phase_interval_record_status", kStatusPrinter}};

constexpr const char* kClassDoc =
    "One interval record of a three-phase intervals response block, with its text form.\n"
    "\n"
    "The codec generated.zarn_profile_three_phase_interval_record.\n"
    "ZarnProfileThreePhaseIntervalRecord, built with `num_channels` and read as it is;\n"
    "str() gives ZarnProfileThreePhaseIntervalRecord(values=(<channel values>),\n"
    "status=<the status word's text>).";

// No .init is given, so the class keeps the codec's constructor, and callers still pass
// num_channels to it.
void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_profile_three_phase_interval_record",
                         .codec = "ZarnProfileThreePhaseIntervalRecord",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint,
                         .imports = kImports,
                         .doc = kClassDoc});
}

constexpr const char* kModuleDoc =
    "The text form of one interval record of a three-phase intervals response block.\n"
    "\n"
    "ZarnProfileThreePhaseIntervalRecord is the codec's class with str(), and\n"
    "zarn_profile_three_phase_interval_record_pretty_print the function that str() calls.";

}  // namespace

// This shares its module name with the codec, which sits under the generated package.
ZARN_MODULE(zarn_profile_three_phase_interval_record, kModuleDoc, exec)
