// zarn_frame_protocol.generated.zarn_event_log_response: the response that carries
// entries of a meter's event log. Layout, 1 + 6 * num_events bytes:
//
//   num_events   u1, the number of event records that follow
//   events       num_events x EventRec:
//     timestamp  u4 little-endian, whole seconds since epoch2000
//     event_id   u1, the event's identifier
//     event_set  u1, the set the event belongs to
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr Field kEventFields[] = {
    {.name = "timestamp", .kind = FK::U4LE},
    {.name = "event_id", .kind = FK::U1},
    {.name = "event_set", .kind = FK::U1},
};

constexpr Field kFields[] = {
    {.name = "num_events", .kind = FK::U1},
    {.name = "events", .kind = FK::CHILD_LIST, .child_owner = "ZarnEventLogResponse", .child_class = "EventRec",
     .count_param = "num_events"},
};

// The module's records: the response, then the event record nested in its class.
constexpr auto kRecords = module_records(
    top_record("ZarnEventLogResponse", kFields,
               "Event log response (format 0x05): a count, then that many event records."),
    {{
        .name = "EventRec",
        .qualname = "ZarnEventLogResponse.EventRec",
        .owner = "ZarnEventLogResponse",
        .owner_attr = "EventRec",
        .params = {},
        .root_fallback = true,
        .init_links_first = true,
        .fields = kEventFields,
        .doc = "One entry of the event log.",
        .writer_first = true,
    }});
constexpr const Record& kRecord = kRecords[0];
constexpr const Record& kEventRecord = kRecords[1];

constexpr RecordMethods kEventMethods = record_methods(kEventRecord, kLinkParams);
constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) {
    load_runtime(module, false);
    ClassMembers members;
    members.before.push_back(nested_record_class(module, kEventRecord, kEventMethods));
    define_record_class(module, kRecord, kMethods, std::move(members));
}

constexpr const char* kModuleDoc =
    "The codec of the response that carries a meter's event log entries (record format 0x05).\n"
    "\n"
    "ZarnEventLogResponse: the number of events, then that many\n"
    "ZarnEventLogResponse.EventRec records of 6 bytes. Its text form is\n"
    "zarn_frame_protocol.zarn_event_log_response.";

}  // namespace

ZARN_MODULE(zarn_event_log_response, kModuleDoc, exec)
