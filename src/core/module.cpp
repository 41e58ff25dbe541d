// Module state, the function type, argument binding, class building and imports.
#include "zarn.hpp"
#include "layout.hpp"

#include <structmember.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace zarn {

// Every function that takes a module reaches the memory state_init fills through this call.
State* state_of(PyObject* module) { return static_cast<State*>(PyModule_GetState(module)); }

// Interns `name` and files it in the module's map under `name`; the map owns the reference, which
// state_clear releases when it frees the map. A failed interning throws through fail().
PyObject* intern_slow(State* st, const char* name) {
    auto* map = static_cast<InternMap*>(st->interned);
    PyObject* s = PyUnicode_InternFromString(name);
    if (!s) fail();
    map->insert(name, s);
    return s;
}

// Interns the text from `start` up to `end`, not including `end`, and files it in the map under
// the `end` pointer rather than under the text. The map owns the string, as in intern_slow.
PyObject* intern_part_slow(State* st, const char* start, const char* end) {
    auto* map = static_cast<InternMap*>(st->interned);
    PyObject* s = PyUnicode_FromStringAndSize(start, end - start);
    if (!s) fail();
    PyUnicode_InternInPlace(&s);
    map->insert(end, s);
    return s;
}

// ---------------------------------------------------------------------------
// The function type

static int func_traverse(PyObject* self, visitproc visit, void* arg) {
    // Visits every owned object that can take part in a cycle, the heap type included. The name
    // strings are left out because a str cannot refer back to anything.
    auto* f = reinterpret_cast<FuncObject*>(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f->module);
    Py_VISIT(f->closure);
    Py_VISIT(f->defaults);
    Py_VISIT(f->last_default);
    Py_VISIT(f->dict);
    return 0;
}

// Releases every owned reference and leaves NULL behind, so it can run twice, and make_function's
// half-built object is torn down through here as well.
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

// The object is untracked before its fields are cleared so the collector never sees it half
// cleared. The type is released last because an instance of a heap type holds a reference to its
// type.
static void func_dealloc(PyObject* self) {
    PyTypeObject* tp = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    func_clear(self);
    tp->tp_free(self);
    Py_DECREF(tp);
}

// A lookup on the class (obj NULL or None) gives the function itself; a lookup on an instance
// binds it as a method.
static PyObject* func_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

// The address in the repr tells apart the clones that share a qualname.
static PyObject* func_repr(PyObject* self) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    return PyUnicode_FromFormat("<function %U at %p>", f->qualname, self);
}

// The wording depends on which bound was crossed. With three parameters and one required, 0 given
// reads "at least 1 positional argument" and 4 given reads "at most 3 positional arguments". When
// every parameter is required the word is "exactly". It always throws.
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
    // Without a weak reference, the strong reference held by the function is what gets returned.
    if (!f->last_default_weak) return f->last_default;
    // A dead target reads as None. NULL with no ReferenceError set means the weakref call itself
    // failed and set its own error.
    PyObject* v = PyWeakref_GetObject(f->last_default);
    if (v && v != Py_None) return v;
    if (v) PyErr_Format(PyExc_ReferenceError, "%U(): the default of its last parameter no longer exists", f->qualname);
    return nullptr;
}

// Swaps the strong hold on the last parameter's default for a weak reference. This happens only
// when there is no defaults tuple, a last default exists and it is not yet weak, so a second call
// does nothing.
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

// Binds positional arguments, then keywords, then defaults into c.a by parameter index, and hands
// the bound Call to the method's implementation. guard turns the C++ error into the NULL return
// the interpreter expects.
static PyObject* func_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    const MethodDef* d = f->def;
    return guard([&]() -> PyObject* {
        // When the last default is held weakly, this strong reference keeps it alive for the
        // length of the call.
        Ref held_default;  // a default held weakly, for the call
        const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
        const Py_ssize_t np = static_cast<Py_ssize_t>(d->params.size());
        // Only extra positional arguments are caught here. Missing ones are caught while the
        // defaults are filled in.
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
        // A slot left NULL marks a parameter still unbound, which the keyword and default passes
        // below rely on.
        for (Py_ssize_t i = 0; i < np; ++i) c.a[i] = i < nargs ? args[i] : nullptr;
        if (kwnames) {
            const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
            for (Py_ssize_t k = 0; k < nkw; ++k) {
                PyObject* key = PyTuple_GET_ITEM(kwnames, k);
                Py_ssize_t idx = -1;
                // Keyword names are matched by a linear scan of the parameter names, comparing
                // text against ASCII. With `def f(a, b)` and a call f(1, a=2), the key 'a' finds
                // index 0, which is already bound, so the call fails with "multiple values".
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
                // The keyword values follow the nargs positional values in the same array, in the
                // order of kwnames.
                c.a[idx] = args[nargs + k];
            }
        }
        const Py_ssize_t first_default = d->nrequired;
        for (Py_ssize_t i = 0; i < np; ++i) {
            if (c.a[i]) continue;
            // The first missing required parameter is reported with its index as the count given.
            // With a(required), b(required) and only a bound, the message says 1 given.
            if (i < first_default) raise_arg_count(d, i);
            PyObject* dflt = Py_None;
            if (f->defaults) {
                const Py_ssize_t di = i - first_default;
                // A defaults tuple shorter than the optional parameters leaves the ones past its
                // end at None.
                if (di < PyTuple_GET_SIZE(f->defaults)) dflt = PyTuple_GET_ITEM(f->defaults, di);
            } else if (f->last_default && i == np - 1) {
                PyObject* v = last_default_of(f);
                if (!v) fail();
                held_default = Ref::borrow(v);
                dflt = v;
            }
            c.a[i] = dflt;
        }
        // This catch only adds context and always rethrows.
        try {
            return d->impl(c);
        } catch (const PyErrorSet&) {
            // A record's read, write or check says where its error came from.
            if (std::strcmp(d->name, "_read") == 0 || std::strcmp(d->name, "_write__seq") == 0 ||
                std::strcmp(d->name, "_check") == 0) {
                // c.field, set by the implementation, names the field in the trace.
                add_trace(c, f->qualname, c.field);
            }
            throw;
        }
    });
}

// Returns a new reference, as a getter must. The value is the docstring string or None, as set
// when the function was made.
static PyObject* func_get_doc(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<FuncObject*>(self)->doc);
}

// PyType_FromModuleAndSpec reads the two offset members to set the vectorcall offset and the
// instance dict offset of the type. The name members are read-only.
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
    // An explicit defaults tuple is returned as is, with a new reference.
    auto* f = reinterpret_cast<FuncObject*>(self);
    if (f->defaults) return Py_NewRef(f->defaults);
    // The count of optional parameters. With 3 parameters and 1 required it is 2, and the result
    // is (None, last default) when the function has a last default.
    const Py_ssize_t optional = static_cast<Py_ssize_t>(f->def->params.size()) - f->def->nrequired;
    if (optional <= 0) return Py_NewRef(Py_None);
    PyObject* last = Py_None;
    if (f->last_default) {
        last = last_default_of(f);
        // A dead weak default makes the getter fail with the ReferenceError from last_default_of.
        if (!last) return nullptr;
    }
    PyObject* t = PyTuple_New(optional);
    if (!t) return nullptr;
    for (Py_ssize_t i = 0; i < optional; ++i) PyTuple_SET_ITEM(t, i, Py_NewRef(i == optional - 1 ? last : Py_None));
    // With a default of its own, made once and kept: the same tuple on every look.
    if (f->last_default) f->defaults = Py_NewRef(t);
    return t;
}

// __dict__ goes through the generic accessors, which use the instance dict slot named by
// __dictoffset__.
static PyGetSetDef func_getset[] = {
    {"__doc__", func_get_doc, nullptr, nullptr, nullptr},
    {"__defaults__", func_get_defaults, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// tp_call goes through PyVectorcall_Call, so calls with a tuple and a dict still reach
// func_vectorcall.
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

// Instances come only from make_function and clone_function, since instantiation from Python is
// disallowed. The method descriptor flag lets the interpreter call an unbound function with self
// first instead of building a bound method.
static PyType_Spec func_type_def = {
    "zarn_frame_protocol.function",
    sizeof(FuncObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR |
        Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    func_slots,
};

// Every owned field is set to NULL before the object is handed to a Ref. That way a failure in the
// string setup below releases the object through func_clear with nothing unset. The object is
// tracked by the collector only once every field is valid.
Ref make_function(PyObject* module, const MethodDef* def, const char* qualname, PyObject* closure,
                  PyObject* defaults) {
    State* st = state_of(module);
    auto* f = PyObject_GC_New(FuncObject, st->func_type);
    if (!f) fail();
    f->vectorcall = func_vectorcall;
    f->def = def;
    f->module = Py_NewRef(module);
    f->state = st;
    // The module dict and the state are borrowed; the function's own reference to the module keeps
    // both alive.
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
    // A method without a docstring shows __doc__ as None.
    f->doc = def->doc ? PyUnicode_FromString(def->doc) : Py_NewRef(Py_None);
    if (!f->doc) fail();
    PyObject_GC_Track(fr.get());
    return fr;
}

// Shares everything but the bindings with `proto`, taking its type too. It starts with no defaults
// tuple and a strong last default, which weaken_last_default may turn weak later. The clone is
// fully set up before it is tracked.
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

// The getter is an ordinary function of ours, wrapped by calling the built-in property type with
// it.
Ref make_property(PyObject* module, const MethodDef* def, const char* qualname) {
    Ref getter = make_function(module, def, qualname);
    return Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyProperty_Type), getter.get()));
}

// ---------------------------------------------------------------------------
// Module state

namespace {

// The name the module is loaded under must be the one it was built for.
void check_own_name(PyObject* module) {
    // The expected name is the one in the module definition. The one compared against is the name
    // the import system gave this module object.
    const char* own = PyModule_GetDef(module)->m_name;
    Ref name = Ref::check(PyModule_GetNameObject(module));
    if (PyUnicode_CompareWithASCIIString(name.get(), own) == 0) return;
    Ref file = Ref::steal(PyModule_GetFilenameObject(module));
    // A missing file name is not an error here; the message then shows None.
    if (!file) PyErr_Clear();
    Ref message = Ref::check(PyUnicode_FromFormat("%U: the file %R holds the module %s, built for another place",
                                                  name.get(), file ? file.get() : Py_None, own));
    PyErr_SetImportError(message.get(), name.get(), file ? file.get() : nullptr);
    fail();
}

}  // namespace

// The name check comes first, so a misplaced module fails before any state is built. Every later
// step throws on failure and leaves the rest NULL for state_clear.
void state_init(PyObject* module) {
    check_own_name(module);
    State* st = state_of(module);
    st->magic = kStateMagic;
#define ZARN_INIT_NAME(x)                          \
    st->n.x = PyUnicode_InternFromString(#x);      \
    if (!st->n.x) fail();
    ZARN_NAMES(ZARN_INIT_NAME)
#undef ZARN_INIT_NAME
    st->interned = new InternMap();
    // The function type is bound to this module, so each loaded copy of the module has a type of
    // its own.
    st->func_type =
        reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &func_type_def, nullptr));
    if (!st->func_type) fail();
    st->small_zero = PyLong_FromLong(0);
    if (!st->small_zero) fail();
    st->empty_tuple = PyTuple_New(0);
    if (!st->empty_tuple) fail();
    Ref io = Ref::check(PyImport_ImportModule("io"));
    st->bytesio = PyObject_GetAttrString(io.get(), "BytesIO");
    if (!st->bytesio) fail();
    // BytesIO's methods are cached only when it is an immutable type, whose dict cannot be changed
    // from Python. The borrowed dict lookups are turned into owned references, and a missing
    // method stays NULL.
    if (PyType_Check(st->bytesio) &&
        PyType_HasFeature(reinterpret_cast<PyTypeObject*>(st->bytesio), Py_TPFLAGS_IMMUTABLETYPE)) {
        PyObject* d = reinterpret_cast<PyTypeObject*>(st->bytesio)->tp_dict;
        st->bytesio_read = Py_XNewRef(PyDict_GetItemString(d, "read"));
        st->bytesio_seek = Py_XNewRef(PyDict_GetItemString(d, "seek"));
        st->bytesio_tell = Py_XNewRef(PyDict_GetItemString(d, "tell"));
        st->bytesio_write = Py_XNewRef(PyDict_GetItemString(d, "write"));
        st->bytesio_getvalue = Py_XNewRef(PyDict_GetItemString(d, "getvalue"));
    }
}

// A state that was never set up (NULL) has nothing to visit. The interned names, the small int and
// the empty tuple are not visited since they cannot hold references back.
int state_traverse(PyObject* module, visitproc visit, void* arg) {
    State* st = state_of(module);
    if (!st) return 0;
    Py_VISIT(st->func_type);
    Py_VISIT(st->ks_stream);
    if (int rc = watch_visit(st->ks_watch, visit, arg)) return rc;
    Py_VISIT(st->resolve_enum);
    if (int rc = pin_visit(st->resolve_pin, visit, arg)) return rc;
    Py_VISIT(st->rw_struct);
    Py_VISIT(st->rw_setattr);
    Py_VISIT(st->rw_setattr_code);
    Py_VISIT(st->rw_globals);
    Py_VISIT(st->bytesio);
    Py_VISIT(st->bytesio_read);
    Py_VISIT(st->bytesio_seek);
    Py_VISIT(st->bytesio_tell);
    Py_VISIT(st->bytesio_write);
    Py_VISIT(st->bytesio_getvalue);
    for (int i = 0; i < st->n_enums; ++i) {
        Py_VISIT(st->enums[i]);
        Py_VISIT(st->enum_maps[i]);
        Py_VISIT(st->enum_members[i]);
        if (int rc = watch_visit(st->enum_watch[i], visit, arg)) return rc;
    }
    if (int rc = watch_visit(st->enum_meta_watch, visit, arg)) return rc;
    if (int rc = watch_visit(st->enum_property_watch, visit, arg)) return rc;
    Py_VISIT(st->enum_value_property);
    for (const FunctionPin& p : st->enum_pins)
        if (int rc = pin_visit(p, visit, arg)) return rc;
    Py_VISIT(st->owner_cls);
    if (int rc = watch_visit(st->owner_watch, visit, arg)) return rc;
    for (const Watch& w : st->record_watch)
        if (int rc = watch_visit(w, visit, arg)) return rc;
    for (PyObject* o : st->extra) Py_VISIT(o);
    return 0;
}

static void forget_fast_classes(PyObject* module);

// Fast classes are dropped first, so no class call reaches this state after its fields are gone.
int state_clear(PyObject* module) {
    forget_fast_classes(module);
    State* st = state_of(module);
    if (!st) return 0;
    st->api = nullptr;
// The macro expands to one Py_CLEAR per name in ZARN_NAMES, mirroring state_init.
#define ZARN_CLEAR_NAME(x) Py_CLEAR(st->n.x);
    ZARN_NAMES(ZARN_CLEAR_NAME)
#undef ZARN_CLEAR_NAME
    Py_CLEAR(st->func_type);
    Py_CLEAR(st->ks_stream);
    watch_clear(st->ks_watch);
    Py_CLEAR(st->resolve_enum);
    pin_clear(st->resolve_pin);
    Py_CLEAR(st->rw_struct);
    Py_CLEAR(st->rw_setattr);
    Py_CLEAR(st->rw_setattr_code);
    Py_CLEAR(st->rw_globals);
    Py_CLEAR(st->bytesio);
    Py_CLEAR(st->bytesio_read);
    Py_CLEAR(st->bytesio_seek);
    Py_CLEAR(st->bytesio_tell);
    Py_CLEAR(st->bytesio_write);
    Py_CLEAR(st->bytesio_getvalue);
    Py_CLEAR(st->small_zero);
    Py_CLEAR(st->empty_tuple);
    for (int i = 0; i < st->n_enums; ++i) {
        Py_CLEAR(st->enums[i]);
        Py_CLEAR(st->enum_maps[i]);
        Py_CLEAR(st->enum_members[i]);
        watch_clear(st->enum_watch[i]);
    }
    watch_clear(st->enum_meta_watch);
    watch_clear(st->enum_property_watch);
    Py_CLEAR(st->enum_value_property);
    for (FunctionPin& p : st->enum_pins) pin_clear(p);
    Py_CLEAR(st->owner_cls);
    watch_clear(st->owner_watch);
    for (Watch& w : st->record_watch) watch_clear(w);
    // The count is reset only after the per-enum loop has used it.
    st->n_enums = 0;
    for (PyObject*& o : st->extra) Py_CLEAR(o);
    trace_lines_free(st);
    // The interned strings in the map are released one by one before the map itself is freed.
    // Setting the pointer to NULL lets a second clear skip this.
    if (auto* map = static_cast<InternMap*>(st->interned)) {
        for (auto& slot : map->slots) Py_XDECREF(slot.value);
        delete map;
        st->interned = nullptr;
    }
    return 0;
}

// Freeing the state is the same as clearing it; clearing leaves nothing behind, so running both is
// harmless.
void state_free(void* module) { state_clear(static_cast<PyObject*>(module)); }

// ---------------------------------------------------------------------------
// Names

Ref global(PyObject* globals, PyObject* name) {
    // The lookup goes to globals, then builtins, like a Python name lookup, and returns a borrowed
    // hit. A lookup error throws, and a name found in neither raises NameError.
    PyObject* v = PyDict_GetItemWithError(globals, name);
    if (v) return Ref::borrow(v);
    if (PyErr_Occurred()) fail();
    PyObject* builtins = PyEval_GetBuiltins();
    if (builtins) {
        v = PyDict_GetItemWithError(builtins, name);
        if (v) return Ref::borrow(v);
        if (PyErr_Occurred()) fail();
    }
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    fail();
}


// Without the inline-values layout this always answers false, sending callers to the general scan.
bool str_keys_only(PyObject* d) {
#ifdef ZARN_INLINE_VALUES
    return layout::str_keys_only(d);
#else
    (void)d;
    return false;
#endif
}

// Keeps a single cached answer for one dict at one version, so a repeat call on an unchanged
// namespace costs one compare. The scan stops at the first key that is not an exact str; a str
// subclass counts as another key.
bool namespace_str_keys(State* st, PyObject* d) {
    if (str_keys_only(d)) return true;
    // A table that once held another key stays general: its keys are looked at anew
    // after each change of the dict.
    const uint64_t version = dict_version(d);
    if (st->general_dict == d && st->general_version == version) return st->general_str_keys;
    bool all_str = true;
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (all_str && PyDict_Next(d, &pos, &k, &v)) all_str = PyUnicode_CheckExact(k);
    st->general_dict = d;
    st->general_version = version;
    st->general_str_keys = all_str;
    return all_str;
}

// Reports whether a global lookup can run no code: the globals must be an exact dict whose keys
// are all exact strs.
bool globals_quiet(Call& c) {
    PyObject* g = c.globals;
    if (!c.st || !g || !PyDict_CheckExact(g)) return false;
#ifdef ZARN_INLINE_VALUES
    if (layout::str_keys_only(g)) return true;
#endif
    return namespace_str_keys(c.st, g);
}

// Bools are checked on their own because PyLong_CheckExact rejects them although they are ints. An
// empty dict passes.
bool int_keys_only(PyObject* d) {
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(d, &pos, &k, &v))
        if (!PyLong_CheckExact(k) && !PyBool_Check(k)) return false;
    return true;
}

PyObject* dict_get_seen(State* st, PyObject* d, PyObject* name) {
    // Only a namespace of str keys: in another, a lookup may run a key's __eq__, and
    // the caller looks the name up its own way, once, as the interpreter would.
    if (!namespace_str_keys(st, d)) return nullptr;
    // The slot is chosen by hashing the two addresses, and a later name can take it over. A hit
    // needs the same name object, the same dict and the same version, so any change to the dict
    // makes the entry stale.
    auto& slot = st->globals_seen[((reinterpret_cast<uintptr_t>(name) ^ reinterpret_cast<uintptr_t>(d)) >> 4) %
                                  State::kGlobalSlots];
    const uint64_t version = dict_version(d);
    if (slot.name == name && slot.dict == d && slot.version == version) return slot.value;
    PyObject* v = PyDict_GetItemWithError(d, name);
    // Only hits are cached. A missing name is looked up again on each call, and the NULL is passed
    // back to the caller.
    if (v) slot = {d, name, v, version};
    return v;
}

Ref global(Call& c, PyObject* name) {
    PyObject* g = c.globals;
    // Without state or with a globals that is not an exact dict, the uncached lookup runs.
    if (!c.st || !PyDict_CheckExact(g)) return global(g, name);
    PyObject* v = dict_get_seen(c.st, g, name);
    return v ? Ref::borrow(v) : global(g, name);  // the error, or the builtins
}

Ref getattr(PyObject* obj, PyObject* name) { return Ref::check(PyObject_GetAttr(obj, name)); }

// Only an exact int is taken. One that does not fit in Py_ssize_t returns false with the
// OverflowError cleared, so the caller can fall back to a general path.
bool as_ssize(PyObject* v, Py_ssize_t& out) {
    if (!PyLong_CheckExact(v)) return false;
    out = PyLong_AsSsize_t(v);
    if (out == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// The hook is noted only when the base's own dict holds a Python function for __setattr__. Its
// code and globals are recorded so runtime_store_hook can tell when it was swapped. Any earlier
// hook is dropped first, so a base without one leaves nothing noted.
void note_struct_base(State* st, PyObject* rw) {
    Py_XSETREF(st->rw_struct, Py_NewRef(rw));
    Py_CLEAR(st->rw_setattr);
    Py_CLEAR(st->rw_setattr_code);
    Py_CLEAR(st->rw_globals);
    if (!PyType_Check(rw)) return;
    PyObject* hook = PyDict_GetItemWithError(reinterpret_cast<PyTypeObject*>(rw)->tp_dict, st->n.__setattr__);
    if (!hook) {
        if (PyErr_Occurred()) fail();
        return;
    }
    if (!PyFunction_Check(hook)) return;
    st->rw_setattr = Py_NewRef(hook);
    st->rw_setattr_code = Py_NewRef(PyFunction_GET_CODE(hook));
    st->rw_globals = Py_NewRef(PyFunction_GET_GLOBALS(hook));
    // Looked at on the first store.
    st->rw_globals_version = 0;
    st->rw_builtins_version = 0;
}

// Whether the names that the struct base's hook looks up, in its module and in its
// builtins (`super(ReadWriteKaitaiStruct, self).__setattr__`), are the ones noted;
// noted anew when they are. Looked at once after each change of either namespace.
[[gnu::noinline]] static bool hook_names_unchanged(State* st, PyFunctionObject* fn, PyObject* builtins) {
    // In a namespace with a key other than a str, these lookups may run its __eq__,
    // as the hook's own lookups would: the hook then runs.
    if (!namespace_str_keys(st, fn->func_globals) || !namespace_str_keys(st, builtins) ||
        PyDict_GetItemWithError(fn->func_globals, st->n.ReadWriteKaitaiStruct) != st->rw_struct ||
        PyDict_GetItemWithError(fn->func_globals, st->n.super) ||
        PyDict_GetItemWithError(builtins, st->n.super) != reinterpret_cast<PyObject*>(&PySuper_Type)) {
        // Any lookup error counts as a change, so the hook runs.
        PyErr_Clear();
        return false;
    }
    st->rw_globals_version = dict_version(st->rw_globals);
    st->rw_builtins_version = dict_version(builtins);
    // The cached types were checked against the old namespaces, so they are all forgotten.
    for (PyTypeObject*& t : st->hook_types) t = nullptr;
    return true;
}

// Answers whether storing on instances of `tp` through the struct base's __setattr__ hook ends in
// object's generic store, so the caller can call that store directly. This needs the hook's code
// and globals to be unchanged and the names it looks up to still resolve as noted.
bool runtime_store_hook(State* st, PyTypeObject* tp) {
    PyObject* rw = st->rw_struct;
    PyObject* hook = st->rw_setattr;
    if (!hook || !rw) return false;
    auto* fn = reinterpret_cast<PyFunctionObject*>(hook);
    if (fn->func_code != st->rw_setattr_code || fn->func_globals != st->rw_globals) return false;
    PyObject* builtins = fn->func_builtins;
    if (!builtins || !PyDict_Check(builtins)) return false;
    if ((dict_version(st->rw_globals) != st->rw_globals_version || dict_version(builtins) != st->rw_builtins_version) &&
        !hook_names_unchanged(st, fn, builtins))
        return false;
    // A multiplicative hash of the type address whose top six bits (0 to 63) pick the cache slot.
    const unsigned slot =
        static_cast<unsigned>((reinterpret_cast<uintptr_t>(tp) * 0x9E3779B97F4A7C15ull) >> 58) % State::kHookTypes;
    // A cached type is still trusted only while its version tag is valid and equal to the one
    // recorded, since the tag changes when the type or a base is modified.
    if (st->hook_types[slot] == tp && PyType_HasFeature(tp, Py_TPFLAGS_VALID_VERSION_TAG) &&
        tp->tp_version_tag == st->hook_tags[slot])
        return true;
    if (tp->tp_setattro != reinterpret_cast<PyTypeObject*>(rw)->tp_setattro) return false;
    if (_PyType_Lookup(tp, st->n.__setattr__) != hook) return false;
    // What super() finds past the struct base must be object's own __setattr__.
    PyObject* mro = tp->tp_mro;
    if (!mro || !PyTuple_Check(mro)) return false;
    const Py_ssize_t n = PyTuple_GET_SIZE(mro);
    Py_ssize_t i = 0;
    while (i < n && PyTuple_GET_ITEM(mro, i) != rw) ++i;
    bool plain = false;
    for (++i; i < n; ++i) {
        auto* k = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i));
        if (k == &PyBaseObject_Type) {
            plain = true;
            break;
        }
        if (!PyType_Check(k) || !k->tp_dict) break;
        // Any class between the base and object that defines __setattr__ itself, or a lookup
        // error, rules out the direct store.
        if (PyDict_GetItemWithError(k->tp_dict, st->n.__setattr__)) break;
        if (PyErr_Occurred()) {
            PyErr_Clear();
            break;
        }
    }
    // Only a type that can be given a version tag is cached; without one the check runs again on
    // each store.
    if (plain && PyUnstable_Type_AssignVersionTag(tp)) {
        st->hook_types[slot] = tp;
        st->hook_tags[slot] = tp->tp_version_tag;
    }
    return plain;
}

// Stores through the generic attribute store when the type uses it or when the hook is known to
// end in it. Otherwise the full attribute protocol runs. A failure throws either way.
void store(State* st, PyObject* obj, PyObject* name, PyObject* value) {
    PyTypeObject* tp = Py_TYPE(obj);
    if (tp->tp_setattro == PyObject_GenericSetAttr || runtime_store_hook(st, tp))
        check_int(PyObject_GenericSetAttr(obj, name, value));
    else
        check_int(PyObject_SetAttr(obj, name, value));
}

// PyObject_VectorcallMethod takes the receiver as the first element, and the count includes it;
// the offset flag allows the callee to use that slot.
Ref call_method(PyObject* obj, PyObject* name) {
    PyObject* args[] = {obj};
    return Ref::check(PyObject_VectorcallMethod(name, args, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}
Ref call_method(PyObject* obj, PyObject* name, PyObject* arg) {
    PyObject* args[] = {obj, arg};
    return Ref::check(PyObject_VectorcallMethod(name, args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}
Ref call_method(PyObject* obj, PyObject* name, PyObject* a1, PyObject* a2) {
    PyObject* args[] = {obj, a1, a2};
    return Ref::check(PyObject_VectorcallMethod(name, args, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// When the method is found as a plain function on the type, it comes back unbound with self_first
// set, and the caller must pass obj first. Otherwise it is an already bound callable. A failed
// lookup throws.
Method find_method(PyObject* obj, PyObject* name) {
    PyObject* found = nullptr;
    const int unbound = _PyObject_GetMethod(obj, name, &found);
    if (!found) fail();
    return {Ref::steal(found), unbound != 0};
}

// Gives the method definition only when the found callable is an unbound function of this module's
// own type and state, so a caller can run the implementation directly. Anything else gives NULL.
const MethodDef* Method::own(State* st) const {
    if (!self_first || Py_TYPE(fn.get()) != st->func_type) return nullptr;
    auto* f = reinterpret_cast<FuncObject*>(fn.get());
    return f->state == st ? f->def : nullptr;
}

// A bound callable already carries obj, so only the remaining arguments are passed.
Ref Method::call(PyObject* obj) const {
    if (!self_first) return Ref::check(PyObject_CallNoArgs(fn.get()));
    return Ref::check(PyObject_CallOneArg(fn.get(), obj));
}

Ref Method::call(PyObject* obj, PyObject* arg) const {
    if (!self_first) return Ref::check(PyObject_CallOneArg(fn.get(), arg));
    PyObject* args[] = {obj, arg};
    return Ref::check(PyObject_Vectorcall(fn.get(), args, 2, nullptr));
}

Ref from_long(long v) { return Ref::check(PyLong_FromLong(v)); }
Ref from_ulong(unsigned long v) { return Ref::check(PyLong_FromUnsignedLong(v)); }

// ---------------------------------------------------------------------------
// Classes and enumerations

Ref make_class(PyObject* module, const char* name, const char* qualname, const char* doc, PyObject* bases,
               std::vector<Member>& members) {
    // The class namespace gets __module__, __qualname__, the optional __doc__ and then the
    // members, in that order. A member with one of those names replaces it.
    Ref ns = Ref::check(PyDict_New());
    Ref modname = Ref::check(PyModule_GetNameObject(module));
    check_int(PyDict_SetItemString(ns.get(), "__module__", modname.get()));
    Ref qn = Ref::check(PyUnicode_FromString(qualname));
    check_int(PyDict_SetItemString(ns.get(), "__qualname__", qn.get()));
    if (doc) {
        Ref d = Ref::check(PyUnicode_FromString(doc));
        check_int(PyDict_SetItemString(ns.get(), "__doc__", d.get()));
    }
    for (Member& m : members) check_int(PyDict_SetItemString(ns.get(), m.name, m.value.get()));
    // The metaclass is the type of the first base, so `bases` must be a non-empty tuple. Calling
    // it with (name, bases, namespace) builds the class as a class statement would.
    PyObject* meta = reinterpret_cast<PyObject*>(Py_TYPE(PyTuple_GET_ITEM(bases, 0)));
    Ref nm = Ref::check(PyUnicode_FromString(name));
    PyObject* args[] = {nm.get(), bases, ns.get()};
    return Ref::check(PyObject_Vectorcall(meta, args, 3, nullptr));
}

// ---------------------------------------------------------------------------
// Construction of a record class without the generic type call: while the class is
// unchanged since it was built (its tag says so, for itself and its bases), calling
// it is object.__new__ followed by its own __init__, which is one of our functions.
// Anything else goes through the type's own call.

namespace {

// An entry of the process-wide table of classes whose calls take class_vectorcall.
struct FastClass {
    PyObject* module;  // whose state holds the class (borrowed)
    PyTypeObject* type;
    // Points into record_watch of the module's state, so the entry is valid only while that state
    // lives. forget_fast_classes removes it before the state is cleared.
    Watch* watch;      // the class as built: its record watch in the module's state
    PyObject* init;    // the class's __init__ as built (owned)
};
// Past this many entries, classes keep the generic call.
constexpr int kMaxFastClasses = 64;
// Shared by every loaded copy of the module; each entry records its module.
FastClass g_fast_classes[kMaxFastClasses];
int g_n_fast_classes = 0;

// Repacks a vectorcall as the tuple and dict that type's own tp_call takes. Calling tp_call
// directly skips class_vectorcall, so the fallback cannot loop. An empty kwnames gives no dict at
// all.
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

// Finds the class in the table by linear search. A class not found, or one whose watch no longer
// holds, takes the generic call.
PyObject* class_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    auto* tp = reinterpret_cast<PyTypeObject*>(callable);
    const FastClass* fc = nullptr;
    for (int i = 0; i < g_n_fast_classes; ++i) {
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
    // Called with the empty tuple, since fast_construct admits only classes whose tp_new is
    // object's and the arguments go to __init__ alone.
    PyObject* self = tp->tp_new(tp, st->empty_tuple, nullptr);
    if (!self) return nullptr;
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    PyObject* res;
    // With the offset flag the caller lets us borrow the slot before args[0]; it is restored after
    // the call, whatever the call returns.
    if (nargsf & PY_VECTORCALL_ARGUMENTS_OFFSET) {
        // The caller lets us use the slot before the arguments for `self`.
        auto** a = const_cast<PyObject**>(args) - 1;
        PyObject* saved = a[0];
        a[0] = self;
        res = func_vectorcall(init.get(), a, static_cast<size_t>(nargs + 1), kwnames);
        a[0] = saved;
    } else if (nargs + nkw + 1 <= kMaxParams + 1) {
        PyObject* a[kMaxParams + 2];
        a[0] = self;
        for (Py_ssize_t i = 0; i < nargs + nkw; ++i) a[i + 1] = args[i];
        res = func_vectorcall(init.get(), a, static_cast<size_t>(nargs + 1), kwnames);
    } else {
        // Too many arguments for the local array: the new object is dropped and the generic call
        // runs, so __init__ is never called twice.
        Py_DECREF(self);
        return generic_type_call(callable, args, nargsf, kwnames);
    }
    if (!res) {
        Py_DECREF(self);
        return nullptr;
    }
    Py_DECREF(res);  // our __init__ returns None
    return self;
}

}  // namespace

// Admits `cls` only when it is a type, the table has room, its own dict has an __init__ of this
// module's function type, a record watch of the state holds it, its tp_new is object's and its
// metaclass is exactly type. In every other case it returns with nothing changed.
void fast_construct(PyObject* module, PyObject* cls) {
    if (!PyType_Check(cls) || g_n_fast_classes >= kMaxFastClasses) return;
    auto* tp = reinterpret_cast<PyTypeObject*>(cls);
    State* st = state_of(module);
    // The lookup is in the class's own dict, not its MRO, so an inherited __init__ leaves the
    // class out.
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
    // The table holds its own reference to __init__, and the class's vectorcall slot is set only
    // after the entry is in place.
    g_fast_classes[g_n_fast_classes++] = {module, tp, watch, Py_NewRef(init)};
    tp->tp_vectorcall = class_vectorcall;
}

// Drops the classes of a module that goes away; they keep the type's own call.
static void forget_fast_classes(PyObject* module) {
    // Compacts the table in place, keeping the order of the entries that stay.
    int j = 0;
    PyObject* released[kMaxFastClasses];
    int n_released = 0;
    for (int i = 0; i < g_n_fast_classes; ++i) {
        if (g_fast_classes[i].module == module) {
            released[n_released++] = g_fast_classes[i].init;
            continue;
        }
        g_fast_classes[j++] = g_fast_classes[i];
    }
    g_n_fast_classes = j;
    // Released once the table is consistent again.
    for (int i = 0; i < n_released; ++i) Py_DECREF(released[i]);
}

// ---------------------------------------------------------------------------
// Watched classes

// The namespaces of a class's MRO as noted, level by level: the class (owned) and,
// for a class whose namespace can change (a heap type), its items (keys and values
// owned). Nothing of it is a Python object, so no caller can reach it.
struct WatchSnapshot {
    // One level per MRO entry. The items are recorded only when noted is set, that is for heap
    // types; a static type's dict is not recorded.
    struct Level {
        PyObject* cls;
        bool noted;
        std::vector<std::pair<PyObject*, PyObject*>> items;
    };
    std::vector<Level> levels;

    WatchSnapshot() = default;
    WatchSnapshot(const WatchSnapshot&) = delete;
    WatchSnapshot& operator=(const WatchSnapshot&) = delete;
    ~WatchSnapshot() {
        for (Level& l : levels) {
            for (auto& [k, v] : l.items) {
                Py_DECREF(k);
                Py_DECREF(v);
            }
            Py_DECREF(l.cls);
        }
    }
};

// The tag is reset with the rest, leaving an empty watch that holds nothing.
void watch_clear(Watch& w) {
    // Detached first: the releases may run finalisers.
    WatchSnapshot* snap = std::exchange(w.snap, nullptr);
    PyObject* cls = std::exchange(w.cls, nullptr);
    w.tag = 0;
    delete snap;
    Py_XDECREF(cls);
}

// Visits the class and every recorded key and value so the collector sees the snapshot's
// references.
int watch_visit(const Watch& w, visitproc visit, void* arg) {
    Py_VISIT(w.cls);
    if (w.snap) {
        for (const auto& l : w.snap->levels) {
            Py_VISIT(l.cls);
            for (const auto& [k, v] : l.items) {
                Py_VISIT(k);
                Py_VISIT(v);
            }
        }
    }
    return 0;
}

// Notes the class's MRO and, for each heap type in it, its namespace. Any unexpected shape (an MRO
// that is not an exact tuple, a non-type entry, a dict that is not exact, a key that is not an
// exact str) returns early with the watch left empty. The unique_ptr then releases what was
// gathered.
void watch_set(Watch& w, PyObject* cls) {
    watch_clear(w);
    if (!PyType_Check(cls)) return;
    auto* tp = reinterpret_cast<PyTypeObject*>(cls);
    PyObject* mro = tp->tp_mro;
    if (!mro || !PyTuple_CheckExact(mro)) return;
    const Py_ssize_t n = PyTuple_GET_SIZE(mro);
    auto snap = std::make_unique<WatchSnapshot>();
    snap->levels.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* k = PyTuple_GET_ITEM(mro, i);
        if (!PyType_Check(k)) return;
        auto* kt = reinterpret_cast<PyTypeObject*>(k);
        PyObject* d = kt->tp_dict;
        const bool noted = PyType_HasFeature(kt, Py_TPFLAGS_HEAPTYPE);
        if (noted && (!d || !PyDict_CheckExact(d))) return;
        snap->levels.push_back({Py_NewRef(k), noted, {}});
        if (!noted) continue;
        auto& items = snap->levels.back().items;
        items.reserve(static_cast<size_t>(PyDict_GET_SIZE(d)));
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (PyDict_Next(d, &pos, &key, &value)) {
            // Class namespaces have string keys only; anything else is not watched.
            if (!PyUnicode_CheckExact(key)) return;
            items.emplace_back(Py_NewRef(key), Py_NewRef(value));
        }
    }
    // The watch is filled only once the class has a version tag; the tag stored with it marks the
    // content just recorded.
    if (!PyUnstable_Type_AssignVersionTag(tp)) return;
    w.cls = Py_NewRef(cls);
    w.snap = snap.release();
    w.tag = tp->tp_version_tag;
}

// Whether `d` holds exactly `items`, value by value the same objects.
static bool same_items(PyObject* d, const std::vector<std::pair<PyObject*, PyObject*>>& items) {
    // Equal sizes plus every recorded key mapping to the recorded object means the contents are
    // identical, since the recorded keys are distinct.
    if (!d || !PyDict_CheckExact(d) || PyDict_GET_SIZE(d) != static_cast<Py_ssize_t>(items.size())) return false;
    // Both sides' keys exact strings: the lookups below compare strings only and run
    // no code.
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(d, &pos, &key, &value))
        if (!PyUnicode_CheckExact(key)) return false;
    for (const auto& [k, v] : items) {
        PyObject* now = PyDict_GetItemWithError(d, k);
        if (now != v) {
            PyErr_Clear();
            return false;
        }
    }
    return true;
}

// Rechecks an empty-tag or stale watch by content: the MRO must hold the same classes in the same
// order, and every recorded namespace must hold the same objects. On a match the class gets a
// fresh tag, which is stored; any difference returns false and leaves the watch as it was.
bool watch_slow(Watch& w) {
    if (!w.cls || !w.snap) return false;
    auto* tp = reinterpret_cast<PyTypeObject*>(w.cls);
    PyObject* mro = tp->tp_mro;
    const auto& levels = w.snap->levels;
    const Py_ssize_t n = static_cast<Py_ssize_t>(levels.size());
    if (!mro || !PyTuple_CheckExact(mro) || PyTuple_GET_SIZE(mro) != n) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* k = PyTuple_GET_ITEM(mro, i);
        if (k != levels[static_cast<size_t>(i)].cls) return false;
        if (levels[static_cast<size_t>(i)].noted &&
            !same_items(reinterpret_cast<PyTypeObject*>(k)->tp_dict, levels[static_cast<size_t>(i)].items))
            return false;
    }
    // As noted: the class's new tag stands for the same content.
    if (!PyUnstable_Type_AssignVersionTag(tp)) return false;
    w.tag = tp->tp_version_tag;
    return true;
}

// Whether `tp` has no attribute named like a field, parameter or link of `r`.
static bool names_free(State* st, PyTypeObject* tp, const Record& r) {
    // Any attribute of the type or its MRO under one of these names, a descriptor included, makes
    // plain stores and loads unfit for the record's instances.
    auto absent = [&](PyObject* name) { return _PyType_Lookup(tp, name) == nullptr; };
    if (!absent(st->n._io) || !absent(st->n._parent) || !absent(st->n._root)) return false;
    for (const char* p : r.params)
        if (!absent(intern(st, p))) return false;
    for (const Field& f : r.fields)
        if (f.name && !absent(intern(st, f.name))) return false;
    return true;
}

// Watches the class for the record's slot and notes whether its attributes stay clear of the
// record's names. The answer is false for a non-type. An index outside the state's table raises
// SystemError.
void register_record_class(PyObject* module, PyObject* cls, const Record& r) {
    State* st = state_of(module);
    if (r.index < 0 || r.index >= State::kMaxRecords) {
        PyErr_SetString(PyExc_SystemError, "zarn_frame_protocol: record index out of range");
        fail();
    }
    watch_set(st->record_watch[r.index], cls);
    st->record_names_free[r.index] =
        PyType_Check(cls) && names_free(st, reinterpret_cast<PyTypeObject*>(cls), r);
}

// A direct store is allowed for an instance whose class is the record's watched class with free
// names, when its type uses the generic store or a hook that ends in it.
bool plain_stores(State* st, const Record& r, PyObject* obj) {
    if (!st->record_names_free[r.index] || !own_instance(st, r, obj)) return false;
    PyTypeObject* tp = Py_TYPE(obj);
    return tp->tp_setattro == PyObject_GenericSetAttr || runtime_store_hook(st, tp);
}

// Values whose release runs no code.
static bool inert(PyObject* v) {
    // Exact types only, since a subclass could add a finaliser.
    return v == Py_None || PyLong_CheckExact(v) || PyBool_Check(v) || PyBytes_CheckExact(v) ||
           PyUnicode_CheckExact(v);
}

// A failed comparison, or a failed truth test of its result, throws instead of returning.
bool compare(PyObject* a, PyObject* b, int op) {
    Ref res = Ref::check(PyObject_RichCompare(a, b, op));
    const int t = PyObject_IsTrue(res.get());
    if (t < 0) fail();
    return t != 0;
}

// True when releasing one reference to `v` runs no code: there is no value, its type runs nothing
// on release, or another reference keeps it alive.
bool drops_quietly(PyObject* v) { return !v || inert(v) || Py_REFCNT(v) > 1; }

#ifdef ZARN_INLINE_VALUES
// The dict holding `obj`'s attributes when it has been made and an exact str is
// looked up in it without running code; NULL otherwise.
static PyObject* quiet_dict(PyObject* obj) {
    // An instance without a materialised dict gives NULL.
    PyObject* d = layout::dict_of(obj);
    return d && PyDict_CheckExact(d) && layout::str_keys_only(d) ? d : nullptr;
}
#endif

// True when the instance's attributes can be read without running code. They are either inline
// values with shared keys on the type, or a materialised exact dict of str keys. Without the
// inline-values layout the answer is always false.
bool loads_quietly(PyObject* obj) {
#ifdef ZARN_INLINE_VALUES
    PyTypeObject* tp = Py_TYPE(obj);
    if (tp->tp_getattro != PyObject_GenericGetAttr || !PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT)) return false;
    return layout::values_of(obj) ? layout::shared_keys(tp) != nullptr : quiet_dict(obj) != nullptr;
#else
    (void)obj;
    return false;
#endif
}

// Reads an instance attribute straight from its inline values or its dict, giving a borrowed value
// or NULL. NULL carries no error and only means this path did not find it. An inline attribute
// that was never set is also NULL, so the caller's fallback raises the usual error.
PyObject* load_plain(PyObject* obj, PyObject* name) {
#ifdef ZARN_INLINE_VALUES
    PyTypeObject* tp = Py_TYPE(obj);
    if (tp->tp_getattro != PyObject_GenericGetAttr || !PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT) ||
        !PyUnicode_CheckExact(name))
        return nullptr;
    if (PyObject** values = layout::values_of(obj)) {
        const layout::SharedKeys* keys = layout::shared_keys(tp);
        const Py_ssize_t ix = keys ? layout::find_key(keys, name) : -1;
        return ix >= 0 ? values[ix] : nullptr;
    }
    PyObject* d = quiet_dict(obj);
    if (!d) return nullptr;
    PyObject* v = PyDict_GetItemWithError(d, name);
    if (!v) PyErr_Clear();
    return v;
#else
    (void)obj;
    (void)name;
    return nullptr;
#endif
}

// The direct read is tried only for an instance of the record's watched class with free names. Any
// miss goes to the full getattr, so the result always matches a normal attribute load.
Ref load_field(State* st, const Record& r, PyObject* self, PyObject* name) {
    if (st->record_names_free[r.index] && own_instance(st, r, self))
        if (PyObject* v = load_plain(self, name)) return Ref::borrow(v);
    return getattr(self, name);
}

// Stores without running code, returning true when the value was stored. False means nothing was
// stored and the caller must use a store that may run code.
bool store_quiet(PyObject* obj, PyObject* name, PyObject* value, int8_t* slot) {
#ifdef ZARN_INLINE_VALUES
    // What the generic store does for a name without a descriptor on the class: the
    // value goes into the instance's attributes, beside it or in its dict, and a new
    // attribute joins the order of insertion. It runs no code when the old value, if
    // any, goes quietly and the attributes are found by comparing strings only.
    PyTypeObject* tp = Py_TYPE(obj);
    if (!PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT) || !PyUnicode_CheckExact(name)) return false;
    if (PyObject** values = layout::values_of(obj)) {
        const layout::SharedKeys* keys = layout::shared_keys(tp);
        if (!keys) return false;
        Py_ssize_t ix = -1;
        // The cached slot index is trusted only when it is in range and its entry holds this very
        // name object. Otherwise the key is searched and the index, or -1, is written back for the
        // next store.
        if (slot && *slot >= 0 && *slot < keys->nentries && layout::entries(keys)[*slot].key == name) {
            ix = *slot;
        } else {
            ix = layout::find_key(keys, name);
            if (slot) *slot = static_cast<int8_t>(ix);
        }
        if (ix >= 0) {
            PyObject* old = values[ix];
            if (old) {
                if (!drops_quietly(old)) return false;
                values[ix] = Py_NewRef(value);
                Py_DECREF(old);
                return true;
            }
            // [-1]: the size of the prefix; [-2]: the number of attributes; before
            // them, their indices in the order of insertion.
            auto* order = reinterpret_cast<uint8_t*>(values);
            const int used = order[-2];
            // A new index fits when the count byte, the size byte and the used indices leave a
            // byte free. With a prefix of 8 and 5 used, 7 < 8 holds and the index goes to
            // order[-8], the count becoming 6.
            if (used + 2 < order[-1]) {
                values[ix] = Py_NewRef(value);
                order[-2 - (used + 1)] = static_cast<uint8_t>(ix);
                order[-2] = static_cast<uint8_t>(used + 1);
                return true;
            }
        } else {
            // Under a key of the same text that is another string object.
            ix = layout::find_equal_key(keys, name);
            // A value under an equal key that would run code on release leaves the store to the
            // caller.
            if (ix >= 0 && !drops_quietly(values[ix])) return false;
        }
        // A new attribute (or an old one that goes quietly): the generic store drops
        // nothing that runs code.
        check_int(PyObject_GenericSetAttr(obj, name, value));
        return true;
    }
    PyObject* d = quiet_dict(obj);
    if (!d) return false;
    PyObject* old = PyDict_GetItemWithError(d, name);
    if (!old && PyErr_Occurred()) fail();
    // A missing old value (NULL) counts as dropping quietly.
    if (!drops_quietly(old)) return false;
    check_int(PyObject_GenericSetAttr(obj, name, value));
    return true;
#else
    (void)obj;
    (void)name;
    (void)value;
    (void)slot;
    return false;
#endif
}

// True when the quiet store ran. False means the generic store ran instead and the value is stored
// all the same. A failure throws in either case.
bool store_plain(PyObject* obj, PyObject* name, PyObject* value, int8_t* slot) {
    if (store_quiet(obj, name, value, slot)) return true;
    // Otherwise the generic store itself, which may run code of the caller's.
    check_int(PyObject_GenericSetAttr(obj, name, value));
    return false;
}

// The instance's class must still be the class the record's watch holds.
bool own_instance(State* st, const Record& r, PyObject* obj) {
    return watch_holds(st->record_watch[r.index], reinterpret_cast<PyObject*>(Py_TYPE(obj)));
}

// A type without a valid version tag reports 0.
unsigned version_tag(PyObject* type) {
    auto* tp = reinterpret_cast<PyTypeObject*>(type);
    return PyType_HasFeature(tp, Py_TPFLAGS_VALID_VERSION_TAG) ? tp->tp_version_tag : 0u;
}

// A non-type is ignored, leaving any earlier owner in place.
void set_owner(PyObject* module, PyObject* cls) {
    State* st = state_of(module);
    if (!PyType_Check(cls)) return;
    Py_XSETREF(st->owner_cls, Py_NewRef(cls));
    watch_set(st->owner_watch, cls);
}

// Whether `member.value` runs, for a member of the module's enumeration `i`, what it
// did when the enumeration was made: Enum's `value` property, whose getter returns
// the member's `_value_`.
static bool value_plain(State* st, int i) {
    // Every check must pass: the enumeration is unchanged, the property's type is unchanged, and
    // the pinned __get__ and getter are still the functions noted.
    PyObject* prop = st->enum_value_property;
    if (!prop || !watch_holds(st->enum_watch[i], st->enums[i]) ||
        !watch_holds(st->enum_property_watch, reinterpret_cast<PyObject*>(Py_TYPE(prop))) ||
        !pin_holds(st->enum_pins[State::kPinGet]) || !pin_holds(st->enum_pins[State::kPinGetter]))
        return false;
    // The property's getter is an attribute of its own.
    PyObject* getter = load_plain(prop, st->n.fget);
    // Without a direct read, the getter is fetched through the full attribute protocol and
    // compared with the pinned function. A failed fetch compares NULL, which is false unless no
    // getter was pinned.
    if (!getter) {
        Ref found = Ref::steal(PyObject_GetAttr(prop, st->n.fget));
        if (!found) PyErr_Clear();
        return found.get() == st->enum_pins[State::kPinGetter].fn;
    }
    return getter == st->enum_pins[State::kPinGetter].fn;
}

// Reports whether calling enumeration `i` runs what was noted: the enumeration and its metaclass
// are unchanged, the pinned __call__, __new__ and _missing_ still hold, and its member map is a
// non-empty exact dict.
bool enum_call_plain(State* st, int i) {
    PyObject* en = st->enums[i];
    return watch_holds(st->enum_watch[i], en) &&
           watch_holds(st->enum_meta_watch, reinterpret_cast<PyObject*>(Py_TYPE(en))) &&
           pin_holds(st->enum_pins[State::kPinCall]) && pin_holds(st->enum_pins[State::kPinNew]) &&
           pin_holds(st->enum_pins[State::kPinMissing]) && PyDict_CheckExact(st->enum_members[i]) &&
           PyDict_GET_SIZE(st->enum_members[i]) > 0;
}

// A staticmethod or classmethod is unwrapped to its __func__ and pinned in its place. Anything
// that is not a Python function leaves the pin empty. The code and defaults are recorded as they
// are now, so a later change to either can be detected.
void pin_set(FunctionPin& p, PyObject* fn) {
    pin_clear(p);
    if (fn && (Py_IS_TYPE(fn, &PyStaticMethod_Type) || Py_IS_TYPE(fn, &PyClassMethod_Type))) {
        Ref inner = Ref::steal(PyObject_GetAttrString(fn, "__func__"));
        if (!inner) fail();
        pin_set(p, inner.get());
        return;
    }
    if (!fn || !PyFunction_Check(fn)) return;
    auto* f = reinterpret_cast<PyFunctionObject*>(fn);
    p.fn = Py_NewRef(fn);
    p.code = Py_XNewRef(f->func_code);
    p.defaults = Py_XNewRef(f->func_defaults);
}

int pin_visit(const FunctionPin& p, visitproc visit, void* arg) {
    Py_VISIT(p.fn);
    Py_VISIT(p.code);
    Py_VISIT(p.defaults);
    return 0;
}

// The function is released last, after the parts taken from it.
void pin_clear(FunctionPin& p) {
    Py_CLEAR(p.code);
    Py_CLEAR(p.defaults);
    Py_CLEAR(p.fn);
}

// Only an exact member type registered in the state is handled; a member of any other type gives
// false and leaves `out` untouched.
bool plain_enum_value(State* st, PyObject* member, Ref& out) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(member));
    for (int i = 0; i < st->n_enums; ++i) {
        if (st->enums[i] != type) continue;
        // Enum's `value` property returns the member's `_value_`; an enumeration that
        // was changed since it was made (a `value` of its own, say), or a property or
        // getter changed, is not plain.
        if (!value_plain(st, i)) return false;
        // Any failure to read _value_ gives false with the error cleared, so enum_value can fall
        // back.
        PyObject* v = PyObject_GetAttr(member, st->n._value_);
        if (!v) {
            PyErr_Clear();
            return false;
        }
        out = Ref::steal(v);
        return true;
    }
    return false;
}

// The fallback reads `value` through the full attribute protocol, so the result is the same either
// way.
Ref enum_value(State* st, PyObject* member) {
    Ref v;
    if (plain_enum_value(st, member, v)) return v;
    return getattr(member, st->n.value);
}

// Enum comes from the module's globals or the builtins. The module name is passed as UTF-8 so
// make_enum can set __module__.
Member enum_member(PyObject* module, const char* name, const char* qualname, std::span<const EnumItem> items) {
    Ref en = global(PyModule_GetDict(module), state_of(module)->n.Enum);
    Ref modname = Ref::check(PyModule_GetNameObject(module));
    const char* mn = PyUnicode_AsUTF8(modname.get());
    if (!mn) fail();
    return {name, make_enum(module, en.get(), mn, name, qualname, items)};
}

// What calling the enumeration `en` and taking a member's `value` run, as they are
// now (see State::enum_pins).
static void note_enum_machinery(State* st, PyObject* en) {
    // The metaclass is watched, and its __call__ and the enumeration's __new__ and _missing_ are
    // pinned as found on their types now.
    auto* tp = reinterpret_cast<PyTypeObject*>(en);
    PyObject* meta = reinterpret_cast<PyObject*>(Py_TYPE(en));
    watch_set(st->enum_meta_watch, meta);
    pin_set(st->enum_pins[State::kPinCall], _PyType_Lookup(Py_TYPE(en), st->n.__call__));
    pin_set(st->enum_pins[State::kPinNew], _PyType_Lookup(tp, st->n.__new__));
    pin_set(st->enum_pins[State::kPinMissing], _PyType_Lookup(tp, st->n._missing_));
    PyObject* prop = _PyType_Lookup(tp, st->n.value);
    // Without a `value` attribute, only the call machinery is noted.
    if (!prop) return;
    auto* prop_type = Py_TYPE(prop);
    pin_set(st->enum_pins[State::kPinGet], _PyType_Lookup(prop_type, st->n.__get__));
    // The getter is an attribute of the property's own.
    if (_PyType_Lookup(prop_type, st->n.fget)) return;
    Ref getter = Ref::steal(PyObject_GetAttr(prop, st->n.fget));
    if (!getter) {
        PyErr_Clear();
        return;
    }
    pin_set(st->enum_pins[State::kPinGetter], getter.get());
    Py_XSETREF(st->enum_value_property, Py_NewRef(prop));
    watch_set(st->enum_property_watch, reinterpret_cast<PyObject*>(prop_type));
}

// Builds the enumeration by calling `enum_base` with the functional API: the name, a list of
// (name, int) pairs, and module and qualname as keywords. The first enumeration of a module also
// notes the machinery that later ones are checked against.
Ref make_enum(PyObject* module, PyObject* enum_base, const char* modname, const char* name, const char* qualname,
              std::span<const EnumItem> items) {
    Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(items.size())));
    for (size_t i = 0; i < items.size(); ++i) {
        PyObject* t = Py_BuildValue("(sl)", items[i].name, items[i].value);
        if (!t) fail();
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), t);
    }
    Ref nm = Ref::check(PyUnicode_FromString(name));
    Ref mn = Ref::check(PyUnicode_FromString(modname));
    Ref qn = Ref::check(PyUnicode_FromString(qualname));
    // The keyword names tuple tells the vectorcall that the last two of the four values are
    // keywords.
    Ref kw = Ref::check(Py_BuildValue("(ss)", "module", "qualname"));
    PyObject* args[] = {nm.get(), list.get(), mn.get(), qn.get()};
    Ref en = Ref::check(PyObject_Vectorcall(enum_base, args, 2, kw.get()));
    State* st = state_of(module);
    if (st->n_enums == 0 && PyType_Check(en.get())) note_enum_machinery(st, en.get());
    // Only enumerations whose calls and members' `value` run what was noted.
    if (st->n_enums < State::kMaxEnums && PyType_Check(en.get()) &&
        reinterpret_cast<PyObject*>(Py_TYPE(en.get())) == st->enum_meta_watch.cls &&
        _PyType_Lookup(reinterpret_cast<PyTypeObject*>(en.get()), st->n.value) == st->enum_value_property) {
        PyObject* map = PyObject_GetAttr(en.get(), st->n._value2member_map_);
        if (!map) fail();
        PyObject* members = PyObject_GetAttr(en.get(), st->n._member_map_);
        if (!members) {
            Py_DECREF(map);
            fail();
        }
        // The state keeps its own reference to the enumeration; the name pointer is stored as is
        // and must stay valid as long as the state.
        st->enums[st->n_enums] = en.dup().release();
        st->enum_maps[st->n_enums] = map;
        st->enum_members[st->n_enums] = members;
        st->enum_names[st->n_enums] = name;
        watch_set(st->enum_watch[st->n_enums], en.get());
        ++st->n_enums;
    }
    return en;
}

// ---------------------------------------------------------------------------
// Imports

Ref import_module(const char* name) { return Ref::check(PyImport_ImportModule(name)); }

// The attribute `attr` of the module `mod` that a from-import has just imported,
// with the interpreter's fallback to a submodule in sys.modules and its ImportError.
Ref import_attr(PyObject* mod, PyObject* attr) {
    // Any error other than AttributeError from the first lookup throws unchanged.
    PyObject* v = PyObject_GetAttr(mod, attr);
    if (v) return Ref::steal(v);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) fail();
    PyErr_Clear();
    Ref pkgname = Ref::steal(PyObject_GetAttrString(mod, "__name__"));
    if (!pkgname) PyErr_Clear();
    // A missing or non-str __name__ is treated as no name: no submodule lookup, and "<unknown
    // module name>" in the message.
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
        // The "partially initialized" wording is chosen when the module's spec has a true
        // _initializing; failures reading it are cleared and mean false.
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
    // The ImportError is built with name, path and name_from keywords, as the interpreter's own
    // one carries them, then raised and thrown.
    Ref exc = Ref::check(PyObject_VectorcallDict(PyExc_ImportError, args, 1, kw.get()));
    PyErr_SetObject(PyExc_ImportError, exc.get());
    fail();
}

// Imports `modname` at the given relative level with the names as fromlist, then binds each name
// in the module's globals in the order given. The first name that cannot be found throws, leaving
// the earlier ones bound.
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
    // The module's dict serves as both globals and locals, which lets a relative import resolve
    // against this module's package.
    Ref mod = Ref::check(PyImport_ImportModuleLevelObject(mn.get(), g, g, fromlist.get(), level));
    for (i = 0; i < PyTuple_GET_SIZE(fromlist.get()); ++i) {
        PyObject* attr = PyTuple_GET_ITEM(fromlist.get(), i);
        Ref v = import_attr(mod.get(), attr);
        check_int(PyDict_SetItem(g, attr, v.get()));
    }
}

// The single-name form, which returns the value instead of binding it.
Ref import_from(PyObject* globals, const char* modname, const char* name, int level) {
    Ref mn = Ref::check(PyUnicode_FromString(modname));
    Ref attr = Ref::check(PyUnicode_InternFromString(name));
    Ref fromlist = Ref::check(PyTuple_Pack(1, attr.get()));
    Ref mod = Ref::check(PyImport_ImportModuleLevelObject(mn.get(), globals, globals, fromlist.get(), level));
    return import_attr(mod.get(), attr.get());
}

// Binds the imported value under `alias` in the module's globals.
void from_import_as(PyObject* module, const char* modname, const char* name, const char* alias, int level) {
    PyObject* g = PyModule_GetDict(module);
    Ref v = import_from(g, modname, name, level);
    check_int(PyDict_SetItemString(g, alias, v.get()));
}

// A missing API_VERSION counts as the minimum itself, so it passes. Tuples compare element by
// element, so (0, 8) is below (0, 9) and fails. The message shows the runtime's __version__ with
// %-formatting.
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

// Records the stream class and watches it. Construction counts as plain when it is a class with
// metaclass type and object's __new__, and stores_straight accepts its __init__ for the names
// listed. A missing resolve_enum keeps whatever was noted before, and the pin follows it.
void note_runtime(State* st, PyObject* ks) {
    Py_XSETREF(st->ks_stream, Py_NewRef(ks));
    watch_set(st->ks_watch, ks);
    const auto init_names = stream_init_names(st->n);
    auto* tp = reinterpret_cast<PyTypeObject*>(ks);
    st->ks_plain_init = PyType_Check(ks) && Py_TYPE(ks) == &PyType_Type && tp->tp_new == PyBaseObject_Type.tp_new &&
                        stores_straight(tp, init_names);
    PyObject* re = PyObject_GetAttr(ks, st->n.resolve_enum);
    if (re) Py_XSETREF(st->resolve_enum, re);
    else PyErr_Clear();
    pin_set(st->resolve_pin, st->resolve_enum);
}

// True while the watch on the stream class still holds `ks`.
bool runtime_stream_unchanged(State* st, PyObject* ks) {
    return watch_holds(st->ks_watch, ks);
}

// The runtime is imported and bound first, and the version is checked before anything is noted.
// The stream and struct base are then read back from the module's globals, where the from-import
// just put them.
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
