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

constexpr const char* kCodec = "ZarnEventLogResponseGenerated";
constexpr const char* kPrettyPrint = "zarn_event_rec_pretty_print";
constexpr const char* kToDatetime = "zarn_epoch_seconds_to_datetime";

Ref text(const char* s) { return Ref::check(PyUnicode_FromString(s)); }

PyObject* response_str(Call& c) {
    PyObject* self = c.a[0];
    Ref events = getattr(self, intern(c.st, "events"));
    Ref it = Ref::check(PyObject_GetIter(events.get()));
    Ref parts = Ref::check(PyList_New(0));
    while (PyObject* item = PyIter_Next(it.get())) {
        Ref rec = Ref::steal(item);
        Ref fn = global(c, intern(c.st, kPrettyPrint));
        Ref one = Ref::check(PyObject_CallOneArg(fn.get(), rec.get()));
        check_int(PyList_Append(parts.get(), one.get()));
    }
    if (PyErr_Occurred()) fail();
    Ref sep = text(", ");
    Ref joined = Ref::check(PyUnicode_Join(sep.get(), parts.get()));
    return PyUnicode_FromFormat("EventLogRec(events=%U)", joined.get());
}

PyObject* rec_pretty_print(Call& c) {
    PyObject* rec = c.a[0];
    Ref ts = getattr(rec, intern(c.st, "timestamp"));
    Ref conv = global(c, intern(c.st, kToDatetime));
    Ref when = Ref::check(PyObject_CallOneArg(conv.get(), ts.get()));
    Ref when_text = Ref::check(PyObject_Str(when.get()));
    Ref id = getattr(rec, intern(c.st, "event_id"));
    Ref id_text = Ref::check(PyObject_Str(id.get()));
    Ref set = getattr(rec, intern(c.st, "event_set"));
    Ref set_text = Ref::check(PyObject_Str(set.get()));
    return PyUnicode_FromFormat("EventRec(timestamp=%U, id=%U, set=%U)", when_text.get(), id_text.get(),
                                set_text.get());
}

constexpr const char* kRecParams[] = {"rec"};

constexpr MethodDef kStr = {"__str__", kSelfParams, 1, response_str};
constexpr MethodDef kPrint = {kPrettyPrint, kRecParams, 1, rec_pretty_print};

void exec(PyObject* module) {
    PyObject* g = PyModule_GetDict(module);
    {
        // from .generated.zarn_event_log_response import ZarnEventLogResponse as ZarnEventLogResponseGenerated
        Ref name = text("generated.zarn_event_log_response");
        Ref attr = Ref::check(PyUnicode_InternFromString("ZarnEventLogResponse"));
        Ref fromlist = Ref::check(PyTuple_Pack(1, attr.get()));
        Ref mod = Ref::check(PyImport_ImportModuleLevelObject(name.get(), g, g, fromlist.get(), 1));
        Ref cls = import_attr(mod.get(), attr.get());
        check_int(PyDict_SetItemString(g, kCodec, cls.get()));
    }
    from_import(module, "util", {kToDatetime}, 1);

    Ref base = global(g, intern(state_of(module), kCodec));
    Ref bases = Ref::check(PyTuple_Pack(1, base.get()));
    std::vector<Member> members;
    members.push_back({"__str__", make_function(module, &kStr, "ZarnEventLogResponse.__str__")});
    Ref cls = make_class(module, "ZarnEventLogResponse", "ZarnEventLogResponse", nullptr, bases.get(), members);
    check_int(PyModule_AddObjectRef(module, "ZarnEventLogResponse", cls.get()));
    Ref fn = make_function(module, &kPrint, kPrettyPrint);
    check_int(PyModule_AddObjectRef(module, kPrettyPrint, fn.get()));
}

}  // namespace

ZARN_MODULE(zarn_event_log_response, exec)
