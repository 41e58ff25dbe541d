// zarn_frame_protocol.zarn_profile_log_request: the text of a profile-log request,
//
//   ZarnProfileLogRequest(timestamp=<n>)
//
// the time stamp as the integer it holds.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

PyObject* pretty_print(Call& c) {
    Ref timestamp = field_text(c, c.a[0], "timestamp");
    return PyUnicode_FromFormat("ZarnProfileLogRequest(timestamp=%U)", timestamp.get());
}

constexpr MethodDef kPrettyPrint = {"zarn_profile_log_request_pretty_print", kRecParams, 1, pretty_print};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_profile_log_request",
                         .codec = "ZarnProfileLogRequest",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint});
}

}  // namespace

ZARN_MODULE(zarn_profile_log_request, exec)
