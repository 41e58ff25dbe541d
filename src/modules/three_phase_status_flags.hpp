// The sixteen flags of a three-phase interval record's status word, in wire order:
// byte 0 from its most significant bit down, then byte 1 likewise.
#pragma once

#include <iterator>

namespace zarn {

inline constexpr const char* kThreePhaseStatusFlags[] = {
    "phase_1_voltage_failure",
    "phase_2_voltage_failure",
    "phase_3_voltage_failure",
    "security_access",
    "md_reset",
    "time_update",
    "unused_7",
    "log_reset",
    "valid_data",
    "power_fail",
    "unused_1",
    "unused_2",
    "unused_3",
    "unused_4",
    "unused_5",
    "unused_6",
};
static_assert(std::size(kThreePhaseStatusFlags) == 16);

}  // namespace zarn
