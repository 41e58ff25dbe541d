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

PyObject* pretty_print(Call& c) {
    Ref id_text = field_hex(c, c.a[0], "object_id");
    Ref read_write = getattr(c.a[0], intern(c.st, "read_write"));
    Ref rw_text = format_text(read_write.get());
    Ref payload = optional_hex_field(c, c.a[0], "payload");
    return PyUnicode_FromFormat("ZarnDefaultRequestResponse(object_id=%U, read_write=%U, payload=[%U])", id_text.get(),
                                rw_text.get(), payload.get());
}

constexpr MethodDef kPrettyPrint = {"zarn_default_request_response_pretty_print", kRecParams, 1, pretty_print};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via_exact, kPrettyPrint.name};

void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_default_request_response",
                         .codec = "ZarnDefaultRequestResponse",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint});
}

}  // namespace

ZARN_MODULE(zarn_default_request_response, exec)
