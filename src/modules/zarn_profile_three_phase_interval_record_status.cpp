// zarn_frame_protocol.generated.zarn_profile_three_phase_interval_record_status: the
// 2-byte status word of a three-phase interval record, sixteen one-bit flags taken
// most significant bit first (three_phase_status_flags.hpp has their order).
#include "../core/zarn.hpp"
#include "three_phase_status_flags.hpp"

namespace {

using namespace zarn;

constexpr auto kFields = flag_fields(kThreePhaseStatusFlags);

constexpr const char* kDoc =
    "Three phase profile interval records have 2 bytes reserved for the status flags.\n"
    "This type defines the flags in the 2 bytes.\n"
    "The flags are described in the section on interval status of Korvel's three-phase meter command manual.\n";

constexpr Record kRecord = top_record("ZarnProfileThreePhaseIntervalRecordStatus", kFields, kDoc);

constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) { record_module(module, kRecord, kMethods); }

constexpr const char* kModuleDoc =
    "The codec of the 2-byte status word of a three-phase interval record.\n"
    "\n"
    "ZarnProfileThreePhaseIntervalRecordStatus: sixteen one-bit flags, each a bool\n"
    "once read.";

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_interval_record_status, kModuleDoc, exec)
