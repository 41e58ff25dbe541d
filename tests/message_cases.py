"""Tables of the message module written out by hand (the object identifier catalogue, the payload record of each
identifier, the value enumerations, one sample payload per record type) and the helpers that compare records with
them. The tests compare the module against these tables; nothing here is taken from the module itself.
"""

import enum

LINKS = {"_io", "_parent", "_root"}


def _flatten(rows):
    out = []
    for row in rows:
        if isinstance(row, list):
            out.extend(row)
        else:
            out.append(row)
    return out


FUTURE_ELEMENT_B_TOU = [("tariff_future_element_b_tou_rate_%d" % n, 0xFFF601 + n - 1) for n in range(1, 5)]
ACTIVE_ELEMENT_B_TOU = [("tariff_active_element_b_tou_rate_%d" % n, 0xFFF701 + n - 1) for n in range(1, 5)]
FUTURE_BLOCKS = [("tariff_future_block_%d_rate_%d" % (b, r), 0xFFF801 + 8 * (b - 1) + r - 1)
                 for b in range(1, 9) for r in range(1, 9)]
ACTIVE_BLOCKS = [("tariff_active_block_%d_rate_%d" % (b, r), 0xFFF901 + 8 * (b - 1) + r - 1)
                 for b in range(1, 9) for r in range(1, 9)]
QUADRANT_DEMANDS = [("reactive_energy_quadrant_%d_demand" % q, 0xD79603 + q) for q in range(1, 5)]

# (name, value) in definition order
OBJECT_IDS = _flatten([
    ("firmware_version", 0x000201),
    ("three_phase_hardware_configuration", 0x000503),
    ("instantaneous_active_power", 0x010700),
    ("three_phase_total_active_import", 0x010800),
    ("three_phase_total_active_export", 0x020800),
    ("instantaneous_reactive_power", 0x030700),
    ("three_phase_total_reactive_import", 0x030800),
    ("three_phase_total_reactive_export", 0x040800),
    ("three_phase_total_apparent_import", 0x090800),
    ("instantaneous_current", 0x0B0700),
    ("average_current", 0x0B1800),
    ("instantaneous_voltage", 0x0C0700),
    ("average_voltage", 0x0C1800),
    ("tariff_time_switch_element_a_or_single", 0x0D0000),
    ("tariff_time_switch_element_b", 0x0D00FF),
    ("instantaneous_power_factor", 0x0D0700),
    ("instantaneous_frequency", 0x0E0700),
    ("average_frequency", 0x0E1800),
    ("three_phase_total_apparent_export", 0x100800),
    ("element_a_instantaneous_active_power_import", 0x150700),
    ("three_phase_instantaneous_voltage_l1", 0x200700),
    ("element_b_instantaneous_active_power_import", 0x290700),
    ("three_phase_instantaneous_voltage_l2", 0x340700),
    ("three_phase_instantaneous_voltage_l3", 0x480700),
    ("serial", 0x600100),
    ("hardware_version", 0x608000),
    ("time", 0x800800),
    ("three_phase_read", 0xD7060A),
    ("three_phase_initiate_read", 0xD70A0C),
    ("active_import_demand", 0xD79600),
    ("active_export_demand", 0xD79601),
    ("reactive_import_demand", 0xD79602),
    ("reactive_export_demand", 0xD79603),
    QUADRANT_DEMANDS,
    ("three_phase_serial", 0xD7FF10),
    ("prepay_balance", 0xFFC802),
    ("prepay_token_send", 0xFFC803),
    ("tariff_active_prepayment_emergency_credit", 0xFFC805),
    ("tariff_active_prepayment_ecredit_availability", 0xFFC806),
    ("tariff_active_prepayment_debt_recovery_rate", 0xFFC807),
    ("tariff_future_prepayment_emergency_credit", 0xFFC808),
    ("tariff_future_prepayment_ecredit_availability", 0xFFC809),
    ("tariff_future_prepayment_debt_recovery_rate", 0xFFC80A),
    ("monetary_info_transaction_count", 0xFFC83E),
    ("monetary_info_transaction_details", 0xFFC840),
    ("tariff_active_gas", 0xFFC964),
    ("tariff_future_gas", 0xFFC965),
    FUTURE_ELEMENT_B_TOU,
    ACTIVE_ELEMENT_B_TOU,
    FUTURE_BLOCKS,
    ACTIVE_BLOCKS,
    ("csq_net_op", 0xFFFD1D),
    ("daylight_savings_correction_flag", 0xFFFF0B),
    ("decimal_places_displayed_in_energy_registers", 0xFFFF0C),
    ("prepay_enabled_flag", 0xFFFF0D),
    ("prepay_no_debt_recovery_when_emergency_credit_flag", 0xFFFF0E),
    ("prepay_no_standing_charge_when_power_fail_flag", 0xFFFF0F),
    ("backlight", 0xFFFF10),
    ("load_switch", 0xFFFF11),
    ("tariff_active_threshold_values", 0xFFFF1E),
    ("tariff_future_threshold_values", 0xFFFF1F),
    ("tariff_active_threshold_mask", 0xFFFF20),
    ("tariff_future_threshold_mask", 0xFFFF21),
    ("tariff_active_standing_charge", 0xFFFF22),
    ("tariff_future_standing_charge", 0xFFFF23),
    ("tariff_future_activation_datetime", 0xFFFF24),
    ("tariff_active_tou_rate", 0xFFFF2B),
    ("tariff_active_block_rate", 0xFFFF2C),
    ("tariff_active_price_index_current", 0xFFFF2D),
    ("tariff_active_price", 0xFFFF2E),
    ("event_log", 0xFFFF49),
    ("tariff_active_element_b_tou_rate", 0xFFFF4B),
    ("tariff_active_element_b_price_index_current", 0xFFFF4C),
    ("tariff_active_element_b_price", 0xFFFF4D),
    ("tariff_active_tou_flag", 0xFFFF4E),
    ("tariff_future_tou_flag", 0xFFFF4F),
    ("read_element_b", 0xFFFFF8),
    ("read_element_a", 0xFFFFFC),
])
OBJECT_ID_NAMES = [name for name, _ in OBJECT_IDS]
FAMILY_NAMES = {name for family in (QUADRANT_DEMANDS, FUTURE_ELEMENT_B_TOU, ACTIVE_ELEMENT_B_TOU, FUTURE_BLOCKS,
                                    ACTIVE_BLOCKS) for name, _ in family}

# object identifier -> payload record class, for the identifiers that have one
RECORD_OF = {name: "U4leValueRec" for family in (FUTURE_BLOCKS, ACTIVE_BLOCKS, FUTURE_ELEMENT_B_TOU,
                                                 ACTIVE_ELEMENT_B_TOU) for name, _ in family}
RECORD_OF.update({
    "firmware_version": "FirmwareRec",
    "three_phase_hardware_configuration": "ThreePhaseHardwareConfigurationRec",
    "instantaneous_active_power": "InstantaneousActivePowerRec",
    "three_phase_total_active_import": "U4leValueRec",
    "three_phase_total_active_export": "U4leValueRec",
    "three_phase_total_reactive_import": "U4leValueRec",
    "three_phase_total_reactive_export": "U4leValueRec",
    "three_phase_total_apparent_import": "U4leValueRec",
    "instantaneous_voltage": "InstantaneousVoltageRec",
    "tariff_time_switch_element_a_or_single": "TariffTimeSwitchSettingsRec",
    "tariff_time_switch_element_b": "TariffTimeSwitchSettingsRec",
    "three_phase_total_apparent_export": "U4leValueRec",
    "element_a_instantaneous_active_power_import": "InstantaneousActivePowerRec",
    "three_phase_instantaneous_voltage_l1": "ThreePhaseInstantaneousVoltageL1Rec",
    "element_b_instantaneous_active_power_import": "InstantaneousActivePowerRec",
    "three_phase_instantaneous_voltage_l2": "ThreePhaseInstantaneousVoltageL2Rec",
    "three_phase_instantaneous_voltage_l3": "ThreePhaseInstantaneousVoltageL3Rec",
    "serial": "SerialRec",
    "hardware_version": "HardwareRec",
    "time": "TimeRec",
    "three_phase_serial": "SerialRec",
    "prepay_balance": "PrepayBalanceRec",
    "prepay_token_send": "PrepayTokenSendRec",
    "tariff_active_prepayment_emergency_credit": "U4leValueRec",
    "tariff_active_prepayment_ecredit_availability": "U4leValueRec",
    "tariff_active_prepayment_debt_recovery_rate": "U4leValueRec",
    "tariff_future_prepayment_emergency_credit": "U4leValueRec",
    "tariff_future_prepayment_ecredit_availability": "U4leValueRec",
    "tariff_future_prepayment_debt_recovery_rate": "U4leValueRec",
    "monetary_info_transaction_count": "MonetaryInfoTransactionCountRec",
    "monetary_info_transaction_details": "MonetaryInfoTransactionDetailsRec",
    "tariff_active_gas": "U4leValueRec",
    "tariff_future_gas": "U4leValueRec",
    "csq_net_op": "CsqNetOpRec",
    "daylight_savings_correction_flag": "FlagRec",
    "prepay_enabled_flag": "FlagRec",
    "prepay_no_debt_recovery_when_emergency_credit_flag": "FlagRec",
    "prepay_no_standing_charge_when_power_fail_flag": "FlagRec",
    "backlight": "BacklightRec",
    "load_switch": "LoadSwitchRec",
    "tariff_active_threshold_values": "TariffThresholdValuesRec",
    "tariff_future_threshold_values": "TariffThresholdValuesRec",
    "tariff_active_threshold_mask": "TariffThresholdMaskRec",
    "tariff_future_threshold_mask": "TariffThresholdMaskRec",
    "tariff_active_standing_charge": "U4leValueRec",
    "tariff_future_standing_charge": "U4leValueRec",
    "tariff_future_activation_datetime": "U4leValueRec",
    "tariff_active_tou_rate": "U1ValueRec",
    "tariff_active_block_rate": "U1ValueRec",
    "tariff_active_price_index_current": "U1ValueRec",
    "tariff_active_price": "U4leValueRec",
    "tariff_active_element_b_tou_rate": "U1ValueRec",
    "tariff_active_element_b_price_index_current": "U1ValueRec",
    "tariff_active_element_b_price": "U4leValueRec",
    "tariff_future_tou_flag": "U1ValueRec",
    "read_element_b": "ReadingRec",
    "read_element_a": "ReadingRec",
})

# the identifiers without a record of their own, in definition order
WITHOUT_RECORD = [
    "instantaneous_reactive_power", "instantaneous_current", "average_current", "average_voltage",
    "instantaneous_power_factor", "instantaneous_frequency", "average_frequency", "three_phase_read",
    "three_phase_initiate_read", "active_import_demand", "active_export_demand", "reactive_import_demand",
    "reactive_export_demand", "reactive_energy_quadrant_1_demand", "reactive_energy_quadrant_2_demand",
    "reactive_energy_quadrant_3_demand", "reactive_energy_quadrant_4_demand",
    "decimal_places_displayed_in_energy_registers", "event_log", "tariff_active_tou_flag",
]

# the only fixed points of the order in which the identifiers with a record are tried
FIRST_CASES = ["element_b_instantaneous_active_power_import", "tariff_active_block_7_rate_5",
               "tariff_active_block_6_rate_5"]
LAST_CASES = ["monetary_info_transaction_count", "tariff_active_block_8_rate_7"]

CASES_PER_RECORD = {
    "U4leValueRec": 155, "U1ValueRec": 6, "FlagRec": 4, "InstantaneousActivePowerRec": 3,
    "TariffTimeSwitchSettingsRec": 2, "TariffThresholdValuesRec": 2, "TariffThresholdMaskRec": 2, "SerialRec": 2,
    "ReadingRec": 2, "FirmwareRec": 1, "ThreePhaseHardwareConfigurationRec": 1, "InstantaneousVoltageRec": 1,
    "ThreePhaseInstantaneousVoltageL1Rec": 1, "ThreePhaseInstantaneousVoltageL2Rec": 1,
    "ThreePhaseInstantaneousVoltageL3Rec": 1, "HardwareRec": 1, "TimeRec": 1, "PrepayBalanceRec": 1,
    "PrepayTokenSendRec": 1, "MonetaryInfoTransactionCountRec": 1, "MonetaryInfoTransactionDetailsRec": 1,
    "CsqNetOpRec": 1, "BacklightRec": 1, "LoadSwitchRec": 1,
}

# the 25 record classes in the order of the class body
RECORD_CLASSES = [
    "MonetaryInfoTransactionCountRec", "ThreePhaseInstantaneousVoltageL1Rec", "SerialRec", "PrepayBalanceRec",
    "ReadingRec", "PrepayTokenSendRec", "U1ValueRec", "ThreePhaseHardwareConfigurationRec", "LoadSwitchRec",
    "MonetaryInfoTransactionDetailsRec", "CsqNetOpRec", "TariffThresholdMaskRec",
    "ThreePhaseInstantaneousVoltageL3Rec", "FlagRec", "InstantaneousVoltageRec", "FirmwareRec",
    "ThreePhaseInstantaneousVoltageL2Rec", "U4leValueRec", "HardwareRec", "BacklightRec",
    "TariffTimeSwitchSettingsRec", "TariffThresholdValuesRec", "TimeRec", "DefaultRec",
    "InstantaneousActivePowerRec",
]
REST_OF_STREAM = {"DefaultRec": "payload", "SerialRec": "serial", "HardwareRec": "hardware",
                  "FirmwareRec": "version_bytes"}
WITH_CHECK = {"PrepayTokenSendRec", "ThreePhaseHardwareConfigurationRec", "MonetaryInfoTransactionDetailsRec",
              "FirmwareRec", "TariffTimeSwitchSettingsRec"}

BACKLIGHT = ([("normal_sp_or_always_off_3p", 0)]
             + [("n%d_seconds_turn_off_3p" % n, n) for n in range(1, 31)]
             + [("always_off_sp", 102), ("always_on_sp", 119), ("always_on_3p", 255)])

# the value enumerations in the order of the class body
VALUE_ENUMS = {
    "DayOfWeekType": [("sunday", 0), ("monday", 1), ("tuesday", 2), ("wednesday", 3), ("thursday", 4),
                      ("friday", 5), ("saturday", 6)],
    "ThreePhaseMeterType": [("vy_ct_operated", 0), ("vu_whole_current", 1)],
    "BacklightSettingType": BACKLIGHT,
    "ThreePhaseMiddleOutput": [("auxiliary_relay_fitted", 0), ("pulse_output_fitted", 1)],
    "LoadSwitchSettingType": [("normal_button_always", 0), ("no_button_prepay_mode", 102),
                              ("no_button_credit_mode", 119), ("never_button_required", 136)],
    "ThreePhaseFittedFlag": [("not_fitted", 0), ("fitted", 1)],
}

HW_FLAGS = [
    ("meter_type", "ThreePhaseMeterType"),
    ("middle_output_terminals", "ThreePhaseMiddleOutput"),
    ("disconnect_switch", "ThreePhaseFittedFlag"),
    ("gsm_communications", "ThreePhaseFittedFlag"),
    ("real_time_clock", "ThreePhaseFittedFlag"),
    ("magnetic_detection", "ThreePhaseFittedFlag"),
    ("terminal_cover_tamper_switch", "ThreePhaseFittedFlag"),
    ("top_cover_tamper_switch", "ThreePhaseFittedFlag"),
]
MASK_FLAGS = ["rate8", "rate7", "rate6", "rate5", "rate4", "rate3", "rate2", "rate1"]


class EnumRef:
    """A member of a value enumeration, named before the module is at hand: E.DayOfWeekType.tuesday."""

    def __init__(self, enum_name=None, member=None):
        self.enum_name, self.member = enum_name, member

    def __getattr__(self, name):
        if self.enum_name is None:
            return EnumRef(name)
        return EnumRef(self.enum_name, name)

    def resolve(self, message_class):
        return getattr(getattr(message_class, self.enum_name), self.member)

    def __repr__(self):
        return "%s.%s" % (self.enum_name, self.member)


E = EnumRef()


def resolved(values, message_class):
    """`values` with every EnumRef replaced by the member of `message_class` that it names."""
    return {k: (v.resolve(message_class) if isinstance(v, EnumRef) else v) for k, v in values.items()}

TOKEN = "A1B2C3D4E5F6G7H8I9J0"
SWITCH_SETTINGS = bytes(range(0x30, 0x80))

# one payload per record class, exactly as long as the record reads it, and the fields it reads into (in order)
SAMPLES = {
    "MonetaryInfoTransactionCountRec": ("0a01", {"count": 266}),
    "ThreePhaseInstantaneousVoltageL1Rec": ("0a01", {"voltage": 266}),
    "SerialRec": ("414243313233", {"serial": "ABC123"}),
    "PrepayBalanceRec": ("feffffff", {"balance": -2}),
    "ReadingRec": ("01000000 2c010000 ffffffff 00000000",
                   {"import_active": 1, "export_active": 300, "import_reactive": 4294967295, "export_reactive": 0}),
    "PrepayTokenSendRec": (TOKEN.encode().hex(), {"token": TOKEN}),
    "U1ValueRec": ("ff", {"value": 255}),
    "ThreePhaseHardwareConfigurationRec": ("a5 010203", {
        "meter_type": E.ThreePhaseMeterType.vu_whole_current,
        "middle_output_terminals": E.ThreePhaseMiddleOutput.auxiliary_relay_fitted,
        "disconnect_switch": E.ThreePhaseFittedFlag.fitted,
        "gsm_communications": E.ThreePhaseFittedFlag.not_fitted,
        "real_time_clock": E.ThreePhaseFittedFlag.not_fitted,
        "magnetic_detection": E.ThreePhaseFittedFlag.fitted,
        "terminal_cover_tamper_switch": E.ThreePhaseFittedFlag.not_fitted,
        "top_cover_tamper_switch": E.ThreePhaseFittedFlag.fitted,
        "unused": b"\x01\x02\x03",
    }),
    "LoadSwitchRec": ("88", {"setting": E.LoadSwitchSettingType.never_button_required}),
    "MonetaryInfoTransactionDetailsRec": ("8b0102030405fe07 e8030000 9cffffff", {
        "undecoded_bytes": bytes.fromhex("8b0102030405fe07"), "payment_time": 1000, "payment_value": -100}),
    "CsqNetOpRec": ("b1", {"network_operator": 5, "csq": 17}),
    "TariffThresholdMaskRec": ("05", {"rate8": False, "rate7": False, "rate6": False, "rate5": False,
                                      "rate4": False, "rate3": True, "rate2": False, "rate1": True}),
    "ThreePhaseInstantaneousVoltageL3Rec": ("0a01", {"voltage": 266}),
    "FlagRec": ("02", {"enabled_flag": 2}),
    "InstantaneousVoltageRec": ("0a01", {"voltage": 266}),
    "FirmwareRec": ("0102 03ff", {"version_bytes": [1, 2, 3, 255]}),
    "ThreePhaseInstantaneousVoltageL2Rec": ("0a01", {"voltage": 266}),
    "U4leValueRec": ("2c010000", {"value": 300}),
    "HardwareRec": ("48572d31", {"hardware": "HW-1"}),
    "BacklightRec": ("1e", {"setting": E.BacklightSettingType.n30_seconds_turn_off_3p}),
    "TariffTimeSwitchSettingsRec": (SWITCH_SETTINGS.hex(), {"switch_settings": SWITCH_SETTINGS}),
    "TariffThresholdValuesRec": ("3412 0100 0200 0300 0400 0500 ffff",
                                 {"th1": 0x1234, "th2": 1, "th3": 2, "th4": 3, "th5": 4, "th6": 5, "th7": 65535}),
    "TimeRec": ("180c1f173b3b02", {"year": 24, "month": 12, "date": 31, "hour": 23, "minute": 59, "second": 59,
                                   "day_of_week": E.DayOfWeekType.tuesday}),
    "DefaultRec": ("deadbeef00", {"payload": b"\xde\xad\xbe\xef\x00"}),
    "InstantaneousActivePowerRec": ("0a01", {"power": 266}),
}

def fields(obj):
    """The fields a record holds: everything but its links (and the runtime's modification flag)."""
    return {k: v for k, v in vars(obj).items() if k not in LINKS and k != "_dirty"}


def assert_fields(rec, expected):
    """The record holds exactly these fields, stored in this order, each of the same type and value."""
    got = fields(rec)
    assert list(got) == list(expected)
    for name, want in expected.items():
        value = got[name]
        if isinstance(want, enum.Enum):
            assert value is want, name
        else:
            assert type(value) is type(want) and value == want, (name, value)


def _self_test():
    assert len(OBJECT_IDS) == 213 and len(OBJECT_IDS) - len(FAMILY_NAMES) == 73
    assert len(RECORD_OF) == 193 and len(WITHOUT_RECORD) == 20
    assert set(RECORD_OF) | set(WITHOUT_RECORD) == set(OBJECT_ID_NAMES)
    assert [n for n in OBJECT_ID_NAMES if n in WITHOUT_RECORD] == WITHOUT_RECORD
    counts = {}
    for record in RECORD_OF.values():
        counts[record] = counts.get(record, 0) + 1
    assert counts == CASES_PER_RECORD
    assert set(FIRST_CASES + LAST_CASES) <= set(RECORD_OF)
    assert set(SAMPLES) == set(RECORD_CLASSES) and len(RECORD_CLASSES) == 25
    assert [len(v) for v in VALUE_ENUMS.values()] == [7, 2, 34, 2, 4, 2]


_self_test()
