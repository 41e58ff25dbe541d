// zarn_frame_protocol.generated.zarn_message: the body of a meter message.
//
// A message reads no byte of its own. Its object identifier (an ObjectIdType
// member) picks one of 25 payload record classes, and that record reads the
// payload from the message's stream. The same case table drives reading,
// writing, fetching and checking: each operation first tries the cases in table
// order (the first member equal to the identifier wins, anything else takes
// DefaultRec), then acts on the payload record held in `message`.
//
// Every name is looked up in the module namespace at the moment it is needed, as
// a Python method would do. While those names still refer to what this module
// created, and the identifier is a member of the catalogue or a value of a plain
// built-in type, the comparisons cannot run caller code and their outcome is known
// in advance; the case is then taken from a table built at load time.
//
// Its classes are reached only through Python calls (util and zarn_object_id_enum
// import them as Python code would). docs/engine.md describes the dispatch and its
// table.
#include "../core/zarn.hpp"
// The message is special: it dispatches on its own enumerations and drives its records
// itself, so it takes from the engine its state, stores, enumerations, streams,
// namespaces, traces and record operations.
#include "../core/attributes.hpp"
#include "../core/enums.hpp"
#include "../core/namespaces.hpp"
#include "../core/record.hpp"
#include "../core/state.hpp"
#include "../core/recursion.hpp"
#include "../core/stream.hpp"
#include "../core/trace.hpp"

#include <array>
#include <iterator>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace zarn;

struct IdMember {
    const char* name;
    unsigned value;
};
struct CaseEntry {
    const char* member;
    const char* record;
};
struct EnumMember {
    const char* name;
    long value;
};

#include "zarn_message_catalogue.inc"

static_assert(std::size(kObjectIdMembers) == 213);
static_assert(std::size(kCases) == 193);
static_assert(std::size(kCases) + std::size(kNoCaseMembers) == std::size(kObjectIdMembers));

constexpr const char* kMessageDoc =
    "The data structure of a ZARN message depends on the object being read.\n"
    "The structure of a number of known ZARN messages is defined here. Some of\n"
    "them are defined in the maker's command document; most were obtained by\n"
    "reverse engineering the protocol.\n"
    "\n"
    "Fields:\n"
    "    message: the payload record that object_id chooses (DefaultRec, its bytes\n"
    "             kept whole, for an identifier without a record of its own or a\n"
    "             plain int), read from the message's stream\n";

constexpr const char* kReadingDoc =
    "A single reading on element A or B, which a maker's command manual\n"
    "defines as \"Total Registers\".\n";

// The payload records' own texts; record_doc adds their fields.
constexpr const char* kMonetaryInfoTransactionCountRecDoc =
    "The number of monetary transactions that the meter holds.";
constexpr const char* kThreePhaseInstantaneousVoltageL1RecDoc =
    "The instantaneous voltage of phase L1 of a three-phase meter.";
constexpr const char* kSerialRecDoc =
    "A meter's serial number, as ASCII text.";
constexpr const char* kPrepayBalanceRecDoc =
    "The prepayment balance, a signed amount.";
constexpr const char* kPrepayTokenSendRecDoc =
    "A prepayment token of 20 ASCII characters, sent to the meter.";
constexpr const char* kU1ValueRecDoc =
    "A one-byte value.";
constexpr const char* kHardwareConfigurationDoc =
    "What a three-phase meter is built with: its type, its middle output terminals and\n"
    "six options fitted or not, one bit each, then 3 unused bytes.";
constexpr const char* kLoadSwitchRecDoc =
    "The setting of the meter's load switch.";
constexpr const char* kTransactionDetailsDoc =
    "The details of a monetary transaction: 8 bytes not decoded, the time of payment\n"
    "(whole seconds since epoch2000) and its value.";
constexpr const char* kCsqNetOpRecDoc =
    "The network operator (3 bits) and the signal quality (CSQ, 5 bits) of the\n"
    "meter's modem.";
constexpr const char* kTariffThresholdMaskRecDoc =
    "The rates, 8 down to 1, that a tariff's thresholds apply to, one bit each.";
constexpr const char* kThreePhaseInstantaneousVoltageL3RecDoc =
    "The instantaneous voltage of phase L3 of a three-phase meter.";
constexpr const char* kFlagRecDoc =
    "A flag byte, kept as its integer.";
constexpr const char* kInstantaneousVoltageRecDoc =
    "The instantaneous voltage.";
constexpr const char* kFirmwareRecDoc =
    "The firmware version's bytes, one int each.";
constexpr const char* kThreePhaseInstantaneousVoltageL2RecDoc =
    "The instantaneous voltage of phase L2 of a three-phase meter.";
constexpr const char* kU4leValueRecDoc =
    "A 4-byte value, the payload of most register, tariff and price identifiers\n"
    "(util.zarn_encode_u4le_rec writes one).";
constexpr const char* kHardwareRecDoc =
    "The meter's hardware version, as ASCII text.";
constexpr const char* kBacklightRecDoc =
    "The setting of the display's backlight.";
constexpr const char* kTariffTimeSwitchSettingsRecDoc =
    "The 80 bytes of a tariff's time switch settings, kept whole.";
constexpr const char* kTariffThresholdValuesRecDoc =
    "The seven thresholds of a block tariff.";
constexpr const char* kTimeRecDoc =
    "A date and time as the meter's clock holds it: the year after 2000, the month,\n"
    "date, hour, minute and second, and the day of the week\n"
    "(util.zarn_encode_datetime_to_time_rec writes one).";
constexpr const char* kDefaultRecDoc =
    "The payload of an identifier without a record of its own, or of a plain int\n"
    "identifier: its bytes, kept whole.";
constexpr const char* kInstantaneousActivePowerRecDoc =
    "The instantaneous active power.";

// The enumerations' texts.
constexpr const char* kObjectIdTypeDoc =
    "The object identifiers of the catalogue, 24 bits each (x.y.z packed as\n"
    "x << 16 | y << 8 | z): each chooses the payload record of a message. Called with\n"
    "an identifier that it has no member for, it raises ValueError.";
constexpr const char* kDayOfWeekTypeDoc =
    "The day of the week of a TimeRec, Sunday 0 to Saturday 6.";
constexpr const char* kThreePhaseMeterTypeDoc =
    "The type of a three-phase meter (ThreePhaseHardwareConfigurationRec.meter_type).";
constexpr const char* kBacklightSettingTypeDoc =
    "The setting of the display's backlight (BacklightRec.setting).";
constexpr const char* kThreePhaseMiddleOutputDoc =
    "What the middle output terminals of a three-phase meter are fitted with.";
constexpr const char* kLoadSwitchSettingTypeDoc =
    "The setting of the meter's load switch (LoadSwitchRec.setting).";
constexpr const char* kThreePhaseFittedFlagDoc =
    "Whether an option of a three-phase meter is fitted.";

constexpr const char* kOwner = "ZarnMessage";
constexpr const char* kObjectIdType = "ObjectIdType";

// ---------------------------------------------------------------------------
// Payload records, in the order of the class body.

constexpr Field kCountFields[] = {{.name = "count", .kind = FK::U2LE}};
constexpr Field kVoltageFields[] = {{.name = "voltage", .kind = FK::U2LE}};
constexpr Field kSerialFields[] = {{.name = "serial", .kind = FK::ASCII_FULL}};
constexpr Field kBalanceFields[] = {{.name = "balance", .kind = FK::S4LE}};
constexpr Field kReadingFields[] = {
    {.name = "import_active", .kind = FK::U4LE},
    {.name = "export_active", .kind = FK::U4LE},
    {.name = "import_reactive", .kind = FK::U4LE},
    {.name = "export_reactive", .kind = FK::U4LE},
};
constexpr Field kTokenFields[] = {{.name = "token", .kind = FK::ASCII, .size = 20}};
constexpr Field kU1ValueFields[] = {{.name = "value", .kind = FK::U1}};
constexpr Field kHardwareConfigurationFields[] = {
    {.name = "meter_type", .kind = FK::BITS, .size = 1, .enum_name = "ThreePhaseMeterType"},
    {.name = "middle_output_terminals", .kind = FK::BITS, .size = 1, .enum_name = "ThreePhaseMiddleOutput"},
    {.name = "disconnect_switch", .kind = FK::BITS, .size = 1, .enum_name = "ThreePhaseFittedFlag"},
    {.name = "gsm_communications", .kind = FK::BITS, .size = 1, .enum_name = "ThreePhaseFittedFlag"},
    {.name = "real_time_clock", .kind = FK::BITS, .size = 1, .enum_name = "ThreePhaseFittedFlag"},
    {.name = "magnetic_detection", .kind = FK::BITS, .size = 1, .enum_name = "ThreePhaseFittedFlag"},
    {.name = "terminal_cover_tamper_switch", .kind = FK::BITS, .size = 1, .enum_name = "ThreePhaseFittedFlag"},
    {.name = "top_cover_tamper_switch", .kind = FK::BITS, .size = 1, .enum_name = "ThreePhaseFittedFlag"},
    {.name = "unused", .kind = FK::BYTES, .size = 3},
};
constexpr Field kLoadSwitchFields[] = {{.name = "setting", .kind = FK::U1, .enum_name = "LoadSwitchSettingType"}};
constexpr Field kTransactionDetailsFields[] = {
    {.name = "undecoded_bytes", .kind = FK::BYTES, .size = 8},
    {.name = "payment_time", .kind = FK::U4LE},
    {.name = "payment_value", .kind = FK::S4LE},
};
constexpr Field kCsqNetOpFields[] = {
    {.name = "network_operator", .kind = FK::BITS, .size = 3},
    {.name = "csq", .kind = FK::BITS, .size = 5},
};
constexpr Field kThresholdMaskFields[] = {
    {.name = "rate8", .kind = FK::BITS, .size = 1, .as_bool = true},
    {.name = "rate7", .kind = FK::BITS, .size = 1, .as_bool = true},
    {.name = "rate6", .kind = FK::BITS, .size = 1, .as_bool = true},
    {.name = "rate5", .kind = FK::BITS, .size = 1, .as_bool = true},
    {.name = "rate4", .kind = FK::BITS, .size = 1, .as_bool = true},
    {.name = "rate3", .kind = FK::BITS, .size = 1, .as_bool = true},
    {.name = "rate2", .kind = FK::BITS, .size = 1, .as_bool = true},
    {.name = "rate1", .kind = FK::BITS, .size = 1, .as_bool = true},
};
constexpr Field kFlagFields[] = {{.name = "enabled_flag", .kind = FK::U1}};
constexpr Field kFirmwareFields[] = {{.name = "version_bytes", .kind = FK::U1_LIST}};
constexpr Field kU4leValueFields[] = {{.name = "value", .kind = FK::U4LE}};
constexpr Field kHardwareFields[] = {{.name = "hardware", .kind = FK::ASCII_FULL}};
constexpr Field kBacklightFields[] = {{.name = "setting", .kind = FK::U1, .enum_name = "BacklightSettingType"}};
constexpr Field kTimeSwitchFields[] = {{.name = "switch_settings", .kind = FK::BYTES, .size = 80}};
constexpr Field kThresholdValuesFields[] = {
    {.name = "th1", .kind = FK::U2LE}, {.name = "th2", .kind = FK::U2LE}, {.name = "th3", .kind = FK::U2LE},
    {.name = "th4", .kind = FK::U2LE}, {.name = "th5", .kind = FK::U2LE}, {.name = "th6", .kind = FK::U2LE},
    {.name = "th7", .kind = FK::U2LE},
};
constexpr Field kTimeFields[] = {
    {.name = "year", .kind = FK::U1},
    {.name = "month", .kind = FK::U1},
    {.name = "date", .kind = FK::U1},
    {.name = "hour", .kind = FK::U1},
    {.name = "minute", .kind = FK::U1},
    {.name = "second", .kind = FK::U1},
    {.name = "day_of_week", .kind = FK::U1, .enum_name = "DayOfWeekType"},
};
constexpr Field kDefaultFields[] = {{.name = "payload", .kind = FK::BYTES_FULL}};
constexpr Field kPowerFields[] = {{.name = "power", .kind = FK::U2LE}};

#define ZARN_PAYLOAD(cls, field_table, doc_text)                                                         \
    Record {                                                                                            \
        .name = #cls, .qualname = "ZarnMessage." #cls, .owner = kOwner, .owner_attr = #cls, .params = {}, \
        .root_fallback = false, .init_links_first = true, .fields = field_table, .doc = doc_text,        \
        .write_names_class = true                                                                       \
    }

// The payload records as written, in the order of the class body; module_records
// below indexes them.
constexpr Record kPayloadTables[] = {
    ZARN_PAYLOAD(MonetaryInfoTransactionCountRec, kCountFields, kMonetaryInfoTransactionCountRecDoc),
    ZARN_PAYLOAD(ThreePhaseInstantaneousVoltageL1Rec, kVoltageFields, kThreePhaseInstantaneousVoltageL1RecDoc),
    ZARN_PAYLOAD(SerialRec, kSerialFields, kSerialRecDoc),
    ZARN_PAYLOAD(PrepayBalanceRec, kBalanceFields, kPrepayBalanceRecDoc),
    ZARN_PAYLOAD(ReadingRec, kReadingFields, kReadingDoc),
    ZARN_PAYLOAD(PrepayTokenSendRec, kTokenFields, kPrepayTokenSendRecDoc),
    ZARN_PAYLOAD(U1ValueRec, kU1ValueFields, kU1ValueRecDoc),
    ZARN_PAYLOAD(ThreePhaseHardwareConfigurationRec, kHardwareConfigurationFields, kHardwareConfigurationDoc),
    ZARN_PAYLOAD(LoadSwitchRec, kLoadSwitchFields, kLoadSwitchRecDoc),
    ZARN_PAYLOAD(MonetaryInfoTransactionDetailsRec, kTransactionDetailsFields, kTransactionDetailsDoc),
    ZARN_PAYLOAD(CsqNetOpRec, kCsqNetOpFields, kCsqNetOpRecDoc),
    ZARN_PAYLOAD(TariffThresholdMaskRec, kThresholdMaskFields, kTariffThresholdMaskRecDoc),
    ZARN_PAYLOAD(ThreePhaseInstantaneousVoltageL3Rec, kVoltageFields, kThreePhaseInstantaneousVoltageL3RecDoc),
    ZARN_PAYLOAD(FlagRec, kFlagFields, kFlagRecDoc),
    ZARN_PAYLOAD(InstantaneousVoltageRec, kVoltageFields, kInstantaneousVoltageRecDoc),
    ZARN_PAYLOAD(FirmwareRec, kFirmwareFields, kFirmwareRecDoc),
    ZARN_PAYLOAD(ThreePhaseInstantaneousVoltageL2Rec, kVoltageFields, kThreePhaseInstantaneousVoltageL2RecDoc),
    ZARN_PAYLOAD(U4leValueRec, kU4leValueFields, kU4leValueRecDoc),
    ZARN_PAYLOAD(HardwareRec, kHardwareFields, kHardwareRecDoc),
    ZARN_PAYLOAD(BacklightRec, kBacklightFields, kBacklightRecDoc),
    ZARN_PAYLOAD(TariffTimeSwitchSettingsRec, kTimeSwitchFields, kTariffTimeSwitchSettingsRecDoc),
    ZARN_PAYLOAD(TariffThresholdValuesRec, kThresholdValuesFields, kTariffThresholdValuesRecDoc),
    ZARN_PAYLOAD(TimeRec, kTimeFields, kTimeRecDoc),
    ZARN_PAYLOAD(DefaultRec, kDefaultFields, kDefaultRecDoc),
    ZARN_PAYLOAD(InstantaneousActivePowerRec, kPowerFields, kInstantaneousActivePowerRecDoc),
};

#undef ZARN_PAYLOAD

// ---------------------------------------------------------------------------
// The message's own constructor: the links first, the root falling back to the
// message itself, then the two parameters.

constexpr const char* kMessageParams[] = {"len_message", "object_id"};
constexpr const char* kMessageInitParams[] = {"self", "len_message", "object_id", "_io", "_parent", "_root"};

// The module's records: the message, then the payload records nested in its class.
constexpr auto kModuleRecords = module_records(
    Record{
        .name = "ZarnMessage",
        .qualname = "ZarnMessage",
        .owner = kOwner,
        .owner_attr = nullptr,
        .params = kMessageParams,
        .root_fallback = true,
        .init_links_first = true,
        .fields = {},
        .doc = kMessageDoc,
        .write_names_class = true,
    },
    kPayloadTables);
constexpr const Record& kMessageRecord = kModuleRecords[0];
constexpr size_t kNumRecords = std::size(kPayloadTables);
// The payload records, as indexed: a case's record is its place here.
constexpr std::span<const Record, kNumRecords> kRecords = std::span(kModuleRecords).subspan<1>();

template <size_t... I>
constexpr std::array<RecordMethods, sizeof...(I)> payload_methods(std::index_sequence<I...>) {
    return {record_methods(kRecords[I], kLinkParams)...};
}
constexpr auto kRecordMethods = payload_methods(std::make_index_sequence<kNumRecords>{});

// The record of each case, by index into kRecords.
constexpr int record_index(const char* name) {
    for (size_t i = 0; i < kNumRecords; ++i) {
        if (std::string_view(kRecords[i].name) == name) return static_cast<int>(i);
    }
    return -1;
}
// DefaultRec: the record of every identifier without a case.
constexpr int kDefaultRecord = record_index("DefaultRec");
static_assert(kDefaultRecord >= 0);
template <size_t... I>
constexpr std::array<int, sizeof...(I)> case_records(std::index_sequence<I...>) {
    return {record_index(kCases[I].record)...};
}
constexpr auto kCaseRecord = case_records(std::make_index_sequence<std::size(kCases)>{});

constexpr bool cases_resolved() {
    for (int r : kCaseRecord) {
        if (r < 0) return false;
    }
    return true;
}
static_assert(cases_resolved());

// ---------------------------------------------------------------------------
// What the module knows at load time about the objects it created, so that a
// case can be chosen without lookups while they are unchanged, as their watches in
// the module state tell: the message class as the owner, ObjectIdType and its
// metaclass as the module's enumerations, the payload classes as its records.

// The module's data.
struct Dispatch {
    bool enabled = false;
    PyObject* owner_name = nullptr;  // interned "ZarnMessage" (owned by the module state)
    Ref message_cls;
    Ref id_enum;
    // Their metaclasses, held as the two are.
    Ref message_meta;
    Ref id_enum_meta;
    int id_enum_index = 0;  // ObjectIdType's among the module's enumerations (State::enum_watch)
    // ObjectIdType's members, in definition order: a tuple, which holds the keys of
    // `member_case`.
    Ref members;
    // Case member -> index of the first case that names it.
    std::unordered_map<PyObject*, int> member_case;
    // Payload record classes, and whether calling one, while it is unchanged, comes
    // down to allocating it and running its __init__.
    std::array<Ref, kNumRecords> record_cls;
    bool record_new_generic[kNumRecords] = {};

    template <class Each>
    void refs(Each&& each) {
        for (Ref* r : {&message_cls, &id_enum, &message_meta, &id_enum_meta, &members}) each(*r);
        for (Ref& r : record_cls) each(r);
    }
};

const Dispatch& dispatch_of(State* st) {
    const Dispatch& d = module_data<Dispatch>(st);
    if (!d.message_cls) {
        PyErr_SetString(PyExc_RuntimeError, "zarn_message: module state is gone");
        fail();
    }
    return d;
}

// True while ZarnMessage in the module namespace, its ObjectIdType and the
// members reachable from it are still those seen at load: every lookup a case
// test makes then gives the known object without running caller code.
bool names_unchanged(Call& c, const Dispatch& d) {
    if (!d.enabled) return false;
    // Found without a call (dict_get_seen): in a namespace with a key other than a
    // str, a lookup may run that key's __eq__, and the full road then makes each
    // lookup as the Python code does.
    PyObject* cls = dict_get_seen(c.st, c.globals, d.owner_name);
    // The message class, unchanged, of the metaclass `type`, which nobody can change.
    if (!owner_unchanged(c.st, cls) || Py_TYPE(cls) != &PyType_Type) {
        if (!cls) PyErr_Clear();  // the full road looks it up again and reports
        return false;
    }
    PyObject* en = d.id_enum.get();
    if (!watch_holds(c.st->enum_watch[d.id_enum_index], en) ||
        !watch_holds(c.st->enum_meta_watch, reinterpret_cast<PyObject*>(Py_TYPE(en))))
        return false;
    return reinterpret_cast<PyTypeObject*>(en)->tp_richcompare == PyBaseObject_Type.tp_richcompare;
}

// Built-in types whose values are never equal to an enumeration member that
// compares by identity, and whose comparison with one runs no caller code.
bool never_equal_type(PyTypeObject* t) {
    return t == &PyLong_Type || t == &PyBool_Type || t == Py_TYPE(Py_None) || t == &PyBytes_Type ||
           t == &PyUnicode_Type;
}

struct Choice {
    int record;   // index into kRecords
    bool known;   // chosen from the load-time table: the names are unchanged
};

// The one dispatch of the message's operations: tries the cases in table order,
// each with fresh lookups of ZarnMessage.ObjectIdType.<member> and `on == member`
// (`on` on the left) and its truth value; the first true one wins, DefaultRec
// otherwise. Errors of any lookup or test end the operation.
Choice choose(Call& c, const Dispatch& d, PyObject* on) {
    PyTypeObject* t = Py_TYPE(on);
    const bool member = d.enabled && t == reinterpret_cast<PyTypeObject*>(d.id_enum.get());
    if ((member || never_equal_type(t)) && names_unchanged(c, d)) {
        if (member) {
            auto it = d.member_case.find(on);
            if (it != d.member_case.end()) return {kCaseRecord[static_cast<size_t>(it->second)], true};
        }
        return {kDefaultRecord, true};
    }
    PyObject* en_name = intern(c.st, kObjectIdType);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        Ref cls = global(c, d.owner_name);
        Ref en = getattr(cls.get(), en_name);
        Ref m = getattr(en.get(), intern(c.st, kCases[i].member));
        if (compare(on, m.get(), Py_EQ)) return {kCaseRecord[i], false};
    }
    return {kDefaultRecord, false};
}

// ---------------------------------------------------------------------------
// The message's operations.

// The payload record whose engine method `m` is, when `m`, looked up on the payload
// of a message of this module's own class, is one of this module's functions `impl`:
// running the engine on it then is what the call would do. NULL otherwise.
const Record* payload_method(Call& c, const Dispatch& d, PyObject* self, const Method& m, Impl impl) {
    // Near the recursion limit the method is called, a level of its own, as its call
    // in the plain code is a frame (recursion.hpp).
    if (Py_TYPE(self) != reinterpret_cast<PyTypeObject*>(d.message_cls.get()) || c.near_limit) return nullptr;
    const MethodDef* def = m.own(c.st);
    return def && def->impl == impl ? static_cast<const Record*>(def->data) : nullptr;
}

void read_payload(Call& c, const Dispatch& d, const Choice& ch);

PyObject* message_read(Call& c) {
    const Names& n = c.n();
    PyObject* self = c.a[0];
    const Dispatch& d = dispatch_of(c.st);
    Choice ch{};
    // The Python method's local `_on`, held until it returns.
    Ref on;
    at_field(c, "object_id", [&] {
        on = load_field(c.st, kMessageRecord, self, n.object_id);
        ch = choose(c, d, on.get());
    });
    at_field(c, "message", [&] { read_payload(c, d, ch); });
    return Py_NewRef(Py_None);
}

// `self.message`, the record that `ch` chose, built, stored and read.
void read_payload(Call& c, const Dispatch& d, const Choice& ch) {
    const Names& n = c.n();
    PyObject* self = c.a[0];
    const Record& r = kRecords[ch.record];
    Ref rec;
    bool direct = false;
    {
        // self.message = ZarnMessage.<Class>(self._io, self, self._root): the class and
        // the arguments go once the call is made.
        Ref cls;
        if (ch.known) {
            cls = d.record_cls[ch.record].dup();
        } else {
            Ref owner = global(c, d.owner_name);
            cls = getattr(owner.get(), intern(c.st, r.name));
        }
        Ref io = load_field(c.st, kMessageRecord, self, n._io);
        Ref root = load_field(c.st, kMessageRecord, self, n._root);
        PyObject* args[] = {io.get(), self, root.get()};
        // The construction's frames, which the engine does not push, near the limit.
        if (c.near_limit) require_frames(c.ts, kConstructionFrames);
        // For a message of our own class and a payload class unchanged, calling the class
        // is its own __new__ (object's, which gives the instance the compact storage of
        // its attributes beside it) followed by the record's __init__.
        direct = ch.known && Py_TYPE(self) == reinterpret_cast<PyTypeObject*>(d.message_cls.get()) &&
                 d.record_new_generic[ch.record] && watch_holds(c.st->record_watch[r.index], cls.get());
        if (direct) {
            auto* tp = reinterpret_cast<PyTypeObject*>(cls.get());
            rec = Ref::check(tp->tp_new(tp, c.st->empty_tuple, nullptr));
            rec_init(c, r, rec.get(), args);
        } else {
            rec = Ref::check(PyObject_Vectorcall(cls.get(), args, 3, nullptr));
        }
    }
    // A store that may have run code of the caller's (the old record's finaliser)
    // leaves the read to the record's own method, looked up anew.
    const bool quiet = direct && stores_generic(c.st, kMessageRecord, self) && store_quiet(c.st, self, n.message, rec.get());
    if (!quiet) store(c.st, self, n.message, rec.get());
    // (A direct call's class is the one the module holds.)
    if (quiet && !c.near_limit && watch_holds(c.st->record_watch[r.index], d.record_cls[ch.record].get())) {
        // Nothing has run since the record was built: `self.message` is it, and its
        // `_read` is its class's, unchanged since load, which is the engine's.
        as_operation(c, r, "_read", [&] { rec_read(c, r, rec.get()); });
        return;
    }
    // The record built goes with the store, before `self.message` is taken back.
    rec.reset();
    Ref cur = getattr(self, n.message);
    const Method m = find_method(cur.get(), n._read);
    if (const Record* own = payload_method(c, d, self, m, meth_read))
        as_operation(c, *own, "_read", [&] { rec_read(c, *own, cur.get()); });
    else
        m.call(cur.get());
}

PyObject* message_fetch(Call& c) {
    const Names& n = c.n();
    PyObject* self = c.a[0];
    const Dispatch& d = dispatch_of(c.st);
    Ref on = load_field(c.st, kMessageRecord, self, n.object_id);
    choose(c, d, on.get());
    Ref msg = getattr(self, n.message);
    const Method m = find_method(msg.get(), n._fetch_instances);
    if (const Record* own = payload_method(c, d, self, m, meth_fetch)) rec_fetch(c, *own, msg.get());
    else m.call(msg.get());
    return Py_NewRef(Py_None);
}

PyObject* message_write(Call& c) {
    const Names& n = c.n();
    PyObject* self = c.a[0];
    rec_write_base(c, kMessageRecord, self, c.a[1]);
    const Dispatch& d = dispatch_of(c.st);
    Ref on;  // `_on`, held until the method returns
    at_field(c, "object_id", [&] {
        on = load_field(c.st, kMessageRecord, self, n.object_id);
        choose(c, d, on.get());
    });
    at_field(c, "message", [&] {
        // `self.message._write__seq(self._io)`: the method is taken before the stream.
        Ref msg = getattr(self, n.message);
        const Method m = find_method(msg.get(), n._write__seq);
        Ref io = load_field(c.st, kMessageRecord, self, n._io);
        if (const Record* own = payload_method(c, d, self, m, meth_write))
            as_operation(c, *own, "_write__seq", [&] { rec_write(c, *own, msg.get(), io.get()); });
        else
            m.call(msg.get(), io.get());
    });
    return Py_NewRef(Py_None);
}

// One link test of the check: `found != required`, and on a difference the
// error, with its class taken first and both values read anew.
template <class Found, class Required>
void check_link(Call& c, Found found_of, Required required_of) {
    // The two values go with the comparison, before the error takes them anew.
    const bool differ = [&] {
        Ref found = found_of();
        Ref required = required_of();
        return compare(found.get(), required.get(), Py_NE);
    }();
    if (differ) raise_inconsistent(c, "message", found_of, required_of);
}

void check_links(Call& c);

PyObject* message_check(Call& c) {
    const Names& n = c.n();
    PyObject* self = c.a[0];
    Ref on;  // `_on`, held until the method returns
    at_field(c, "object_id", [&] {
        on = getattr(self, n.object_id);
        choose(c, dispatch_of(c.st), on.get());
    });
    at_field(c, "message", [&] { check_links(c); });
    return Py_NewRef(Py_None);
}

// The payload's links: its root, then its parent.
void check_links(Call& c) {
    const Names& n = c.n();
    PyObject* self = c.a[0];
    check_link(
        c,
        [&] {
            Ref msg = getattr(self, n.message);
            return getattr(msg.get(), n._root);
        },
        [&] { return getattr(self, n._root); });
    check_link(
        c,
        [&] {
            Ref msg = getattr(self, n.message);
            return getattr(msg.get(), n._parent);
        },
        [&] { return Ref::borrow(self); });
}

constexpr MethodDef kMessageInit = {"__init__", kMessageInitParams, 3, meth_init, &kMessageRecord};
constexpr MethodDef kMessageRead = {"_read", kSelfParams, 1, message_read};
constexpr MethodDef kMessageFetch = {"_fetch_instances", kSelfParams, 1, message_fetch};
constexpr MethodDef kMessageWrite = {"_write__seq", kWriteParams, 1, message_write};
constexpr MethodDef kMessageCheck = {"_check", kSelfParams, 1, message_check};
constexpr RecordMethods kMessageMethods = {kMessageInit, kMessageRead, kMessageFetch, kMessageWrite, kMessageCheck};

// ---------------------------------------------------------------------------
// Loading

// The catalogue's members as an enumeration's items.
template <class T, size_t N>
consteval std::array<EnumItem, N> enum_items(const T (&members)[N]) {
    std::array<EnumItem, N> items{};
    for (size_t i = 0; i < N; ++i) items[i] = {members[i].name, static_cast<long>(members[i].value)};
    return items;
}
constexpr auto kObjectIdItems = enum_items(kObjectIdMembers);
constexpr auto kDayOfWeekItems = enum_items(kDayOfWeekType);
constexpr auto kThreePhaseMeterItems = enum_items(kThreePhaseMeterType);
constexpr auto kBacklightSettingItems = enum_items(kBacklightSettingType);
constexpr auto kThreePhaseMiddleOutputItems = enum_items(kThreePhaseMiddleOutput);
constexpr auto kLoadSwitchSettingItems = enum_items(kLoadSwitchSettingType);
constexpr auto kThreePhaseFittedFlagItems = enum_items(kThreePhaseFittedFlag);

// The module's enumerations, in the order of the class body.
constexpr auto kEnums = module_enums({
    {"ObjectIdType", "ZarnMessage.ObjectIdType", kObjectIdItems, kObjectIdTypeDoc},
    {"DayOfWeekType", "ZarnMessage.DayOfWeekType", kDayOfWeekItems, kDayOfWeekTypeDoc},
    {"ThreePhaseMeterType", "ZarnMessage.ThreePhaseMeterType", kThreePhaseMeterItems, kThreePhaseMeterTypeDoc},
    {"BacklightSettingType", "ZarnMessage.BacklightSettingType", kBacklightSettingItems, kBacklightSettingTypeDoc},
    {"ThreePhaseMiddleOutput", "ZarnMessage.ThreePhaseMiddleOutput", kThreePhaseMiddleOutputItems,
     kThreePhaseMiddleOutputDoc},
    {"LoadSwitchSettingType", "ZarnMessage.LoadSwitchSettingType", kLoadSwitchSettingItems,
     kLoadSwitchSettingTypeDoc},
    {"ThreePhaseFittedFlag", "ZarnMessage.ThreePhaseFittedFlag", kThreePhaseFittedFlagItems,
     kThreePhaseFittedFlagDoc},
});

// Records what dispatch may rely on while the objects stay as they are now.
void prepare_dispatch(PyObject* module, PyObject* cls) {
    State* st = state_of(module);
    Dispatch& d = module_data<Dispatch>(st);
    d.owner_name = intern(st, kOwner);
    Ref en = getattr(cls, intern(st, kObjectIdType));
    d.message_cls = Ref::borrow(cls);
    d.id_enum = en.dup();
    d.message_meta = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(cls)));
    d.id_enum_meta = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(en.get())));
    bool watched = false;  // ObjectIdType is one of the module's enumerations, watched
    for (int i = 0; i < st->n_enums; ++i) {
        if (st->enums[i] == en.get()) {
            d.id_enum_index = i;
            watched = true;
        }
    }

    const Py_ssize_t nmembers = static_cast<Py_ssize_t>(std::size(kObjectIdMembers));
    d.members = Ref::check(PyTuple_New(nmembers));
    bool plain = PyType_Check(en.get());
    for (Py_ssize_t i = 0; i < nmembers; ++i) {
        PyObject* m = PyObject_GetAttrString(en.get(), kObjectIdMembers[i].name);
        if (!m) fail();
        plain = plain && Py_TYPE(m) == reinterpret_cast<PyTypeObject*>(en.get());
        PyTuple_SET_ITEM(d.members.get(), i, m);
    }
    if (plain) {
        for (size_t i = 0; i < std::size(kCases); ++i) {
            Ref m = getattr(en.get(), intern(st, kCases[i].member));
            plain = plain && Py_TYPE(m.get()) == reinterpret_cast<PyTypeObject*>(en.get());
            d.member_case.emplace(m.get(), static_cast<int>(i));  // the first case naming it wins
        }
    }

    for (size_t i = 0; i < kNumRecords; ++i) {
        d.record_cls[i] = Ref::check(PyObject_GetAttr(cls, intern(st, kRecords[i].name)));
        PyObject* rc = d.record_cls[i].get();
        Ref probe = getattr(rc, st->n._read);
        auto* tp = reinterpret_cast<PyTypeObject*>(rc);
        d.record_new_generic[i] = PyType_Check(rc) && Py_TYPE(rc) == &PyType_Type &&
                            tp->tp_new == PyBaseObject_Type.tp_new && !PyType_HasFeature(tp, Py_TPFLAGS_IS_ABSTRACT);
        // Its `_read` is the engine's for this record (the direct read relies on it).
        auto* fn = reinterpret_cast<FuncObject*>(probe.get());
        d.record_new_generic[i] = d.record_new_generic[i] && Py_TYPE(probe.get()) == st->func_type &&
                            fn->def->impl == meth_read && fn->def->data == &kRecords[i];
    }

    d.enabled = plain && watched && Py_TYPE(cls) == &PyType_Type &&
                Py_TYPE(en.get())->tp_getattro == PyType_Type.tp_getattro &&
                reinterpret_cast<PyTypeObject*>(en.get())->tp_richcompare == PyBaseObject_Type.tp_richcompare;
}

void exec(PyObject* module) {
    load_runtime(module, true);

    ClassMembers members;
    members.before = enum_members(module, kEnums);
    // The payload records, nested behind the message's methods, each registered under
    // its index for the engine's shortcuts and the dispatch's direct construction.
    for (size_t i = 0; i < kNumRecords; ++i)
        members.after.push_back(nested_record_class(module, kRecords[i], kRecordMethods[i]));

    // Without the record API: the message's methods are its own (the dispatch on
    // object_id), and the API would run the engine's on a record without fields.
    Ref cls = define_record_class(module, kMessageRecord, kMessageMethods, std::move(members), false);
    prepare_dispatch(module, cls.get());
}

constexpr const char* kModuleDoc =
    "The codec of a meter message: a default request's or response's payload, by object identifier.\n"
    "\n"
    "ZarnMessage(len_message, object_id) reads no byte of its own: its object\n"
    "identifier (a ZarnMessage.ObjectIdType member) chooses one of the payload record\n"
    "classes nested in it, which reads the payload and is kept as `message`. The value\n"
    "enumerations of those records are nested in it too.";

}  // namespace

ZARN_MODULE(zarn_message, kModuleDoc, exec, Dispatch)
