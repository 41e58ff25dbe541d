// Module state: the interned names, the function type and the cached runtime
// objects that every module of ours keeps, set up in its exec slot (state_init)
// and released with it (state_clear, state_free); the module's own data, made first
// in state_init, cleared with the rest and destroyed by state_free; and the map of
// the tables' other names, interned on first use.
//
// Owns State's life. state_init is called by a module's exec slot, module_def_init
// by its PyInit (ZARN_MODULE), which gives the definition state_traverse, state_clear
// and state_free; state_of by every file that holds a module. intern_slow and
// intern_part_slow are on every field's path: base.hpp's intern and intern_part call
// them the first time each name of a module's tables is used.
#include "function.hpp"
#include "state.hpp"
#include "trace.hpp"
#include "cpython.hpp"

#include <cstddef>
#include <cstring>

namespace zarn {

State* state_of(PyObject* module) { return static_cast<State*>(PyModule_GetState(module)); }

PyObject* intern_slow(State* st, const char* name) {
    InternMap* map = st->interned;
    PyObject* s = PyUnicode_InternFromString(name);
    if (!s) fail();
    map->insert(name, s);
    return s;
}

PyObject* intern_part_slow(State* st, const char* start, const char* end) {
    InternMap* map = st->interned;
    PyObject* s = PyUnicode_FromStringAndSize(start, end - start);
    if (!s) fail();
    PyUnicode_InternInPlace(&s);
    map->insert(end, s);
    return s;
}

namespace {

// The name the module is loaded under must be the one it was built for.
void check_own_name(PyObject* module) {
    const char* own = PyModule_GetDef(module)->m_name;
    Ref name = Ref::check(PyModule_GetNameObject(module));
    if (PyUnicode_CompareWithASCIIString(name.get(), own) == 0) return;
    Ref file = Ref::steal(PyModule_GetFilenameObject(module));
    if (!file) PyErr_Clear();
    Ref message = Ref::check(PyUnicode_FromFormat("%U: the file %R holds the module %s, built for another place",
                                                  name.get(), file ? file.get() : Py_None, own));
    PyErr_SetImportError(message.get(), name.get(), file ? file.get() : nullptr);
    fail();
}

#ifdef ZARN_INLINE_VALUES
// Whether BytesIO objects keep their position as layout::BytesIOObject says: the
// type's size and slots agree, and a BytesIO made here shows its content, size and
// position there, open and closed, takes a seek there, and gives its whole content
// as the object it holds; and one written to holds what was written alone.
bool bytesio_laid_out(PyObject* type) {
    using layout::BytesIOObject;
    if (layout::forced_generic()) return false;
    auto* tp = reinterpret_cast<PyTypeObject*>(type);
    if (tp->tp_basicsize != static_cast<Py_ssize_t>(sizeof(BytesIOObject)) ||
        tp->tp_dictoffset != static_cast<Py_ssize_t>(offsetof(BytesIOObject, dict)) ||
        tp->tp_weaklistoffset != static_cast<Py_ssize_t>(offsetof(BytesIOObject, weakreflist)))
        return false;
    Ref content = Ref::check(PyBytes_FromStringAndSize("zarn", 4));
    Ref bio = Ref::check(PyObject_CallOneArg(type, content.get()));
    Ref two = Ref::check(PyLong_FromLong(2));
    Ref moved = Ref::check(PyObject_CallMethod(bio.get(), "seek", "O", two.get()));
    BytesIOObject* b = layout::bytesio_of(bio.get());
    if (b->buf != content.get() || b->pos != 2 || b->string_size != 4 || b->exports != 0) return false;
    b->pos = 3;
    Ref at = Ref::check(PyObject_CallMethod(bio.get(), "tell", nullptr));
    if (PyLong_AsSsize_t(at.get()) != 3) {
        PyErr_Clear();
        return false;
    }
    Ref value = Ref::check(PyObject_CallMethod(bio.get(), "getvalue", nullptr));
    if (value.get() != content.get()) return false;
    Ref closed = Ref::check(PyObject_CallMethod(bio.get(), "close", nullptr));
    if (b->buf) return false;
    Ref written = Ref::check(PyObject_CallNoArgs(type));
    Ref count = Ref::check(PyObject_CallMethod(written.get(), "write", "O", content.get()));
    b = layout::bytesio_of(written.get());
    return b->buf && b->buf != content.get() && PyBytes_CheckExact(b->buf) && Py_REFCNT(b->buf) == 1 &&
           PyBytes_GET_SIZE(b->buf) >= 4 && std::memcmp(PyBytes_AS_STRING(b->buf), "zarn", 4) == 0 &&
           b->pos == 4 && b->string_size == 4 && b->exports == 0;
}
#else
bool bytesio_laid_out(PyObject*) { return false; }
#endif

// The C type `_io.BytesIO` itself (new reference), whatever `io.BytesIO`, and so
// the runtime's `BytesIO`, names at load; NULL (no error) when `_io` offers no such
// type, and then no shortcut is taken for any BytesIO. Only that type's methods and
// layout are known here: a class of the caller's, a subclass among them, is driven
// through its own methods.
PyObject* c_bytesio() {
    Ref io = Ref::check(PyImport_ImportModule("_io"));
    Ref found = Ref::steal(PyObject_GetAttrString(io.get(), "BytesIO"));
    if (!found) {
        PyErr_Clear();
        return nullptr;
    }
    if (!PyType_Check(found.get())) return nullptr;
    auto* tp = reinterpret_cast<PyTypeObject*>(found.get());
    if (!PyType_HasFeature(tp, Py_TPFLAGS_IMMUTABLETYPE) || std::strcmp(tp->tp_name, "_io.BytesIO") != 0)
        return nullptr;
    return found.release();
}

// Where the module's data stands: after State, as its type aligns it.
size_t data_offset(const DataType* data) { return (sizeof(State) + data->align - 1) / data->align * data->align; }

}  // namespace

void state_init(PyObject* module, const DataType* data) {
    State* st = state_of(module);
    // Made first, so that whatever fails after it, the module's free finds it made.
    if (data && !st->data_type) {
        void* at = reinterpret_cast<char*>(st) + data_offset(data);
        data->make(at);
        st->data = at;
        st->data_type = data;
    }
    check_own_name(module);
    layout::probe_layouts();
    st->magic = kStateMagic;
    // Where no version tag tells a change, the interpreter's watchers do.
    if (!layout::live.versions) st->watchers_capsule = watchers_join(&st->watchers);
#define ZARN_INIT_NAME(x)                          \
    st->n.x = PyUnicode_InternFromString(#x);      \
    if (!st->n.x) fail();
    ZARN_NAMES(ZARN_INIT_NAME)
#undef ZARN_INIT_NAME
    st->interned = new InternMap();
    st->func_type = new_function_type(module);
    if (!st->func_type) fail();
    st->small_zero = PyLong_FromLong(0);
    if (!st->small_zero) fail();
    st->empty_tuple = PyTuple_New(0);
    if (!st->empty_tuple) fail();
    st->bytesio = c_bytesio();
    if (st->bytesio) {
        PyObject* d = reinterpret_cast<PyTypeObject*>(st->bytesio)->tp_dict;
        st->bytesio_read = Py_XNewRef(PyDict_GetItemString(d, "read"));
        st->bytesio_seek = Py_XNewRef(PyDict_GetItemString(d, "seek"));
        st->bytesio_tell = Py_XNewRef(PyDict_GetItemString(d, "tell"));
        st->bytesio_write = Py_XNewRef(PyDict_GetItemString(d, "write"));
        st->bytesio_getvalue = Py_XNewRef(PyDict_GetItemString(d, "getvalue"));
        st->bytesio_layout = bytesio_laid_out(st->bytesio);
    }
}

void CoreState::clear() {
#define ZARN_CLEAR_NAME(x) Py_CLEAR(n.x);
    ZARN_NAMES(ZARN_CLEAR_NAME)
#undef ZARN_CLEAR_NAME
    if (interned) {
        for (auto& slot : interned->slots) Py_XDECREF(slot.value);
        delete interned;
        interned = nullptr;
    }
}

int ModuleState::visit(visitproc visit, void* arg) const {
    Py_VISIT(func_type);
    Py_VISIT(watchers_capsule);
    return 0;
}

void ModuleState::clear() {
    api = nullptr;
    Py_CLEAR(func_type);
    Py_CLEAR(small_zero);
    Py_CLEAR(empty_tuple);
    trace_lines_free(static_cast<State*>(this));
    // Last of the module's objects: the watches of the other parts were cleared first.
    watchers = nullptr;
    Py_CLEAR(watchers_capsule);
}

int RuntimeState::visit(visitproc visit, void* arg) const {
    Py_VISIT(ks_stream);
    if (int rc = watch_visit(ks_watch, visit, arg)) return rc;
    Py_VISIT(resolve_enum);
    return pin_visit(resolve_pin, visit, arg);
}

void RuntimeState::clear() {
    Py_CLEAR(ks_stream);
    watch_clear(ks_watch);
    Py_CLEAR(resolve_enum);
    pin_clear(resolve_pin);
}

namespace {

// The objects a part owns, named once for its visit and its clear alike.
template <class Part, size_t N>
using Objects = PyObject* Part::* const[N];

template <class Part, size_t N>
int visit_objects(const Part& part, const Objects<Part, N>& objects, visitproc visit, void* arg) {
    for (PyObject* Part::* o : objects) Py_VISIT(part.*o);
    return 0;
}

template <class Part, size_t N>
void clear_objects(Part& part, const Objects<Part, N>& objects) {
    for (PyObject* Part::* o : objects) Py_CLEAR(part.*o);
}

constexpr PyObject* HookState::* kHookObjects[] = {&HookState::rw_struct, &HookState::rw_setattr,
                                                   &HookState::rw_setattr_code, &HookState::rw_globals,
                                                   &HookState::rw_globals_keys, &HookState::rw_globals_values};

constexpr PyObject* BytesIOState::* kBytesIOObjects[] = {
    &BytesIOState::bytesio,       &BytesIOState::bytesio_read,  &BytesIOState::bytesio_seek,
    &BytesIOState::bytesio_tell,  &BytesIOState::bytesio_write, &BytesIOState::bytesio_getvalue};

}  // namespace

int HookState::visit(visitproc visit, void* arg) const { return visit_objects(*this, kHookObjects, visit, arg); }

void HookState::clear() { clear_objects(*this, kHookObjects); }

int BytesIOState::visit(visitproc visit, void* arg) const {
    return visit_objects(*this, kBytesIOObjects, visit, arg);
}

void BytesIOState::clear() { clear_objects(*this, kBytesIOObjects); }

int EnumState::visit(visitproc visit, void* arg) const {
    for (int i = 0; i < n_enums; ++i) {
        Py_VISIT(enums[i]);
        Py_VISIT(enum_maps[i]);
        Py_VISIT(enum_members[i]);
        if (int rc = watch_visit(enum_watch[i], visit, arg)) return rc;
    }
    if (int rc = watch_visit(enum_meta_watch, visit, arg)) return rc;
    if (int rc = watch_visit(enum_property_watch, visit, arg)) return rc;
    Py_VISIT(enum_value_property);
    for (const FunctionPin& p : enum_pins)
        if (int rc = pin_visit(p, visit, arg)) return rc;
    return 0;
}

void EnumState::clear() {
    for (int i = 0; i < n_enums; ++i) {
        Py_CLEAR(enums[i]);
        Py_CLEAR(enum_maps[i]);
        Py_CLEAR(enum_members[i]);
        watch_clear(enum_watch[i]);
    }
    watch_clear(enum_meta_watch);
    watch_clear(enum_property_watch);
    Py_CLEAR(enum_value_property);
    for (FunctionPin& p : enum_pins) pin_clear(p);
    n_enums = 0;
}

int RecordState::visit(visitproc visit, void* arg) const {
    Py_VISIT(owner_cls);
    if (int rc = watch_visit(owner_watch, visit, arg)) return rc;
    for (const Watch& w : record_watch)
        if (int rc = watch_visit(w, visit, arg)) return rc;
    return 0;
}

void RecordState::clear() {
    Py_CLEAR(owner_cls);
    watch_clear(owner_watch);
    for (Watch& w : record_watch) watch_clear(w);
}

int State::visit(visitproc visit, void* arg) const {
    if (data_type)
        if (int rc = data_type->visit(data, visit, arg)) return rc;
    if (int rc = ModuleState::visit(visit, arg)) return rc;
    if (int rc = RuntimeState::visit(visit, arg)) return rc;
    if (int rc = HookState::visit(visit, arg)) return rc;
    if (int rc = BytesIOState::visit(visit, arg)) return rc;
    if (int rc = EnumState::visit(visit, arg)) return rc;
    if (int rc = RecordState::visit(visit, arg)) return rc;
    return CacheState::visit(visit, arg);
}

// The module's data first, then each part's in turn, the core's last: the names and
// the function type stay while the other parts' objects go. The data stays made,
// its objects gone, until the module is freed.
void State::clear() {
    if (data_type) data_type->clear(data);
    RuntimeState::clear();
    HookState::clear();
    BytesIOState::clear();
    EnumState::clear();
    RecordState::clear();
    CacheState::clear();
    ModuleState::clear();
    CoreState::clear();
}

int state_traverse(PyObject* module, visitproc visit, void* arg) {
    State* st = state_of(module);
    return st ? st->visit(visit, arg) : 0;
}

int state_clear(PyObject* module) {
    forget_fast_classes(module);
    if (State* st = state_of(module)) st->clear();
    return 0;
}

void state_free(void* module) {
    state_clear(static_cast<PyObject*>(module));
    State* st = state_of(static_cast<PyObject*>(module));
    if (st && st->data_type) {
        st->data_type->destroy(st->data);
        st->data_type = nullptr;
        st->data = nullptr;
    }
}

PyObject* module_def_init(PyModuleDef* def, const DataType* data) {
    def->m_size = static_cast<Py_ssize_t>(data ? data_offset(data) + data->size : sizeof(State));
    def->m_traverse = state_traverse;
    def->m_clear = state_clear;
    def->m_free = state_free;
    return PyModuleDef_Init(def);
}

}  // namespace zarn
