// zarn_frame_protocol.zarn_data: the text of a data record, its payload decoded by
// record format. The module reads as the Python module it stands for:
//
//   from .generated.zarn_data import ZarnData as ZarnDataGenerated
//   from .zarn_profile_three_phase_intervals_response_frame import ZarnProfileThreePhaseIntervalsResponseFrame
//   from .zarn_default_request_response import ZarnDefaultRequestResponse
//   from .zarn_event_log_response import ZarnEventLogResponse
//   from kaitaistruct import BytesIO, KaitaiStream
//
//   class ZarnData(ZarnDataGenerated):
//       def __str__(self: ZarnDataGenerated) -> str:
//           if self.format == ZarnDataGenerated.RecordFormat.default:
//               obj = ZarnDefaultRequestResponse(len(self.message), KaitaiStream(BytesIO(self.message)))
//           elif self.format == ZarnDataGenerated.RecordFormat.event_log:
//               obj = ZarnEventLogResponse(KaitaiStream(BytesIO(self.message)))
//           elif self.format == ZarnDataGenerated.RecordFormat.profile_log_1:
//               if self.len_data > 5:
//                   from .zarn_profile_log_1_response import ZarnProfileLog1Response
//                   obj = ZarnProfileLog1Response(KaitaiStream(BytesIO(self.message)))
//               else:
//                   from .zarn_profile_log_request import ZarnProfileLogRequest
//                   obj = ZarnProfileLogRequest(KaitaiStream(BytesIO(self.message)))
//           elif self.format == ZarnDataGenerated.RecordFormat.profile_log_2:
//               if self.len_data > 5:
//                   from .zarn_profile_log_2_response import ZarnProfileLog2Response
//                   obj = ZarnProfileLog2Response(True, _io=KaitaiStream(BytesIO(self.message)))
//               else:
//                   from .zarn_profile_log_request import ZarnProfileLogRequest
//                   obj = ZarnProfileLogRequest(KaitaiStream(BytesIO(self.message)))
//           elif self.format == ZarnDataGenerated.RecordFormat.three_phase_profile_intervals:
//               obj = ZarnProfileThreePhaseIntervalsResponseFrame(len(self.message),
//                                                                 KaitaiStream(BytesIO(self.message)))
//           else:
//               obj = None
//           if obj is None:
//               payload = "raw_hex=" + self.message.hex()
//           else:
//               obj._read()
//               payload = str(obj)
//           return f"ZarnData(format={self.format}, {payload})"
//
// Module-level names are looked up when the method runs; the profile-log modules are
// imported only by the renderings that need them.
#include "../core/zarn.hpp"
#include "../core/stream.hpp"   // engine: new_stream

namespace {

using namespace zarn;

constexpr const char* kCodec = "ZarnDataGenerated";

// How a decoder is built: the payload's length and a stream over it; the stream
// alone; or the boolean true and the stream as `_io`.
enum class Args { LENGTH_STREAM, STREAM, TRUE_IO };

struct Decoder {
    const char* module;  // imported when the row is taken; nullptr: a global bound at load
    const char* cls;
    Args args;
};

// The decoders of one record format; the profile logs choose between a response and
// a request by the record's `len_data`.
struct FormatRow {
    const char* member;  // of ZarnDataGenerated.RecordFormat
    Decoder decoder;     // the response, where `by_length`
    bool by_length = false;
    Decoder request = {};
};

constexpr Decoder kLogRequest = {"zarn_profile_log_request", "ZarnProfileLogRequest", Args::STREAM};

constexpr FormatRow kRows[] = {
    {"default", {nullptr, "ZarnDefaultRequestResponse", Args::LENGTH_STREAM}},
    {"event_log", {nullptr, "ZarnEventLogResponse", Args::STREAM}},
    {"profile_log_1", {"zarn_profile_log_1_response", "ZarnProfileLog1Response", Args::STREAM}, true, kLogRequest},
    {"profile_log_2", {"zarn_profile_log_2_response", "ZarnProfileLog2Response", Args::TRUE_IO}, true, kLogRequest},
    {"three_phase_profile_intervals",
     {nullptr, "ZarnProfileThreePhaseIntervalsResponseFrame", Args::LENGTH_STREAM}},
};

// The first row whose member `self.format` equals, the field read anew and the
// member looked up anew for every comparison; nullptr when none does.
const FormatRow* format_row(Call& c, PyObject* self) {
    for (const FormatRow& row : kRows) {
        Ref format = getattr(self, c.n().format);
        Ref codec = global(c, intern(c.st, kCodec));
        Ref formats = getattr(codec.get(), intern(c.st, "RecordFormat"));
        Ref member = getattr(formats.get(), intern(c.st, row.member));
        if (compare(format.get(), member.get(), Py_EQ)) return &row;
    }
    return nullptr;
}

// A fresh stream over `self.message`, read anew.
Ref message_stream(Call& c, PyObject* self) {
    Ref message = getattr(self, c.n().message);
    return new_stream(c, message.get());
}

// The decoder of `d`, built over `self.message` and read.
Ref read_decoder(Call& c, PyObject* self, const Decoder& d) {
    Ref cls = d.module ? import_from(c.globals, d.module, d.cls, 1) : global(c, intern(c.st, d.cls));
    Ref decoder;
    switch (d.args) {
        case Args::LENGTH_STREAM: {
            Ref message = getattr(self, c.n().message);
            const Py_ssize_t n = PyObject_Length(message.get());
            if (n < 0) fail();
            Ref length = Ref::check(PyLong_FromSsize_t(n));
            message.reset();
            Ref stream = message_stream(c, self);
            PyObject* args[] = {length.get(), stream.get()};
            decoder = Ref::check(PyObject_Vectorcall(cls.get(), args, 2, nullptr));
            break;
        }
        case Args::STREAM: {
            Ref stream = message_stream(c, self);
            decoder = Ref::check(PyObject_CallOneArg(cls.get(), stream.get()));
            break;
        }
        case Args::TRUE_IO: {
            Ref stream = message_stream(c, self);
            Ref kwnames = Ref::check(PyTuple_Pack(1, c.n()._io));
            PyObject* args[] = {Py_True, stream.get()};
            decoder = Ref::check(PyObject_Vectorcall(cls.get(), args, 1, kwnames.get()));
            break;
        }
    }
    Ref done = call_method(decoder.get(), c.n()._read);
    return decoder;
}

PyObject* data_str(Call& c) {
    PyObject* self = c.a[0];
    Ref payload;
    if (const FormatRow* row = format_row(c, self)) {
        const Decoder* d = &row->decoder;
        if (row->by_length) {
            Ref len_data = getattr(self, c.n().len_data);
            Ref five = from_long(5);
            if (!compare(len_data.get(), five.get(), Py_GT)) d = &row->request;
        }
        Ref decoder = read_decoder(c, self, *d);
        payload = Ref::check(PyObject_Str(decoder.get()));
    } else {
        Ref message = getattr(self, c.n().message);
        Ref digits = hex_text(message.get());
        payload = Ref::check(PyUnicode_FromFormat("raw_hex=%U", digits.get()));
    }
    Ref format = getattr(self, c.n().format);
    Ref format_shown = format_text(format.get());
    return PyUnicode_FromFormat("ZarnData(format=%U, %U)", format_shown.get(), payload.get());
}

constexpr MethodDef kStr = {"__str__", kSelfParams, 1, data_str};

constexpr const char* kClassDoc =
    "The data record of a frame, with its text form.\n"
    "\n"
    "The codec generated.zarn_data.ZarnData, built with `len_data` and read as it is.\n"
    "str() reads the payload anew with the text class of its record format:\n"
    "default (0x01) ZarnDefaultRequestResponse; profile_log_1 (0x03)\n"
    "ZarnProfileLog1Response, or ZarnProfileLogRequest for a data record of 5 bytes\n"
    "or fewer; profile_log_2 (0x04) ZarnProfileLog2Response, or the request likewise;\n"
    "event_log (0x05) ZarnEventLogResponse; three_phase_profile_intervals (0x14)\n"
    "ZarnProfileThreePhaseIntervalsResponseFrame. It shows\n"
    "ZarnData(format=<format>, <the payload's text>), or raw_hex=<hex> as the payload's\n"
    "text for another format. A payload too short for its class raises the runtime's\n"
    "EndOfStreamError; a data record without `format` (an empty data field, or one not\n"
    "read) raises AttributeError.";

void exec(PyObject* module) {
    from_import_as(module, "generated.zarn_data", "ZarnData", kCodec, 1);
    from_import(module, "zarn_profile_three_phase_intervals_response_frame",
                {"ZarnProfileThreePhaseIntervalsResponseFrame"}, 1);
    from_import(module, "zarn_default_request_response", {"ZarnDefaultRequestResponse"}, 1);
    from_import(module, "zarn_event_log_response", {"ZarnEventLogResponse"}, 1);
    from_import(module, "kaitaistruct", {"BytesIO", "KaitaiStream"});
    State* st = state_of(module);
    note_runtime(st, global(PyModule_GetDict(module), names(st).KaitaiStream).get());
    define_presentation_class(module, "ZarnData", kCodec, kClassDoc, kStr);
}

constexpr const char* kModuleDoc =
    "The text form of a data record, its payload decoded by record format.\n"
    "\n"
    "ZarnData is the codec generated.zarn_data.ZarnData with str(), which reads the\n"
    "payload with the text class of its record format and shows\n"
    "ZarnData(format=<format>, <the payload's text>).";

}  // namespace

ZARN_MODULE(zarn_data, kModuleDoc, exec)
