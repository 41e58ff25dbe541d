// What the record engine's two parts share: record.cpp, which reads, writes and
// checks field by field, and runs.cpp, which moves runs of fixed-size fields in one
// piece; the kinds of field that both take from (kinds.hpp).
#pragma once
#include "kinds.hpp"
#include "record.hpp"
#include "state.hpp"

#include <cstddef>
#include <span>

namespace zarn {

inline PyObject* field_name(Call& c, const Field& f) { return intern(c.st, f.name); }

// The enumeration a field resolves against, looked up through the owner's global name.
struct EnumRef {
    Ref resolve;          // KaitaiStream.resolve_enum
    Ref en;               // <owner>.<enum_name>
    int index = -1;       // which of the module's own enumerations it is, when it is one
};

// The lookups of the enumeration that need no call (see record.cpp).
bool lookup_enum_quiet(Call& c, const Record& r, const Field& f, EnumRef& e);
// resolve_enum(en, value), the runtime's own answered from the value map. `fresh`:
// nothing has run since lookup_enum_quiet made `e`, so what it saw still holds.
Ref resolve(Call& c, const EnumRef& e, PyObject* value, bool fresh = false);
// The test that follows a field of fixed contents once it is stored, as Python
// writes it: `if not self.<name> == <contents>: raise
// kaitaistruct.ValidationNotEqualError(<contents>, self.<name>, self._io, <path>)`.
void validate_field(Call& c, const Field& f, PyObject* self);

// The runs (runs.cpp). read_run_fast returns how many of the run's fields it has
// read: all, those before the first that must go by itself, or none; the caller
// reads the rest field by field. write_run_fast returns whether it wrote the whole
// run; when not, it has written nothing and the caller writes it field by field.
size_t read_run_fast(Call& c, const Record& r, std::span<const Field> run, PyObject* self, KnownContent* known);
// `io_used`, when given, receives the stream written to (borrowed: the record's `_io`
// holds it).
bool write_run_fast(Call& c, const Record& r, std::span<const Field> run, PyObject* self, WriteCursor* cur,
                    PyObject** io_used = nullptr);

// Lists of plain values (CHILD_LIST with `item`) in one piece. read_list_fast reads
// up to `count` items of the list just stored as `self.<f.name>`, appending them, and
// returns how many; write_list_fast writes the first items of `self.<f.name>` (of
// `count`) and returns how many. The caller takes the rest item by item.
Py_ssize_t read_list_fast(Call& c, const Record& r, const Field& f, PyObject* self, Py_ssize_t count);
Py_ssize_t write_list_fast(Call& c, const Record& r, const Field& f, PyObject* self, Py_ssize_t count,
                           WriteCursor* cur);

}  // namespace zarn
