// zarn_frame_protocol.zarn_default_request_response: the text of a default request
// or response,
//
//   ZarnDefaultRequestResponse(object_id=<hex>, read_write=<value>, payload=[<hex or None>])
//
// The payload shows "None" only when the record has no attribute `payload`; any
// object with the three fields renders.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

// Each part is taken in the order it is shown, so the first missing field raises AttributeError
// before the later ones are read. The payload shows None when the record has no `payload`
// attribute, as the codec leaves it for `len_data` of 4 or fewer: `len_data` 6 gives 2 payload
// bytes in hex, `len_data` 4 gives payload=[None].
PyObject* pretty_print(Call& c) {
    Ref id_text = field_hex(c, c.a[0], "object_id");
    Ref read_write = getattr(c.a[0], intern(c.st, "read_write"));
    Ref rw_text = format_text(read_write.get());
    Ref payload = optional_hex_field(c, c.a[0], "payload");
    return PyUnicode_FromFormat("ZarnDefaultRequestResponse(object_id=%U, read_write=%U, payload=[%U])", id_text.get(),
                                rw_text.get(), payload.get());
}

constexpr const char* kPrintDoc =
    "The text of a default request or response `rec`:\n"
    "ZarnDefaultRequestResponse(object_id=<hex>, read_write=<n>, payload=[<hex or None>]),\n"
    "payload None when `rec` has no attribute `payload` (a record of 4 bytes or fewer).\n"
    "\n"
    "AttributeError when `rec` lacks a field that it shows (one not read).";
// A module-level function of one argument, the record, so callers can render any object with the
// three fields, not only this class.
constexpr MethodDef kPrettyPrint = {"zarn_default_request_response_pretty_print", kRecParams, 1, pretty_print, nullptr,
                                    kPrintDoc};
// str() reaches the rendering through the pretty-print function's name, so both give the same
// text.
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via_exact, kPrettyPrint.name};

constexpr const char* kClassDoc =
    "A default request or response (record format 0x01) with its text form.\n"
    "\n"
    "The codec generated.zarn_default_request_response.ZarnDefaultRequestResponse,\n"
    "built and read as it is; str() gives\n"
    "ZarnDefaultRequestResponse(object_id=<hex>, read_write=<n>, payload=[<hex or None>]).";

void exec(PyObject* module) {
    // Builds the class over the codec's own, unchanged for reading and building, and adds __str__
    // and the module function.
    text_module(module, {.codec_module = "generated.zarn_default_request_response",
                         .codec = "ZarnDefaultRequestResponse",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint,
                         .doc = kClassDoc});
}

constexpr const char* kModuleDoc =
    "The text form of a default request or response (record format 0x01).\n"
    "\n"
    "ZarnDefaultRequestResponse is the codec's class with str(), and\n"
    "zarn_default_request_response_pretty_print the function that str() calls.";

}  // namespace

ZARN_MODULE(zarn_default_request_response, kModuleDoc, exec)
