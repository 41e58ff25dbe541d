// Imports as the interpreter makes them (from-imports with its fallback to a
// submodule and its ImportError texts), the runtime's API version guard, and the
// runtime's classes noted for the engine when a module loads.
//
// Called by the modules' exec slots and by define.cpp, render.cpp and function.cpp
// as they set a module up; runtime_stream_unchanged, the one exception, is asked by
// the engine (record.cpp, stream.cpp) and the frame on their way through a stream.
#include "state.hpp"
#include "attributes.hpp"
#include "imports.hpp"
#include "namespaces.hpp"
#include "stream.hpp"
#include "cpython.hpp"

namespace zarn {

Ref import_module(const char* name) { return Ref::check(PyImport_ImportModule(name)); }

// The attribute `attr` of the module `mod` that a from-import has just imported,
// with the interpreter's fallback to a submodule in sys.modules and its ImportError.
Ref import_attr(PyObject* mod, PyObject* attr) {
    PyObject* v = PyObject_GetAttr(mod, attr);
    if (v) return Ref::steal(v);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) fail();
    PyErr_Clear();
    Ref pkgname = Ref::steal(PyObject_GetAttrString(mod, "__name__"));
    if (!pkgname) PyErr_Clear();
    if (pkgname && PyUnicode_Check(pkgname.get())) {
        Ref full = Ref::check(PyUnicode_FromFormat("%U.%U", pkgname.get(), attr));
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
        msg = Ref::check(PyUnicode_FromFormat("cannot import name %R from %R (unknown location)", attr, shown.get()));
    } else {
        bool initializing = false;
        if (Ref origin = Ref::steal(PyObject_GetAttrString(mod, "__spec__"))) {
            if (Ref flag = Ref::steal(PyObject_GetAttrString(origin.get(), "_initializing")))
                initializing = PyObject_IsTrue(flag.get()) > 0;
        }
        PyErr_Clear();
        msg = Ref::check(PyUnicode_FromFormat(
            initializing ? "cannot import name %R from partially initialized module %R "
                           "(most likely due to a circular import) (%S)"
                         : "cannot import name %R from %R (%S)",
            attr, shown.get(), path.get()));
    }
    Ref kw = Ref::check(PyDict_New());
    check_int(PyDict_SetItemString(kw.get(), "name", pkgname ? pkgname.get() : Py_None));
    check_int(PyDict_SetItemString(kw.get(), "path", path ? path.get() : Py_None));
    check_int(PyDict_SetItemString(kw.get(), "name_from", attr));
    PyObject* args[] = {msg.get()};
    Ref exc = Ref::check(PyObject_VectorcallDict(PyExc_ImportError, args, 1, kw.get()));
    PyErr_SetObject(PyExc_ImportError, exc.get());
    fail();
}

void from_import(PyObject* module, const char* modname, std::initializer_list<const char*> names, int level) {
    PyObject* g = PyModule_GetDict(module);
    Ref mn = Ref::check(PyUnicode_FromString(modname));
    Ref fromlist = Ref::check(PyTuple_New(static_cast<Py_ssize_t>(names.size())));
    Py_ssize_t i = 0;
    for (const char* a : names) {
        PyObject* s = PyUnicode_InternFromString(a);
        if (!s) fail();
        PyTuple_SET_ITEM(fromlist.get(), i++, s);
    }
    Ref mod = Ref::check(PyImport_ImportModuleLevelObject(mn.get(), g, g, fromlist.get(), level));
    for (i = 0; i < PyTuple_GET_SIZE(fromlist.get()); ++i) {
        PyObject* attr = PyTuple_GET_ITEM(fromlist.get(), i);
        Ref v = import_attr(mod.get(), attr);
        check_int(PyDict_SetItem(g, attr, v.get()));
    }
}

Ref import_from(PyObject* globals, const char* modname, const char* name, int level) {
    Ref mn = Ref::check(PyUnicode_FromString(modname));
    Ref attr = Ref::check(PyUnicode_InternFromString(name));
    Ref fromlist = Ref::check(PyTuple_Pack(1, attr.get()));
    Ref mod = Ref::check(PyImport_ImportModuleLevelObject(mn.get(), globals, globals, fromlist.get(), level));
    return import_attr(mod.get(), attr.get());
}

void from_import_as(PyObject* module, const char* modname, const char* name, const char* alias, int level) {
    PyObject* g = PyModule_GetDict(module);
    Ref v = import_from(g, modname, name, level);
    check_int(PyDict_SetItemString(g, alias, v.get()));
}

void api_version_guard(PyObject* ks) {
    Ref version;
    PyObject* v = PyObject_GetAttrString(ks, "API_VERSION");
    if (v) {
        version = Ref::steal(v);
    } else {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) fail();
        PyErr_Clear();
        version = Ref::check(Py_BuildValue("(ii)", 0, 9));
    }
    Ref minimum = Ref::check(Py_BuildValue("(ii)", 0, 9));
    int below = PyObject_RichCompareBool(version.get(), minimum.get(), Py_LT);
    if (below < 0) fail();
    if (below) {
        Ref fmt = Ref::check(
            PyUnicode_FromString("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s"));
        Ref ver = Ref::check(PyObject_GetAttrString(ks, "__version__"));
        Ref msg = Ref::check(PyUnicode_Format(fmt.get(), ver.get()));
        PyErr_SetObject(PyExc_Exception, msg.get());
        fail();
    }
}

void note_runtime(State* st, PyObject* ks) {
    Py_XSETREF(st->ks_stream, Py_NewRef(ks));
    watch_set(st->ks_watch, ks, st->watchers);
    const auto init_names = stream_init_names(st->n);
    auto* tp = reinterpret_cast<PyTypeObject*>(ks);
    st->ks_init_straight = PyType_Check(ks) && Py_TYPE(ks) == &PyType_Type && tp->tp_new == PyBaseObject_Type.tp_new &&
                        stores_straight(tp, init_names);
    PyObject* re = PyObject_GetAttr(ks, st->n.resolve_enum);
    if (re) Py_XSETREF(st->resolve_enum, re);
    else PyErr_Clear();
    pin_set(st->resolve_pin, st->resolve_enum);
}

// Whether `key` is one of the keys of the runtime's module namespace when noted.
static bool noted_key(PyObject* keys, PyObject* key) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(keys); ++i)
        if (PyUnicode_Compare(PyTuple_GET_ITEM(keys, i), key) == 0) return true;
    return false;
}

// Whether the runtime's module namespace `g` holds what its methods find there as
// when it was noted: a lookup there compares strings alone, every item noted is
// there under its key, and no key added since is named like a builtin, which a
// method's call of that builtin would find first. Runs no code: every key looked up
// or compared is an exact str, in a namespace of str keys only. Noted under the
// namespace's version when it holds, so that it is looked at once after each change.
[[gnu::noinline]] static bool runtime_names_unchanged(State* st, PyObject* g) {
    PyObject* keys = st->rw_globals_keys;
    PyObject* values = st->rw_globals_values;
    if (!keys || !values || PyTuple_GET_SIZE(keys) != PyTuple_GET_SIZE(values) || !namespace_str_keys(st, g))
        return false;
    const Py_ssize_t n = PyTuple_GET_SIZE(keys);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* key = PyTuple_GET_ITEM(keys, i);
        if (!PyUnicode_CheckExact(key) || PyDict_GetItemWithError(g, key) != PyTuple_GET_ITEM(values, i)) {
            PyErr_Clear();
            return false;
        }
    }
    // With every noted key there, a namespace of another size has keys added, each
    // looked up in the methods' builtins. The names of a module's own attributes
    // (`__name__`, `__doc__`, ...) are those of builtins too, but no method calls
    // them.
    if (PyDict_GET_SIZE(g) != n) {
        PyObject* builtins = st->rw_setattr ? cpython::func_builtins(st->rw_setattr) : nullptr;
        if (!builtins || !PyDict_CheckExact(builtins) || !namespace_str_keys(st, builtins)) return false;
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (PyDict_Next(g, &pos, &key, &value)) {
            if (PyUnicode_GET_LENGTH(key) > 1 && PyUnicode_READ_CHAR(key, 0) == '_' &&
                PyUnicode_READ_CHAR(key, 1) == '_')
                continue;
            if (PyDict_GetItemWithError(builtins, key) && !noted_key(keys, key)) return false;
            if (PyErr_Occurred()) {
                PyErr_Clear();
                return false;
            }
        }
    }
    st->rw_names_version = dict_version(g);
    return true;
}

bool runtime_stream_unchanged(State* st, PyObject* ks) {
    // The runtime's methods look names up in their module's namespace (`SEEK_END` in
    // size(), `KaitaiStream` in each packer's use, `len` and `bytearray` before the
    // builtins): a shortcut that stands for them runs no code and finds what they
    // would only while that namespace is as noted (runtime_names_unchanged).
    if (!watch_holds(st->ks_watch, ks)) return false;
    PyObject* g = st->rw_globals;
    if (!g) return false;
    return dict_version(g) == st->rw_names_version || runtime_names_unchanged(st, g);
}

void load_runtime(PyObject* module, bool with_enum) {
    State* st = state_of(module);
    Ref ks = import_module("kaitaistruct");
    check_int(PyModule_AddObjectRef(module, "kaitaistruct", ks.get()));
    from_import(module, "kaitaistruct", {"ReadWriteKaitaiStruct", "KaitaiStream", "BytesIO"});
    if (with_enum) from_import(module, "enum", {"Enum"});
    api_version_guard(ks.get());
    note_runtime(st, global(PyModule_GetDict(module), st->n.KaitaiStream).get());
    note_struct_base(st, global(PyModule_GetDict(module), st->n.ReadWriteKaitaiStruct).get());
}

}  // namespace zarn
