// zarn_frame_protocol.zarn_profile_three_phase_interval_record: the text of one
// interval record of a three-phase intervals response block,
//
//   ZarnProfileThreePhaseIntervalRecord(values=(<values, ", ">), status=<status text>)
//
// the status text coming from the status word's text module.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr const char* kStatusPrinter = "zarn_profile_three_phase_interval_record_status_pretty_print";

Ref value_text(Call&, PyObject* v) { return text_of(v); }

PyObject* pretty_print(Call& c) {
    PyObject* rec = c.a[0];
    Ref channel_data = getattr(rec, intern(c.st, "channel_data"));
    Ref values = join_items(c, channel_data.get(), value_text);
    Ref status = getattr(rec, intern(c.st, "status"));
    Ref printer = global(c, intern(c.st, kStatusPrinter));
    Ref printed = Ref::check(PyObject_CallOneArg(printer.get(), status.get()));
    Ref status_text = text_of(printed.get());
    Ref head = Ref::check(PyUnicode_FromString("ZarnProfileThreePhaseIntervalRecord(values=("));
    Ref mid = Ref::check(PyUnicode_FromString("), status="));
    Ref tail = Ref::check(PyUnicode_FromString(")"));
    return concat({head.get(), values.get(), mid.get(), status_text.get(), tail.get()}).release();
}

constexpr const char* kParams[] = {"rec"};
constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_interval_record_pretty_print", kParams, 1, pretty_print};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

void exec(PyObject* module) {
    from_import_as(module, "generated.zarn_profile_three_phase_interval_record", "ZarnProfileThreePhaseIntervalRecord",
                   "ZarnProfileThreePhaseIntervalRecordGenerated", 1);
    from_import(module, "zarn_profile_three_phase_interval_record_status", {kStatusPrinter}, 1);
    define_presentation_class(module, "ZarnProfileThreePhaseIntervalRecord",
                              "ZarnProfileThreePhaseIntervalRecordGenerated", kStr);
    define_function(module, kPrettyPrint);
}

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_interval_record, exec)
