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
    PyObject* status = c.a[0];
    Ref parts = Ref::check(PyList_New(0));
    for (const char* flag : kThreePhaseStatusFlags) {
        Ref text = field_text(c, status, flag);
        Ref item = Ref::check(PyUnicode_FromFormat("%s=%U", flag, text.get()));
        check_int(PyList_Append(parts.get(), item.get()));
    }
    Ref sep = Ref::check(PyUnicode_FromString(", "));
    Ref items = Ref::check(PyUnicode_Join(sep.get(), parts.get()));
    return PyUnicode_FromFormat("ZarnProfileThreePhaseIntervalRecordStatus(%U)", items.get());
}

constexpr const char* kParams[] = {"status"};
constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_interval_record_status_pretty_print", kParams, 1,
                                    pretty_print};

void exec(PyObject* module) { define_function(module, kPrettyPrint); }

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_interval_record_status, exec)
