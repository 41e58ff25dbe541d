// zarn_frame_protocol.generated.zarn_profile_three_phase_intervals_request: the
// request for a meter's three-phase interval profile, carried in a data record of
// format 0x14 (the format byte is the data record's). Layout, 13 bytes:
//
//   profile number (1, ProfileNumber) | start time (4, big-endian) | end time (4, big-endian) | trailing (4)
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr EnumItem kProfileNumber[] = {
    {"profile_0", 0},
    {"profile_1", 1},
    {"reset", 0xFF},
};

constexpr Field kFields[] = {
    {.name = "profile_number", .kind = FK::U1, .enum_name = "ProfileNumber"},
    {.name = "start_time", .kind = FK::U4BE},
    {.name = "end_time", .kind = FK::U4BE},
    {.name = "trailing_fixed", .kind = FK::BYTES, .size = 4},
};

constexpr const char* kDoc =
    "The request for the three-phase intervals profile of a meter.\n"
    "The format byte, 0x14, is not part of it: it is set in the data record.\n";

constexpr Record kRecord = top_record("ZarnProfileThreePhaseIntervalsRequest", kFields, kDoc);

constexpr const char* kProfileNumberDoc =
    "Which three-phase interval profile a request asks for, or its reset.";

constexpr auto kEnums = module_enums(
    {{"ProfileNumber", "ZarnProfileThreePhaseIntervalsRequest.ProfileNumber", kProfileNumber, kProfileNumberDoc}});

constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) {
    load_runtime(module, true);
    define_record_class(module, kRecord, kMethods, {.before = enum_members(module, kEnums)});
}

constexpr const char* kModuleDoc =
    "The codec of a request for a meter's three-phase interval profile (record format 0x14).\n"
    "\n"
    "ZarnProfileThreePhaseIntervalsRequest: the profile number\n"
    "(ZarnProfileThreePhaseIntervalsRequest.ProfileNumber), the start and end time and\n"
    "4 trailing bytes, 13 bytes.";

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_intervals_request, kModuleDoc, exec)
