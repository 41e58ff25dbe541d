// zarn_frame_protocol.generated.zarn_profile_log_1_response: the response to a
// profile-log-1 request. Layout, 60 bytes:
//
//   request_timestamp   u4 big-endian
//   records             4 x ZarnProfileLog1Record (14 bytes each)
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

constexpr Field kFields[] = {
    {.name = "request_timestamp", .kind = FK::U4BE},
    {.name = "records", .kind = FK::CHILD_LIST, .child_owner = "zarn_profile_log_1_record",
     .child_class = "ZarnProfileLog1Record", .count = 4},
};

constexpr Record kRecord = {
    .name = "ZarnProfileLog1Response",
    .qualname = "ZarnProfileLog1Response",
    .owner = "ZarnProfileLog1Response",
    .owner_attr = nullptr,
    .params = {},
    .root_fallback = true,
    .init_links_first = true,
    .fields = kFields,
    .doc = "Profile logs are a special type of ZARN message. This type defines the\n"
           "response to a profile log 1 request, which holds four records.\n",
};

constexpr RecordMethods kMethods = record_methods(kRecord, kLinkParams);

void exec(PyObject* module) {
    load_runtime(module, false);
    from_import(module, "zarn_frame_protocol.generated", {"zarn_profile_log_1_record"});
    Ref cls = record_class(module, kRecord, kMethods);
    publish_record_class(module, cls.get(), kRecord);
}

}  // namespace

ZARN_MODULE(zarn_profile_log_1_response, exec)
