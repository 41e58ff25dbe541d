// The function type: the objects that stand for every method and module-level
// function of our modules. They bind as instance methods, take each parameter by
// position or keyword with its default, and report bad calls with the texts of the
// host's compiled extension functions; an error leaving a record's read, write or
// check gets its traceback entry here.
//
// Owns FuncObject's slots and its Python-visible attributes. Modules make functions
// with make_function (and clone_function for the closures of a run); state.cpp makes
// the type, and construct.cpp calls func_vectorcall to run a class's __init__.
#include "zarn.hpp"

#include <structmember.h>
#include <cstring>

namespace zarn {

static int func_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f->module);
    Py_VISIT(f->closure);
    Py_VISIT(f->defaults);
    Py_VISIT(f->last_default);
    Py_VISIT(f->dict);
    return 0;
}

static int func_clear(PyObject* self) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    Py_CLEAR(f->module);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->modname);
    Py_CLEAR(f->doc);
    Py_CLEAR(f->closure);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->last_default);
    Py_CLEAR(f->dict);
    return 0;
}

static void func_dealloc(PyObject* self) {
    PyTypeObject* tp = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    func_clear(self);
    tp->tp_free(self);
    Py_DECREF(tp);
}

static PyObject* func_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

static PyObject* func_repr(PyObject* self) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    return PyUnicode_FromFormat("<function %U at %p>", f->qualname, self);
}

[[noreturn]] static void raise_arg_count(const MethodDef* d, Py_ssize_t found) {
    const Py_ssize_t np = static_cast<Py_ssize_t>(d->params.size());
    const bool exact = d->nrequired == np;
    const char* word;
    Py_ssize_t expected;
    if (found < d->nrequired) {
        word = exact ? "exactly" : "at least";
        expected = d->nrequired;
    } else {
        word = exact ? "exactly" : "at most";
        expected = np;
    }
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", d->name,
                 word, expected, expected == 1 ? "" : "s", found);
    fail();
}

// The last parameter's default (borrowed), as weaken_last_default left it; NULL with
// ReferenceError set when it is gone.
static PyObject* last_default_of(FuncObject* f) {
    if (!f->last_default_weak) return f->last_default;
    PyObject* v = PyWeakref_GetObject(f->last_default);
    if (v && v != Py_None) return v;
    if (v) PyErr_Format(PyExc_ReferenceError, "%U(): the default of its last parameter no longer exists", f->qualname);
    return nullptr;
}

void weaken_last_default(FuncObject* f) {
    if (f->defaults || !f->last_default || f->last_default_weak) return;
    PyObject* w = PyWeakref_NewRef(f->last_default, nullptr);
    if (!w) {
        PyErr_Clear();  // an object without weak references stays held
        return;
    }
    Py_SETREF(f->last_default, w);
    f->last_default_weak = true;
}

PyObject* func_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    const MethodDef* d = f->def;
    return guard([&]() -> PyObject* {
        Ref held_default;  // a default held weakly, for the call
        const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
        const Py_ssize_t np = static_cast<Py_ssize_t>(d->params.size());
        if (nargs > np) raise_arg_count(d, nargs);
        Call c;
        c.f = f;
        c.st = f->state;
        if (!c.st || !c.st->func_type) {
            // Reached only while the interpreter tears the module down.
            PyErr_SetString(PyExc_RuntimeError, "zarn_frame_protocol: the module's state is gone");
            fail();
        }
        c.globals = f->globals;
        for (Py_ssize_t i = 0; i < np; ++i) c.a[i] = i < nargs ? args[i] : nullptr;
        if (kwnames) {
            const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
            for (Py_ssize_t k = 0; k < nkw; ++k) {
                PyObject* key = PyTuple_GET_ITEM(kwnames, k);
                Py_ssize_t idx = -1;
                for (Py_ssize_t i = 0; i < np; ++i) {
                    if (PyUnicode_CompareWithASCIIString(key, d->params[i]) == 0) {
                        idx = i;
                        break;
                    }
                }
                if (idx < 0) {
                    PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", d->name, key);
                    fail();
                }
                if (c.a[idx]) {
                    PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", d->name,
                                 key);
                    fail();
                }
                c.a[idx] = args[nargs + k];
            }
        }
        const Py_ssize_t first_default = d->nrequired;
        for (Py_ssize_t i = 0; i < np; ++i) {
            if (c.a[i]) continue;
            if (i < first_default) raise_arg_count(d, i);
            PyObject* dflt = Py_None;
            if (f->defaults) {
                const Py_ssize_t di = i - first_default;
                if (di < PyTuple_GET_SIZE(f->defaults)) dflt = PyTuple_GET_ITEM(f->defaults, di);
            } else if (f->last_default && i == np - 1) {
                PyObject* v = last_default_of(f);
                if (!v) fail();
                held_default = Ref::borrow(v);
                dflt = v;
            }
            c.a[i] = dflt;
        }
        try {
            return d->impl(c);
        } catch (const PyErrorSet&) {
            // A record's read, write or check says where its error came from.
            if (std::strcmp(d->name, "_read") == 0 || std::strcmp(d->name, "_write__seq") == 0 ||
                std::strcmp(d->name, "_check") == 0) {
                add_trace(c, f->qualname, c.field);
            }
            throw;
        }
    });
}

static PyObject* func_get_doc(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<FuncObject*>(self)->doc);
}

static PyMemberDef func_members[] = {
    {"__name__", T_OBJECT, offsetof(FuncObject, name), READONLY, nullptr},
    {"__qualname__", T_OBJECT, offsetof(FuncObject, qualname), READONLY, nullptr},
    {"__module__", T_OBJECT, offsetof(FuncObject, modname), READONLY, nullptr},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(FuncObject, vectorcall), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, offsetof(FuncObject, dict), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// The values of the trailing parameters that have defaults, as a Python function
// shows them (None for a function without such parameters).
static PyObject* func_get_defaults(PyObject* self, void*) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    if (f->defaults) return Py_NewRef(f->defaults);
    const Py_ssize_t optional = static_cast<Py_ssize_t>(f->def->params.size()) - f->def->nrequired;
    if (optional <= 0) return Py_NewRef(Py_None);
    PyObject* last = Py_None;
    if (f->last_default) {
        last = last_default_of(f);
        if (!last) return nullptr;
    }
    PyObject* t = PyTuple_New(optional);
    if (!t) return nullptr;
    for (Py_ssize_t i = 0; i < optional; ++i) PyTuple_SET_ITEM(t, i, Py_NewRef(i == optional - 1 ? last : Py_None));
    // With a default of its own, made once and kept: the same tuple on every look.
    if (f->last_default) f->defaults = Py_NewRef(t);
    return t;
}

static PyGetSetDef func_getset[] = {
    {"__doc__", func_get_doc, nullptr, nullptr, nullptr},
    {"__defaults__", func_get_defaults, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

static PyType_Slot func_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(func_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(func_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(func_clear)},
    {Py_tp_descr_get, reinterpret_cast<void*>(func_descr_get)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(func_repr)},
    {Py_tp_members, func_members},
    {Py_tp_getset, func_getset},
    {0, nullptr},
};

static PyType_Spec func_type_def = {
    "zarn_frame_protocol.function",
    sizeof(FuncObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR |
        Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    func_slots,
};

PyTypeObject* new_function_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &func_type_def, nullptr));
}

Ref make_function(PyObject* module, const MethodDef* def, const char* qualname, PyObject* closure,
                  PyObject* defaults) {
    State* st = state_of(module);
    auto* f = PyObject_GC_New(FuncObject, st->func_type);
    if (!f) fail();
    f->vectorcall = func_vectorcall;
    f->def = def;
    f->module = Py_NewRef(module);
    f->state = st;
    f->globals = PyModule_GetDict(module);
    f->name = nullptr;
    f->qualname = nullptr;
    f->modname = nullptr;
    f->doc = nullptr;
    f->closure = Py_XNewRef(closure);
    f->defaults = Py_XNewRef(defaults);
    f->last_default = nullptr;
    f->dict = nullptr;
    f->last_default_weak = false;
    Ref fr = Ref::steal(reinterpret_cast<PyObject*>(f));
    f->name = PyUnicode_InternFromString(def->name);
    if (!f->name) fail();
    f->qualname = PyUnicode_FromString(qualname);
    if (!f->qualname) fail();
    f->modname = PyModule_GetNameObject(module);
    if (!f->modname) fail();
    f->doc = def->doc ? PyUnicode_FromString(def->doc) : Py_NewRef(Py_None);
    if (!f->doc) fail();
    PyObject_GC_Track(fr.get());
    return fr;
}

Ref clone_function(PyObject* proto, PyObject* closure, PyObject* last_default) {
    auto* p = reinterpret_cast<FuncObject*>(proto);
    auto* f = PyObject_GC_New(FuncObject, Py_TYPE(proto));
    if (!f) fail();
    f->vectorcall = p->vectorcall;
    f->def = p->def;
    f->module = Py_NewRef(p->module);
    f->state = p->state;
    f->globals = p->globals;
    f->name = Py_NewRef(p->name);
    f->qualname = Py_NewRef(p->qualname);
    f->modname = Py_NewRef(p->modname);
    f->doc = Py_NewRef(p->doc);
    f->closure = Py_XNewRef(closure);
    f->defaults = nullptr;
    f->last_default = Py_XNewRef(last_default);
    f->dict = nullptr;
    f->last_default_weak = false;
    PyObject_GC_Track(reinterpret_cast<PyObject*>(f));
    return Ref::steal(reinterpret_cast<PyObject*>(f));
}

Ref make_property(PyObject* module, const MethodDef* def, const char* qualname) {
    Ref getter = make_function(module, def, qualname);
    return Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyProperty_Type), getter.get()));
}

}  // namespace zarn
