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
constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_interval_record_status_pretty_print", kParams, 1,
                                    pretty_print};

void exec(PyObject* module) { define_function(module, kPrettyPrint); }

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_interval_record_status, exec)
