// zarn_frame_protocol.generated.zarn_default_request_response: the payload of a data
// record of the default format (0x01), a request to a meter or its response, built
// with `len_data`, the number of its bytes. Layout, `len_data` bytes:
//
//   object_id   3 bytes, the object identifier as it stands (big-endian 24 bits)
//   read_write  u1, the request's read/write code, kept as its integer
//   payload     len_data - 4 bytes, kept whole      (only when len_data > 4)
//
// A record of 4 bytes or fewer carries no payload: the attribute is then not set at
// all. A `len_data` below 4 still reads the identifier and the code, so that a
// payload too short for them fails at the end of its stream.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr Field kFields[] = {
    {.name = "object_id", .kind = FK::BYTES, .size = 3},
    {.name = "read_write", .kind = FK::U1},
    {.name = "payload", .kind = FK::BYTES, .when_param = "len_data", .when_min = 4, .size_param = "len_data",
     .size_adjust = -4, .when_gt = true},
};

constexpr const char* kParams[] = {"len_data"};
constexpr const char* kInitParams[] = {"self", "len_data", "_io", "_parent", "_root"};

constexpr Record kRecord = top_record(
    "ZarnDefaultRequestResponse", kFields,
    "Default request or response (format 0x01): an object identifier, a read/write code and, when the record "
    "is longer than 4 bytes, the payload.",
    kParams);

constexpr RecordMethods kMethods = record_methods(kRecord, kInitParams);

void exec(PyObject* module) { record_module(module, kRecord, kMethods); }

constexpr const char* kModuleDoc =
    "The codec of a default request or response, the payload of a data record of format 0x01.\n"
    "\n"
    "ZarnDefaultRequestResponse(len_data): the object identifier (3 bytes), the\n"
    "read/write code and, when `len_data` > 4, the payload. Its text form is\n"
    "zarn_frame_protocol.zarn_default_request_response.";

}  // namespace

ZARN_MODULE(zarn_default_request_response, kModuleDoc, exec)
