// The record engine's operations (record.cpp, runs.cpp, child.cpp): reading,
// writing, checking and fetching a record's fields. For the engine's own files and
// the special modules (frame, message), which drive records themselves.
#pragma once
#include "base.hpp"

#include <span>
#include <utility>

namespace zarn {

// The engine's operations.
void rec_init(Call& c, const Record& r, PyObject* self, PyObject* const* args);
// The content of a record's stream, when known: its BytesIO stands at `pos` of `buf`.
// Fields read from it while `valid`; anything else clears `valid`.
struct KnownContent {
    Ref bio;
    const char* buf = nullptr;
    Py_ssize_t len = 0;
    Py_ssize_t pos = 0;
    PyObject* const* params = nullptr;  // the record's parameter values, when known
    bool valid = false;
    // Called once before the read does anything that could run code of the caller's.
    void (*notice)(void*) = nullptr;
    void* ctx = nullptr;
    void before_foreign() {
        if (notice) std::exchange(notice, nullptr)(ctx);
    }
};
void rec_read(Call& c, const Record& r, PyObject* self, KnownContent* known = nullptr);
void rec_write(Call& c, const Record& r, PyObject* self, PyObject* io);
// The locals `_io, v` of a record's Python write that takes each field as
// `_io, v = self._io, <value>` and then calls `_io.<writer>(v)` (a record not
// writer_first): each pair stays held until the next replaces it, the last until the
// method returns, and the finalisers of what they drop run then.
struct WriteLocals {
    Ref v;   // declared before `io`, so that `io` goes first, as `_io` does before `v`
    Ref io;
    // `_io, v = io, v`, both taken: the old `_io` goes, then the old `v`.
    void assign(Ref new_io, Ref new_v) {
        io = std::move(new_io);
        v = std::move(new_v);
    }
};

// Writes a run of fixed fields of `r` (after the base step), keeping `cur` when given.
// True when it went in one piece, with no call that could run code of the caller's.
// `locals`, when given, are the `_io, v` of the record's Python write (a record not
// writer_first).
bool rec_write_run(Call& c, const Record& r, std::span<const Field> run, PyObject* self, WriteCursor* cur,
                   WriteLocals* locals = nullptr);
// Writes `fields` of `r`; true when every one went as above.
bool rec_write_fields(Call& c, const Record& r, std::span<const Field> fields, PyObject* self,
                      WriteCursor* cur = nullptr);
void rec_check(Call& c, const Record& r, PyObject* self);
void rec_fetch(Call& c, const Record& r, PyObject* self);
// The base step of writing: the class lookups (write_names_class), then adopting
// `io` as `_io`. True when that ran no code of the caller's: the lookups found
// their names without a call or a key's __eq__, the old stream dropped quietly.
bool rec_write_base(Call& c, const Record& r, PyObject* self, PyObject* io);

// One value of field `f` read from `self._io` (its enumeration resolved), and the
// name of the stream's method that writes one as field `f` (numbers and fixed-size
// bytes).
Ref read_value(Call& c, const Record& r, const Field& f, PyObject* self);
PyObject* value_writer(Call& c, const Field& f);

// Child records (fields of the kinds CHILD and CHILD_LIST), as the engine's field
// steps call them once the field's presence test has held.
void child_read(Call& c, const Record& r, const Field& f, PyObject* self);
// `cur`, when given, is the record's stream as last checked: children of our own
// modules write on with it while no code of the caller's can have run.
void child_write(Call& c, const Record& r, const Field& f, PyObject* self, WriteCursor* cur = nullptr);
void child_check(Call& c, const Record& r, const Field& f, PyObject* self);
void child_fetch(Call& c, const Record& r, const Field& f, PyObject* self);

// Reads the fields of `r` from `from` on, as rec_read does, after the caller has read
// and stored the field before them itself: that field's fixed contents, if any, are
// tested first.
void rec_read_on(Call& c, const Record& r, PyObject* self, size_t from);

}  // namespace zarn
