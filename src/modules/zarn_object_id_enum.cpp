// zarn_frame_protocol.zarn_object_id_enum: the object identifier catalogue of the
// message type under the name ObjectIdEnum.
//
//   from .zarn_message import ZarnMessage
//   ObjectIdEnum = ZarnMessage.ObjectIdType
//
// ObjectIdEnum is the enumeration itself, not a copy.
#include "../core/zarn.hpp"

namespace {

using namespace zarn;

void exec(PyObject* module) {
    PyObject* g = PyModule_GetDict(module);
    from_import(module, "zarn_message", {"ZarnMessage"}, 1);
    Ref cls = global(g, intern(state_of(module), "ZarnMessage"));
    Ref en = Ref::check(PyObject_GetAttrString(cls.get(), "ObjectIdType"));
    check_int(PyDict_SetItemString(g, "ObjectIdEnum", en.get()));
}

constexpr const char* kModuleDoc =
    "The object identifier catalogue under the name ObjectIdEnum.\n"
    "\n"
    "ObjectIdEnum is ZarnMessage.ObjectIdType itself (not a copy): the 24-bit object\n"
    "identifiers that the message type knows.";

}  // namespace

ZARN_MODULE(zarn_object_id_enum, kModuleDoc, exec)
