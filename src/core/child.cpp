// Child records: a field that holds a record of another class (CHILD), or a list of
// such records (CHILD_LIST), read from and written to the record's own stream.
//
// Each step is the one a generated Python codec takes, in its order:
//
//   self.status = owner.Class(<args>, self._io)          # CHILD, read
//   self.status._read()
//   self.records = []                                    # CHILD_LIST, read
//   for i in range(<count>):
//       _t = owner.Class(<args>, self._io)
//       _t._read()
//       self.records.append(_t)
//   self.status._write__seq(self._io)                    # write
//   for i in range(len(self.records)):
//       self.records[i]._write__seq(self._io)
//   for i in range(len(self.records)):                   # fetch
//       self.records[i]._fetch_instances()
//   if len(self.records) != <count>: raise ConsistencyError(...)   # check (lists only)
//
// `owner` and the class are looked up anew for every child built, so a module or
// class replaced by the caller is the one used.
//
// Called by record.cpp for CHILD and CHILD_LIST fields (child_read, child_write,
// child_check, child_fetch); the message takes `element`. It calls runs.cpp for the
// lists of numbers, and other modules' records through their RecordApi.
#include "engine.hpp"
#include "attributes.hpp"
#include "enums.hpp"
#include "namespaces.hpp"
#include "recursion.hpp"
#include "stream.hpp"

#include <cstring>
#include <optional>

namespace zarn {

namespace {

// Where a child's class is found: what the global `child_owner` names, and the
// record API it published when it is an exact module of ours.
struct ChildOwner {
    Ref owner;
    const RecordApi* api = nullptr;
};

// `<child_owner>.<child_class>`; an exact module's attribute is its dict's entry.
// The owner is kept only when it is a module of ours, whose engine then builds and
// reads the child; anything else goes once its attribute is taken, as in Python.
Ref child_class_of(Call& c, const Field& f, ChildOwner& o) {
    o.owner = global(c, intern(c.st, f.child_owner));
    o.api = module_api(o.owner.get());
    PyObject* name = intern(c.st, f.child_class);
    Ref cls;
    if (PyModule_CheckExact(o.owner.get())) {
        if (PyObject* found = dict_get_seen(c.st, PyModule_GetDict(o.owner.get()), name)) cls = Ref::borrow(found);
        else if (PyErr_Occurred()) fail();
    }
    if (!cls) cls = getattr(o.owner.get(), name);
    if (!o.api) o.owner.reset();
    return cls;
}

// Whether `self` is an instance of r's class, unchanged, whose attributes load
// without running code: load_field then takes them where they lie.
bool own_loads_quietly(State* st, const Record& r, PyObject* self) {
    return st->record_names_free[r.index] && own_instance(st, r, self) && loads_quietly(st, self);
}

// `self.<path>`, the path's names separated by points.
Ref attr_path(Call& c, PyObject* self, const char* path) {
    const char* dot = std::strchr(path, '.');
    if (!dot) return getattr(self, intern(c.st, path));
    Ref obj = getattr(self, intern_part(c.st, path, dot));
    return attr_path(c, obj.get(), dot + 1);
}

// A new child, built with the record's `child_args`, then its `_io`. `fresh` tells
// whether the child module built it itself, running no code of the caller's.
Ref build_child(Call& c, const Record& r, const Field& f, PyObject* self, ChildOwner& o, bool& fresh) {
    Ref cls = child_class_of(c, f, o);
    Ref held[kMaxParams];
    PyObject* args[kMaxParams];
    size_t n = 0;
    for (const char* a : f.child_args) {
        if (n + 1 >= static_cast<size_t>(kMaxParams)) {
            PyErr_SetString(PyExc_SystemError, "too many arguments for a child record");
            fail();
        }
        held[n] = attr_path(c, self, a);
        args[n] = held[n].get();
        ++n;
    }
    held[n] = load_field(c.st, r, self, c.n()._io);
    args[n] = held[n].get();
    ++n;
    fresh = false;
    // The construction's frames, which the engine does not push, near the limit.
    if (c.near_limit) require_frames(c.ts, kConstructionFrames);
    if (o.api) {
        if (PyObject* made = o.api->construct(o.owner.get(), cls.get(), args, static_cast<Py_ssize_t>(n))) {
            fresh = true;
            return Ref::steal(made);
        }
        if (PyErr_Occurred()) fail();
    }
    return Ref::check(PyObject_Vectorcall(cls.get(), args, n, nullptr));
}

// `rec._read()`; through the child module's engine when it has just built `rec` and
// nothing has run since.
void read_child(Call& c, const ChildOwner& o, PyObject* rec, bool fresh) {
    if (fresh && o.api) {
        const int done = o.api->read_fresh(c.ts, o.owner.get(), rec, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (done < 0) fail();
        if (done) return;
    }
    call_method(rec, c.n()._read);
}

// `obj.<method>(self._io)`: the method is looked up before the stream is taken.
void call_with_stream(Call& c, PyObject* obj, PyObject* method, PyObject* self) {
    const Method m = find_method(obj, method);
    Ref io = getattr(self, c.n()._io);
    m.call(obj, io.get());
}

// `rec._write__seq(self._io)`. A record of the child's module writes through its
// engine (the module checks that the record's class and method are its own,
// unchanged, and that looking the method up runs no code), passing `cur` on; anything
// else runs as a call and drops it. `quiet`: the record's own attributes load
// without running code (see child_write); otherwise the method is looked up, then
// `_io` taken, each once, as the Python code does.
void write_child(Call& c, const Record& r, const Field& f, PyObject* rec, PyObject* self, WriteCursor* cur,
                 bool quiet) {
    if (quiet) {
        // The module as the global names it now; nothing is reported when it is gone,
        // as the write itself does not look it up.
        PyObject* owner = dict_get_seen(c.st, c.globals, intern(c.st, f.child_owner));
        if (!owner && PyErr_Occurred()) fail();
        if (const RecordApi* api = module_api(owner)) {
            Ref held = Ref::borrow(owner);
            Ref io = load_field(c.st, r, self, c.n()._io);
            const int done = api->write(c.ts, owner, rec, io.get(), cur);
            if (done < 0) fail();
            // Unless the child wrote without a call that could run code of the
            // caller's, the stream may have changed under the cursor.
            if (done != 2) cur->valid = false;
            if (done) return;
        }
    }
    cur->valid = false;
    call_with_stream(c, rec, c.n()._write__seq, self);
}

// The number of children a list reads: `count`, or `self.<count_param>` as `range()`
// takes it. A count beyond what a Py_ssize_t holds is read as the loop would: item by
// item until the stream gives out.
Py_ssize_t read_count(Call& c, const Field& f, PyObject* self) {
    if (!f.count_param) return f.count;
    Ref v = getattr(self, intern(c.st, f.count_param));
    Ref n = Ref::check(PyNumber_Index(v.get()));
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(n.get(), &overflow);
    if (x == -1 && PyErr_Occurred()) fail();
    if (overflow) return overflow > 0 ? PY_SSIZE_T_MAX : 0;
    return x < 0 ? 0 : static_cast<Py_ssize_t>(x);
}

Py_ssize_t list_length(Call& c, const Field& f, PyObject* self, bool* exact_list = nullptr) {
    Ref items = getattr(self, intern(c.st, f.name));
    if (exact_list) *exact_list = PyList_CheckExact(items.get());
    const Py_ssize_t n = PyObject_Length(items.get());
    if (n < 0) fail();
    return n;
}

// `self.<name>[i]`, the list taken anew; `exact_list` tells whether it is a list.
Ref element(Call& c, const Field& f, PyObject* self, Py_ssize_t i, bool* exact_list = nullptr) {
    Ref items = getattr(self, intern(c.st, f.name));
    const bool list = PyList_CheckExact(items.get());
    if (exact_list) *exact_list = list;
    if (list && i < PyList_GET_SIZE(items.get())) return Ref::borrow(PyList_GET_ITEM(items.get(), i));
    Ref index = Ref::check(PyLong_FromSsize_t(i));
    return Ref::check(PyObject_GetItem(items.get(), index.get()));
}

}  // namespace

void child_read(Call& c, const Record& r, const Field& f, PyObject* self) {
    PyObject* name = intern(c.st, f.name);
    ChildOwner o;
    bool fresh = false;
    if (f.kind == FK::CHILD) {
        // self.<name> = owner.Class(...); self.<name>._read()
        Ref rec = build_child(c, r, f, self, o, fresh);
        // Storing and taking it back run nothing of the caller's on our own class,
        // unless the store drops an old value whose release runs code; a store
        // known to have run nothing needs no taking back. Otherwise the child built
        // goes with the store, before it is taken back.
        bool generic = stores_generic(c.st, r, self);
        const bool quiet = store_field(c.st, r, self, name, rec.get(), generic);
        if (!quiet) rec.reset();
        Ref cur = quiet ? std::move(rec) : getattr(self, name);
        read_child(c, o, cur.get(), fresh && quiet);
        return;
    }
    Ref list = Ref::check(PyList_New(0));
    bool generic = stores_generic(c.st, r, self);
    store_field(c.st, r, self, name, list.get(), generic);
    list.reset();
    const Py_ssize_t count = read_count(c, f, self);
    // The loop's local `_t`: each child stays held until the next one is built, the
    // last one until the read is done (every list of children is its record's last
    // field).
    Ref t;
    // Plain values go in one piece as far as they can (runs.cpp), the rest one by one.
    for (Py_ssize_t i = f.item ? read_list_fast(c, r, f, self, count) : 0; i < count; ++i) {
        if (f.item) {
            // self.<name>.append(self._io.<reader>()): the list and its method first.
            Ref cur = load_field(c.st, r, self, name);
            Ref append = PyList_CheckExact(cur.get()) ? Ref() : getattr(cur.get(), c.n().append);
            Ref v = read_value(c, r, *f.item, self);
            if (append) Ref::check(PyObject_CallOneArg(append.get(), v.get()));
            else check_int(PyList_Append(cur.get(), v.get()));
            continue;
        }
        // _t = owner.Class(...); _t._read(); self.<name>.append(_t)
        t = build_child(c, r, f, self, o, fresh);
        read_child(c, o, t.get(), fresh);
        Ref cur = load_field(c.st, r, self, name);
        if (PyList_CheckExact(cur.get())) check_int(PyList_Append(cur.get(), t.get()));
        else call_method(cur.get(), c.n().append, t.get());
    }
}

void child_write(Call& c, const Record& r, const Field& f, PyObject* self, WriteCursor* cur) {
    // The cursor stays only while taking the record's attributes runs nothing of the
    // caller's: an instance of the module's own class, unchanged, whose attributes
    // lie beside it or in a dict of str keys only. Any other load (a dict key's
    // __eq__, a hook of a subclass's) drops it, at every child.
    WriteCursor local;
    if (!cur) cur = &local;
    const bool quiet = own_loads_quietly(c.st, r, self);
    if (!quiet) cur->valid = false;
    if (f.kind == FK::CHILD) {
        Ref rec = getattr(self, intern(c.st, f.name));
        write_child(c, r, f, rec.get(), self, cur, quiet);
        return;
    }
    bool exact_list = false;
    const Py_ssize_t count = list_length(c, f, self, &exact_list);
    if (!exact_list || !quiet) cur->valid = false;
    for (Py_ssize_t i = f.item ? write_list_fast(c, r, f, self, count, cur) : 0; i < count; ++i) {
        if (f.item) {
            // Values go through the stream's own writers, which the cursor does not follow:
            // `self._io.<writer>(self.<name>[i])`, the writer taken before the item
            // (writer_first), or `_io, v = self._io, self.<name>[i]; _io.<writer>(v)`.
            cur->valid = false;
            PyObject* writer = value_writer(c, *f.item);
            Ref io = getattr(self, c.n()._io);
            std::optional<StreamCall> write;
            if (r.writer_first) write.emplace(std::move(io), writer);
            Ref v = element(c, f, self, i);
            if (f.item->enum_name) v = enum_value(c.st, v.get());
            if (!write) write.emplace(std::move(io), writer);
            (*write)(v.get());
            continue;
        }
        Ref rec = element(c, f, self, i, &exact_list);
        if (!exact_list || !quiet) cur->valid = false;
        write_child(c, r, f, rec.get(), self, cur, quiet);
    }
}
// `rec._fetch_instances()`; through the engine of the child's module (as the global
// names it now) when `rec` is a record of its own class whose method is the class's.
void fetch_child(Call& c, const Field& f, PyObject* rec) {
    PyObject* owner = dict_get_seen(c.st, c.globals, intern(c.st, f.child_owner));
    if (!owner && PyErr_Occurred()) fail();
    if (const RecordApi* api = module_api(owner)) {
        Ref held = Ref::borrow(owner);
        const int done = api->fetch(c.ts, owner, rec);
        if (done < 0) fail();
        if (done) return;
    }
    call_method(rec, c.n()._fetch_instances);
}

void child_fetch(Call& c, const Record&, const Field& f, PyObject* self) {
    if (f.kind == FK::CHILD) {
        Ref rec = getattr(self, intern(c.st, f.name));
        fetch_child(c, f, rec.get());
        return;
    }
    const Py_ssize_t count = list_length(c, f, self);
    for (Py_ssize_t i = 0; !f.item && i < count; ++i) {
        Ref rec = element(c, f, self, i);
        fetch_child(c, f, rec.get());
    }
}

// for i in range(len(self.<name>)):                       (a list; a single child alike)
//     if self.<name>[i].<param> != self.<arg>:
//         raise ConsistencyError(<name>, actual=self.<name>[i].<param>, expected=self.<arg>)
// for each of the field's parameters.
void check_child_params(Call& c, const Field& f, PyObject* self) {
    if (f.child_params.size() != f.child_args.size()) {
        PyErr_SetString(PyExc_SystemError, "a child's parameters and arguments do not pair up");
        fail();
    }
    auto check = [&](Py_ssize_t i) {
        for (size_t k = 0; k < f.child_params.size(); ++k) {
            auto actual = [&] {
                Ref child = f.kind == FK::CHILD ? getattr(self, intern(c.st, f.name)) : element(c, f, self, i);
                return getattr(child.get(), intern(c.st, f.child_params[k]));
            };
            auto expected = [&] { return attr_path(c, self, f.child_args[k]); };
            // The two sides go with the comparison, before the error takes them anew.
            const bool differ = [&] {
                Ref found = actual();
                Ref given = expected();
                return compare(found.get(), given.get(), Py_NE);
            }();
            if (differ) raise_inconsistent(c, f.name, actual, expected);
        }
    };
    if (f.kind == FK::CHILD) {
        check(0);
        return;
    }
    const Py_ssize_t count = list_length(c, f, self);
    for (Py_ssize_t i = 0; i < count; ++i) check(i);
}

// if len(self.<name>) != <count>: raise ConsistencyError(<name>, actual=len(self.<name>), expected=<count>)
// then, for children given parameters, what they hold of them (check_child_params);
// then, for a list of fixed-size bytes, for each item:
// if len(self.<name>[i]) != <size>: raise ConsistencyError(<name>, actual=len(self.<name>[i]), expected=<size>)
void child_check(Call& c, const Record&, const Field& f, PyObject* self) {
    if (f.kind == FK::CHILD && !f.child_params.empty()) check_child_params(c, f, self);
    if (f.kind != FK::CHILD_LIST) return;
    auto length = [&] { return Ref::check(PyLong_FromSsize_t(list_length(c, f, self))); };
    auto count = [&] {
        return f.count_param ? getattr(self, intern(c.st, f.count_param)) : from_long(f.count);
    };
    const Py_ssize_t len = list_length(c, f, self);
    bool differ;
    if (!f.count_param) {
        differ = len != f.count;
    } else {
        Ref expected = count();
        Ref found = Ref::check(PyLong_FromSsize_t(len));
        differ = compare(found.get(), expected.get(), Py_NE);
    }
    if (differ) raise_inconsistent(c, f.name, length, count);
    if (!f.child_params.empty()) check_child_params(c, f, self);
    if (!f.item || !sized(*f.item)) return;
    const Py_ssize_t items = list_length(c, f, self);
    for (Py_ssize_t i = 0; i < items; ++i) {
        auto item_size = [&] {
            Ref v = element(c, f, self, i);
            const Py_ssize_t size = PyObject_Length(v.get());
            if (size < 0) fail();
            return size;
        };
        if (item_size() != f.item->size)
            raise_inconsistent(c, f.name, [&] { return Ref::check(PyLong_FromSsize_t(item_size())); },
                               [&] { return from_long(f.item->size); });
    }
}

}  // namespace zarn
