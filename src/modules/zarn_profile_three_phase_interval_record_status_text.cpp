// zarn_frame_protocol.zarn_profile_three_phase_interval_record_status: the text of a
// three-phase interval record's status word. Every flag, in wire order, as a
// label=value pair:
//
//   ZarnProfileThreePhaseIntervalRecordStatus(phase_1_voltage_failure=False, ..., unused_6=False)
//
// Any object with the sixteen flags renders; each flag is read once, in that order.
#include "../core/zarn.hpp"
#include "three_phase_status_flags.hpp"

namespace {

using namespace zarn;

PyObject* pretty_print(Call& c) {
    return flags_text(c, c.a[0], "ZarnProfileThreePhaseIntervalRecordStatus", kThreePhaseStatusFlags).release();
}

constexpr const char* kParams[] = {"status"};
constexpr const char* kPrintDoc =
    "The text of a three-phase interval status word `status`:\n"
    "ZarnProfileThreePhaseIntervalRecordStatus(phase_1_voltage_failure=<b>, ...,\n"
    "unused_6=<b>), all sixteen flags in the order of the wire, each read once.\n"
    "\n"
    "AttributeError when `status` lacks one of the flags (a status word not read).";
constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_interval_record_status_pretty_print", kParams, 1,
                                    pretty_print, nullptr, kPrintDoc};

void exec(PyObject* module) { define_function(module, kPrettyPrint); }

constexpr const char* kModuleDoc =
    "The text form of a three-phase interval record's 2-byte status word.\n"
    "\n"
    "zarn_profile_three_phase_interval_record_status_pretty_print shows its sixteen\n"
    "flags; the status word's class is the codec's own\n"
    "(generated.zarn_profile_three_phase_interval_record_status).";

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_interval_record_status, kModuleDoc, exec)
