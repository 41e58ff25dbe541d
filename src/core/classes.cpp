// Class building, as a class statement does it: the metaclass called with an
// ordered namespace that holds `__module__`, `__qualname__`, `__doc__` and the
// members in their order.
//
// Called by define.cpp, render.cpp (presentation classes) and the modules that
// build classes of their own (the frame, the message).
#include "state.hpp"
#include "classes.hpp"

namespace zarn {

Ref make_class(PyObject* module, const char* name, const char* qualname, const char* doc, PyObject* bases,
               std::vector<Member>& members) {
    Ref ns = Ref::check(PyDict_New());
    Ref modname = Ref::check(PyModule_GetNameObject(module));
    check_int(PyDict_SetItemString(ns.get(), "__module__", modname.get()));
    Ref qn = Ref::check(PyUnicode_FromString(qualname));
    check_int(PyDict_SetItemString(ns.get(), "__qualname__", qn.get()));
    if (doc) {
        Ref d = Ref::check(PyUnicode_FromString(doc));
        check_int(PyDict_SetItemString(ns.get(), "__doc__", d.get()));
    }
    for (Member& m : members) check_int(PyDict_SetItemString(ns.get(), m.name, m.value.get()));
    PyObject* meta = reinterpret_cast<PyObject*>(Py_TYPE(PyTuple_GET_ITEM(bases, 0)));
    Ref nm = Ref::check(PyUnicode_FromString(name));
    PyObject* args[] = {nm.get(), bases, ns.get()};
    return Ref::check(PyObject_Vectorcall(meta, args, 3, nullptr));
}

}  // namespace zarn
