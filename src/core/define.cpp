// Building and publishing the classes of a module of plain records.
#include "zarn.hpp"

namespace zarn {

Ref record_class(PyObject* module, const Record& r, const RecordMethods& m, std::vector<Member> members) {
    add_record_methods(module, r, m, members);
    Ref base = global(PyModule_GetDict(module), state_of(module)->n.ReadWriteKaitaiStruct);
    Ref bases = Ref::check(PyTuple_Pack(1, base.get()));
    return make_class(module, r.name, r.qualname, r.doc, bases.get(), members);
}

void publish_record_class(PyObject* module, PyObject* cls, const Record& r) {
    check_int(PyModule_AddObjectRef(module, r.name, cls));
    publish_record_api(module, cls, r);
    fast_construct(module, cls);
}

Ref define_record_class(PyObject* module, const Record& r, const RecordMethods& m, std::vector<Member> members) {
    Ref cls = record_class(module, r, m, std::move(members));
    publish_record_class(module, cls.get(), r);
    return cls;
}

void record_module(PyObject* module, const Record& r, const RecordMethods& m,
                   std::initializer_list<const char*> children) {
    load_runtime(module, false);
    if (children.size()) from_import(module, "zarn_frame_protocol.generated", children);
    Ref cls = record_class(module, r, m);
    publish_record_class(module, cls.get(), r);
}

}  // namespace zarn
