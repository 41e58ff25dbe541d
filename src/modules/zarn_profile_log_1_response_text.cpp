// zarn_frame_protocol.zarn_profile_log_1_response: the text of a profile-log-1
// response with its four records,
//
//   ZarnProfileLog1Response(request_timestamp=<n>, records=(<record texts, ", ">))
//
// each record as
//
//   ZarnProfileLog1Record(timestamp=<n>, status=ZarnProfileLogRecordStatus(<flag>=<value>, ...),
//       import_a=<n>, import_b=<n>)
//
// the status word's sixteen flags in wire order, time stamps as the integers they hold.
#include "../core/zarn.hpp"
#include "profile_log_status_flags.hpp"

namespace {

using namespace zarn;

// Renders one ZarnProfileLog1Record for join_field, which calls it for each item of records and
// joins the results. The status flags come from kProfileLogStatusFlags, the same table that the
// status codec builds its fields from with flag_fields, so a flag added there shows here too.
Ref record_text(Call& c, PyObject* rec) {
    Ref timestamp = field_text(c, rec, "timestamp");
    // The status child is fetched as an object rather than through field_text, because flags_text
    // has to read each flag attribute from it.
    Ref status_word = getattr(rec, intern(c.st, "status"));
    Ref status = flags_text(c, status_word.get(), "ZarnProfileLogRecordStatus", kProfileLogStatusFlags);
    Ref import_a = field_text(c, rec, "import_a");
    Ref import_b = field_text(c, rec, "import_b");
    // Every piece is formatted with %U, so field_text and flags_text must return str objects.
    // Fields are read in text order, so the first missing one raises the AttributeError.
    return Ref::check(PyUnicode_FromFormat("ZarnProfileLog1Record(timestamp=%U, status=%U, import_a=%U, import_b=%U)",
                                           timestamp.get(), status.get(), import_a.get(), import_b.get()));
}

// c.a[0] is the one argument `rec` declared by kRecParams. request_timestamp is read before
// records, so a record lacking both fails on request_timestamp.
PyObject* pretty_print(Call& c) {
    Ref timestamp = field_text(c, c.a[0], "request_timestamp");
    Ref records = join_field(c, c.a[0], "records", record_text);
    return PyUnicode_FromFormat("ZarnProfileLog1Response(request_timestamp=%U, records=(%U))", timestamp.get(),
                                records.get());
}

constexpr const char* kPrintDoc =
    "The text of a profile-log-1 response `rec`:\n"
    "ZarnProfileLog1Response(request_timestamp=<n>, records=(ZarnProfileLog1Record(\n"
    "timestamp=<n>, status=ZarnProfileLogRecordStatus(<flag>=<value>, ...),\n"
    "import_a=<n>, import_b=<n>), ...)), time stamps as the integers they hold.\n"
    "\n"
    "AttributeError when `rec` lacks a field that it shows (a record not read,\n"
    "or one read from a shorter stream).";
// The function is registered under this name, and kStr passes kPrettyPrint.name to meth_str_via,
// so str() and this function always produce the same text; renaming it here renames it for both.
constexpr MethodDef kPrettyPrint = {"zarn_profile_log_1_response_pretty_print", kRecParams, 1, pretty_print, nullptr,
                                    kPrintDoc};
constexpr MethodDef kStr = {"__str__", kSelfParams, 1, meth_str_via, kPrettyPrint.name};

constexpr const char* kClassDoc =
    "A profile-log-1 response (record format 0x03) with its text form.\n"
    "\n"
    "The codec generated.zarn_profile_log_1_response.ZarnProfileLog1Response, built\n"
    "and read as it is; str() gives ZarnProfileLog1Response(request_timestamp=<n>,\n"
    "records=(<four record texts>)), each record with its status word's sixteen flags.";

// No .name and no .init are given, so the class keeps the codec's name ZarnProfileLog1Response and
// its constructor.
void exec(PyObject* module) {
    text_module(module, {.codec_module = "generated.zarn_profile_log_1_response",
                         .codec = "ZarnProfileLog1Response",
                         .str = &kStr,
                         .pretty_print = &kPrettyPrint,
                         .doc = kClassDoc});
}

constexpr const char* kModuleDoc =
    "The text form of a profile-log-1 response (record format 0x03).\n"
    "\n"
    "ZarnProfileLog1Response is the codec's class with str(), and\n"
    "zarn_profile_log_1_response_pretty_print the function that str() calls.";

}  // namespace

// The module name is the same as the codec's. The two are told apart only by the generated package
// prefix that text_module's codec_module uses.
ZARN_MODULE(zarn_profile_log_1_response, kModuleDoc, exec)
