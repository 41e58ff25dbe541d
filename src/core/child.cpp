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
#include "zarn.hpp"

#include <cstring>

namespace zarn {

namespace {

// `<child_owner>.<child_class>`.
Ref child_class_of(Call& c, const Field& f) {
    Ref owner = global(c, intern(c.st, f.child_owner));
    return getattr(owner.get(), intern(c.st, f.child_class));
}

// `self.<path>`, the path's names separated by points.
Ref attr_path(Call& c, PyObject* self, const char* path) {
    const char* dot = std::strchr(path, '.');
    if (!dot) return getattr(self, intern(c.st, path));
    Ref head = Ref::check(PyUnicode_FromStringAndSize(path, dot - path));
    Ref obj = getattr(self, head.get());
    return attr_path(c, obj.get(), dot + 1);
}

// A new child, built with the record's `child_args`, then its `_io`.
Ref build_child(Call& c, const Field& f, PyObject* self) {
    Ref cls = child_class_of(c, f);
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
    held[n] = getattr(self, c.n()._io);
    args[n] = held[n].get();
    ++n;
    return Ref::check(PyObject_Vectorcall(cls.get(), args, n, nullptr));
}

// `obj.<method>(self._io)`: the method is looked up before the stream is taken.
void call_with_stream(Call& c, PyObject* obj, PyObject* method, PyObject* self) {
    PyObject* found = nullptr;
    const int unbound = _PyObject_GetMethod(obj, method, &found);
    if (!found) fail();
    Ref meth = Ref::steal(found);
    Ref io = getattr(self, c.n()._io);
    if (unbound) {
        PyObject* args[] = {obj, io.get()};
        Ref res = Ref::check(PyObject_Vectorcall(meth.get(), args, 2, nullptr));
    } else {
        PyObject* args[] = {io.get()};
        Ref res = Ref::check(PyObject_Vectorcall(meth.get(), args, 1, nullptr));
    }
}

// The number of children a list reads: `count`, or `self.<count_param>` as `range()`
// takes it.
Py_ssize_t read_count(Call& c, const Field& f, PyObject* self) {
    if (!f.count_param) return f.count;
    Ref v = getattr(self, intern(c.st, f.count_param));
    const Py_ssize_t n = PyNumber_AsSsize_t(v.get(), PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) fail();
    return n;
}

// `self.<name>[i]`, the list taken anew.
Ref element(Call& c, const Field& f, PyObject* self, Py_ssize_t i) {
    Ref items = getattr(self, intern(c.st, f.name));
    if (PyList_CheckExact(items.get()) && i < PyList_GET_SIZE(items.get())) return Ref::borrow(PyList_GET_ITEM(items.get(), i));
    Ref index = Ref::check(PyLong_FromSsize_t(i));
    return Ref::check(PyObject_GetItem(items.get(), index.get()));
}

Py_ssize_t list_length(Call& c, const Field& f, PyObject* self) {
    Ref items = getattr(self, intern(c.st, f.name));
    const Py_ssize_t n = PyObject_Length(items.get());
    if (n < 0) fail();
    return n;
}

}  // namespace

void child_read(Call& c, const Record& r, const Field& f, PyObject* self) {
    const Names& n = c.n();
    PyObject* name = intern(c.st, f.name);
    if (f.kind == FK::CHILD) {
        Ref rec = build_child(c, f, self);
        setattr(self, name, rec.get());
        Ref cur = getattr(self, name);
        call_method(cur.get(), n._read);
        return;
    }
    Ref list = Ref::check(PyList_New(0));
    setattr(self, name, list.get());
    list.reset();
    const Py_ssize_t count = read_count(c, f, self);
    for (Py_ssize_t i = 0; i < count; ++i) {
        Ref rec;
        if (f.item) {
            rec = read_value(c, r, *f.item, self);
        } else {
            rec = build_child(c, f, self);
            call_method(rec.get(), n._read);
        }
        Ref cur = getattr(self, name);
        if (PyList_CheckExact(cur.get())) check_int(PyList_Append(cur.get(), rec.get()));
        else call_method(cur.get(), n.append, rec.get());
    }
}

void child_write(Call& c, const Record&, const Field& f, PyObject* self) {
    if (f.kind == FK::CHILD) {
        Ref rec = getattr(self, intern(c.st, f.name));
        call_with_stream(c, rec.get(), c.n()._write__seq, self);
        return;
    }
    const Py_ssize_t count = list_length(c, f, self);
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (f.item) {
            Ref io = getattr(self, c.n()._io);
            Ref v = element(c, f, self, i);
            write_value(c, *f.item, io.get(), v.get());
            continue;
        }
        Ref rec = element(c, f, self, i);
        call_with_stream(c, rec.get(), c.n()._write__seq, self);
    }
}

void child_fetch(Call& c, const Record&, const Field& f, PyObject* self) {
    if (f.kind == FK::CHILD) {
        Ref rec = getattr(self, intern(c.st, f.name));
        call_method(rec.get(), c.n()._fetch_instances);
        return;
    }
    const Py_ssize_t count = list_length(c, f, self);
    for (Py_ssize_t i = 0; !f.item && i < count; ++i) {
        Ref rec = element(c, f, self, i);
        call_method(rec.get(), c.n()._fetch_instances);
    }
}

void child_check(Call& c, const Record&, const Field& f, PyObject* self) {
    if (f.kind != FK::CHILD_LIST) return;
    const Py_ssize_t len = list_length(c, f, self);
    if (!f.count_param) {
        if (len != f.count) raise_consistency(c, f.name, len, f.count);
    } else {
        Ref expected = getattr(self, intern(c.st, f.count_param));
        Ref found = Ref::check(PyLong_FromSsize_t(len));
        const int ne = PyObject_RichCompareBool(found.get(), expected.get(), Py_NE);
        if (ne < 0) fail();
        if (ne) raise_consistency(c, f.name, found.get(), expected.get());
    }
    if (!f.item || f.item->kind != FK::BYTES) return;
    const Py_ssize_t count = list_length(c, f, self);
    for (Py_ssize_t i = 0; i < count; ++i) {
        Ref v = element(c, f, self, i);
        const Py_ssize_t size = PyObject_Length(v.get());
        if (size < 0) fail();
        if (size != f.item->size) raise_consistency(c, f.name, size, f.item->size);
    }
}

}  // namespace zarn
