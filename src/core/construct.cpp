// Fast construction of a record class: while the class is unchanged since it was
// built (its watch says so, for itself and its bases), calling it is
// object.__new__ followed by its own __init__, which is one of our functions.
// Anything else goes through the type's own call.
//
// Every record class that a module builds is offered here (fast_construct, from
// define.cpp: a module's top-level class by define_record_class, a class nested in it
// by nested_record_class); class_vectorcall then runs at every construction of such a
// record, from Python or from the engine's children. state.cpp drops a module's
// classes when it goes (forget_fast_classes).
#include "state.hpp"
#include "function.hpp"
#include "classes.hpp"

namespace zarn {

namespace {

// Nothing here is owned: the module's state owns all of it (the record watch holds the
// class and, in its snapshot, the class's namespace as built, `__init__` among it) until
// its clear drops the entries first (forget_fast_classes). A reference held here, out of
// the collector's sight, would keep the module alive for ever.
struct FastClass {
    PyObject* module;  // whose state holds the class
    PyTypeObject* type;
    Watch* watch;      // the class as built: its record watch in the module's state
    PyObject* init;    // the class's __init__ as built
};
constexpr int kMaxFastClasses = 64;
FastClass g_fast_classes[kMaxFastClasses];
int g_n_fast_classes = 0;

PyObject* generic_type_call(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    Ref tuple = Ref::steal(PyTuple_New(nargs));
    if (!tuple) return nullptr;
    for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(tuple.get(), i, Py_NewRef(args[i]));
    Ref kw;
    if (kwnames && PyTuple_GET_SIZE(kwnames)) {
        kw = Ref::steal(PyDict_New());
        if (!kw) return nullptr;
        for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(kwnames); ++k)
            if (PyDict_SetItem(kw.get(), PyTuple_GET_ITEM(kwnames, k), args[nargs + k]) < 0) return nullptr;
    }
    return PyType_Type.tp_call(callable, tuple.get(), kw.get());
}

PyObject* class_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    auto* tp = reinterpret_cast<PyTypeObject*>(callable);
    const FastClass* fc = nullptr;
    // From the last offered: a module offers its top-level class, the one its callers
    // build, after the classes nested in it (the message's 25 payload records).
    for (int i = g_n_fast_classes - 1; i >= 0; --i) {
        if (g_fast_classes[i].type == tp) {
            fc = &g_fast_classes[i];
            break;
        }
    }
    if (!fc || !watch_holds(*fc->watch, callable))
        return generic_type_call(callable, args, nargsf, kwnames);
    State* st = state_of(fc->module);
    // Held across the call: the module's table may let go of it meanwhile.
    Ref init = Ref::borrow(fc->init);
    // The engine's own __init__ of the class unchanged is no level of its recursion
    // (init_vectorcall); anything else is.
    const vectorcallfunc call =
        reinterpret_cast<FuncObject*>(init.get())->def->impl == meth_init ? init_vectorcall : func_vectorcall;
    Ref self = Ref::steal(tp->tp_new(tp, st->empty_tuple, nullptr));
    if (!self) return nullptr;
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    Ref res;  // our __init__ returns None
    if (nargsf & PY_VECTORCALL_ARGUMENTS_OFFSET) {
        // The caller lets us use the slot before the arguments for `self`.
        auto** a = const_cast<PyObject**>(args) - 1;
        PyObject* saved = a[0];
        a[0] = self.get();
        res = Ref::steal(call(init.get(), a, static_cast<size_t>(nargs + 1), kwnames));
        a[0] = saved;
    } else if (nargs + nkw + 1 <= kMaxParams + 1) {
        PyObject* a[kMaxParams + 2];
        a[0] = self.get();
        for (Py_ssize_t i = 0; i < nargs + nkw; ++i) a[i + 1] = args[i];
        res = Ref::steal(call(init.get(), a, static_cast<size_t>(nargs + 1), kwnames));
    } else {
        self.reset();
        return generic_type_call(callable, args, nargsf, kwnames);
    }
    if (!res) return nullptr;
    return self.release();
}

}  // namespace

void fast_construct(PyObject* module, PyObject* cls) {
    if (!PyType_Check(cls) || g_n_fast_classes >= kMaxFastClasses) return;
    auto* tp = reinterpret_cast<PyTypeObject*>(cls);
    State* st = state_of(module);
    PyObject* init = PyDict_GetItemWithError(tp->tp_dict, st->n.__init__);
    if (!init) {
        if (PyErr_Occurred()) fail();
        return;
    }
    // Only a record class of the module's, whose __init__ is ours and whose __new__
    // is object's.
    Watch* watch = nullptr;
    for (Watch& w : st->record_watch)
        if (w.cls == cls) watch = &w;
    if (!watch || Py_TYPE(init) != st->func_type || tp->tp_new != PyBaseObject_Type.tp_new ||
        Py_TYPE(cls) != &PyType_Type)
        return;
    g_fast_classes[g_n_fast_classes++] = {module, tp, watch, init};
    tp->tp_vectorcall = class_vectorcall;
}

// Drops the classes of a module that goes away; they keep the type's own call.
void forget_fast_classes(PyObject* module) {
    int j = 0;
    for (int i = 0; i < g_n_fast_classes; ++i)
        if (g_fast_classes[i].module != module) g_fast_classes[j++] = g_fast_classes[i];
    g_n_fast_classes = j;
}

}  // namespace zarn
