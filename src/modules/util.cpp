// zarn_frame_protocol.util: conversions from application values to the encodings
// of the ZARN protocol, price scaling, and two text conversions.
//
// The module reads as the Python module it stands for:
//
//   from datetime import datetime
//   from decimal import Decimal
//   from zarn_frame_protocol.zarn_message import ZarnMessage, zarn_epoch_seconds_to_datetime, epoch2000, utcdate
//   from zarn_frame_protocol.zarn_object_id_enum import ObjectIdEnum
//   from kaitaistruct import BytesIO, KaitaiStream
//   from typing import cast
//
//   priceAmountScaleFactor = Decimal(100000)
//
// followed by the functions. Every module-level name that a function uses (the
// other functions, priceAmountScaleFactor, epoch2000, ZarnMessage, KaitaiStream,
// BytesIO) is looked up in the module's namespace when the function runs.
//
// 4- and 7-byte encodings are the bytes of a message payload record (U4leValueRec,
// TimeRec) written into a stream of exactly their size.
#include "../core/zarn.hpp"
#include "../core/attributes.hpp"  // engine: store, note_struct_base (a record's store, as noted)
#include "../core/stream.hpp"      // engine: new_stream, zeroed_bytearray, stream_content

#include <initializer_list>

namespace {

using namespace zarn;

// ---------------------------------------------------------------------------
// Argument and result types

[[noreturn]] void raise_arg_type(const char* arg, const char* expected, PyObject* got) {
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)", arg,
                 expected, Py_TYPE(got)->tp_name);
    fail();
}

// An argument declared int: an exact int as it is, any other number through int(),
// anything else refused.
Ref int_arg(PyObject* v, const char* arg) {
    if (PyLong_CheckExact(v)) return Ref::borrow(v);
    if (!PyNumber_Check(v)) raise_arg_type(arg, "int", v);
    return Ref::check(PyNumber_Long(v));
}

void str_arg(PyObject* v, const char* arg) {
    if (!PyUnicode_CheckExact(v)) raise_arg_type(arg, "str", v);
}

// A result declared bytes: a byte string or None.
PyObject* bytes_result(Ref r) {
    if (!PyBytes_CheckExact(r.get()) && r.get() != Py_None) {
        PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", "bytes", Py_TYPE(r.get())->tp_name);
        fail();
    }
    return r.release();
}

Ref call1(PyObject* f, PyObject* arg) { return Ref::check(PyObject_CallOneArg(f, arg)); }

// ---------------------------------------------------------------------------
// Payload records

// KaitaiStream(BytesIO(bytearray(size))): a write stream over `size` zero bytes.
Ref zero_stream(Call& c, Py_ssize_t size) {
    Ref zeros = zeroed_bytearray(size);
    return new_stream(c, zeros.get());
}

// ZarnMessage.<rec>(), no stream, parent or root.
Ref new_record(Call& c, PyObject* rec) {
    Ref zm = global(c, intern(c.st, "ZarnMessage"));
    Ref cls = getattr(zm.get(), rec);
    return Ref::check(PyObject_CallNoArgs(cls.get()));
}

// A field store on a record, as the engine's reads make theirs: an assignment to
// its attribute, but for the struct base's hook, unchanged, which is skipped (it
// only marks the record modified, a flag that no write of ours consults). The hook
// is tested at each store, since code run between two stores may change it.
void store(Call& c, PyObject* rec, PyObject* field, PyObject* v) { zarn::store(c.st, rec, field, v); }

// rec._write(stream), then the stream's whole content.
PyObject* write_out(Call& c, PyObject* rec, PyObject* stream) {
    call_method(rec, c.n()._write, stream);
    return bytes_result(stream_content(c.st, stream));
}

// ---------------------------------------------------------------------------
// The functions

// int((ts - epoch2000).total_seconds())
PyObject* datetime_to_epoch_seconds(Call& c) {
    Ref epoch = global(c, intern(c.st, "epoch2000"));
    Ref delta = Ref::check(PyNumber_Subtract(c.a[0], epoch.get()));
    Ref secs = call_method(delta.get(), intern(c.st, "total_seconds"));
    return PyNumber_Long(secs.get());
}

PyObject* encode_datetime_to_time_rec(Call& c) {
    PyObject* ts = c.a[0];
    Ref stream = zero_stream(c, 7);
    Ref rec = new_record(c, intern(c.st, "TimeRec"));
    {
        Ref year = getattr(ts, intern(c.st, "year"));
        Ref base = from_long(2000);
        Ref v = Ref::check(PyNumber_Subtract(year.get(), base.get()));
        store(c, rec.get(), intern(c.st, "year"), v.get());
    }
    // The other calendar fields as the date-time states them: field, then its source.
    PyObject* const fields[][2] = {
        {intern(c.st, "month"), intern(c.st, "month")}, {intern(c.st, "date"), intern(c.st, "day")}, {intern(c.st, "hour"), intern(c.st, "hour")}, {intern(c.st, "minute"), intern(c.st, "minute")}, {intern(c.st, "second"), intern(c.st, "second")}};
    for (const auto& f : fields) {
        Ref v = getattr(ts, f[1]);
        store(c, rec.get(), f[0], v.get());
    }
    {
        // ISO weekday (Monday 1 .. Sunday 7) modulo 7: Sunday 0 .. Saturday 6.
        Ref zm = global(c, intern(c.st, "ZarnMessage"));
        Ref dow = getattr(zm.get(), intern(c.st, "DayOfWeekType"));
        Ref wd = call_method(ts, intern(c.st, "isoweekday"));
        Ref seven = from_long(7);
        Ref code = Ref::check(PyNumber_Remainder(wd.get(), seven.get()));
        Ref member = call1(dow.get(), code.get());
        store(c, rec.get(), intern(c.st, "day_of_week"), member.get());
    }
    return write_out(c, rec.get(), stream.get());
}

PyObject* scale_price_amount(Call& c) {
    Ref factor = global(c, intern(c.st, "priceAmountScaleFactor"));
    return PyNumber_TrueDivide(c.a[0], factor.get());
}

PyObject* upscale_price_amount(Call& c) {
    Ref factor = global(c, intern(c.st, "priceAmountScaleFactor"));
    return PyNumber_Multiply(c.a[0], factor.get());
}

PyObject* encode_object_id(Call& c) {
    Ref f = global(c, intern(c.st, "zarn_encode_u3be"));
    Ref v = getattr(c.a[0], c.n().value);
    return bytes_result(call1(f.get(), v.get()));
}

// value.to_bytes(3, "big"), with int.to_bytes's errors.
PyObject* encode_u3be(Call& c) {
    Ref v = int_arg(c.a[0], "value");
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(v.get(), &overflow);
    if (n == -1 && PyErr_Occurred()) fail();
    if (overflow < 0 || (!overflow && n < 0)) {
        PyErr_SetString(PyExc_OverflowError, "can't convert negative int to unsigned");
        fail();
    }
    if (overflow > 0 || n > 0xFFFFFF) {
        PyErr_SetString(PyExc_OverflowError, "int too big to convert");
        fail();
    }
    const char out[3] = {static_cast<char>(n >> 16 & 0xFF), static_cast<char>(n >> 8 & 0xFF),
                         static_cast<char>(n & 0xFF)};
    return PyBytes_FromStringAndSize(out, 3);
}

PyObject* encode_timestamp_as_u4le_rec(Call& c) {
    Ref enc = global(c, intern(c.st, "zarn_encode_u4le_rec"));
    Ref conv = global(c, intern(c.st, "zarn_datetime_to_epoch_seconds"));
    Ref secs = call1(conv.get(), c.a[0]);
    return bytes_result(call1(enc.get(), secs.get()));
}

PyObject* encode_amount_as_u4le_rec(Call& c) {
    Ref enc = global(c, intern(c.st, "zarn_encode_u4le_rec"));
    Ref up = global(c, intern(c.st, "zarn_upscale_price_amount"));
    Ref product = call1(up.get(), c.a[0]);
    Ref whole = Ref::check(PyNumber_Long(product.get()));
    return bytes_result(call1(enc.get(), whole.get()));
}

PyObject* encode_u4le_rec(Call& c) {
    Ref v = int_arg(c.a[0], "value");
    Ref stream = zero_stream(c, 4);
    Ref rec = new_record(c, intern(c.st, "U4leValueRec"));
    store(c, rec.get(), c.n().value, v.get());
    return write_out(c, rec.get(), stream.get());
}

// v[0] + "_" + v[1:3] + "_" + v[3]
PyObject* format_firmware_version(Call& c) {
    PyObject* v = c.a[0];
    str_arg(v, "v_raw");
    if (PyUnicode_GET_LENGTH(v) < 4) {
        PyErr_SetString(PyExc_IndexError, "string index out of range");
        fail();
    }
    Ref mid = Ref::check(PyUnicode_Substring(v, 1, 3));
    return PyUnicode_FromFormat("%c_%U_%c", static_cast<int>(PyUnicode_READ_CHAR(v, 0)), mid.get(),
                                static_cast<int>(PyUnicode_READ_CHAR(v, 3)));
}

PyObject* obis_triplet_to_decimal(Call& c) {
    PyObject* s = c.a[0];
    str_arg(s, "triplet_str");
    Ref dot = Ref::check(PyUnicode_FromOrdinal('.'));
    Ref parts = Ref::check(PyUnicode_Split(s, dot.get(), -1));
    if (PyList_GET_SIZE(parts.get()) != 3) {
        PyErr_SetString(PyExc_ValueError, "Input must be in format 'x.y.z'");
        fail();
    }
    // All three pieces are converted before any is range-checked.
    Ref nums[3];
    for (int i = 0; i < 3; ++i) nums[i] = Ref::check(PyLong_FromUnicodeObject(PyList_GET_ITEM(parts.get(), i), 10));
    long v[3];
    for (int i = 0; i < 3; ++i) {
        int overflow = 0;
        v[i] = PyLong_AsLongAndOverflow(nums[i].get(), &overflow);
        if (v[i] == -1 && PyErr_Occurred()) fail();
        if (overflow || v[i] < 0 || v[i] > 255) {
            PyErr_Format(PyExc_ValueError, "Each part must be between 0 and 255, got %S", nums[i].get());
            fail();
        }
    }
    return PyLong_FromLong(v[0] * 65536 + v[1] * 256 + v[2]);
}

constexpr const char* kTsParams[] = {"ts"};
constexpr const char* kAmountParams[] = {"amount"};
constexpr const char* kValueParams[] = {"value"};
constexpr const char* kObjectIdParams[] = {"object_id"};
constexpr const char* kVRawParams[] = {"v_raw"};
constexpr const char* kTripletParams[] = {"triplet_str"};

constexpr const char* kEpochSecondsDoc =
    "Whole seconds from epoch2000 to the aware date-time `ts`, as an int.\n"
    "\n"
    "int((ts - epoch2000).total_seconds()): the fraction of a second is dropped\n"
    "(towards zero), and a date-time before 2000 gives a negative count. A naive\n"
    "date-time is refused with TypeError (it cannot be subtracted from the aware\n"
    "epoch2000).";
constexpr const char* kTimeRecDoc =
    "The 7 bytes of a TimeRec for the date-time `ts`.\n"
    "\n"
    "Year - 2000, month, day, hour, minute, second and the day of the week\n"
    "(Sunday 0 .. Saturday 6), each one byte, as `ts` states them: its time zone is\n"
    "ignored, so that a naive date-time, one in UTC and one at +02:00 with the same\n"
    "wall-clock time all encode alike (2026-12-17 09:30 as 1a0c11091e0004). A year\n"
    "outside 2000 to 2255 raises struct.error.";
constexpr const char* kScaleDoc =
    "The price `amount` as the meter counts it, divided by priceAmountScaleFactor.\n"
    "\n"
    "amount / Decimal(100000): 23456 gives Decimal('0.23456'). A float raises\n"
    "TypeError (it does not divide by a Decimal).";
constexpr const char* kUpscaleDoc =
    "The price `amount` multiplied by priceAmountScaleFactor, as the meter counts it.\n"
    "\n"
    "amount * Decimal(100000): Decimal('0.23456') gives Decimal('23456.00000'). A\n"
    "float raises TypeError.";
constexpr const char* kObjectIdDoc =
    "The 3 bytes, big-endian, of the object identifier `object_id`.\n"
    "\n"
    "`object_id` must be a member of the enumeration ZarnMessage.ObjectIdType (also\n"
    "ObjectIdEnum): its `value` is encoded by zarn_encode_u3be. A plain integer\n"
    "(0x800800) raises AttributeError, as it has no `value`.";
constexpr const char* kU3beDoc =
    "`value` as 3 bytes, big-endian: value.to_bytes(3, \"big\").\n"
    "\n"
    "An int, or a number that int() converts; anything else raises TypeError. A\n"
    "value outside 0 to 0xFFFFFF raises OverflowError.";
constexpr const char* kTimestampDoc =
    "The aware date-time `ts` as the 4 bytes, little-endian, of its seconds since epoch2000.\n"
    "\n"
    "zarn_encode_u4le_rec(zarn_datetime_to_epoch_seconds(ts)): a naive date-time\n"
    "raises TypeError, one before 2000 or from 2136-02-07 06:28:16 UTC on struct.error.";
constexpr const char* kAmountDoc =
    "The price `amount` upscaled and encoded as 4 bytes, little-endian.\n"
    "\n"
    "zarn_encode_u4le_rec(int(zarn_upscale_price_amount(amount))): Decimal('0.23456')\n"
    "gives a05b0000; digits beyond the fifth decimal place are dropped (towards zero).\n"
    "A negative amount, or one of 42949.67296 or more, raises struct.error.";
constexpr const char* kU4leDoc =
    "`value` as the 4 bytes, little-endian, of a U4leValueRec.\n"
    "\n"
    "An int, or a number that int() converts (a float is truncated); anything else\n"
    "raises TypeError. A value outside 0 to 2**32 - 1 raises struct.error.";
constexpr const char* kFirmwareDoc =
    "Converts the firmware version as returned by the meter to the format used in\n"
    "Korvel's firmware history document, e.g. 3032 becomes 3_03_2.\n"
    "\n"
    "`v_raw` must be a str (TypeError otherwise) of at least 4 characters: a\n"
    "shorter one (\"x\") raises IndexError. Characters after the fourth are ignored.";
constexpr const char* kObisDoc =
    "Converts a triplet string in the format \"x.y.z\", whose parts are integers, to\n"
    "the single decimal value that is sent to meters: x in bits 23..16, y in bits\n"
    "15..8 and z in bits 7..0.\n"
    "\n"
    "`triplet_str` must be a str (TypeError otherwise). ValueError when it has not\n"
    "three parts, when a part is not an integer, or when one is outside 0 to 255.";

// In the order in which the module defines them.
constexpr MethodDef kFunctions[] = {
    {"zarn_datetime_to_epoch_seconds", kTsParams, 1, datetime_to_epoch_seconds, nullptr, kEpochSecondsDoc},
    {"zarn_encode_datetime_to_time_rec", kTsParams, 1, encode_datetime_to_time_rec, nullptr, kTimeRecDoc},
    {"zarn_scale_price_amount", kAmountParams, 1, scale_price_amount, nullptr, kScaleDoc},
    {"zarn_upscale_price_amount", kAmountParams, 1, upscale_price_amount, nullptr, kUpscaleDoc},
    {"zarn_encode_object_id", kObjectIdParams, 1, encode_object_id, nullptr, kObjectIdDoc},
    {"zarn_encode_u3be", kValueParams, 1, encode_u3be, nullptr, kU3beDoc},
    {"zarn_encode_timestamp_as_u4le_rec", kTsParams, 1, encode_timestamp_as_u4le_rec, nullptr, kTimestampDoc},
    {"zarn_encode_amount_as_u4le_rec", kAmountParams, 1, encode_amount_as_u4le_rec, nullptr, kAmountDoc},
    {"zarn_encode_u4le_rec", kValueParams, 1, encode_u4le_rec, nullptr, kU4leDoc},
    {"zarn_format_firmware_version", kVRawParams, 1, format_firmware_version, nullptr, kFirmwareDoc},
    {"zarn_obis_triplet_to_decimal", kTripletParams, 1, obis_triplet_to_decimal, nullptr, kObisDoc},
};

// The runtime's stream and struct base as they are at load, so that the fast paths
// above can tell when they still apply; nothing of this is bound in the namespace.
void note_runtime_classes(State* st, PyObject* ks) {
    note_runtime(st, ks);
    Ref runtime = import_module("kaitaistruct");
    Ref rw = getattr(runtime.get(), names(st).ReadWriteKaitaiStruct);
    note_struct_base(st, rw.get());
}

void exec(PyObject* module) {
    State* st = state_of(module);
    PyObject* g = PyModule_GetDict(module);
    from_import(module, "datetime", {"datetime"});
    from_import(module, "decimal", {"Decimal"});
    from_import(module, "zarn_frame_protocol.zarn_message",
                {"ZarnMessage", "zarn_epoch_seconds_to_datetime", "epoch2000", "utcdate"});
    from_import(module, "zarn_frame_protocol.zarn_object_id_enum", {"ObjectIdEnum"});
    from_import(module, "kaitaistruct", {"BytesIO", "KaitaiStream"});
    note_runtime_classes(st, global(g, names(st).KaitaiStream).get());
    from_import(module, "typing", {"cast"});

    Ref decimal = global(g, intern(st, "Decimal"));
    Ref hundred_k = from_long(100000);
    Ref factor = call1(decimal.get(), hundred_k.get());
    check_int(PyDict_SetItem(g, intern(st, "priceAmountScaleFactor"), factor.get()));

    for (const MethodDef& d : kFunctions) {
        Ref f = make_function(module, &d, d.name);
        check_int(PyDict_SetItemString(g, d.name, f.get()));
    }
}

constexpr const char* kModuleDoc =
    "Conversions from application values to the encodings of the ZARN protocol.\n"
    "\n"
    "Date-times to seconds since epoch2000 and to the 7-byte TimeRec, price amounts\n"
    "scaled by priceAmountScaleFactor (100000) and encoded as 4 bytes, object\n"
    "identifiers as 3 bytes, and two text conversions (firmware versions, OBIS\n"
    "triplets). Each function looks the module's other names up when it runs.";

}  // namespace

ZARN_MODULE(util, kModuleDoc, exec)
