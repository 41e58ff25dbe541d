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
    Ref modname = Ref::check(PyUnicode_FromString("zarn_message"));
    Ref name = Ref::check(PyUnicode_InternFromString("ZarnMessage"));
    Ref fromlist = Ref::check(PyTuple_Pack(1, name.get()));
    Ref mod = Ref::check(PyImport_ImportModuleLevelObject(modname.get(), g, g, fromlist.get(), 1));
    Ref zm = import_attr(mod.get(), name.get());
    check_int(PyDict_SetItem(g, name.get(), zm.get()));
    Ref cls = global(g, name.get());
    Ref en = Ref::check(PyObject_GetAttrString(cls.get(), "ObjectIdType"));
    check_int(PyDict_SetItemString(g, "ObjectIdEnum", en.get()));
}

}  // namespace

ZARN_MODULE(zarn_object_id_enum, exec)
