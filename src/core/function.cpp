// The function type: the objects that stand for every method and module-level
// function of our modules. They bind as instance methods, take each parameter by
// position or keyword with its default, and report bad calls with the texts of the
// host's compiled extension functions; an error leaving a record's read, write or
// check gets its traceback entry here.
//
// Owns FuncObject's slots and its Python-visible attributes. Modules and the core's
// method builders (record.cpp, render.cpp) make functions with make_function (the
// frame also clone_function, make_property and weaken_last_default); state.cpp makes
// the type, and construct.cpp calls init_vectorcall (or func_vectorcall) to run a
// class's __init__. Each call of ours is a level of the engine's recursion
// (recursion.hpp), but the engine's own __init__ of an unchanged class.
#include "define.hpp"
#include "calls.hpp"
#include "imports.hpp"
#include "state.hpp"
#include "function.hpp"
#include "recursion.hpp"
#include "trace.hpp"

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

namespace {

// A call of one of our functions; with `kLevel`, a level of the engine's recursion.
template <bool kLevel>
PyObject* call_function(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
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
        auto run = [&]() -> PyObject* {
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
        };
        if constexpr (!kLevel) return run();
        // The call is a level of the engine's recursion, as the Python function it
        // stands for is a frame: taken once the arguments are bound, as a frame is
        // pushed once they are, and without the traceback entry above, as a frame
        // that could not be pushed has none.
        c.ts = PyThreadState_Get();
        Level level(c.ts);
        c.near_limit = near_recursion_limit(c.ts);
        return run();
    });
}

}  // namespace

PyObject* func_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    return call_function<true>(self, args, nargsf, kwnames);
}

PyObject* init_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    return call_function<false>(self, args, nargsf, kwnames);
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

// The last parameter's default as it stands now (borrowed): the object itself, or,
// when it is held weakly and gone, the dead weak reference, which is what a call
// without that argument then meets.
static PyObject* last_default_shown(FuncObject* f) {
    if (!f->last_default_weak) return f->last_default;
    PyObject* v = PyWeakref_GetObject(f->last_default);
    return v && v != Py_None ? v : f->last_default;
}

// The default of parameter `i`, one of the trailing optional ones (borrowed), as the
// call would apply it, a default gone shown as last_default_shown shows it.
static PyObject* default_shown(FuncObject* f, Py_ssize_t i) {
    const Py_ssize_t np = static_cast<Py_ssize_t>(f->def->params.size());
    if (f->defaults) {
        const Py_ssize_t di = i - f->def->nrequired;
        return di < PyTuple_GET_SIZE(f->defaults) ? PyTuple_GET_ITEM(f->defaults, di) : Py_None;
    }
    return f->last_default && i == np - 1 ? last_default_shown(f) : Py_None;
}

// The values of the trailing parameters that have defaults, as a Python function
// shows them (None for a function without such parameters).
static PyObject* func_get_defaults(PyObject* self, void*) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    if (f->defaults) return Py_NewRef(f->defaults);
    const Py_ssize_t optional = static_cast<Py_ssize_t>(f->def->params.size()) - f->def->nrequired;
    if (optional <= 0) return Py_NewRef(Py_None);
    PyObject* t = PyTuple_New(optional);
    if (!t) return nullptr;
    for (Py_ssize_t i = 0; i < optional; ++i)
        PyTuple_SET_ITEM(t, i, Py_NewRef(default_shown(f, f->def->nrequired + i)));
    // With a default of its own, made once and kept: the same tuple on every look.
    // Not once that default is gone: the tuple would stand in for it at the next call,
    // which must fail as before.
    const bool gone = f->last_default_weak && PyTuple_GET_ITEM(t, optional - 1) == f->last_default;
    if (f->last_default && !gone) f->defaults = Py_NewRef(t);
    return t;
}

// The signature that the Python function of the same parameters and defaults has:
// each parameter by position or keyword, in order, the trailing ones with their
// defaults as the call applies them. Made at each look (nothing of it is kept), so
// that a default held weakly is neither held on to nor shown once gone. One set on
// the function, as on a Python function, is found in its namespace first; None set
// there is what inspect takes for none set, and computes the signature as here.
static PyObject* func_get_signature(PyObject* self, void*) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    return guard([&]() -> PyObject* {
        if (f->dict) {
            // Held across the search, as the generic lookup holds an instance's dict: a
            // key's __eq__ may give the function another namespace meanwhile.
            Ref ns = Ref::borrow(f->dict);
            Ref key = Ref::check(PyUnicode_InternFromString("__signature__"));
            PyObject* own = PyDict_GetItemWithError(ns.get(), key.get());
            if (own && own != Py_None) return Py_NewRef(own);
            if (PyErr_Occurred()) fail();
        }
        Ref inspect = import_module("inspect");
        Ref parameter = Ref::check(PyObject_GetAttrString(inspect.get(), "Parameter"));
        Ref kind = Ref::check(PyObject_GetAttrString(parameter.get(), "POSITIONAL_OR_KEYWORD"));
        Ref signature = Ref::check(PyObject_GetAttrString(inspect.get(), "Signature"));
        Ref default_kw = Ref::check(Py_BuildValue("(s)", "default"));
        const Py_ssize_t np = static_cast<Py_ssize_t>(f->def->params.size());
        Ref params = Ref::check(PyList_New(np));
        for (Py_ssize_t i = 0; i < np; ++i) {
            Ref name = Ref::check(PyUnicode_FromString(f->def->params[i]));
            const bool optional = i >= f->def->nrequired;
            // Held: a default held weakly may go while the parameter is made.
            Ref dflt = optional ? Ref::borrow(default_shown(f, i)) : Ref();
            PyObject* args[] = {name.get(), kind.get(), dflt.get()};
            PyObject* p = PyObject_Vectorcall(parameter.get(), args, 2, optional ? default_kw.get() : nullptr);
            if (!p) fail();
            PyList_SET_ITEM(params.get(), i, p);
        }
        return Ref::check(PyObject_CallOneArg(signature.get(), params.get())).release();
    });
}

// `f.__signature__ = s` and `del f.__signature__` go to the function's namespace, as
// they do on a Python function.
static int func_set_signature(PyObject* self, PyObject* value, void*) {
    Ref d = Ref::steal(PyObject_GenericGetDict(self, nullptr));
    Ref key = Ref::steal(PyUnicode_InternFromString("__signature__"));
    if (!d || !key) return -1;
    if (value) return PyDict_SetItem(d.get(), key.get(), value);
    const int rc = PyDict_DelItem(d.get(), key.get());
    if (rc < 0 && PyErr_ExceptionMatches(PyExc_KeyError)) {
        PyErr_Clear();
        PyErr_Format(PyExc_AttributeError, "'%.100s' object has no attribute '__signature__'", Py_TYPE(self)->tp_name);
    }
    return rc;
}

static PyGetSetDef func_getset[] = {
    {"__doc__", func_get_doc, nullptr, nullptr, nullptr},
    {"__defaults__", func_get_defaults, nullptr, nullptr, nullptr},
    {"__signature__", func_get_signature, func_set_signature, nullptr, nullptr},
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
