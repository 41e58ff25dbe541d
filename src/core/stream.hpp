// Stream access (stream.cpp): the fast paths through a bare BytesIO, new streams,
// and the errors raised where the stream stands. For the engine's own files and the
// modules that drive streams themselves.
#pragma once
#include "calls.hpp"

#include <span>

namespace zarn {

// ---------------------------------------------------------------------------
// Stream access. Calls go to the stream's methods; the fast paths apply only to the
// runtime's own KaitaiStream over a bare BytesIO with an empty bit buffer.
// `full_size - pos`, the room that _ensure_bytes_left_to_write measures before a
// write, into `room`; false when the difference does not fit a Py_ssize_t (a
// `_size` of the caller's, such as -2**63), where only Python's own arithmetic, in
// the stream's own call, may judge.
inline bool room_left(Py_ssize_t full_size, Py_ssize_t pos, Py_ssize_t& room) {
    return !__builtin_sub_overflow(full_size, pos, &room);
}
// The same for bytes of several fields written in one piece, which must also end
// where BytesIO can grow to by its own arithmetic: beyond its buffer it asks for up
// to end + end/8 + 6 bytes as a Py_ssize_t, which overflows for an end near
// PY_SSIZE_T_MAX (there one piece raises SystemError where the fields' first write
// raises OverflowError or MemoryError). Room ends at half of PY_SSIZE_T_MAX, beyond
// any buffer that could be had; the fields past it are written by their own calls,
// as the plain code writes them.
inline constexpr Py_ssize_t kOnePieceEnd = PY_SSIZE_T_MAX / 2;
inline bool room_for_one_piece(Py_ssize_t full_size, Py_ssize_t pos, Py_ssize_t& room) {
    if (!room_left(full_size, pos, room)) return false;
    if (pos > kOnePieceEnd) room = -1;
    else if (room > kOnePieceEnd - pos) room = kOnePieceEnd - pos;
    return true;
}

struct FastStream {
    Ref bio;                  // the stream's BytesIO
    PyObject* size = nullptr;  // its `_size`, borrowed: the stream holds it until code of the caller's runs
    FastStream() = default;
    FastStream(const FastStream&) = delete;
    FastStream& operator=(const FastStream&) = delete;
    ZARN_INLINE ~FastStream() {}  // on every run of the engine: never a call
};
// True when `stream` may be driven through its BytesIO directly: the runtime's
// KaitaiStream, unchanged, with no attribute of its own but those its __init__ sets,
// over a bare BytesIO without attributes of its own, its bit buffer empty. Runs no
// code of the caller's.
bool fast_stream(State* st, PyObject* stream, FastStream& fs);
// `stream.<name>`, one of the attributes its __init__ sets, for a stream that
// fast_stream took: where it lies beside the instance (the runtime's class, unchanged,
// has no descriptor of those names), else looked up.
Ref stream_attribute(State* st, PyObject* stream, PyObject* name);
// Reads up to n bytes straight from the BytesIO; returns NULL-free Ref of bytes.
Ref bio_read(State* st, PyObject* bio, Py_ssize_t n);
Py_ssize_t bio_tell(State* st, PyObject* bio);
void bio_seek(State* st, PyObject* bio, Py_ssize_t pos);
void bio_write(State* st, PyObject* bio, PyObject* data);
// The same for a byte string just made and held by nobody else, which the BytesIO
// may come to hold itself (`data` is then emptied).
void bio_write_new(State* st, PyObject* bio, Ref& data);
Ref bio_getvalue(State* st, PyObject* bio);
// Moves the BytesIO back by `k` bytes (none when k <= 0).
void bio_unread(State* st, PyObject* bio, Py_ssize_t k);

// `o.<names[i]> = values[i]` for each name in turn, for `o` a new instance (nothing
// stored in it yet) of a class whose stores are the generic store and which has no
// attribute of those names (stores_straight): straight beside the instance where its
// class keeps attributes so. Runs no code of the caller's.
void store_new(State* st, PyObject* o, std::span<PyObject* const> names, PyObject* const* values);
// Whether `tp` is such a class for `names`.
bool stores_straight(PyTypeObject* tp, std::span<PyObject* const> names);
// KaitaiStream.__init__(bio)'s stores, in its order, straight into `s`, a new
// instance of the runtime's stream class (unchanged since noted, ks_init_straight) over
// `bio` of `size` bytes.
void init_new_stream(State* st, PyObject* s, PyObject* bio, Py_ssize_t size);
// `obj.<method>(<arguments>)` in Python's order: the object (here `self.<io_name>`),
// then its method, looked up as a method call looks it up; the arguments are
// computed after that, then the call is made.
class StreamCall {
public:
    StreamCall(PyObject* self, PyObject* io_name, PyObject* method) : StreamCall(getattr(self, io_name), method) {}
    StreamCall(Ref io, PyObject* method) : io_(std::move(io)), m_(find_method(io_.get(), method)) {}
    Ref operator()(PyObject* a1 = nullptr, PyObject* a2 = nullptr) {
        PyObject* args[] = {io_.get(), a1, a2};
        const size_t nargs = a2 ? 2 : a1 ? 1 : 0;
        if (m_.self_first) return Ref::check(PyObject_Vectorcall(m_.fn.get(), args, nargs + 1, nullptr));
        return Ref::check(PyObject_Vectorcall(m_.fn.get(), args + 1, nargs, nullptr));
    }

    // Whether the method found is the function `fn`, found on the object's class.
    bool found(PyObject* fn) const { return m_.self_first && m_.fn.get() == fn; }
    // The object the method was taken from.
    PyObject* object() const { return io_.get(); }

private:
    Ref io_;
    Method m_;
};

// `bytearray(size)` (size >= 0) as Python makes it: the empty object first, whole, then
// its room of zeros. (PyByteArray_FromStringAndSize gives up an object that is not yet
// whole when the room cannot be had, and its release then reads memory never set.)
Ref zeroed_bytearray(Py_ssize_t size);
// Whether `ks(bio_cls(data))` makes the stream with the runtime's own classes, unchanged.
bool runtime_stream_classes(State* st, PyObject* ks, PyObject* bio_cls, PyObject* data);
// `ks(bio_cls(data))`, the classes as the caller looked them up; `runtime_made`, when given,
// tells whether the runtime's own classes made it (so no code of the caller's ran).
// `bio`, when given, receives the new BytesIO (borrowed from the stream) for a runtime stream.
Ref new_stream_of(Call& c, PyObject* ks, PyObject* bio_cls, PyObject* data, bool* runtime_made = nullptr,
                  PyObject** bio = nullptr);
// KaitaiStream(BytesIO(data)) through the module's names, each looked up once.
Ref new_stream(Call& c, PyObject* data, bool* runtime_made = nullptr, PyObject** bio = nullptr);
// The stream's pos(), seek(n) and write_bytes(b), through its BytesIO when that is
// the same. The method given as a StreamCall was taken before its argument was
// computed, as `stream.seek(<expression>)` takes it: it is the one called, unless it
// is still the runtime stream's own.
Ref stream_pos(State* st, PyObject* stream);
void stream_seek(State* st, StreamCall& seek, PyObject* target);
void stream_write_bytes(State* st, PyObject* stream, PyObject* data);
void stream_write_bytes(State* st, StreamCall& write, PyObject* data);
// stream.to_byte_array(): its whole content.
Ref stream_content(State* st, PyObject* stream);

// `raise obj`, as the interpreter does it.
[[noreturn]] void raise_object(PyObject* obj);

// ---------------------------------------------------------------------------
// Errors raised by codecs, taken from the runtime module bound as `kaitaistruct` at
// the moment of raising.
// The class of `raise kaitaistruct.ConsistencyError(...)`, looked up as that does,
// and the error of that class raised with the values given.
Ref consistency_class(Call& c);
[[noreturn]] void raise_consistency_as(Call& c, PyObject* cls, const char* field, PyObject* actual,
                                       PyObject* expected);
// `raise kaitaistruct.ConsistencyError(field, actual=<actual_of()>, expected=<expected_of()>)`
// in Python's order: the class first, then the two values, each computed anew.
template <class Actual, class Expected>
[[noreturn]] void raise_inconsistent(Call& c, const char* field, Actual&& actual_of, Expected&& expected_of) {
    Ref cls = consistency_class(c);
    Ref actual = actual_of();
    Ref expected = expected_of();
    raise_consistency_as(c, cls.get(), field, actual.get(), expected.get());
}

}  // namespace zarn
