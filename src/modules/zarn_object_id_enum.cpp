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

// The attribute `name` of the module `mod` that a from-import has just imported,
// with the interpreter's fallback to a submodule in sys.modules and its ImportError.
Ref import_attr(PyObject* mod, PyObject* name) {
    PyObject* v = PyObject_GetAttr(mod, name);
    if (v) return Ref::steal(v);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) fail();
    PyErr_Clear();
    Ref pkgname = Ref::steal(PyObject_GetAttrString(mod, "__name__"));
    if (!pkgname) PyErr_Clear();
    if (pkgname && PyUnicode_Check(pkgname.get())) {
        Ref full = Ref::check(PyUnicode_FromFormat("%U.%U", pkgname.get(), name));
        PyObject* sub = PyImport_GetModule(full.get());
        if (sub) return Ref::steal(sub);
        if (PyErr_Occurred()) fail();
    } else {
        pkgname.reset();
    }
    Ref path = Ref::steal(PyModule_GetFilenameObject(mod));
    Ref shown = pkgname ? pkgname.dup() : Ref::check(PyUnicode_FromString("<unknown module name>"));
    Ref msg;
    if (!path || !PyUnicode_Check(path.get())) {
        PyErr_Clear();
        path.reset();
        msg = Ref::check(PyUnicode_FromFormat("cannot import name %R from %R (unknown location)", name, shown.get()));
    } else {
        bool initializing = false;
        if (Ref spec = Ref::steal(PyObject_GetAttrString(mod, "__spec__"))) {
            if (Ref flag = Ref::steal(PyObject_GetAttrString(spec.get(), "_initializing")))
                initializing = PyObject_IsTrue(flag.get()) > 0;
        }
        PyErr_Clear();
        msg = Ref::check(PyUnicode_FromFormat(
            initializing ? "cannot import name %R from partially initialized module %R "
                           "(most likely due to a circular import) (%S)"
                         : "cannot import name %R from %R (%S)",
            name, shown.get(), path.get()));
    }
    Ref kw = Ref::check(PyDict_New());
    check_int(PyDict_SetItemString(kw.get(), "name", pkgname ? pkgname.get() : Py_None));
    check_int(PyDict_SetItemString(kw.get(), "path", path ? path.get() : Py_None));
    check_int(PyDict_SetItemString(kw.get(), "name_from", name));
    PyObject* args[] = {msg.get()};
    Ref exc = Ref::check(PyObject_VectorcallDict(PyExc_ImportError, args, 1, kw.get()));
    PyErr_SetObject(PyExc_ImportError, exc.get());
    fail();
}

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
