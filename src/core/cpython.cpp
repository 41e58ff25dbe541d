// The load's probes of the layouts that cpython.hpp copies from CPython 3.12: each is
// tried on live objects made here, and what depends on one that does not answer as
// mirrored takes the generic path (layout::live). BytesIO's own probe stands with the
// rest of the BytesIO setup in state.cpp.
//
// Called once per module load, from state_init, before anything reads the layouts.
#include "cpython.hpp"

#include <cstdlib>
#include <cstring>

namespace zarn::layout {

Live live;

bool forced_generic() {
    const char* v = std::getenv("ZARN_FORCE_GENERIC");
    return v && *v && std::strcmp(v, "0") != 0;
}

#ifdef ZARN_INLINE_VALUES
namespace {

// An ordinary class, as a caller would make one: `class zarn_probe: pass`.
Ref probe_class() {
    Ref ns = Ref::check(PyDict_New());
    Ref module = Ref::check(PyUnicode_FromString("zarn_frame_protocol"));
    check_int(PyDict_SetItemString(ns.get(), "__module__", module.get()));
    return Ref::check(
        PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s()O", "zarn_probe", ns.get()));
}

PyObject** values_in_front(PyObject* obj) {
    char* dv = dict_or_values(obj);
    return reinterpret_cast<uintptr_t>(dv) & 1 ? reinterpret_cast<PyObject**>(dv + 1) : nullptr;
}

// Instances of an ordinary class: two attributes set in either order stand beside the
// instance under the class's shared keys, in the order of their first setting, their
// indices in the order of insertion in front; one put there as store_quiet puts it
// reads back through the interpreter, alone; and the dict, once made, takes their
// place in front of the instance, in the order of insertion, over the shared keys.
bool values_laid_out() {
    Ref cls = probe_class();
    auto* tp = reinterpret_cast<PyTypeObject*>(cls.get());
    if (!PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT) || !PyType_HasFeature(tp, Py_TPFLAGS_HEAPTYPE)) return false;
    Ref x = Ref::check(PyUnicode_InternFromString("zarn_probe_x"));
    Ref y = Ref::check(PyUnicode_InternFromString("zarn_probe_y"));
    Ref vx = Ref::check(PyBytes_FromString("x"));
    Ref vy = Ref::check(PyBytes_FromString("y"));

    Ref a = Ref::check(PyObject_CallNoArgs(cls.get()));
    PyObject** va = values_in_front(a.get());
    const SharedKeys* keys = split_keys(tp);
    if (!va || !keys || keys->nentries != 0) return false;
    check_int(PyObject_SetAttr(a.get(), x.get(), vx.get()));
    check_int(PyObject_SetAttr(a.get(), y.get(), vy.get()));
    keys = split_keys(tp);
    if (!keys || values_in_front(a.get()) != va || keys->nentries != 2 ||
        keys->log2_index_bytes != keys->log2_size)  // one byte an index
        return false;
    const KeyEntry* e = entries(keys);
    if (e[0].key != x.get() || e[1].key != y.get() || find_key(keys, x.get()) != 0 || find_key(keys, y.get()) != 1 ||
        va[0] != vx.get() || va[1] != vy.get())
        return false;
    const uint8_t* oa = insertion_order(va);
    if (oa[-1] < 4 || oa[-2] != 2 || oa[-3] != 0 || oa[-4] != 1) return false;

    Ref b = Ref::check(PyObject_CallNoArgs(cls.get()));
    check_int(PyObject_SetAttr(b.get(), y.get(), vy.get()));
    check_int(PyObject_SetAttr(b.get(), x.get(), vx.get()));
    PyObject** vb = values_in_front(b.get());
    if (!vb || split_keys(tp) != keys || vb[0] != vx.get() || vb[1] != vy.get()) return false;
    const uint8_t* ob = insertion_order(vb);
    if (ob[-2] != 2 || ob[-3] != 1 || ob[-4] != 0) return false;

    Ref c = Ref::check(PyObject_CallNoArgs(cls.get()));
    PyObject** vc = values_in_front(c.get());
    if (!vc || vc[0] || vc[1]) return false;
    uint8_t* oc = insertion_order(vc);
    if (oc[-2] != 0 || 2 >= oc[-1]) return false;
    vc[1] = Py_NewRef(vy.get());
    oc[-3] = 1;
    oc[-2] = 1;
    Ref got = Ref::check(PyObject_GetAttr(c.get(), y.get()));
    if (got.get() != vy.get()) return false;

    for (PyObject* o : {b.get(), c.get()}) {
        Ref d = Ref::check(PyObject_GenericGetDict(o, nullptr));
        if (dict_or_values(o) != reinterpret_cast<char*>(d.get()) || !PyDict_CheckExact(d.get()) ||
            keys_kind(d.get()) != kSplitKeys)
            return false;
        Py_ssize_t pos = 0;
        PyObject *k, *v;
        if (!PyDict_Next(d.get(), &pos, &k, &v) || k != y.get() || v != vy.get()) return false;
        const bool more = PyDict_Next(d.get(), &pos, &k, &v);
        if (o == c.get() ? more : !more || k != x.get() || v != vx.get() || PyDict_Next(d.get(), &pos, &k, &v))
            return false;
    }
    return true;
}

// A dict of str keys has a table of their kind; one that has held another key has a
// general table, for good.
bool dict_kinds_laid_out() {
    Ref d = Ref::check(PyDict_New());
    Ref zero = Ref::check(PyLong_FromLong(0));
    check_int(PyDict_SetItemString(d.get(), "zarn_probe_x", zero.get()));
    if (keys_kind(d.get()) != kUnicodeKeys) return false;
    check_int(PyDict_SetItem(d.get(), zero.get(), zero.get()));
    if (keys_kind(d.get()) != kGeneralKeys) return false;
    check_int(PyDict_DelItem(d.get(), zero.get()));
    return keys_kind(d.get()) == kGeneralKeys;
}

uint64_t raw_dict_version(PyObject* d) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return reinterpret_cast<PyDictObject*>(d)->ma_version_tag;
#pragma GCC diagnostic pop
}

// A dict's version changes with each store; a class's tag with a change to it.
bool versions_kept() {
    Ref d = Ref::check(PyDict_New());
    Ref zero = Ref::check(PyLong_FromLong(0));
    const uint64_t v0 = raw_dict_version(d.get());
    check_int(PyDict_SetItemString(d.get(), "zarn_probe_x", zero.get()));
    const uint64_t v1 = raw_dict_version(d.get());
    check_int(PyDict_SetItemString(d.get(), "zarn_probe_x", Py_None));
    const uint64_t v2 = raw_dict_version(d.get());
    if (!v1 || !v2 || v1 == v0 || v2 == v1) return false;
    Ref cls = probe_class();
    auto* tp = reinterpret_cast<PyTypeObject*>(cls.get());
    if (!PyUnstable_Type_AssignVersionTag(tp) || !PyType_HasFeature(tp, Py_TPFLAGS_VALID_VERSION_TAG)) return false;
    const unsigned t1 = tp->tp_version_tag;
    check_int(PyObject_SetAttrString(cls.get(), "zarn_probe_x", zero.get()));
    if (PyType_HasFeature(tp, Py_TPFLAGS_VALID_VERSION_TAG) && tp->tp_version_tag == t1) return false;
    return t1 && PyUnstable_Type_AssignVersionTag(tp) && tp->tp_version_tag != t1;
}

// The Python frames left to push, as a function of the caller's sees them.
PyObject* py_frames_left(PyObject*, PyObject*) {
    return PyLong_FromLong(cpython::py_recursion_remaining(PyThreadState_Get()));
}
PyMethodDef py_frames_left_def = {"zarn_probe_frames_left", py_frames_left, METH_NOARGS, nullptr};

// The thread state's recursion counters count as the interpreter counts them: the
// Python frames left are within sys.setrecursionlimit's limit, and a frame pushed
// takes one of them; Py_EnterRecursiveCall takes one of the C budget, which is
// within the C_RECURSION_LIMIT that the engine's charge is measured against
// (kCRecursionLimit, recursion.hpp), and Py_LeaveRecursiveCall gives it back.
bool recursion_counted() {
    PyThreadState* ts = PyThreadState_Get();
    const int py = cpython::py_recursion_remaining(ts);
    const int c = cpython::c_recursion_remaining(ts);
    if (ts->py_recursion_limit != Py_GetRecursionLimit() || py <= 0 || py > ts->py_recursion_limit || c <= 1 ||
        c > kCRecursionLimit)
        return false;
    if (Py_EnterRecursiveCall("")) fail();
    const int inside = cpython::c_recursion_remaining(ts);
    Py_LeaveRecursiveCall();
    if (inside != c - 1 || cpython::c_recursion_remaining(ts) != c) return false;
    Ref globals = Ref::check(PyDict_New());
    check_int(PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()));
    Ref code = Ref::check(Py_CompileString("lambda f: f()", "<zarn probe>", Py_eval_input));
    Ref fn = Ref::check(PyEval_EvalCode(code.get(), globals.get(), globals.get()));
    Ref note = Ref::check(PyCFunction_New(&py_frames_left_def, nullptr));
    Ref left = Ref::check(PyObject_CallOneArg(fn.get(), note.get()));
    return PyLong_AsLong(left.get()) == py - 1 && cpython::py_recursion_remaining(ts) == py;
}

// `probe()`, false where it raises.
template <class Probe>
bool holds(Probe&& probe) {
    try {
        return probe();
    } catch (const PyErrorSet&) {
        PyErr_Clear();
        return false;
    }
}

}  // namespace

void probe_layouts() {
    if (forced_generic()) {
        live = Live{};
        return;
    }
    live.values = holds(values_laid_out);
    live.dict_kinds = holds(dict_kinds_laid_out);
    live.versions = holds(versions_kept);
    live.recursion = holds(recursion_counted);
}
#else
void probe_layouts() { live = Live{}; }
#endif

}  // namespace zarn::layout
