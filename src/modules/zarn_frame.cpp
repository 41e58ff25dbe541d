// zarn_frame_protocol.generated.zarn_frame: the ZARN link-layer frame.
//
//   7E | length | dst type | dst addr (3) | src type | src addr (3) | control | data (length - 12) | crc (2)
//
// The control byte: bit 0 is the sequence bit, bits 1 to 3 carry the
// acknowledgement code (control >> 1 & 7, an AckNakCodes value), bits 4 to 7 are
// not interpreted. The check sum is carried as it stands; nothing computes it.
//
// Its classes are reached only through Python calls; the frame reads and writes its
// data record through zarn_data's RecordApi. docs/engine.md describes the frame's own
// code (its read in one piece, its data stream and write-back handler).
#include "../core/zarn.hpp"
// The frame is special: it reads its header and moves its stream itself, so it takes
// from the engine its state, watches, stores, streams, namespaces, traces and record
// operations.
#include "../core/attributes.hpp"
#include "../core/namespaces.hpp"
#include "../core/record.hpp"
#include "../core/state.hpp"
#include "../core/stream.hpp"
#include "../core/trace.hpp"
#include "../core/watch.hpp"

#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

using namespace zarn;

constexpr EnumItem kAckNakCodes[] = {
    {"ok", 0},
    {"fcs_error", 1},
    {"format_error", 2},
    {"frame_len_incorrect", 3},
    {"max_data_payload_exceeded", 4},
    {"uknown_object_id", 5},
    {"security_not_granted", 6},
    {"frame_addr_incorrect", 7},
};

constexpr const char* kDoc =
    "The ZARN protocol exists to enable communication with Korvel smart meters.\n"
    "In ZARN, all information is exchanged via a fixed format frame.\n"
    "This class specifies that frame format, as given in the maker's interface\n"
    "document for the meters.\n";

// Byte strings of zeros, one for each length a data field can have.
constexpr Py_ssize_t kZeroLengths = 244;

// What the module keeps (its module data), from its load on.
struct FrameData {
    Ref data_module_name;   // "zarn_data", the module global naming the data record's module
    Ref data_module;        // the data record's module as imported, when it offers its record API
    Ref frame_class;        // ZarnFrame as built
    Ref handler_proto;      // the write-back handler, made once, cloned for each write
    Ref handler_class;      // the runtime's KaitaiStream.WriteBackHandler
    Ref handler_init;       // its __init__
    Ref handler_init_code;  // the code of that __init__
    // Whether ZarnFrame as built has no attribute named like a cache (_m_<name>): then,
    // while its watch holds, a cache's class lookup finds nothing.
    bool caches_free = false;
    // The byte strings of zeros, made as needed, the same for every call. Held in C++
    // only, so that nobody can put anything else in their place.
    std::array<Ref, kZeroLengths> zeros;

    template <class Each>
    void refs(Each&& each) {
        for (Ref* r : {&data_module_name, &data_module, &frame_class, &handler_proto, &handler_class, &handler_init,
                       &handler_init_code})
            each(*r);
        for (Ref& z : zeros) each(z);
    }
};

FrameData& frame_data(State* st) { return module_data<FrameData>(st); }

// The write-back handler that each write's handler is cloned from.
PyObject* handler_proto(State* st) { return frame_data(st).handler_proto.get(); }

// A byte string of `want` zeros (0 <= want < kZeroLengths), the same for every call.
PyObject* zeros_of_length(State* st, Py_ssize_t want) {
    Ref& z = frame_data(st).zeros[static_cast<size_t>(want)];
    if (!z) {
        z = Ref::check(PyBytes_FromStringAndSize(nullptr, want));
        std::memset(PyBytes_AS_STRING(z.get()), 0, static_cast<size_t>(want));
    }
    return z.get();
}

// The data record module's API, as it published it when this module loaded; NULL
// when it offered none (or the module's state is gone).
const RecordApi* data_api(State* st) {
    PyObject* mod = frame_data(st).data_module.get();
    return mod ? module_api(mod) : nullptr;
}

constexpr int kFrameIndex = 0;  // the frame record's index

// True when `self` is an instance of our frame class, unchanged: its attributes are
// then instance attributes, with no hook or property of anyone else's.
bool own_frame(State* st, PyObject* self) {
    return watch_holds(st->record_watch[kFrameIndex], reinterpret_cast<PyObject*>(Py_TYPE(self)));
}

// True when, besides, its stores are the generic store (see stores_generic).
bool frame_stores_generic(State* st, PyObject* self);
// The frame's record (defined with its fields, below).
const Record& frame_record();

// ---------------------------------------------------------------------------
// Derived values, cached in _m_<name> until their invalidation drops them.

//   if hasattr(self, '_m_<name>'): return self._m_<name>
//   self._m_<name> = <compute>
//   return self._m_<name>
// The value is taken back with a second lookup unless lookups of our own frame run
// no code, so that nobody can tell it was not.
template <class Compute>
Ref cached(Call& c, PyObject* self, PyObject* cache_name, Compute&& compute) {
    // Absent means AttributeError only; the lookup reports that without raising.
    // Of our own class, unchanged, an attribute beside the instance is what the lookup
    // finds when no class of the instance's has one of that name.
    if (own_frame(c.st, self) && (frame_data(c.st).caches_free || !cpython::type_lookup(Py_TYPE(self), cache_name)))
        if (PyObject* held = load_lying(c.st, self, cache_name)) return Ref::borrow(held);
    PyObject* v = nullptr;
    const int found = cpython::lookup_attr(self, cache_name, &v);
    if (found < 0) fail();
    if (found) {
        Ref value = Ref::steal(v);
        return own_frame(c.st, self) && loads_quietly(c.st, self) ? std::move(value) : getattr(self, cache_name);
    }
    Ref value = compute(c, self);
    store(c.st, self, cache_name, value.get());
    // The computation may have run code of the caller's: asked again.
    return own_frame(c.st, self) && loads_quietly(c.st, self) ? std::move(value) : getattr(self, cache_name);
}

Ref compute_len_data(Call& c, PyObject* self) {
    Ref fl = getattr(self, c.n().frame_length);
    Ref twelve = from_long(12);
    return Ref::check(PyNumber_Subtract(fl.get(), twelve.get()));
}

Ref compute_seq_num(Call& c, PyObject* self) {
    Ref ctl = getattr(self, c.n().control);
    Ref one = from_long(1);
    return Ref::check(PyNumber_And(ctl.get(), one.get()));
}

Ref compute_ack_nak_code(Call& c, PyObject* self) {
    const Names& n = c.n();
    Ref ks = global(c, n.KaitaiStream);
    Ref resolve = getattr(ks.get(), n.resolve_enum);
    Ref frame_cls = global(c, intern(c.st, "ZarnFrame"));
    Ref en = getattr(frame_cls.get(), intern(c.st, "AckNakCodes"));
    Ref ctl = getattr(self, n.control);
    Ref one = from_long(1);
    Ref seven = from_long(7);
    Ref shifted = Ref::check(PyNumber_Rshift(ctl.get(), one.get()));
    Ref code = Ref::check(PyNumber_And(shifted.get(), seven.get()));
    PyObject* args[] = {en.get(), code.get()};
    return Ref::check(PyObject_Vectorcall(resolve.get(), args, 2, nullptr));
}

// The frame's len_data; read straight from its cache when `self` is an instance of
// our class, unchanged, whose property does just that. (The computation is passed as
// a lambda of its own, which the compiler then takes in place.)
Ref len_data_of(Call& c, PyObject* self) {
    if (own_frame(c.st, self))
        return cached(c, self, c.n()._m_len_data, [](Call& cc, PyObject* s) { return compute_len_data(cc, s); });
    return getattr(self, c.n().len_data);
}

// ---------------------------------------------------------------------------
// The data field: its bytes go through a stream of their own.

// `self.<name>` (borrowed) where it lies, when `self` is an instance of our frame
// class, unchanged, whose attributes load quietly; NULL when taking it may run code.
PyObject* frame_lying(State* st, PyObject* self, PyObject* name) {
    return st->record_names_free[kFrameIndex] && own_frame(st, self) ? load_lying(st, self, name) : nullptr;
}

// `self.<name>` as the generic lookup gives it: taken where it lies when it can be.
Ref frame_attr(Call& c, PyObject* self, PyObject* name) {
    PyObject* lying = frame_lying(c.st, self, name);
    return lying ? Ref::borrow(lying) : getattr(self, name);
}

//   _io__raw_data = KaitaiStream(BytesIO(self._raw_data))
//   self.data = zarn_data.ZarnData(self.len_data, _io__raw_data)
//   self.data._read()
// after `self._raw_data` is stored. `len`, when given, is the frame's len_data as
// evaluated before that store, with nothing run since that could have run code of
// the caller's; `foreign()` runs once before anything that may run such code.
template <class Foreign>
void build_and_read_data(Call& c, PyObject* self, PyObject* len, Foreign&& foreign) {
    const Names& n = c.n();
    State* st = c.st;
    bool warned = false;
    auto before_foreign = [&] {
        if (!warned) {
            warned = true;
            foreign();
        }
    };
    // Each name is looked up once, where the Python code looks it up; in a namespace
    // with a key other than a str, any lookup may run that key's __eq__.
    if (!globals_quiet(c)) before_foreign();
    Ref ks = global(c, n.KaitaiStream);
    Ref bio_cls = global(c, n.BytesIO);
    // `self._raw_data` read back: the store may have kept another value (a subclass's
    // __setattr__, an old value's finaliser).
    PyObject* lying = frame_lying(st, self, n._raw_data);
    if (!lying) before_foreign();
    Ref raw = lying ? Ref::borrow(lying) : getattr(self, n._raw_data);
    if (!runtime_stream_classes(st, ks.get(), bio_cls.get(), raw.get())) before_foreign();
    bool runtime_made = false;
    PyObject* made_bio = nullptr;
    Ref sub = new_stream_of(c, ks.get(), bio_cls.get(), raw.get(), &runtime_made, &made_bio);
    // Held here: code of the caller's may yet take it from the stream.
    Ref sub_bio = Ref::borrow(made_bio);
    const FrameData& fd = frame_data(st);
    Ref mod = global(c, fd.data_module_name.get());
    PyObject* cls_name = intern(st, "ZarnData");
    const bool own_mod = mod.get() == fd.data_module.get() && PyModule_CheckExact(mod.get());
    Ref cls;
    if (own_mod) {
        // The module as imported, an exact module: the attribute is its dict's entry.
        PyObject* found = dict_get_seen(st, PyModule_GetDict(mod.get()), cls_name);
        if (found) cls = Ref::borrow(found);
        else if (PyErr_Occurred()) fail();
    }
    if (!cls) {
        before_foreign();
        cls = getattr(mod.get(), cls_name);
    }
    // Nothing that could run code of the caller's has run since `len` was taken.
    Ref len_now = len && !warned ? Ref::borrow(len) : len_data_of(c, self);
    PyObject* args[] = {len_now.get(), sub.get()};
    // The data record module's own class is built and read without Python calls.
    const RecordApi* api = own_mod ? data_api(st) : nullptr;
    Ref data;
    if (api) data = Ref::steal(api->construct(mod.get(), cls.get(), args, 2));
    const bool built_here = static_cast<bool>(data);
    if (!data) {
        if (PyErr_Occurred()) fail();
        before_foreign();
        data = Ref::check(PyObject_Vectorcall(cls.get(), args, 2, nullptr));
    }
    // `self.data` of our own frame class is the record just built and stored, when
    // the store ran nothing else; a store that may run code of the caller's (the old
    // record's finaliser) runs in its own time.
    const bool quiet = frame_stores_generic(st, self) && store_quiet(c.st, self, n.data, data.get());
    if (!quiet) {
        before_foreign();
        store(st, self, n.data, data.get());
    }
    const bool fresh = built_here && quiet;
    Ref cur = fresh ? data.dup() : getattr(self, n.data);
    // The record's read tells before it does anything that could run code of the
    // caller's.
    using Before = decltype(before_foreign);
    void (*notice)(void*) = [](void* ctx) { (*static_cast<Before*>(ctx))(); };
    const int done = !api   ? 0
                     : fresh ? api->read_fresh(c.ts, mod.get(), cur.get(), runtime_made ? sub_bio.get() : nullptr, raw.get(),
                                               args, notice, &before_foreign)
                             : api->read(c.ts, mod.get(), cur.get());
    if (done < 0) fail();
    if (!done) {
        before_foreign();
        call_method(cur.get(), n._read);
    }
}

// self._raw_data = self._io.read_bytes(self.len_data)
void data_read(Call& c, const Record&, PyObject* self) {
    const Names& n = c.n();
    Ref io = getattr(self, n._io);
    StreamCall read(io.dup(), n.read_bytes);
    Ref len = len_data_of(c, self);
    Ref raw;
    FastStream fs;
    bool done = false;
    Py_ssize_t want = -1;
    // The BytesIO straight, when the reader taken before the length was computed is
    // the runtime's own and the stream is still the runtime stream.
    if (as_ssize(len.get(), want) && want >= 0 && !c.near_limit && fast_stream(c.st, io.get(), fs) &&
        read.found(cpython::type_lookup(Py_TYPE(io.get()), n.read_bytes))) {
        raw = bio_read(c.st, fs.bio.get(), want);
        if (PyBytes_Check(raw.get()) && PyBytes_GET_SIZE(raw.get()) == want) {
            done = true;
        } else if (PyBytes_Check(raw.get())) {
            bio_unread(c.st, fs.bio.get(), PyBytes_GET_SIZE(raw.get()));
        }
    }
    if (!done) raw = read(len.get());
    store(c.st, self, n._raw_data, raw.get());
    build_and_read_data(c, self, nullptr, [] {});
}

// The write-back handler made for each write: copies the child stream's content
// into the room reserved for it in the frame's stream.
constexpr const char* kHandlerParams[] = {"parent", "_io__raw_data"};

PyObject* handler_impl(Call& c) {
    const Names& n = c.n();
    PyObject* self = c.f->closure;
    if (!self) {
        // The prototype that the handlers are made from belongs to no frame.
        PyErr_SetString(PyExc_TypeError, "this write-back handler belongs to no frame");
        fail();
    }
    PyObject* parent = c.a[0];
    Ref held_child = Ref::borrow(c.a[1]);
    PyObject* child = held_child.get();
    // The child stream holds this handler through its write_back_handler; once the
    // handler has run, it holds its default child weakly, so that the stream and its
    // handler go as soon as nothing else holds the stream, without waiting for the
    // cyclic collector.
    if (!c.f->last_default_weak && child == c.f->last_default) weaken_last_default(c.f);
    // self._raw_data = _io__raw_data.to_byte_array()
    // if len(self._raw_data) != self.len_data:
    //     raise ConsistencyError("raw(data)", actual=len(self._raw_data), expected=self.len_data)
    // parent.write_bytes(self._raw_data)
    // `self._raw_data` is read back at each use: the store, or a comparison's
    // operator, may have left another value there.
    Ref raw = stream_content(c.st, child);
    if (!frame_stores_generic(c.st, self) || !store_quiet(c.st, self, n._raw_data, raw.get()))
        store(c.st, self, n._raw_data, raw.get());
    auto raw_length = [&] {
        Ref now = frame_attr(c, self, n._raw_data);
        const Py_ssize_t got = PyObject_Length(now.get());
        if (got < 0) fail();
        return Ref::check(PyLong_FromSsize_t(got));
    };
    Ref got = raw_length();
    Ref len = len_data_of(c, self);
    if (compare(got.get(), len.get(), Py_NE))
        raise_inconsistent(c, "raw(data)", raw_length, [&] { return len_data_of(c, self); });
    // The writer is taken before the value, unless taking the value runs nothing.
    // Near the recursion limit, the runtime's writer is called, whose frames raise
    // RecursionError where the plain handler's call does.
    if (c.near_limit) {
        StreamCall write(Ref::borrow(parent), n.write_bytes);
        Ref now = getattr(self, n._raw_data);
        write(now.get());
    } else if (PyObject* lying = frame_lying(c.st, self, n._raw_data)) {
        Ref now = Ref::borrow(lying);
        stream_write_bytes(c.st, parent, now.get());
    } else {
        StreamCall write(Ref::borrow(parent), n.write_bytes);
        Ref now = getattr(self, n._raw_data);
        stream_write_bytes(c.st, write, now.get());
    }
    return Py_NewRef(Py_None);
}

constexpr MethodDef kHandler = {"handler", kHandlerParams, 1, handler_impl};

// The runtime's WriteBackHandler class, when `ks`, as the frame module's KaitaiStream
// names it, is the runtime's stream class, unchanged,
// and the class is as the runtime made it: object's __new__, the generic store and no
// attribute named `pos` or `handler`, and its own __init__ with its own code. Making
// a handler is then object's __new__ followed by the two stores of that __init__
// (make_handler). NULL (no error) otherwise.
PyObject* runtime_handler_class(Call& c, PyObject* ks) {
    State* st = c.st;
    const Names& n = c.n();
    const FrameData& fd = frame_data(st);
    PyObject* cls = fd.handler_class.get();
    if (!cls || !fd.handler_init_code || !runtime_stream_unchanged(st, ks)) return nullptr;
    auto* tp = reinterpret_cast<PyTypeObject*>(cls);
    // Its lookups below compare strings only, so that nothing can change the class
    // between them and the handler's making; a namespace with another key (whose
    // __eq__ the call's own lookups run) leaves the making to the call.
    if (!lookups_quiet(st, tp)) return nullptr;
    PyObject* const names[] = {n.pos, n.handler};
    if (tp->tp_new != PyBaseObject_Type.tp_new || !stores_straight(tp, names)) return nullptr;
    // Found in the class's own namespace when it is the runtime's: no base has it.
    PyObject* init = cpython::type_lookup(tp, n.__init__);
    return init && init == fd.handler_init.get() && PyFunction_GET_CODE(init) == fd.handler_init_code.get()
               ? cls
               : nullptr;
}

// `WriteBackHandler(pos, handler)` for the class that runtime_handler_class gave.
Ref make_handler(Call& c, PyObject* cls, PyObject* pos, PyObject* handler) {
    auto* tp = reinterpret_cast<PyTypeObject*>(cls);
    Ref wbh = Ref::check(tp->tp_new(tp, c.st->empty_tuple, nullptr));
    PyObject* const names[] = {c.n().pos, c.n().handler};
    PyObject* const values[] = {pos, handler};
    store_new(c.st, wbh.get(), names, values);
    return wbh;
}

// The lookups that the interpreter makes in the module's namespace as it makes a
// function there (PyFunction_New: `__name__`, then `__builtins__` in
// _PyEval_BuiltinsFromGlobals), for the key's __eq__ that each may run; what they
// find is not used. The namespace is held by the module, whose `__dict__` cannot be
// replaced, and is held here too across the two.
void function_making_lookups(Call& c) {
    Ref g = Ref::borrow(c.globals);
    if (!g || !PyDict_Check(g.get())) return;
    for (PyObject* name : {c.n().__name__, c.n().__builtins__})
        if (!PyDict_GetItemWithError(g.get(), name) && PyErr_Occurred()) fail();
}

// The child stream's attachment, step by step: added to the frame stream's children,
// its room skipped, its write-back handler made and set. True when none of it could
// have run code of the caller's.
bool attach_child(Call& c, PyObject* self, WriteCursor* cur, Ref& len, PyObject* child_obj, bool child_fresh) {
    const Names& n = c.n();
    State* st = c.st;
    Ref child = Ref::borrow(child_obj);
    if (cur && !child_fresh) cur->valid = false;
    Ref io = getattr(self, n._io);
    FastStream fs;
    Ref pos2;
    Py_ssize_t want = 0;
    const bool ours = own_frame(st, self) && as_ssize(len.get(), want) && want >= 0;
    const bool known = ours && cur && cur->valid && cur->io.get() == io.get();
    Ref children;
    if (known || (ours && fast_stream(st, io.get(), fs))) children = getattr(io.get(), n.child_streams);
    bool quiet = child_fresh;
    if (children && PyList_CheckExact(children.get())) {
        // The runtime stream with an exact list of children, and nothing between
        // these steps that could run code of the caller's: the same steps without
        // the method calls.
        Ref bio = known ? cur->bio.dup() : std::move(fs.bio);
        check_int(PyList_Append(children.get(), child.get()));
        pos2 = known ? Ref::check(PyLong_FromSsize_t(cur->pos)) : call_method(bio.get(), n.tell);
        Ref target = Ref::check(PyNumber_Add(pos2.get(), len.get()));
        call_method(bio.get(), n.seek, target.get());
        // The BytesIO took the position, so it fits a Py_ssize_t.
        if (known) cur->pos += want;
    } else {
        quiet = false;
        if (cur) cur->valid = false;
        call_method(io.get(), n.add_child_stream, child.get());
        io = getattr(self, n._io);
        pos2 = stream_pos(st, io.get());
        // self._io.seek(self._io.pos() + self.len_data): the method is taken before its
        // argument, whose computation may run code of the caller's.
        StreamCall seek(self, n._io, n.seek);
        io = getattr(self, n._io);
        Ref here = stream_pos(st, io.get());
        len = len_data_of(c, self);
        Ref target = Ref::check(PyNumber_Add(here.get(), len.get()));
        stream_seek(st, seek, target.get());
    }
    // def handler(parent, _io__raw_data=_io__raw_data): the handler is ours, made
    // from what the module held when it loaded, but the interpreter looks two names
    // up in the module's namespace as it makes a function, `__name__` (the function's
    // module) and then `__builtins__` (its builtins), and a failed lookup fails the
    // `def`. In a namespace of str keys only they compare strings alone and are not
    // made; in another, a key's __eq__ may run, and they are made as it makes them.
    // Then KaitaiStream.WriteBackHandler(_pos2, handler), the name looked up anew.
    if (!globals_quiet(c)) {
        quiet = false;
        if (cur) cur->valid = false;
        function_making_lookups(c);
    }
    Ref handler = clone_function(handler_proto(st), self, child.get());
    Ref ks = global(c, n.KaitaiStream);
    Ref wbh;
    if (PyObject* own = runtime_handler_class(c, ks.get())) {
        wbh = make_handler(c, own, pos2.get(), handler.get());
    } else {
        quiet = false;
        if (cur) cur->valid = false;
        Ref wbh_cls = getattr(ks.get(), n.WriteBackHandler);
        PyObject* args[] = {pos2.get(), handler.get()};
        wbh = Ref::check(PyObject_Vectorcall(wbh_cls.get(), args, 2, nullptr));
    }
    check_int(PyObject_SetAttr(child.get(), n.write_back_handler, wbh.get()));
    return quiet;
}

// The child stream made and attached in one go, for our own frame class, unchanged,
// writing into the stream that `cur` knows, with the runtime's stream classes (`ks`
// and `bio_cls`, as the module's names gave them): no code but ours and the
// runtime's own objects' runs, so the steps need not be taken one call at a time,
// and their stores go straight into the new objects. A valid cursor tells that
// looking names up in the module's namespace runs no code, so the second lookup of
// KaitaiStream gives `ks` again. Returns the child, or an empty Ref (nothing done).
Ref attach_child_fast(Call& c, PyObject* self, WriteCursor* cur, PyObject* zeros, PyObject* ks, PyObject* bio_cls,
                      PyObject** child_bio) {
    const Names& n = c.n();
    State* st = c.st;
    if (!cur || !cur->valid || !PyBytes_CheckExact(zeros) || !own_frame(st, self) ||
        !runtime_stream_classes(st, ks, bio_cls, zeros))
        return Ref();
    PyObject* wbh_cls = runtime_handler_class(c, ks);
    if (!wbh_cls) return Ref();
    // Our own frame class, unchanged, and the runtime's stream (the cursor's): their
    // attributes are found where they lie when they load quietly.
    Ref io = load_field(st, frame_record(), self, n._io);
    if (io.get() != cur->io.get()) return Ref();
    Ref children = stream_attribute(c.st, io.get(), n.child_streams);
    if (!PyList_CheckExact(children.get())) return Ref();
    // KaitaiStream(BytesIO(zeros)). The frame stream's position past its room in C
    // only when it fits; else the steps go one call at a time.
    const Py_ssize_t want = PyBytes_GET_SIZE(zeros);
    Py_ssize_t past = 0;
    if (__builtin_add_overflow(cur->pos, want, &past)) return Ref();
    Ref bio = Ref::check(PyObject_CallOneArg(st->bytesio, zeros));
    auto* ks_type = reinterpret_cast<PyTypeObject*>(st->ks_stream);
    Ref child = Ref::check(ks_type->tp_new(ks_type, st->empty_tuple, nullptr));
    init_new_stream(st, child.get(), bio.get(), want);
    Ref pos = Ref::check(PyLong_FromSsize_t(cur->pos));
    cur->valid = false;  // until the frame stream stands past the room
    // self._io.add_child_stream(child), then the seek past the child's room.
    check_int(PyList_Append(children.get(), child.get()));
    bio_seek(st, cur->bio.get(), past);
    cur->pos = past;
    cur->valid = true;
    // def handler(...), whose lookups in the module's namespace compare strings alone
    // while the cursor is valid (function_making_lookups), then
    // child.write_back_handler = KaitaiStream.WriteBackHandler(pos, handler): its old
    // value, None, goes.
    Ref handler = clone_function(handler_proto(st), self, child.get());
    Ref wbh = make_handler(c, wbh_cls, pos.get(), handler.get());
    store_generic(c.st, child.get(), n.write_back_handler, wbh.get());
    *child_bio = bio.get();  // the child holds it
    return child;
}

// The data field's write. With a cursor (our own frame class, its header just
// written straight into the BytesIO), the frame stream's position is known and
// stays known as long as nothing but our code runs: the cursor is dropped as soon as
// anything else may have.
void data_write_with(Call& c, PyObject* self, WriteCursor* cur) {
    const Names& n = c.n();
    State* st = c.st;
    // _io__raw_data = KaitaiStream(BytesIO(bytearray(self.len_data))): the two names
    // are looked up first, each once; in a namespace with a key other than a str, a
    // lookup may run that key's __eq__, and the frame stream is then asked anew.
    if (cur && !globals_quiet(c)) cur->valid = false;
    Ref ks = global(c, n.KaitaiStream);
    Ref bio_cls = global(c, n.BytesIO);
    Ref len = len_data_of(c, self);
    Ref zeros;
    Py_ssize_t want = -1;
    if (as_ssize(len.get(), want)) {
        if (want >= 0 && want < kZeroLengths && bio_cls.get() == st->bytesio) {
            // The BytesIO type makes the same stream of a byte string of zeros, and
            // shares it until the first write: one string serves every frame.
            zeros = Ref::borrow(zeros_of_length(st, want));
        } else if (want >= 0) {
            zeros = zeroed_bytearray(want);
        }
    }
    if (!zeros) {
        if (cur) cur->valid = false;
        zeros = Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyByteArray_Type), len.get()));
    }
    // `child_fresh`: the child is the runtime's stream as made, and no code of the
    // caller's has run since, so it still stands at its start over its own BytesIO.
    bool child_fresh = false;
    PyObject* made_bio = nullptr;
    Ref child = attach_child_fast(c, self, cur, zeros.get(), ks.get(), bio_cls.get(), &made_bio);
    Ref child_bio = Ref::borrow(made_bio);
    if (child) {
        child_fresh = true;
    } else {
        child = new_stream_of(c, ks.get(), bio_cls.get(), zeros.get(), &child_fresh, &made_bio);
        child_bio = Ref::borrow(made_bio);
        child_fresh = attach_child(c, self, cur, len, child.get(), child_fresh);
    }
    // self.data._write__seq(_io__raw_data): taking `data` runs code of the caller's
    // unless it lies beside our own frame, or in a dict of str keys only.
    PyObject* lying = frame_lying(st, self, n.data);
    if (!lying) {
        child_fresh = false;
        if (cur) cur->valid = false;
    }
    Ref data = lying ? Ref::borrow(lying) : getattr(self, n.data);
    // The data record module's own record writes through the engine; anything else
    // through its own method, after which the frame stream is checked anew.
    const RecordApi* api = data_api(st);
    // The child stream is ours and new: empty, at its start, `len_data` bytes long.
    WriteCursor child_cur;
    if (child_fresh) {
        child_cur.io = child.dup();
        child_cur.bio = std::move(child_bio);
        child_cur.size = PyObject_Length(zeros.get());
        child_cur.valid = child_cur.size >= 0 && (PyByteArray_CheckExact(zeros.get()) || PyBytes_CheckExact(zeros.get()));
        if (child_cur.size < 0) PyErr_Clear();
    }
    const int done = api ? api->write(c.ts, frame_data(st).data_module.get(), data.get(), child.get(), &child_cur) : 0;
    if (done < 0) fail();
    // Unless the record wrote without a call that could run code of the caller's, the
    // frame stream may have changed meanwhile.
    if (done != 2 && cur) cur->valid = false;
    if (!done) call_method(data.get(), n._write__seq, child.get());
}

void data_write(Call& c, const Record&, PyObject* self) { data_write_with(c, self, nullptr); }

void data_check(Call& c, const Record&, PyObject* self) {
    const Names& n = c.n();
    Ref data = frame_attr(c, self, n.data);
    Ref inner = getattr(data.get(), n.len_data);
    Ref outer = len_data_of(c, self);
    if (compare(inner.get(), outer.get(), Py_NE))
        raise_inconsistent(
            c, "data",
            [&] {
                Ref d = getattr(self, n.data);
                return getattr(d.get(), n.len_data);
            },
            [&] { return len_data_of(c, self); });
}

void data_fetch(Call& c, const Record& r, PyObject* self) {
    Ref data = load_field(c.st, r, self, c.n().data);
    if (const RecordApi* api = data_api(c.st)) {
        const int done = api->fetch(c.ts, frame_data(c.st).data_module.get(), data.get());
        if (done < 0) fail();
        if (done) return;
    }
    call_method(data.get(), c.n()._fetch_instances);
}

// What the data field's code raises besides what its record raises: the size of the
// field is len_data, frame_length - 12, which read_bytes and bytearray refuse when
// negative; the check holds the record's len_data against it.
constexpr RaisesDoc kDataRaises[] = {
    {"_read()", "kaitaistruct.InvalidArgumentError when len_data (frame_length - 12) is negative"},
    {"_check()", "kaitaistruct.ConsistencyError when data.len_data is not len_data (frame_length - 12)"},
    {"_write(io)", "ValueError when len_data (frame_length - 12) is negative"},
};
constexpr CustomField kDataField = {data_read, data_write, data_check, data_fetch,
                                    "a generated.zarn_data.ZarnData of len_data bytes, in a stream of its own",
                                    kDataRaises};

constexpr Field kFields[] = {
    {.name = "frame_delimeter", .kind = FK::BYTES, .size = 1, .contents = "\x7e", .path = "/seq/0"},
    {.name = "frame_length", .kind = FK::U1},
    {.name = "destination_device_type", .kind = FK::BYTES, .size = 1},
    {.name = "destination_address", .kind = FK::BYTES, .size = 3},
    {.name = "source_device_type", .kind = FK::BYTES, .size = 1},
    {.name = "source_address", .kind = FK::BYTES, .size = 3},
    {.name = "control", .kind = FK::U1},
    {.name = "data", .kind = FK::CUSTOM, .custom = &kDataField},
    {.name = "crc16", .kind = FK::BYTES, .size = 2},
};

// The header as the table describes it, for the whole-frame read (read_fast): the
// fields before `data`, each of a fixed size and at a fixed offset, then `data`, then
// the check sum.
constexpr size_t field_index(std::string_view name) {
    size_t i = 0;
    while (i < std::size(kFields) && kFields[i].name != name) ++i;
    return i;
}
constexpr size_t kDataIndex = field_index("data");
// The bytes that field `index` takes, for a field of a fixed size; -1 otherwise.
constexpr Py_ssize_t field_size(size_t index) {
    const Field& f = kFields[index];
    return f.kind == FK::U1 ? 1 : f.kind == FK::BYTES && !f.size_param ? f.size : -1;
}
// Where field `index` starts, counted from the frame's start.
constexpr Py_ssize_t field_offset(size_t index) {
    Py_ssize_t at = 0;
    for (size_t i = 0; i < index; ++i) at += field_size(i);
    return at;
}
constexpr Py_ssize_t kHeader = field_offset(kDataIndex);  // the bytes before the data field
constexpr Py_ssize_t kCrcSize = field_size(kDataIndex + 1);
constexpr bool header_fixed() {
    for (size_t i = 0; i < kDataIndex; ++i)
        if (field_size(i) <= 0 || (i > 0 && !kFields[i].contents.empty())) return false;
    return true;
}
static_assert(header_fixed(), "read_fast takes the header's fields at fixed offsets, the delimiter alone validated");
static_assert(kFields[0].contents.size() == 1 && field_size(0) == 1, "read_fast checks a delimiter of one byte");
static_assert(kFields[1].name == std::string_view("frame_length") && field_size(1) == 1,
              "read_fast computes len_data from the length byte");
static_assert(kFields[kDataIndex].kind == FK::CUSTOM && kDataIndex + 2 == std::size(kFields) && kCrcSize > 0,
              "read_fast reads the data field, then a check sum of a fixed size that ends the frame");

constexpr const char* kInitParams[] = {"self", "_io", "_parent", "_root"};

constexpr Record kRecord = {
    .name = "ZarnFrame",
    .qualname = "ZarnFrame",
    .owner = "ZarnFrame",
    .owner_attr = nullptr,
    .params = {},
    .root_fallback = true,
    .init_links_first = true,
    .fields = kFields,
    .doc = kDoc,
};

static_assert(kRecord.index == kFrameIndex);

bool frame_stores_generic(State* st, PyObject* self) { return stores_generic(st, kRecord, self); }
const Record& frame_record() { return kRecord; }

PyObject* get_len_data(Call& c) { return cached(c, c.a[0], c.n()._m_len_data, compute_len_data).release(); }
PyObject* get_seq_num(Call& c) { return cached(c, c.a[0], c.n()._m_seq_num, compute_seq_num).release(); }
PyObject* get_ack_nak_code(Call& c) {
    return cached(c, c.a[0], c.n()._m_ack_nak_code, compute_ack_nak_code).release();
}

PyObject* drop(Call& c, PyObject* cache_name) {
    check_int(PyObject_GenericSetAttr(c.a[0], cache_name, nullptr));
    return Py_NewRef(Py_None);
}
PyObject* inv_len_data(Call& c) { return drop(c, c.n()._m_len_data); }
PyObject* inv_seq_num(Call& c) { return drop(c, c.n()._m_seq_num); }
PyObject* inv_ack_nak_code(Call& c) { return drop(c, c.n()._m_ack_nak_code); }

constexpr const char* kLenDataDoc =
    "The length of the data field: frame_length - 12, computed once and kept.\n"
    "AttributeError while the frame has no frame_length.";
constexpr const char* kSeqNumDoc =
    "The sequence bit, bit 0 of the control byte: control & 1, computed once and kept.\n"
    "AttributeError while the frame has no control byte.";
constexpr const char* kAckNakCodeDoc =
    "The acknowledgement code, bits 1 to 3 of the control byte:\n"
    "AckNakCodes(control >> 1 & 7), computed once and kept.\n"
    "AttributeError while the frame has no control byte.";
constexpr const char* kAckNakCodesDoc =
    "The acknowledgement code of a frame, bits 1 to 3 of its control byte (ack_nak_code).";

constexpr auto kEnums = module_enums({{"AckNakCodes", "ZarnFrame.AckNakCodes", kAckNakCodes, kAckNakCodesDoc}});

constexpr MethodDef kLenData = {"len_data", kSelfParams, 1, get_len_data, nullptr, kLenDataDoc};
constexpr MethodDef kInvLenData = {"_invalidate_len_data", kSelfParams, 1, inv_len_data};
constexpr MethodDef kSeqNum = {"seq_num", kSelfParams, 1, get_seq_num, nullptr, kSeqNumDoc};
constexpr MethodDef kInvSeqNum = {"_invalidate_seq_num", kSelfParams, 1, inv_seq_num};
constexpr MethodDef kAckNakCode = {"ack_nak_code", kSelfParams, 1, get_ack_nak_code, nullptr, kAckNakCodeDoc};
constexpr MethodDef kInvAckNakCode = {"_invalidate_ack_nak_code", kSelfParams, 1, inv_ack_nak_code};

// ---------------------------------------------------------------------------
// Reading a whole frame from the runtime stream: one read of the BytesIO
// takes as much as the largest frame could hold, and what lies behind the frame is
// given back. Every field, the stream's position and every error are those of the
// field-by-field read, which takes over wherever the stream holds fewer bytes than
// the frame needs.

constexpr Py_ssize_t kLargestFrame = 256;  // a length byte of 0xFF

// The fields behind the data field, through the engine.
void read_tail(Call& c, PyObject* self) { rec_read_on(c, kRecord, self, kDataIndex + 1); }

// One whole-frame read once the bytes are taken: `p`, the `got` bytes read from the
// BytesIO `bio`; `at`, where the BytesIO stands, counted from the frame's start;
// `taken`, where the field-by-field read would stand. On an error the difference
// goes back; `field` is the field being read, for the error's traceback entry.
struct FrameRead {
    Call& c;
    PyObject* self;
    PyObject* bio;
    const unsigned char* p;
    Py_ssize_t got;
    Py_ssize_t at = got;
    Py_ssize_t taken = 0;
    const char* field = kFields[0].name;

    [[gnu::always_inline]] void give_back_to(Py_ssize_t to) {
        bio_unread(c.st, bio, at - to);
        at = to;
    }

    // Stores field `index`'s value as its read does; false when the store may have
    // run code of the caller's, having then read the fields after it field by field.
    [[gnu::always_inline]] bool put(size_t index, PyObject* v) {
        field = kFields[index].name;
        PyObject* name = intern(c.st, field);
        if (store_quiet(c.st, self, name, v)) return true;
        give_back_to(taken);
        store(c.st, self, name, v);
        rec_read_on(c, kRecord, self, index + 1);
        return false;
    }

    // The value of header field `index` (its offset, size and kind are the
    // compiler's), where the table places it.
    template <size_t index>
    [[gnu::always_inline]] Ref value_at() {
        constexpr Py_ssize_t off = field_offset(index);
        constexpr Py_ssize_t len = field_size(index);
        taken = off + len;
        if constexpr (kFields[index].kind == FK::U1)
            return from_ulong(p[off]);
        else
            return Ref::check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(p + off), len));
    }
    template <size_t index>
    [[gnu::always_inline]] bool put_at() {
        Ref v = value_at<index>();
        return put(index, v.get());
    }

    // The header's fields; true when the data field comes next, false when the read
    // ended otherwise (a wrong delimiter, a store that may have run code).
    [[gnu::always_inline]] bool header() {
        Ref delim = value_at<0>();
        if (!put(0, delim.get())) return false;
        if (p[0] != static_cast<unsigned char>(kFields[0].contents[0])) {
            // The error is built where the stream stands after the one byte.
            give_back_to(field_size(0));
            rec_read_on(c, kRecord, self, 1);
            return false;
        }
        // The others, one after the other.
        return [&]<size_t... I>(std::index_sequence<I...>) {
            return (put_at<I + 1>() && ...);
        }(std::make_index_sequence<kDataIndex - 1>{});
    }

    // The data field and the check sum, after the header.
    [[gnu::always_inline]] void data_and_crc() {
        const Names& n = c.n();
        field = kFields[kDataIndex].name;
        // Our class, unchanged, holds no attribute of that name, so frame_length
        // reads back as just stored.
        Ref len = cached(c, self, n._m_len_data,
                         [h = p](Call&, PyObject*) { return from_long(long(h[field_offset(1)]) - 12); });
        Py_ssize_t want = -1;
        if (!as_ssize(len.get(), want)) want = -1;
        if (want < 0 || want > got - kHeader - kCrcSize) {
            // A negative length or a short stream: the data field and the check sum
            // go field by field, and fail where they fail.
            give_back_to(kHeader);
            data_read(c, kRecord, self);
            read_tail(c, self);
            return;
        }
        // What lies behind the frame goes back now, the check sum too as soon as
        // code of the caller's may see the stream.
        const Py_ssize_t end = kHeader + want + kCrcSize;
        give_back_to(end);
        const char* q = reinterpret_cast<const char*>(p) + kHeader;
        Ref raw = Ref::check(PyBytes_FromStringAndSize(q, want));
        taken = kHeader + want;
        if (!store_quiet(c.st, self, n._raw_data, raw.get())) {
            // The rest as data_read goes on after its store.
            give_back_to(taken);
            store(c.st, self, n._raw_data, raw.get());
            build_and_read_data(c, self, nullptr, [] {});
            read_tail(c, self);
            return;
        }
        bool crc_from_stream = false;
        build_and_read_data(c, self, len.get(), [&] {
            give_back_to(kHeader + want);
            crc_from_stream = true;
        });
        if (crc_from_stream) {
            read_tail(c, self);
            return;
        }
        Ref crc = Ref::check(PyBytes_FromStringAndSize(q + want, kCrcSize));
        taken = end;
        put(kDataIndex + 1, crc.get());
    }
};

// Returns false, having changed nothing, when the generic read must run. Only our
// own frame class, unchanged, whose attributes load and store without running code
// of the caller's. A store that may run such code (an old value's finaliser) runs
// with the stream where the field-by-field read leaves it, and the fields after it go
// through the engine.
bool read_fast(Call& c, PyObject* self) {
    const Names& n = c.n();
    State* st = c.st;
    if (c.near_limit || !frame_stores_generic(st, self) || !loads_quietly(c.st, self)) return false;
    PyObject* io_found = load_lying(c.st, self, n._io);
    if (!io_found) return false;
    Ref io = Ref::borrow(io_found);
    FastStream fs;
    if (!fast_stream(st, io.get(), fs)) return false;
    PyObject* bio = fs.bio.get();  // `fs` holds it
    Ref all = bio_read(st, bio, kLargestFrame);
    if (!PyBytes_Check(all.get())) return false;
    const Py_ssize_t got = PyBytes_GET_SIZE(all.get());
    if (got < kHeader) {
        bio_unread(st, bio, got);
        return false;
    }
    FrameRead fr{.c = c, .self = self, .bio = bio,
                 .p = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(all.get())), .got = got};
    try {
        if (fr.header()) fr.data_and_crc();
    } catch (const PyErrorSet&) {
        if (!c.field) c.field = fr.field;
        if (fr.at > fr.taken) keeping_error([&] { bio_unread(st, bio, fr.at - fr.taken); });
        throw;
    }
    return true;
}

PyObject* frame_write(Call& c) {
    PyObject* self = c.a[0];
    rec_write_base(c, kRecord, self, c.a[1]);
    if (!own_frame(c.st, self)) {
        rec_write_fields(c, kRecord, kRecord.fields, self);
        return Py_NewRef(Py_None);
    }
    // Header, data field, check sum, with the frame stream's state carried along.
    WriteCursor cur;
    const auto fields = kRecord.fields;
    const auto header = fields.subspan(0, kDataIndex);
    // The header's values and `_io` are taken from beside the instance where they
    // stand there, each where it last stood; otherwise field by field, each where the
    // field's write would take it.
    rec_write_fields(c, kRecord, header, self, &cur);
    at_field(c, "data", [&] { data_write_with(c, self, &cur); });
    rec_write_fields(c, kRecord, fields.subspan(kDataIndex + 1), self, &cur);
    return Py_NewRef(Py_None);
}

PyObject* frame_read(Call& c) {
    if (!read_fast(c, c.a[0])) rec_read(c, kRecord, c.a[0]);
    return Py_NewRef(Py_None);
}

constexpr RecordMethods kFrameMethods = [] {
    RecordMethods m = record_methods(kRecord, kInitParams);
    m.read = {"_read", kSelfParams, 1, frame_read, &kRecord};
    m.write = {"_write__seq", kWriteParams, 1, frame_write, &kRecord};
    return m;
}();

void exec(PyObject* module) {
    State* st = state_of(module);
    load_runtime(module, true);
    // The data record's module, imported by its absolute name.
    from_import(module, "zarn_frame_protocol.generated", {"zarn_data"});
    PyObject* g = PyModule_GetDict(module);
    FrameData& fd = frame_data(st);
    fd.data_module_name = Ref::borrow(intern(st, "zarn_data"));
    Ref data_mod = global(g, fd.data_module_name.get());
    if (module_api(data_mod.get())) fd.data_module = std::move(data_mod);

    ClassMembers members;
    members.before = enum_members(module, kEnums);
    auto& after = members.after;
    after.push_back({"len_data", make_property(module, &kLenData, "ZarnFrame.len_data")});
    after.push_back({"_invalidate_len_data", make_function(module, &kInvLenData, "ZarnFrame._invalidate_len_data")});
    after.push_back({"seq_num", make_property(module, &kSeqNum, "ZarnFrame.seq_num")});
    after.push_back({"_invalidate_seq_num", make_function(module, &kInvSeqNum, "ZarnFrame._invalidate_seq_num")});
    after.push_back({"ack_nak_code", make_property(module, &kAckNakCode, "ZarnFrame.ack_nak_code")});
    after.push_back(
        {"_invalidate_ack_nak_code", make_function(module, &kInvAckNakCode, "ZarnFrame._invalidate_ack_nak_code")});
    // Without the record API: it would read and write a frame that a containing codec
    // holds with the engine's field-by-field methods, not with the frame's own
    // (frame_read, frame_write); no codec contains a frame.
    fd.frame_class = define_record_class(module, kRecord, kFrameMethods, std::move(members), false);
    // As built, and so while its watch holds, the class has no attribute of a cache's name.
    auto* tp = reinterpret_cast<PyTypeObject*>(fd.frame_class.get());
    fd.caches_free = !cpython::type_lookup(tp, st->n._m_len_data) && !cpython::type_lookup(tp, st->n._m_seq_num) &&
                     !cpython::type_lookup(tp, st->n._m_ack_nak_code);
    if (st->ks_stream) {
        fd.handler_class = Ref::check(PyObject_GetAttr(st->ks_stream, st->n.WriteBackHandler));
        PyObject* cls = fd.handler_class.get();
        if (PyType_Check(cls) && Py_TYPE(cls) == &PyType_Type)
            fd.handler_init =
                Ref::borrow(PyDict_GetItemWithError(reinterpret_cast<PyTypeObject*>(cls)->tp_dict, st->n.__init__));
        if (PyErr_Occurred()) fail();
        if (fd.handler_init && PyFunction_Check(fd.handler_init.get()))
            fd.handler_init_code = Ref::borrow(PyFunction_GET_CODE(fd.handler_init.get()));
    }
    fd.handler_proto = make_function(module, &kHandler, "ZarnFrame._write__seq.<locals>.handler");
}

constexpr const char* kModuleDoc =
    "The codec of the link-layer frame in which all information is exchanged with a meter.\n"
    "\n"
    "ZarnFrame: the delimiter 7e, the frame length (12 + the data length), the\n"
    "destination's and the source's device type and address, the control byte, the\n"
    "data field read as a generated.zarn_data.ZarnData, and the check sum (carried as\n"
    "it stands, never computed).";

}  // namespace

ZARN_MODULE(zarn_frame, kModuleDoc, exec, FrameData)
