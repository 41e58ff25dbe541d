// The kinds of field, one row each, as CPython's _struct.c keeps one row per format:
// what the engine knows of a kind and does with it. A row says the field's width,
// whether it is fixed and joins a run, the runtime stream's methods that read and write
// it field by field (record.cpp), the C++ decode and encode that the runs use in their
// place (runs.cpp), what Python finds in it, and the text that the class's docstring
// gives it (kinds.cpp, define.cpp). The engine's choices by kind derive from the rows.
//
// The kinds themselves (FK) are named in base.hpp, which the codec modules read; the
// rows are the engine's alone. docs/engine.md ("Add a field kind") tells how a kind
// is added: its name in base.hpp, its row and functions here (its docstring text in
// kinds.cpp), the stream's method names in base.hpp's ZARN_NAMES; the build stops
// where one is missing.
#pragma once
#include "base.hpp"
#include "calls.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace zarn {

// ---------------------------------------------------------------------------
// What the runs' encoders write into.

// The bytes of a run being written: on the stack unless the run is large.
class ByteBuf {
public:
    [[gnu::always_inline]] void push_back(char ch) { append(&ch, 1); }
    [[gnu::always_inline]] void append(const char* p, size_t len) {
        if (!big_ && n_ + len <= sizeof(inline_)) {
            std::memcpy(inline_ + n_, p, len);
            n_ += len;
            return;
        }
        if (!big_) {
            heap_.assign(inline_, n_);
            big_ = true;
        }
        heap_.append(p, len);
        n_ += len;
    }
    const char* data() const { return big_ ? heap_.data() : inline_; }
    size_t size() const { return n_; }
    // Drops what was appended after the first `n` bytes.
    void truncate(size_t n) {
        if (n >= n_) return;
        n_ = n;
        if (big_) heap_.resize(n);
    }

private:
    char inline_[256];
    std::string heap_;
    size_t n_ = 0;
    bool big_ = false;
};

// ---------------------------------------------------------------------------
// The columns of a row.

// The code that reads, writes, checks and fetches a field of the kind field by field.
enum class Step : uint8_t {
    // One value: `self.<name> = self._io.<reader>(<arg>)`, `self._io.<writer>(<arg>,
    // self.<name>)` (record.cpp).
    Value,
    // Values one at a time to the end of the stream, into a list: `while not
    // self._io.is_eof(): self.<name>.append(self._io.<reader>())` (record.cpp).
    Each,
    // A child record, or a list of them or of values (child.cpp).
    Child,
    // The record's own hooks (CustomField).
    Own,
};

// What Python finds in a field of the kind.
enum class Value : uint8_t {
    Int,      // an int (a bit field with `as_bool`: a bool)
    Bytes,    // bytes, which are what the stream holds
    Str,      // a str, the stream's bytes decoded as ASCII
    IntList,  // a list of ints
    Record,   // a record
    List,     // a list of records, or of the values of `Field::item`
    Own,      // what the record's own hooks put there
};

// What the stream's reader is given, and its writer before the value.
enum class Arg : uint8_t {
    None,   // nothing: `read_u1()`, `write_u1(v)`
    Bytes,  // the size in bytes, the reader alone: `read_bytes(n)`, `write_bytes(v)`
    // The size in bits, to both: `read_bits_int_be(n)`, `write_bits_int_be(n, v)`. The
    // field goes through the stream's bit reader and writer, most significant bit first.
    Bits,
};

// A run's decoder: the value of field `f` from the bytes at `p`, at bit `bit`, of
// `nbytes` bytes (a field that counts bytes); may fail (text), with the error set.
using Decode = Ref (*)(const Field& f, const unsigned char* p, size_t bit, Py_ssize_t nbytes);
// A run's encoder: appends field `f`'s value `v` (plain: an exact int or bool, bytes,
// str) to `out`, or gives a bit field's bits in `bits`; false, with no error set, for a
// value it does not take or that does not fit, which the field's own writer then
// reports on.
using Encode = bool (*)(const Field& f, PyObject* v, ByteBuf& out, unsigned long& bits);
// A run's encoder of an integer from a machine word: false when it does not fit.
using PackInt = bool (*)(long long x, ByteBuf& out);
// The docstring text of a field of the kind, when it depends on the field.
using DocOf = std::string (*)(const Field& f);

// A function of a row, or none. Whether one is given is a flag of its own: GCC's null
// sanitizer keeps every comparison of a function's address with null for run time,
// so that the build's checks of the table (row_whole, `if constexpr`) could not ask
// the pointer itself.
template <class F>
struct Given {
    F fn = nullptr;
    bool given = false;
    constexpr Given() = default;
    constexpr Given(F f) : fn(f), given(true) {}
    constexpr explicit operator bool() const { return given; }
    template <class... A>
    [[gnu::always_inline]] decltype(auto) operator()(A&&... a) const { return fn(static_cast<A&&>(a)...); }
};

struct Kind {
    FK kind;
    Step step;
    Value value;
    // Of a size known before the field is read: `bits` + `size_bits` * Field::size
    // bits (or `size_bits` * the size computed from `size_param`).
    bool fixed = false;
    int bits = 0;
    int size_bits = 0;
    bool to_end = false;  // takes the rest of the stream
    // Joins a run of fixed fields, which reads and writes it with `decode` and
    // `encode` (and `pack`, where it has one) in place of its reader and writer.
    bool run = false;
    // The runtime stream's methods of the field-by-field path (their interned names),
    // and what they are given.
    PyObject* Names::*reader = nullptr;
    PyObject* Names::*writer = nullptr;
    Arg arg = Arg::None;
    // Its writer refuses a number outside the kind's range (struct.error).
    bool ranged = false;
    // It may be the item of a list of values (Field::item): its writer takes the
    // value alone, as it stands.
    bool item = false;
    Given<Decode> decode = {};
    Given<Encode> encode = {};
    Given<PackInt> pack = {};
    // The docstring's text of the field: `doc`, or what `doc_of` makes of the field.
    const char* doc = nullptr;
    Given<DocOf> doc_of = {};
};

// ---------------------------------------------------------------------------
// The runs' decoders and encoders.

[[gnu::always_inline]] static inline Ref decode_u1(const Field&, const unsigned char* p, size_t bit, Py_ssize_t) {
    const unsigned char* q = p + bit / 8;
    return from_ulong(q[0]);
}
[[gnu::always_inline]] static inline Ref decode_u2le(const Field&, const unsigned char* p, size_t bit, Py_ssize_t) {
    const unsigned char* q = p + bit / 8;
    return from_ulong(q[0] | (q[1] << 8));
}
[[gnu::always_inline]] static inline Ref decode_u4le(const Field&, const unsigned char* p, size_t bit, Py_ssize_t) {
    const unsigned char* q = p + bit / 8;
    return from_ulong(static_cast<unsigned long>(q[0]) | (static_cast<unsigned long>(q[1]) << 8) |
                      (static_cast<unsigned long>(q[2]) << 16) | (static_cast<unsigned long>(q[3]) << 24));
}
[[gnu::always_inline]] static inline Ref decode_u4be(const Field&, const unsigned char* p, size_t bit, Py_ssize_t) {
    const unsigned char* q = p + bit / 8;
    return from_ulong(static_cast<unsigned long>(q[3]) | (static_cast<unsigned long>(q[2]) << 8) |
                      (static_cast<unsigned long>(q[1]) << 16) | (static_cast<unsigned long>(q[0]) << 24));
}
[[gnu::always_inline]] static inline Ref decode_s4le(const Field&, const unsigned char* p, size_t bit, Py_ssize_t) {
    const unsigned char* q = p + bit / 8;
    uint32_t u = static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) |
                 (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[3]) << 24);
    return from_long(static_cast<int32_t>(u));
}
[[gnu::always_inline]] static inline Ref decode_bytes(const Field&, const unsigned char* p, size_t bit, Py_ssize_t nbytes) {
    return Ref::check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(p + bit / 8), nbytes));
}
[[gnu::always_inline]] static inline Ref decode_ascii(const Field&, const unsigned char* p, size_t bit, Py_ssize_t nbytes) {
    return Ref::check(PyUnicode_DecodeASCII(reinterpret_cast<const char*>(p + bit / 8), nbytes, "strict"));
}
[[gnu::always_inline]] static inline Ref decode_bits(const Field& f, const unsigned char* p, size_t bit, Py_ssize_t) {
    unsigned long v = 0;
    for (int i = 0; i < f.size; ++i) {
        const size_t b = bit + static_cast<size_t>(i);
        v = (v << 1) | ((p[b / 8] >> (7 - b % 8)) & 1u);
    }
    if (f.as_bool) return Ref::borrow(v ? Py_True : Py_False);
    return from_ulong(v);
}

[[gnu::always_inline]] static inline bool pack_u1(long long x, ByteBuf& out) {
    if (x < 0 || x > 0xFF) return false;
    out.push_back(static_cast<char>(x));
    return true;
}
[[gnu::always_inline]] static inline bool pack_u2le(long long x, ByteBuf& out) {
    if (x < 0 || x > 0xFFFF) return false;
    const char b[2] = {static_cast<char>(x & 0xFF), static_cast<char>((x >> 8) & 0xFF)};
    out.append(b, 2);
    return true;
}
// The four bytes of `u`, least significant first or (big_endian) last.
template <bool big_endian>
[[gnu::always_inline]] inline void append_u32(uint32_t u, ByteBuf& out) {
    char b[4];
    for (int i = 0; i < 4; ++i) b[big_endian ? 3 - i : i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    out.append(b, 4);
}
[[gnu::always_inline]] static inline bool pack_u4le(long long x, ByteBuf& out) {
    if (x < 0 || x > 0xFFFFFFFFLL) return false;
    append_u32<false>(static_cast<uint32_t>(x), out);
    return true;
}
[[gnu::always_inline]] static inline bool pack_u4be(long long x, ByteBuf& out) {
    if (x < 0 || x > 0xFFFFFFFFLL) return false;
    append_u32<true>(static_cast<uint32_t>(x), out);
    return true;
}
[[gnu::always_inline]] static inline bool pack_s4le(long long x, ByteBuf& out) {
    if (x < INT32_MIN || x > INT32_MAX) return false;
    append_u32<false>(static_cast<uint32_t>(x), out);
    return true;
}

// `v` (an exact int or bool) as a machine word; false, with no error set, for another
// value or one that does not fit.
[[gnu::always_inline]] inline bool plain_long_long(PyObject* v, long long& x) {
    if (!PyLong_CheckExact(v) && !PyBool_Check(v)) return false;
    int overflow = 0;
    x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow || (x == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// The encoder of an integer kind whose machine word `pack` packs.
template <PackInt pack>
[[gnu::always_inline]] static inline bool encode_int(const Field&, PyObject* v, ByteBuf& out, unsigned long&) {
    long long x = 0;
    return plain_long_long(v, x) && pack(x, out);
}
[[gnu::always_inline]] static inline bool encode_bits(const Field& f, PyObject* v, ByteBuf&, unsigned long& bits) {
    // A truth value goes as its int value, as the field-by-field write takes it.
    long long x = 0;
    if (!plain_long_long(v, x)) return false;
    if (x < 0) return false;  // masking of negative values is left to the runtime
    if (f.strict && static_cast<unsigned long long>(x) >= (1ull << f.size)) return false;
    const unsigned long mask = (1ul << f.size) - 1;
    bits = static_cast<unsigned long>(x) & mask;
    return true;
}
[[gnu::always_inline]] static inline bool encode_bytes(const Field&, PyObject* v, ByteBuf& out, unsigned long&) {
    if (!PyBytes_CheckExact(v)) return false;
    out.append(PyBytes_AS_STRING(v), static_cast<size_t>(PyBytes_GET_SIZE(v)));
    return true;
}
[[gnu::always_inline]] static inline bool encode_ascii(const Field&, PyObject* v, ByteBuf& out, unsigned long&) {
    if (!PyUnicode_CheckExact(v)) return false;
    PyObject* enc = PyUnicode_AsASCIIString(v);
    if (!enc) {
        PyErr_Clear();
        return false;
    }
    out.append(PyBytes_AS_STRING(enc), static_cast<size_t>(PyBytes_GET_SIZE(enc)));
    Py_DECREF(enc);
    return true;
}

// What one value of field `f` is, for the class's docstring: its kind's text, then
// its enumeration and its fixed contents, e.g. "u1, as DayOfWeekType (an int if
// unknown)" (kinds.cpp).
std::string value_doc(const Field& f);
// The docstring texts that depend on the field (kinds.cpp).
std::string doc_bytes(const Field& f);
std::string doc_ascii(const Field& f);
std::string doc_bits(const Field& f);
std::string doc_custom(const Field& f);
std::string doc_child(const Field& f);
std::string doc_child_list(const Field& f);

// ---------------------------------------------------------------------------
// The table: one row for each kind, in the order of FK.

constexpr Kind kKinds[] = {
    {.kind = FK::U1, .step = Step::Value, .value = Value::Int, .fixed = true, .bits = 8, .run = true,
     .reader = &Names::read_u1, .writer = &Names::write_u1, .ranged = true, .item = true,
     .decode = decode_u1, .encode = encode_int<pack_u1>, .pack = pack_u1, .doc = "u1"},
    {.kind = FK::U2LE, .step = Step::Value, .value = Value::Int, .fixed = true, .bits = 16, .run = true,
     .reader = &Names::read_u2le, .writer = &Names::write_u2le, .ranged = true, .item = true,
     .decode = decode_u2le, .encode = encode_int<pack_u2le>, .pack = pack_u2le, .doc = "u2 little-endian"},
    {.kind = FK::U4LE, .step = Step::Value, .value = Value::Int, .fixed = true, .bits = 32, .run = true,
     .reader = &Names::read_u4le, .writer = &Names::write_u4le, .ranged = true, .item = true,
     .decode = decode_u4le, .encode = encode_int<pack_u4le>, .pack = pack_u4le, .doc = "u4 little-endian"},
    {.kind = FK::U4BE, .step = Step::Value, .value = Value::Int, .fixed = true, .bits = 32, .run = true,
     .reader = &Names::read_u4be, .writer = &Names::write_u4be, .ranged = true, .item = true,
     .decode = decode_u4be, .encode = encode_int<pack_u4be>, .pack = pack_u4be, .doc = "u4 big-endian"},
    {.kind = FK::S4LE, .step = Step::Value, .value = Value::Int, .fixed = true, .bits = 32, .run = true,
     .reader = &Names::read_s4le, .writer = &Names::write_s4le, .ranged = true, .item = true,
     .decode = decode_s4le, .encode = encode_int<pack_s4le>, .pack = pack_s4le, .doc = "s4 little-endian"},
    {.kind = FK::BYTES, .step = Step::Value, .value = Value::Bytes, .fixed = true, .size_bits = 8, .run = true,
     .reader = &Names::read_bytes, .writer = &Names::write_bytes, .arg = Arg::Bytes, .item = true,
     .decode = decode_bytes, .encode = encode_bytes, .doc_of = doc_bytes},
    {.kind = FK::ASCII, .step = Step::Value, .value = Value::Str, .fixed = true, .size_bits = 8, .run = true,
     .reader = &Names::read_bytes, .writer = &Names::write_bytes, .arg = Arg::Bytes,
     .decode = decode_ascii, .encode = encode_ascii, .doc_of = doc_ascii},
    {.kind = FK::BYTES_FULL, .step = Step::Value, .value = Value::Bytes, .to_end = true,
     .reader = &Names::read_bytes_full, .writer = &Names::write_bytes, .doc = "bytes, to the end of the stream"},
    {.kind = FK::ASCII_FULL, .step = Step::Value, .value = Value::Str, .to_end = true,
     .reader = &Names::read_bytes_full, .writer = &Names::write_bytes, .doc = "str, ASCII to the end of the stream"},
    {.kind = FK::U1_LIST, .step = Step::Each, .value = Value::IntList, .to_end = true,
     .reader = &Names::read_u1, .writer = &Names::write_u1, .ranged = true,
     .doc = "list of int, one for each byte to the end of the stream"},
    {.kind = FK::BITS, .step = Step::Value, .value = Value::Int, .fixed = true, .size_bits = 1, .run = true,
     .reader = &Names::read_bits_int_be, .writer = &Names::write_bits_int_be, .arg = Arg::Bits,
     .decode = decode_bits, .encode = encode_bits, .doc_of = doc_bits},
    {.kind = FK::CUSTOM, .step = Step::Own, .value = Value::Own, .doc_of = doc_custom},
    {.kind = FK::CHILD, .step = Step::Child, .value = Value::Record, .doc_of = doc_child},
    {.kind = FK::CHILD_LIST, .step = Step::Child, .value = Value::List, .doc_of = doc_child_list},
};

// What the build holds every row to: one for each kind, in FK's order, and each
// whole for what the engine does with its kind.
constexpr bool row_whole(const Kind& k) {
    // A run reads and writes the kind in C++, at a width known before it reads.
    if (k.run && (!k.fixed || !k.decode || !k.encode || k.step != Step::Value)) return false;
    if (k.fixed && k.bits <= 0 && k.size_bits <= 0) return false;
    if (static_cast<bool>(k.pack) && (!k.run || k.value != Value::Int)) return false;
    // The field-by-field path calls the stream's reader and writer.
    if ((k.step == Step::Value || k.step == Step::Each) && (!k.reader || !k.writer)) return false;
    // Its shortcut for the rest of the stream stands for read_bytes_full (record.cpp).
    if (k.step == Step::Value && k.to_end && k.reader != &Names::read_bytes_full) return false;
    // Its shortcut splits the rest of the stream into unsigned bytes (record.cpp).
    if (k.step == Step::Each && (k.reader != &Names::read_u1 || k.writer != &Names::write_u1)) return false;
    // A list's item goes through its reader and writer alone, whole bytes at a time.
    if (k.item && (!k.fixed || k.step != Step::Value || k.arg == Arg::Bits || k.value == Value::Str)) return false;
    if (k.arg == Arg::Bits && (k.value != Value::Int || k.size_bits != 1)) return false;
    if (k.arg == Arg::Bytes && (k.value != Value::Bytes && k.value != Value::Str)) return false;
    return (k.doc != nullptr) != static_cast<bool>(k.doc_of);
}
constexpr bool table_whole() {
    if (std::size(kKinds) != kFieldKinds) return false;
    for (size_t i = 0; i < kFieldKinds; ++i)
        if (kKinds[i].kind != static_cast<FK>(i) || !row_whole(kKinds[i])) return false;
    return true;
}
static_assert(std::size(kKinds) == kFieldKinds, "the table of kinds has one row for each kind of FK");
static_assert(table_whole(), "the rows of the table of kinds stand in FK's order, each whole (row_whole)");

// The table is read in constant expressions only: through a kind's row where the
// kind is a constant (row<kind>, with_kind below), and through the columns and sets
// derived from it here where it is a field's. So the table itself, and with it an
// out-of-line copy of every decoder and encoder that it names, is not in the built
// module.

// One column of the table as an array indexed by kind, for the code that asks it of
// a field's kind at run time.
template <auto member>
inline constexpr auto kColumn = [] {
    std::array<std::remove_cvref_t<decltype(kKinds[0].*member)>, kFieldKinds> out{};
    for (size_t i = 0; i < kFieldKinds; ++i) out[i] = kKinds[i].*member;
    return out;
}();
template <auto member>
constexpr auto column(FK k) {
    return kColumn<member>[static_cast<size_t>(k)];
}
template <auto member>
constexpr auto column(const Field& f) {
    return column<member>(f.kind);
}

// The questions that the engine asks of every field on its paths, answered from the
// table at compile time: a set of kinds is a constant whose bit i stands for FK(i),
// and a field's kind is tested against it as a switch over the kinds would compile
// to, without a load.
static_assert(kFieldKinds <= 32, "a set of kinds is a uint32_t");
constexpr uint32_t kinds_where(bool (*pick)(const Kind&)) {
    uint32_t set = 0;
    for (size_t i = 0; i < kFieldKinds; ++i)
        if (pick(kKinds[i])) set |= 1u << i;
    return set;
}
constexpr bool in(uint32_t set, FK k) {
    // A set of one kind is a comparison, which lets the compiler carry what it found
    // into a switch over the kind that follows (with_kind).
    if (std::has_single_bit(set)) return k == static_cast<FK>(std::countr_zero(set));
    return (set >> static_cast<unsigned>(k)) & 1u;
}

constexpr uint32_t kRunKinds = kinds_where([](const Kind& k) { return k.run; });
constexpr uint32_t kBitwiseKinds = kinds_where([](const Kind& k) { return k.arg == Arg::Bits; });
constexpr uint32_t kSizedKinds = kinds_where([](const Kind& k) { return k.arg == Arg::Bytes; });
constexpr uint32_t kSizedBytesKinds =
    kinds_where([](const Kind& k) { return k.arg == Arg::Bytes && k.value == Value::Bytes; });
constexpr uint32_t kItemKinds = kinds_where([](const Kind& k) { return k.item; });
constexpr uint32_t kRunItemKinds = kinds_where([](const Kind& k) { return k.item && k.run; });

// Whether the field may join a run (Kind::run).
constexpr bool runnable(const Field& f) { return in(kRunKinds, f.kind); }
// Whether the field goes through the stream's bit reader and writer (Arg::Bits).
constexpr bool bitwise(const Field& f) { return in(kBitwiseKinds, f.kind); }
// Whether the field is bytes or text of a size given to its reader, which `_check`
// insists on (Arg::Bytes); `sized_bytes`: bytes, not text.
constexpr bool sized(const Field& f) { return in(kSizedKinds, f.kind); }
constexpr bool sized_bytes(const Field& f) { return in(kSizedBytesKinds, f.kind); }

// The field's step (Kind::step), from a constant that holds every kind's in two bits.
constexpr uint64_t kSteps = [] {
    uint64_t packed = 0;
    for (size_t i = 0; i < kFieldKinds; ++i) packed |= static_cast<uint64_t>(kKinds[i].step) << (2 * i);
    return packed;
}();
static_assert(2 * kFieldKinds <= 64 && static_cast<unsigned>(Step::Own) < 4, "every kind's step in two bits");
constexpr Step step_of(const Field& f) {
    return static_cast<Step>((kSteps >> (2 * static_cast<unsigned>(f.kind))) & 3u);
}

// The field's width in bits, for a field of a fixed size that has no computed size.
constexpr int width_bits(const Field& f) { return column<&Kind::bits>(f) + column<&Kind::size_bits>(f) * f.size; }

// `fn(kind)` for the field kind `k`, with `kind` a std::integral_constant<FK, k>: the
// body sees its kind as a constant, and with it the kind's row (row<kind>), as the
// one switch below, which has a case for every kind of FK, dispatches.
template <FK K>
using KindConstant = std::integral_constant<FK, K>;
template <FK K>
constexpr const Kind& row = kKinds[static_cast<size_t>(K)];

template <class Fn>
[[gnu::always_inline]] inline decltype(auto) with_kind(FK k, Fn&& fn) {
    switch (k) {
#define ZARN_KIND_CASE(name) \
        case FK::name: return fn(KindConstant<FK::name>{});
        ZARN_FIELD_KINDS(ZARN_KIND_CASE)
#undef ZARN_KIND_CASE
    }
    // Not a kind (no table holds one).
    PyErr_SetString(PyExc_SystemError, "not a field kind");
    fail();
}

}  // namespace zarn
