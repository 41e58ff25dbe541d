// The sixteen flags of a profile-log-1 record's status word, in wire order: byte 0
// from its most significant bit down, then byte 1 likewise.
#pragma once

#include <iterator>

namespace zarn {

inline constexpr const char* kProfileLogStatusFlags[] = {
    "unused_4",
    "unused_5",
    "unused_6",
    "unused_7",
    "unused_8",
    "unused_9",
    "unused_10",
    "reset",
    "valid_data",
    "power_fail",
    "minor_time_error",
    "major_time_error",
    "comms_error",
    "unused_1",
    "unused_2",
    "unused_3",
};
static_assert(std::size(kProfileLogStatusFlags) == 16);

}  // namespace zarn
