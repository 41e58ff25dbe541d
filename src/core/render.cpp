// Text renderings: the pieces every presentation module builds its text from, and
// the shape of a presentation class.
//
// Called by the text modules (and the profile log 2 response, which renders itself).
#include "render.hpp"
#include "define.hpp"
#include "calls.hpp"
#include "imports.hpp"
#include "state.hpp"
#include "classes.hpp"

#include <cstring>
#include <string>

namespace zarn {

// Builds the text that presentation modules assemble: the str or format of a value, lowercase hex
// of a buffer, a record's fields read by attribute and optionally passed through a module global,
// joined lists and flag summaries. Every Python failure is thrown as PyErrorSet through Ref::check
// or check_int. It also defines presentation classes, which derive from a class imported into the
// module and carry an optional __init__ and a __str__. text_module must import the codec class
// before define_presentation_class, which looks up the base among the module's globals.
Ref text_of(PyObject* v) {
    if (PyUnicode_CheckExact(v)) return Ref::borrow(v);
    return Ref::check(PyObject_Str(v));
}

Ref hex_text(PyObject* v) {
    Py_buffer view;
    check_int(PyObject_GetBuffer(v, &view, PyBUF_SIMPLE));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The try block releases the buffer view if reserve or push_back throws (bad_alloc), then
    // rethrows. Each byte becomes two digits, high nibble first: 0xA3 gives "a3", and an empty
    // buffer gives "".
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

Ref format_text(PyObject* v) {
    // An empty format spec makes this the same as format(v).
    Ref empty = Ref::check(PyUnicode_FromStringAndSize("", 0));
    return Ref::check(PyObject_Format(v, empty.get()));
}

Ref item_text(Call&, PyObject* v) { return text_of(v); }
Ref item_hex(Call&, PyObject* v) { return hex_text(v); }

Ref call_global(Call& c, const char* function, PyObject* arg) {
    // The global is looked up again on every call, so a rebinding in the module takes effect.
    Ref fn = global(c, intern(c.st, function));
    return Ref::check(PyObject_CallOneArg(fn.get(), arg));
}

Ref field_text(Call& c, PyObject* rec, const char* field) {
    Ref v = getattr(rec, intern(c.st, field));
    return text_of(v.get());
}

Ref field_hex(Call& c, PyObject* rec, const char* field) {
    Ref v = getattr(rec, intern(c.st, field));
    return hex_text(v.get());
}

Ref field_call_text(Call& c, PyObject* rec, const char* field, const char* function) {
    // The function is looked up before its argument is taken, whose lookup may run
    // code of the caller's.
    Ref fn = global(c, intern(c.st, function));
    Ref v = getattr(rec, intern(c.st, field));
    Ref result = Ref::check(PyObject_CallOneArg(fn.get(), v.get()));
    return text_of(result.get());
}

Ref optional_hex_field(Call& c, PyObject* rec, const char* field) {
    PyObject* name = intern(c.st, field);
    // The probe only decides presence: a missing attribute renders as the text "None", while any
    // error other than AttributeError propagates. The value is then read again through getattr.
    PyObject* probe = PyObject_GetAttr(rec, name);
    if (!probe) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) fail();
        PyErr_Clear();
        return Ref::check(PyUnicode_FromString("None"));
    }
    Py_DECREF(probe);
    Ref v = getattr(rec, name);
    return hex_text(v.get());
}

// With label "Status" and flags {"a", "b"} where a is 1 and b is 0, this gives "Status(a=1, b=0)".
// With no flags it gives "Status()".
Ref flags_text(Call& c, PyObject* status, const char* label, std::span<const char* const> flags) {
    Ref parts = Ref::check(PyList_New(0));
    for (const char* flag : flags) {
        Ref text = field_text(c, status, flag);
        Ref item = Ref::check(PyUnicode_FromFormat("%s=%U", flag, text.get()));
        check_int(PyList_Append(parts.get(), item.get()));
    }
    Ref sep = Ref::check(PyUnicode_FromString(", "));
    Ref items = Ref::check(PyUnicode_Join(sep.get(), parts.get()));
    return Ref::check(PyUnicode_FromFormat("%s(%U)", label, items.get()));
}

Ref join_field(Call& c, PyObject* rec, const char* field, Ref (*convert)(Call&, PyObject*)) {
    Ref items = getattr(rec, intern(c.st, field));
    Ref it = Ref::check(PyObject_GetIter(items.get()));
    Ref texts = Ref::check(PyList_New(0));
    for (;;) {
        // A NULL from PyIter_Next ends the loop only when no error is set. An empty iterable joins
        // to "".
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

namespace {

PyObject* str_via(Call& c, bool exact) {
    // The name of the global to call comes from the def's data, and its argument is the first one
    // passed. The result must be a str (an exact str when `exact`) or None; anything else raises
    // TypeError.
    Ref text = call_global(c, static_cast<const char*>(c.f->def->data), c.a[0]);
    const bool is_text = exact ? PyUnicode_CheckExact(text.get()) : PyUnicode_Check(text.get());
    if (!is_text && text.get() != Py_None) {
        PyErr_Format(PyExc_TypeError, "Expected str, got %.200s", Py_TYPE(text.get())->tp_name);
        fail();
    }
    return text.release();
}

}  // namespace

PyObject* meth_str_via(Call& c) { return str_via(c, false); }
PyObject* meth_str_via_exact(Call& c) { return str_via(c, true); }

// `doc`, then the list of fields that ends the docstring of the record class `base`
// (record_doc), when it has one.
static std::string presentation_doc(State* st, PyObject* base, const char* doc) {
    std::string d = doc ? doc : "";
    Ref base_doc = getattr(base, st->n.__doc__);
    // A base without a str docstring, such as one whose __doc__ is None, leaves `doc` unchanged.
    if (!PyUnicode_Check(base_doc.get())) return d;
    const char* text = PyUnicode_AsUTF8(base_doc.get());
    if (!text) fail();
    if (const char* fields = std::strstr(text, kFieldsHeading)) {
        // A doc that already ends in a newline gets one more newline, and any other doc gets two,
        // so one blank line comes before the fields. An empty doc takes the fields alone.
        if (!d.empty()) d += d.back() == '\n' ? "\n" : "\n\n";
        d += fields;
    }
    return d;
}

void define_presentation_class(PyObject* module, const char* name, const char* base, const char* doc,
                               const MethodDef& str_def, const MethodDef* init_def) {
    Ref base_name = Ref::check(PyUnicode_InternFromString(base));
    Ref b = global(PyModule_GetDict(module), base_name.get());
    Ref bases = Ref::check(PyTuple_Pack(1, b.get()));
    std::vector<Member> members;
    // __init__, when given, is made before __str__, and each function's qualname is
    // "<name>.<method>".
    for (const MethodDef* def : {init_def, &str_def}) {
        if (!def) continue;
        const std::string qualname = std::string(name) + "." + def->name;
        members.push_back({def->name, make_function(module, def, qualname.c_str())});
    }
    const std::string text = presentation_doc(state_of(module), b.get(), doc);
    Ref cls = make_class(module, name, name, text.c_str(), bases.get(), members);
    check_int(PyModule_AddObjectRef(module, name, cls.get()));
}

void define_function(PyObject* module, const MethodDef& def) {
    Ref fn = make_function(module, &def, def.name);
    check_int(PyModule_AddObjectRef(module, def.name, fn.get()));
}

void text_module(PyObject* module, const TextModule& t) {
    // For codec "Foo", the class comes in as "FooGenerated" through a relative import (level 1).
    // The presentation class is named t.name, or the codec's own name when t.name is null.
    const std::string base = std::string(t.codec) + "Generated";
    from_import_as(module, t.codec_module, t.codec, base.c_str(), 1);
    for (const TextImport& i : t.imports) from_import(module, i.module, {i.name}, 1);
    define_presentation_class(module, t.name ? t.name : t.codec, base.c_str(), t.doc, *t.str, t.init);
    define_function(module, *t.pretty_print);
}

}  // namespace zarn
