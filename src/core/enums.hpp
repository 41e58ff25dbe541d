// Enumerations (enums.cpp): building them, and their members' values taken without
// a call. For the engine's own files and the special modules.
#pragma once
#include "define.hpp"
#include "state.hpp"

namespace zarn {

// `doc`, when given, is the enumeration's `__doc__`, set before anything is noted of it.
Ref make_enum(PyObject* module, PyObject* enum_base, const char* modname, const char* name, const char* qualname,
              std::span<const EnumItem> items, const char* doc = nullptr);

// A member's `value`, as `member.value` gives it.
Ref enum_value(State* st, PyObject* member);
// True while a call of the module's enumeration `i` runs what it ran when made: a
// value its value map holds then gives that member, a plain int it does not hold
// raises ValueError. Runs no code.
bool enum_call_pinned(State* st, int i);
// True while KaitaiStream.resolve_enum, `resolve`, is the runtime's function as noted.
inline bool resolve_pinned(State* st, PyObject* resolve) {
    return resolve && resolve == st->resolve_enum && pin_holds(st->resolve_pin);
}
// The same for a member of one of the module's own enumerations, unchanged, taken
// without a call; false (nothing set) otherwise.
bool own_enum_value(State* st, PyObject* member, Ref& out);

}  // namespace zarn
