// zarn_frame_protocol.zarn_profile_three_phase_intervals_response_block: the text of
// a whole three-phase intervals response block,
//
//   ZarnProfileThreePhaseIntervalsResponseBlock(block_header=<header text>, intervals=(<interval texts, ", ">))
//
// the parts rendered by the header's and the interval record's text functions, the
// intervals first.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

// These names must match the pretty_print names registered by the interval record's and the block
// header's text modules. The header one equals the kPrettyPrint name in the block header text
// file.
constexpr const char* kIntervalPrinter = "zarn_profile_three_phase_interval_record_pretty_print";
constexpr const char* kHeaderPrinter = "zarn_profile_three_phase_intervals_block_header_pretty_print";

// Called once per interval record by join_field. It looks up the interval printer by name, so each
// interval is shown in that record's own text form.
Ref interval_text(Call& c, PyObject* interval) { return call_global(c, kIntervalPrinter, interval); }

// c.a[0] is the response block. The intervals are rendered first and the header second, and both
// are built before formatting.
PyObject* pretty_print(Call& c) {
    // The number of interval texts follows the intervals list, which the codec read num_intervals
    // times. num_intervals itself is not shown and can only be seen as that count.
    Ref intervals = join_field(c, c.a[0], "intervals", interval_text);
    // The header is rendered by its own text function, so block_header= holds a whole
    // ZarnProfileThreePhaseIntervalsBlockHeader(...) text, with its date-time start.
    Ref header = field_call_text(c, c.a[0], "block_header", kHeaderPrinter);
    return PyUnicode_FromFormat("ZarnProfileThreePhaseIntervalsResponseBlock(block_header=%U, intervals=(%U))",
                                header.get(), intervals.get());
}

constexpr const char* kPrintDoc =
    "The text of a response block `rec`:\n"
    "ZarnProfileThreePhaseIntervalsResponseBlock(block_header=<header text>,\n"
    "intervals=(<interval texts, \", \">)), the parts shown by the header's and the\n"
    "interval record's text functions.\n"
    "\n"
    "AttributeError when `rec` lacks a field that it shows (a record not read,\n"
    "or one read from a shorter stream).";
// This takes one record. It names the function that kStr forwards to, so __str__ and this function
// stay in step.
constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_intervals_response_block_pretty_print", kRecParams, 1,
                                    pretty_print, nullptr, kPrintDoc};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

// Both printers used above are brought in from their text modules. Without an entry here, the
// lookup by name in interval_text or field_call_text has nothing to find.
constexpr TextImport kImports[] = {{"zarn_profile_three_phase_interval_record", kIntervalPrinter},
                                   {"zarn_profile_three_phase_intervals_block_header", kHeaderPrinter}};

constexpr const char* kClassDoc =
    "A three-phase intervals response block, with its text form.\n"
    "\n"
    "The codec generated.zarn_profile_three_phase_intervals_response_block.\n"
    "ZarnProfileThreePhaseIntervalsResponseBlock, built and read as it is; str() gives\n"
    "ZarnProfileThreePhaseIntervalsResponseBlock(block_header=<header text>,\n"
    "intervals=(<interval texts, \", \">)).";

// The codec's class gains __str__ and the text function. Reading and building still go through the
// generated codec module.
void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_profile_three_phase_intervals_response_block",
                         .codec = "ZarnProfileThreePhaseIntervalsResponseBlock",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint,
                         .imports = kImports,
                         .doc = kClassDoc});
}

constexpr const char* kModuleDoc =
    "The text form of a whole three-phase intervals response block.\n"
    "\n"
    "ZarnProfileThreePhaseIntervalsResponseBlock is the codec's class with str(), and\n"
    "zarn_profile_three_phase_intervals_response_block_pretty_print the function that\n"
    "str() calls.";

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_intervals_response_block, kModuleDoc, exec)
