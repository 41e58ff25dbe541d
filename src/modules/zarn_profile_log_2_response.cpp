// zarn_frame_protocol.zarn_profile_log_2_response: the profile-log response of log 2
// as a data record of that format carries it, with its text.
//
// ZarnProfileLog2Response(with_payload, _io=None, _parent=None, _root=None) is the
// profile-log response codec whose layout the truth of `with_payload` selects:
//
//   true    timestamp (u4 little-endian) and the 80-byte payload, the 84-byte
//           response of a data record of 85 bytes (len_data 85)
//   false   the time stamp alone, the request-sized record of 5 bytes (len_data 5)
//
// Its text shows the time stamp as the integer it holds and the payload in
// hexadecimal, or "None" when the record has no payload:
//
//   ZarnProfileLog2Response(timestamp=<n>, payload=<hex or None>)
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr const char* kBase = "ZarnProfileLogResponseGenerated";
// The data record's length with and without the payload: its format byte, the time
// stamp and, for the former, the 80 bytes.
constexpr long kWithPayload = 1 + 4 + 80;
constexpr long kWithoutPayload = 1 + 4;

// ZarnProfileLogResponseGenerated.__init__(self, <len_data>, _io, _parent, _root)
PyObject* init(Call& c) {
    const int full = PyObject_IsTrue(c.a[1]);
    if (full < 0) fail();
    Ref len_data = from_long(full ? kWithPayload : kWithoutPayload);
    Ref base = global(c, intern(c.st, kBase));
    Ref base_init = getattr(base.get(), c.n().__init__);
    PyObject* args[] = {c.a[0], len_data.get(), c.a[2], c.a[3], c.a[4]};
    Ref done = Ref::check(PyObject_Vectorcall(base_init.get(), args, 5, nullptr));
    return none().release();
}

PyObject* pretty_print(Call& c) {
    Ref timestamp = field_text(c, c.a[0], "timestamp");
    Ref payload = optional_hex_field(c, c.a[0], "payload");
    return PyUnicode_FromFormat("ZarnProfileLog2Response(timestamp=%U, payload=%U)", timestamp.get(), payload.get());
}

constexpr const char* kInitParams[] = {"self", "with_payload", "_io", "_parent", "_root"};
constexpr MethodDef kInit = {"__init__", kInitParams, 2, init};
constexpr const char* kPrintDoc =
    "The text of a profile-log-2 response `rec`:\n"
    "ZarnProfileLog2Response(timestamp=<n>, payload=<hex or None>), payload None when\n"
    "`rec` has no attribute `payload` (a response without it).\n"
    "\n"
    "AttributeError when `rec` lacks a field that it shows (a record not read,\n"
    "or one read from a shorter stream).";
constexpr MethodDef kPrettyPrint = {"zarn_profile_log_2_response_pretty_print", kRecParams, 1, pretty_print, nullptr,
                                    kPrintDoc};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

constexpr const char* kClassDoc =
    "A profile-log-2 response (record format 0x04) with its text form.\n"
    "\n"
    "ZarnProfileLog2Response(with_payload, _io=None, _parent=None, _root=None) is the\n"
    "codec generated.zarn_profile_log_response.ZarnProfileLogResponse built with the\n"
    "data record's length that the truth of `with_payload` selects: true, 85 (the time\n"
    "stamp and the 80-byte payload); false, 5 (the time stamp alone). An object whose\n"
    "truth cannot be told raises what its __bool__ raises. str() gives\n"
    "ZarnProfileLog2Response(timestamp=<n>, payload=<hex or None>).";

void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_profile_log_response",
                         .codec = "ZarnProfileLogResponse",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint,
                         .name = "ZarnProfileLog2Response",
                         .init = &kInit,
                         .doc = kClassDoc});
}

constexpr const char* kModuleDoc =
    "The profile-log-2 response (record format 0x04) as a data record carries it.\n"
    "\n"
    "ZarnProfileLog2Response(with_payload) is the profile-log response codec with the\n"
    "layout that `with_payload` selects, with its text form, and\n"
    "zarn_profile_log_2_response_pretty_print the function that its str() calls.";

}  // namespace

ZARN_MODULE(zarn_profile_log_2_response, kModuleDoc, exec)
