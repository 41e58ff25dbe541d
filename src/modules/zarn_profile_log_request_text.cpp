// zarn_frame_protocol.zarn_profile_log_request: the text of a profile-log request,
//
//   ZarnProfileLogRequest(timestamp=<n>)
//
// the time stamp as the integer it holds.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

// Reads only the timestamp field of `rec` (c.a[0]). field_text supplies the integer as text for
// the %U slot.
PyObject* pretty_print(Call& c) {
    Ref timestamp = field_text(c, c.a[0], "timestamp");
    return PyUnicode_FromFormat("ZarnProfileLogRequest(timestamp=%U)", timestamp.get());
}

constexpr const char* kPrintDoc =
    "The text of a profile-log request `rec`: ZarnProfileLogRequest(timestamp=<n>),\n"
    "the time stamp as the integer it holds.\n"
    "\n"
    "AttributeError when `rec` lacks a field that it shows (a record not read,\n"
    "or one read from a shorter stream).";
// kStr hands this name to meth_str_via, so str() on the class calls this function by the name
// registered here.
constexpr MethodDef kPrettyPrint = {"zarn_profile_log_request_pretty_print", kRecParams, 1, pretty_print, nullptr,
                                    kPrintDoc};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

constexpr const char* kClassDoc =
    "A profile-log request (record formats 0x03 and 0x04) with its text form.\n"
    "\n"
    "The codec generated.zarn_profile_log_request.ZarnProfileLogRequest, built and\n"
    "read as it is; str() gives ZarnProfileLogRequest(timestamp=<n>).";

// No .name or .init is set, so the class keeps the codec's name and constructor unchanged. The one
// class serves requests for log 1 and log 2 alike, because the record format lives in the wrapping
// data record.
void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_profile_log_request",
                         .codec = "ZarnProfileLogRequest",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint,
                         .doc = kClassDoc});
}

constexpr const char* kModuleDoc =
    "The text form of a profile-log request (record formats 0x03 and 0x04).\n"
    "\n"
    "ZarnProfileLogRequest is the codec's class with str(), and\n"
    "zarn_profile_log_request_pretty_print the function that str() calls.";

}  // namespace

// This shares its module name with the codec; the codec's copy sits under the generated package.
ZARN_MODULE(zarn_profile_log_request, kModuleDoc, exec)
