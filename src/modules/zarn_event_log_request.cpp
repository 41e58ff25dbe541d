// zarn_frame_protocol.generated.zarn_event_log_request: the request for entries of
// the event log. Layout, 4 bytes:
//
//   object_id   3 bytes, as given
//   log_idx     u1, by convention 0 to 9, selecting a range of log entries
//
// The record format (0x05) belongs to the wrapping data record.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr Field kFields[] = {
    {.name = "object_id", .kind = FK::BYTES, .size = 3},
    {.name = "log_idx", .kind = FK::U1},
};

constexpr Record kRecord = top_record(
    "ZarnEventLogRequest", kFields,
    "Event log format (format 0x05). Like default except the read_write field\n"
    "becomes an index from 0 - 9 to ranges of log entries. When building the\n"
    "wrapping ZarnData be sure to set format and read_write properly.\n");

constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) { record_module(module, kRecord, kMethods); }

constexpr const char* kModuleDoc =
    "The codec of a request for entries of a meter's event log (record format 0x05).\n"
    "\n"
    "ZarnEventLogRequest: the object identifier (3 bytes) and the index of the range of\n"
    "log entries asked for.";

}  // namespace

ZARN_MODULE(zarn_event_log_request, kModuleDoc, exec)
