// Text renderings (render.cpp): the pieces every presentation module builds its text
// from, the presentation class, module-level functions, and the load of a text module.
// For the codec modules (through zarn.hpp).
#pragma once
#include "base.hpp"

namespace zarn {

// The standard text form of `v`: text unchanged, anything else as str() makes it.
Ref text_of(PyObject* v);
// The standard text of `v`, as format(v, "") gives it: an enumeration member as its
// enumeration's name, a point and its name; an integer as its digits.
Ref format_text(PyObject* v);
// Lowercase hexadecimal digits of a bytes-like object, two per byte, no separator.
Ref hex_text(PyObject* v);
// The same two as item conversions for join_field.
Ref item_text(Call& c, PyObject* v);
Ref item_hex(Call& c, PyObject* v);
// `<function>(arg)`, the function looked up in the module's globals at the call.
Ref call_global(Call& c, const char* function, PyObject* arg);
// `rec.<field>` as text.
Ref field_text(Call& c, PyObject* rec, const char* field);
// `rec.<field>` in hexadecimal digits.
Ref field_hex(Call& c, PyObject* rec, const char* field);
// `<function>(rec.<field>)` as text.
Ref field_call_text(Call& c, PyObject* rec, const char* field, const char* function);
// `rec.<field>` in hexadecimal digits when `rec` has that attribute (read again
// for the text), "None" when it has none; only the missing-attribute error counts
// as absence.
Ref optional_hex_field(Call& c, PyObject* rec, const char* field);
// A status word as `label(flag=value, ...)`, every flag of `flags` read once, in order.
Ref flags_text(Call& c, PyObject* status, const char* label, std::span<const char* const> flags);
// The items of `rec.<field>` converted, every one before the next is taken, then the
// results joined with ", " (which insists on text).
Ref join_field(Call& c, PyObject* rec, const char* field, Ref (*convert)(Call&, PyObject*));
// `__str__` of a presentation class: the result of the module-level function named
// by the method's data (a C string), called with the object; anything but text or
// None is refused with TypeError.
PyObject* meth_str_via(Call& c);
// The same, accepting only exactly text (not a subclass of it) or None.
PyObject* meth_str_via_exact(Call& c);
// The presentation class `name`, derived from the module global `base` alone, with
// `__str__` from `str_def` (after `__init__` from `init_def`, when given), published
// on the module. Its docstring is `doc`, followed by the list of fields that the
// base's docstring gives (record_doc), which it holds as the base does.
void define_presentation_class(PyObject* module, const char* name, const char* base, const char* doc,
                               const MethodDef& str_def, const MethodDef* init_def = nullptr);
// A function `def` published on the module under its name.
void define_function(PyObject* module, const MethodDef& def);
// The parameters of a pretty-print function.
inline constexpr const char* kRecParams[] = {"rec"};

// The load of a presentation module at the package root:
//   from .<codec_module> import <codec> as <codec>Generated
//   from .<module> import <name>          (each of `imports`, in order)
//   class <name or codec>(<codec>Generated): __init__ (when given), __str__
//   def <pretty_print>(...)
struct TextImport {
    const char* module;
    const char* name;
};
struct TextModule {
    const char* codec_module;  // relative to the package, e.g. "generated.zarn_profile_log_request"
    const char* codec;
    const MethodDef* str;
    const MethodDef* pretty_print;
    std::span<const TextImport> imports = {};
    const char* name = nullptr;  // the presentation class; the codec's name when not given
    const MethodDef* init = nullptr;
    const char* doc = nullptr;   // the presentation class's own text (define_presentation_class)
};
void text_module(PyObject* module, const TextModule& t);

}  // namespace zarn
