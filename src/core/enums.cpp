// The enumerations of a module and the machinery they run, pinned: the
// enumeration's metaclass, its __call__, __new__ and _missing_, and the `value`
// property with its getter, noted as they are when the first enumeration is made,
// so that the engine can tell that calling an enumeration or taking a member's
// `value` still runs what it ran then.
//
// Called by the modules' exec slots (make_enum, enum_members), by imports.cpp (pins
// of the runtime's functions), by state.cpp (the pins' traverse and clear) and by the
// engine (record.cpp, runs.cpp, child.cpp) wherever it resolves or writes an
// enumeration.
#include "calls.hpp"
#include "define.hpp"
#include "state.hpp"
#include "attributes.hpp"
#include "enums.hpp"

namespace zarn {

// Whether `member.value` runs, for a member of the module's enumeration `i`, what it
// did when the enumeration was made: Enum's `value` property, whose getter returns
// the member's `_value_`.
static bool value_pinned(State* st, int i) {
    PyObject* prop = st->enum_value_property;
    // On the generic path the property's attributes could be told only through its
    // dict, which the engine makes only for objects of its own classes and the
    // runtime's streams: the property is the enum module's, and the member's `value`
    // goes through it.
    if (!layout::live.values) return false;
    if (!prop || !watch_holds(st->enum_watch[i], st->enums[i]) ||
        !watch_holds(st->enum_property_watch, reinterpret_cast<PyObject*>(Py_TYPE(prop))) ||
        !pin_holds(st->enum_pins[State::kPinGet]) || !pin_holds(st->enum_pins[State::kPinGetter]))
        return false;
    // The property's getter is an attribute of its own, taken where it lies: a lookup
    // that may run code (a key of its dict that is not a str) would end what was
    // checked above, and the member's `value` then goes through the property.
    PyObject* getter = load_lying(st, prop, st->n.fget);
    return getter && getter == st->enum_pins[State::kPinGetter].fn;
}

bool enum_call_pinned(State* st, int i) {
    PyObject* en = st->enums[i];
    return watch_holds(st->enum_watch[i], en) &&
           watch_holds(st->enum_meta_watch, reinterpret_cast<PyObject*>(Py_TYPE(en))) &&
           pin_holds(st->enum_pins[State::kPinCall]) && pin_holds(st->enum_pins[State::kPinNew]) &&
           pin_holds(st->enum_pins[State::kPinMissing]) && PyDict_CheckExact(st->enum_members[i]) &&
           PyDict_GET_SIZE(st->enum_members[i]) > 0;
}

void pin_set(FunctionPin& p, PyObject* fn) {
    pin_clear(p);
    if (fn && (Py_IS_TYPE(fn, &PyStaticMethod_Type) || Py_IS_TYPE(fn, &PyClassMethod_Type))) {
        Ref inner = Ref::check(PyObject_GetAttrString(fn, "__func__"));
        pin_set(p, inner.get());
        return;
    }
    if (!fn || !PyFunction_Check(fn)) return;
    p.fn = Py_NewRef(fn);
    p.code = Py_XNewRef(cpython::func_code(fn));
    p.defaults = Py_XNewRef(cpython::func_defaults(fn));
}

int pin_visit(const FunctionPin& p, visitproc visit, void* arg) {
    Py_VISIT(p.fn);
    Py_VISIT(p.code);
    Py_VISIT(p.defaults);
    return 0;
}

void pin_clear(FunctionPin& p) {
    Py_CLEAR(p.code);
    Py_CLEAR(p.defaults);
    Py_CLEAR(p.fn);
}

bool own_enum_value(State* st, PyObject* member, Ref& out) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(member));
    for (int i = 0; i < st->n_enums; ++i) {
        if (st->enums[i] != type) continue;
        // Enum's `value` property returns the member's `_value_`; an enumeration that
        // was changed since it was made (a `value` of its own, say), or a property or
        // getter changed, is not pinned.
        if (!value_pinned(st, i)) return false;
        // The getter's `self._value_`: an attribute of the member's own, found where
        // it lies when no data descriptor of its class comes first.
        PyObject* in_class = cpython::type_lookup(Py_TYPE(member), st->n._value_);
        if (!in_class || !Py_TYPE(in_class)->tp_descr_set) {
            if (PyObject* own = load_lying(st, member, st->n._value_)) {
                out = Ref::borrow(own);
                return true;
            }
        }
        // Otherwise the property's own `self._value_`, which the caller makes where
        // Python makes it: a lookup here could run a key's __eq__ once more, or drop
        // the error that it raises.
        return false;
    }
    return false;
}

Ref enum_value(State* st, PyObject* member) {
    Ref v;
    if (own_enum_value(st, member, v)) return v;
    return getattr(member, st->n.value);
}

std::vector<Member> enum_members(PyObject* module, std::span<const EnumDef> enums) {
    Ref en = global(PyModule_GetDict(module), state_of(module)->n.Enum);
    Ref modname = Ref::check(PyModule_GetNameObject(module));
    const char* mn = PyUnicode_AsUTF8(modname.get());
    if (!mn) fail();
    std::vector<Member> members;
    for (const EnumDef& e : enums)
        members.push_back({e.name, make_enum(module, en.get(), mn, e.name, e.qualname, e.items, e.doc)});
    return members;
}

// What calling the enumeration `en` and taking a member's `value` run, as they are
// now (see State::enum_pins).
static void note_enum_machinery(State* st, PyObject* en) {
    auto* tp = reinterpret_cast<PyTypeObject*>(en);
    PyObject* meta = reinterpret_cast<PyObject*>(Py_TYPE(en));
    watch_set(st->enum_meta_watch, meta, st->watchers);
    pin_set(st->enum_pins[State::kPinCall], cpython::type_lookup(Py_TYPE(en), st->n.__call__));
    pin_set(st->enum_pins[State::kPinNew], cpython::type_lookup(tp, st->n.__new__));
    pin_set(st->enum_pins[State::kPinMissing], cpython::type_lookup(tp, st->n._missing_));
    // Held: the lookups below may run code of the caller's (a key of a namespace that
    // is not a str), which may take the property from the class.
    Ref held = Ref::borrow(cpython::type_lookup(tp, st->n.value));
    PyObject* prop = held.get();
    if (!prop) return;
    auto* prop_type = Py_TYPE(prop);
    pin_set(st->enum_pins[State::kPinGet], cpython::type_lookup(prop_type, st->n.__get__));
    // The getter is an attribute of the property's own.
    if (cpython::type_lookup(prop_type, st->n.fget)) return;
    Ref getter = Ref::steal(PyObject_GetAttr(prop, st->n.fget));
    if (!getter) {
        PyErr_Clear();
        return;
    }
    pin_set(st->enum_pins[State::kPinGetter], getter.get());
    Py_XSETREF(st->enum_value_property, Py_NewRef(prop));
    watch_set(st->enum_property_watch, reinterpret_cast<PyObject*>(prop_type), st->watchers);
}

Ref make_enum(PyObject* module, PyObject* enum_base, const char* modname, const char* name, const char* qualname,
              std::span<const EnumItem> items, const char* doc) {
    Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(items.size())));
    for (size_t i = 0; i < items.size(); ++i) {
        PyObject* t = Py_BuildValue("(sl)", items[i].name, items[i].value);
        if (!t) fail();
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), t);
    }
    Ref nm = Ref::check(PyUnicode_FromString(name));
    Ref mn = Ref::check(PyUnicode_FromString(modname));
    Ref qn = Ref::check(PyUnicode_FromString(qualname));
    Ref kw = Ref::check(Py_BuildValue("(ss)", "module", "qualname"));
    PyObject* args[] = {nm.get(), list.get(), mn.get(), qn.get()};
    Ref en = Ref::check(PyObject_Vectorcall(enum_base, args, 2, kw.get()));
    State* st = state_of(module);
    // `E.__doc__ = doc`, as a docstring in the class statement would have it.
    if (doc) {
        Ref d = Ref::check(PyUnicode_FromString(doc));
        check_int(PyObject_SetAttr(en.get(), st->n.__doc__, d.get()));
    }
    if (st->n_enums == 0 && PyType_Check(en.get())) note_enum_machinery(st, en.get());
    // A module's list of enumerations fits the state (module_enums): more than that is
    // the module's own fault, reported at its load.
    if (st->n_enums >= State::kMaxEnums) {
        PyErr_SetString(PyExc_SystemError, "zarn_frame_protocol: more enumerations than a module's state holds");
        fail();
    }
    // Only enumerations whose calls and members' `value` run what was noted.
    if (PyType_Check(en.get()) &&
        reinterpret_cast<PyObject*>(Py_TYPE(en.get())) == st->enum_meta_watch.cls &&
        cpython::type_lookup(reinterpret_cast<PyTypeObject*>(en.get()), st->n.value) == st->enum_value_property) {
        Ref map = Ref::check(PyObject_GetAttr(en.get(), st->n._value2member_map_));
        Ref members = Ref::check(PyObject_GetAttr(en.get(), st->n._member_map_));
        st->enums[st->n_enums] = en.dup().release();
        st->enum_maps[st->n_enums] = map.release();
        st->enum_members[st->n_enums] = members.release();
        st->enum_names[st->n_enums] = name;
        watch_set(st->enum_watch[st->n_enums], en.get(), st->watchers);
        ++st->n_enums;
    }
    return en;
}

}  // namespace zarn
