// Error locations (trace.cpp): traceback entries for a record's operations. For the
// engine's own files and the special modules.
#pragma once
#include "base.hpp"

namespace zarn {

// ---------------------------------------------------------------------------
// Error locations (trace.cpp). As an error passes out of a record's read, write or
// check, its traceback gets an entry for `function` (e.g. "ZarnFrame._read") at a
// line that names `field`, when given. The exception itself is left as it is.
void add_trace(Call& c, const char* function, const char* field);
void add_trace(Call& c, PyObject* function, const char* field);
// The entry for `<r.qualname>.<op>` at the field noted in `c`, which it then forgets.
void add_trace(Call& c, const Record& r, const char* op);
void trace_lines_free(State* st);
// Runs `body`, the operation `op` (e.g. "_read") of record `r` called without its
// method: an error passing out of it gets the entry that the method's call adds.
template <class F>
inline void as_operation(Call& c, const Record& r, const char* op, F&& body) {
    try {
        body();
    } catch (const PyErrorSet&) {
        add_trace(c, r, op);
        throw;
    }
}
// Runs `body`; an error passing out of it was met at `field`, unless a step inside
// already said where. Costs nothing while no error passes.
template <class F>
inline void at_field(Call& c, const char* field, F&& body) {
    try {
        body();
    } catch (const PyErrorSet&) {
        if (!c.field) c.field = field;
        throw;
    }
}

}  // namespace zarn
