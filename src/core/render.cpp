// Text renderings: the pieces every presentation module builds its text from, and
// the shape of a presentation class.
#include "zarn.hpp"

#include <string>

namespace zarn {

Ref text_of(PyObject* v) {
    if (PyUnicode_CheckExact(v)) return Ref::borrow(v);
    return Ref::check(PyObject_Str(v));
}

Ref hex_text(PyObject* v) {
    Py_buffer view;
    check_int(PyObject_GetBuffer(v, &view, PyBUF_SIMPLE));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    try {
        out.reserve(static_cast<size_t>(2 * view.len));
        const auto* p = static_cast<const unsigned char*>(view.buf);
        for (Py_ssize_t i = 0; i < view.len; ++i) {
            out.push_back(kDigits[p[i] >> 4]);
            out.push_back(kDigits[p[i] & 0xF]);
        }
    } catch (...) {
        PyBuffer_Release(&view);
        throw;
    }
    PyBuffer_Release(&view);
    return Ref::check(PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size())));
}

Ref item_text(Call&, PyObject* v) { return text_of(v); }
Ref item_hex(Call&, PyObject* v) { return hex_text(v); }

Ref call_global(Call& c, const char* function, PyObject* arg) {
    Ref fn = global(c, intern(c.st, function));
    return Ref::check(PyObject_CallOneArg(fn.get(), arg));
}

Ref field_text(Call& c, PyObject* rec, const char* field) {
    Ref v = getattr(rec, intern(c.st, field));
    return text_of(v.get());
}

Ref field_call_text(Call& c, PyObject* rec, const char* field, const char* function) {
    Ref v = getattr(rec, intern(c.st, field));
    Ref result = call_global(c, function, v.get());
    return text_of(result.get());
}

Ref join_field(Call& c, PyObject* rec, const char* field, Ref (*convert)(Call&, PyObject*)) {
    Ref items = getattr(rec, intern(c.st, field));
    Ref it = Ref::check(PyObject_GetIter(items.get()));
    Ref texts = Ref::check(PyList_New(0));
    for (;;) {
        Ref item = Ref::steal(PyIter_Next(it.get()));
        if (!item) {
            if (PyErr_Occurred()) fail();
            break;
        }
        Ref text = convert(c, item.get());
        check_int(PyList_Append(texts.get(), text.get()));
    }
    Ref sep = Ref::check(PyUnicode_FromString(", "));
    return Ref::check(PyUnicode_Join(sep.get(), texts.get()));
}

PyObject* meth_str_via(Call& c) {
    Ref text = call_global(c, static_cast<const char*>(c.f->def->data), c.a[0]);
    if (!PyUnicode_Check(text.get()) && text.get() != Py_None) {
        PyErr_Format(PyExc_TypeError, "Expected str, got %.200s", Py_TYPE(text.get())->tp_name);
        fail();
    }
    return text.release();
}

void define_presentation_class(PyObject* module, const char* name, const char* base, const MethodDef& str_def) {
    Ref b = global(PyModule_GetDict(module), intern(state_of(module), base));
    Ref bases = Ref::check(PyTuple_Pack(1, b.get()));
    const std::string qualname = std::string(name) + "." + str_def.name;
    std::vector<Member> members;
    members.push_back({str_def.name, make_function(module, &str_def, qualname.c_str())});
    Ref cls = make_class(module, name, name, nullptr, bases.get(), members);
    check_int(PyModule_AddObjectRef(module, name, cls.get()));
}

void define_function(PyObject* module, const MethodDef& def) {
    Ref fn = make_function(module, &def, def.name);
    check_int(PyModule_AddObjectRef(module, def.name, fn.get()));
}

}  // namespace zarn
