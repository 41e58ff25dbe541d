// zarn_frame_protocol.zarn_event_log_response: the text form of an event-log
// response. The module reads as the Python module it stands for:
//
//   from .generated.zarn_event_log_response import ZarnEventLogResponse as ZarnEventLogResponseGenerated
//   from .util import zarn_epoch_seconds_to_datetime
//
//   class ZarnEventLogResponse(ZarnEventLogResponseGenerated):
//       def __str__(self) -> str:
//           events = ", ".join([zarn_event_rec_pretty_print(rec) for rec in self.events])
//           return "EventLogRec(events=" + events + ")"
//
//   def zarn_event_rec_pretty_print(rec: ZarnEventLogResponseGenerated.EventRec) -> str:
//       when = zarn_epoch_seconds_to_datetime(rec.timestamp)
//       return f"EventRec(timestamp={when}, id={rec.event_id}, set={rec.event_set})"
//
// Module-level names are looked up when the functions run.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr const char* kPrettyPrint = "zarn_event_rec_pretty_print";
constexpr const char* kToDatetime = "zarn_epoch_seconds_to_datetime";

Ref event_text(Call& c, PyObject* rec) { return call_global(c, kPrettyPrint, rec); }

PyObject* response_str(Call& c) {
    Ref events = join_field(c, c.a[0], "events", event_text);
    return PyUnicode_FromFormat("EventLogRec(events=%U)", events.get());
}

PyObject* rec_pretty_print(Call& c) {
    Ref when = field_call_text(c, c.a[0], "timestamp", kToDatetime);
    Ref id = field_text(c, c.a[0], "event_id");
    Ref set = field_text(c, c.a[0], "event_set");
    return PyUnicode_FromFormat("EventRec(timestamp=%U, id=%U, set=%U)", when.get(), id.get(), set.get());
}

constexpr MethodDef kStr = {"__str__", kSelfParams, 1, response_str};
constexpr const char* kPrintDoc =
    "The text of one event record `rec` of an event-log response:\n"
    "EventRec(timestamp=<date-time>, id=<n>, set=<n>), the time stamp converted from\n"
    "seconds since epoch2000.\n"
    "\n"
    "AttributeError when `rec` lacks a field that it shows (a record not read,\n"
    "or one read from a shorter stream).";
constexpr MethodDef kPrint = {kPrettyPrint, kRecParams, 1, rec_pretty_print, nullptr, kPrintDoc};

constexpr TextImport kImports[] = {{"util", kToDatetime}};

constexpr const char* kClassDoc =
    "An event-log response (record format 0x05) with its text form.\n"
    "\n"
    "The codec generated.zarn_event_log_response.ZarnEventLogResponse, built and read\n"
    "as it is; str() gives EventLogRec(events=<each event's text, \", \">), each event\n"
    "as zarn_event_rec_pretty_print shows it.";

void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_event_log_response",
                         .codec = "ZarnEventLogResponse",
                         .str = &kStr,
                         .pretty_print = &kPrint,
                         .imports = kImports,
                         .doc = kClassDoc});
}

constexpr const char* kModuleDoc =
    "The text form of an event-log response (record format 0x05).\n"
    "\n"
    "ZarnEventLogResponse is the codec's class with str(), and\n"
    "zarn_event_rec_pretty_print the text of one of its event records.";

}  // namespace

ZARN_MODULE(zarn_event_log_response, kModuleDoc, exec)
