// zarn_frame_protocol.zarn_profile_three_phase_intervals_block_header: the text of
// the header of a three-phase intervals response block,
//
//   ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=<date-time>, interval_duration=<n>,
//       num_channel_ids=<n>, channel_ids=(<hex, ", ">))
//
// the start time converted from seconds since epoch2000 by util's conversion.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr const char* kToDatetime = "zarn_epoch_seconds_to_datetime";

Ref id_text(Call&, PyObject* v) { return hex_text(v); }

PyObject* pretty_print(Call& c) {
    PyObject* rec = c.a[0];
    Ref channel_ids = getattr(rec, intern(c.st, "channel_ids"));
    Ref ids = join_items(c, channel_ids.get(), id_text);
    Ref seconds = getattr(rec, intern(c.st, "block_start_time"));
    Ref convert = global(c, intern(c.st, kToDatetime));
    Ref start = Ref::check(PyObject_CallOneArg(convert.get(), seconds.get()));
    Ref start_text = text_of(start.get());
    Ref duration = getattr(rec, intern(c.st, "interval_duration"));
    Ref duration_text = text_of(duration.get());
    Ref count = getattr(rec, intern(c.st, "num_channel_ids"));
    Ref count_text = text_of(count.get());
    return PyUnicode_FromFormat(
        "ZarnProfileThreePhaseIntervalsBlockHeader(block_start_time=%U, interval_duration=%U, num_channel_ids=%U, "
        "channel_ids=(%U))",
        start_text.get(), duration_text.get(), count_text.get(), ids.get());
}

constexpr const char* kParams[] = {"rec"};
constexpr MethodDef kPrettyPrint = {"zarn_profile_three_phase_intervals_block_header_pretty_print", kParams, 1,
                                    pretty_print};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

void exec(PyObject* module) {
    from_import_as(module, "generated.zarn_profile_three_phase_intervals_block_header",
                   "ZarnProfileThreePhaseIntervalsBlockHeader", "ZarnProfileThreePhaseIntervalsBlockHeaderGenerated", 1);
    from_import(module, "util", {kToDatetime}, 1);
    define_presentation_class(module, "ZarnProfileThreePhaseIntervalsBlockHeader",
                              "ZarnProfileThreePhaseIntervalsBlockHeaderGenerated", kStr);
    define_function(module, kPrettyPrint);
}

}  // namespace

ZARN_MODULE(zarn_profile_three_phase_intervals_block_header, exec)
