# Plain Python message codec (a baseline for the benchmark and for differential
# tests; not part of the library).
#
# Every write starts with the struct base's step. The base would refuse a record
# it considers unchecked, so each writer resolves its own class through the
# module global first (as the base call would) and then adopts the stream
# itself.

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO
from enum import Enum


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))

class ZarnMessage(ReadWriteKaitaiStruct):
    """The layout of a ZARN message depends on the object being read. This type
    describes the messages whose structure is known: a few of them come from
    the maker's command document, most were worked out by reverse engineering
    the protocol.
    """

    class ObjectIdType(Enum):
        firmware_version = 0x000201
        three_phase_hardware_configuration = 0x000503
        instantaneous_active_power = 0x010700
        three_phase_total_active_import = 0x010800
        three_phase_total_active_export = 0x020800
        instantaneous_reactive_power = 0x030700
        three_phase_total_reactive_import = 0x030800
        three_phase_total_reactive_export = 0x040800
        three_phase_total_apparent_import = 0x090800
        instantaneous_current = 0x0B0700
        average_current = 0x0B1800
        instantaneous_voltage = 0x0C0700
        average_voltage = 0x0C1800
        tariff_time_switch_element_a_or_single = 0x0D0000
        tariff_time_switch_element_b = 0x0D00FF
        instantaneous_power_factor = 0x0D0700
        instantaneous_frequency = 0x0E0700
        average_frequency = 0x0E1800
        three_phase_total_apparent_export = 0x100800
        element_a_instantaneous_active_power_import = 0x150700
        three_phase_instantaneous_voltage_l1 = 0x200700
        element_b_instantaneous_active_power_import = 0x290700
        three_phase_instantaneous_voltage_l2 = 0x340700
        three_phase_instantaneous_voltage_l3 = 0x480700
        serial = 0x600100
        hardware_version = 0x608000
        time = 0x800800
        three_phase_read = 0xD7060A
        three_phase_initiate_read = 0xD70A0C
        active_import_demand = 0xD79600
        active_export_demand = 0xD79601
        reactive_import_demand = 0xD79602
        reactive_export_demand = 0xD79603
        reactive_energy_quadrant_1_demand = 0xD79604
        reactive_energy_quadrant_2_demand = 0xD79605
        reactive_energy_quadrant_3_demand = 0xD79606
        reactive_energy_quadrant_4_demand = 0xD79607
        three_phase_serial = 0xD7FF10
        prepay_balance = 0xFFC802
        prepay_token_send = 0xFFC803
        tariff_active_prepayment_emergency_credit = 0xFFC805
        tariff_active_prepayment_ecredit_availability = 0xFFC806
        tariff_active_prepayment_debt_recovery_rate = 0xFFC807
        tariff_future_prepayment_emergency_credit = 0xFFC808
        tariff_future_prepayment_ecredit_availability = 0xFFC809
        tariff_future_prepayment_debt_recovery_rate = 0xFFC80A
        monetary_info_transaction_count = 0xFFC83E
        monetary_info_transaction_details = 0xFFC840
        tariff_active_gas = 0xFFC964
        tariff_future_gas = 0xFFC965
        tariff_future_element_b_tou_rate_1 = 0xFFF601
        tariff_future_element_b_tou_rate_2 = 0xFFF602
        tariff_future_element_b_tou_rate_3 = 0xFFF603
        tariff_future_element_b_tou_rate_4 = 0xFFF604
        tariff_active_element_b_tou_rate_1 = 0xFFF701
        tariff_active_element_b_tou_rate_2 = 0xFFF702
        tariff_active_element_b_tou_rate_3 = 0xFFF703
        tariff_active_element_b_tou_rate_4 = 0xFFF704
        tariff_future_block_1_rate_1 = 0xFFF801
        tariff_future_block_1_rate_2 = 0xFFF802
        tariff_future_block_1_rate_3 = 0xFFF803
        tariff_future_block_1_rate_4 = 0xFFF804
        tariff_future_block_1_rate_5 = 0xFFF805
        tariff_future_block_1_rate_6 = 0xFFF806
        tariff_future_block_1_rate_7 = 0xFFF807
        tariff_future_block_1_rate_8 = 0xFFF808
        tariff_future_block_2_rate_1 = 0xFFF809
        tariff_future_block_2_rate_2 = 0xFFF80A
        tariff_future_block_2_rate_3 = 0xFFF80B
        tariff_future_block_2_rate_4 = 0xFFF80C
        tariff_future_block_2_rate_5 = 0xFFF80D
        tariff_future_block_2_rate_6 = 0xFFF80E
        tariff_future_block_2_rate_7 = 0xFFF80F
        tariff_future_block_2_rate_8 = 0xFFF810
        tariff_future_block_3_rate_1 = 0xFFF811
        tariff_future_block_3_rate_2 = 0xFFF812
        tariff_future_block_3_rate_3 = 0xFFF813
        tariff_future_block_3_rate_4 = 0xFFF814
        tariff_future_block_3_rate_5 = 0xFFF815
        tariff_future_block_3_rate_6 = 0xFFF816
        tariff_future_block_3_rate_7 = 0xFFF817
        tariff_future_block_3_rate_8 = 0xFFF818
        tariff_future_block_4_rate_1 = 0xFFF819
        tariff_future_block_4_rate_2 = 0xFFF81A
        tariff_future_block_4_rate_3 = 0xFFF81B
        tariff_future_block_4_rate_4 = 0xFFF81C
        tariff_future_block_4_rate_5 = 0xFFF81D
        tariff_future_block_4_rate_6 = 0xFFF81E
        tariff_future_block_4_rate_7 = 0xFFF81F
        tariff_future_block_4_rate_8 = 0xFFF820
        tariff_future_block_5_rate_1 = 0xFFF821
        tariff_future_block_5_rate_2 = 0xFFF822
        tariff_future_block_5_rate_3 = 0xFFF823
        tariff_future_block_5_rate_4 = 0xFFF824
        tariff_future_block_5_rate_5 = 0xFFF825
        tariff_future_block_5_rate_6 = 0xFFF826
        tariff_future_block_5_rate_7 = 0xFFF827
        tariff_future_block_5_rate_8 = 0xFFF828
        tariff_future_block_6_rate_1 = 0xFFF829
        tariff_future_block_6_rate_2 = 0xFFF82A
        tariff_future_block_6_rate_3 = 0xFFF82B
        tariff_future_block_6_rate_4 = 0xFFF82C
        tariff_future_block_6_rate_5 = 0xFFF82D
        tariff_future_block_6_rate_6 = 0xFFF82E
        tariff_future_block_6_rate_7 = 0xFFF82F
        tariff_future_block_6_rate_8 = 0xFFF830
        tariff_future_block_7_rate_1 = 0xFFF831
        tariff_future_block_7_rate_2 = 0xFFF832
        tariff_future_block_7_rate_3 = 0xFFF833
        tariff_future_block_7_rate_4 = 0xFFF834
        tariff_future_block_7_rate_5 = 0xFFF835
        tariff_future_block_7_rate_6 = 0xFFF836
        tariff_future_block_7_rate_7 = 0xFFF837
        tariff_future_block_7_rate_8 = 0xFFF838
        tariff_future_block_8_rate_1 = 0xFFF839
        tariff_future_block_8_rate_2 = 0xFFF83A
        tariff_future_block_8_rate_3 = 0xFFF83B
        tariff_future_block_8_rate_4 = 0xFFF83C
        tariff_future_block_8_rate_5 = 0xFFF83D
        tariff_future_block_8_rate_6 = 0xFFF83E
        tariff_future_block_8_rate_7 = 0xFFF83F
        tariff_future_block_8_rate_8 = 0xFFF840
        tariff_active_block_1_rate_1 = 0xFFF901
        tariff_active_block_1_rate_2 = 0xFFF902
        tariff_active_block_1_rate_3 = 0xFFF903
        tariff_active_block_1_rate_4 = 0xFFF904
        tariff_active_block_1_rate_5 = 0xFFF905
        tariff_active_block_1_rate_6 = 0xFFF906
        tariff_active_block_1_rate_7 = 0xFFF907
        tariff_active_block_1_rate_8 = 0xFFF908
        tariff_active_block_2_rate_1 = 0xFFF909
        tariff_active_block_2_rate_2 = 0xFFF90A
        tariff_active_block_2_rate_3 = 0xFFF90B
        tariff_active_block_2_rate_4 = 0xFFF90C
        tariff_active_block_2_rate_5 = 0xFFF90D
        tariff_active_block_2_rate_6 = 0xFFF90E
        tariff_active_block_2_rate_7 = 0xFFF90F
        tariff_active_block_2_rate_8 = 0xFFF910
        tariff_active_block_3_rate_1 = 0xFFF911
        tariff_active_block_3_rate_2 = 0xFFF912
        tariff_active_block_3_rate_3 = 0xFFF913
        tariff_active_block_3_rate_4 = 0xFFF914
        tariff_active_block_3_rate_5 = 0xFFF915
        tariff_active_block_3_rate_6 = 0xFFF916
        tariff_active_block_3_rate_7 = 0xFFF917
        tariff_active_block_3_rate_8 = 0xFFF918
        tariff_active_block_4_rate_1 = 0xFFF919
        tariff_active_block_4_rate_2 = 0xFFF91A
        tariff_active_block_4_rate_3 = 0xFFF91B
        tariff_active_block_4_rate_4 = 0xFFF91C
        tariff_active_block_4_rate_5 = 0xFFF91D
        tariff_active_block_4_rate_6 = 0xFFF91E
        tariff_active_block_4_rate_7 = 0xFFF91F
        tariff_active_block_4_rate_8 = 0xFFF920
        tariff_active_block_5_rate_1 = 0xFFF921
        tariff_active_block_5_rate_2 = 0xFFF922
        tariff_active_block_5_rate_3 = 0xFFF923
        tariff_active_block_5_rate_4 = 0xFFF924
        tariff_active_block_5_rate_5 = 0xFFF925
        tariff_active_block_5_rate_6 = 0xFFF926
        tariff_active_block_5_rate_7 = 0xFFF927
        tariff_active_block_5_rate_8 = 0xFFF928
        tariff_active_block_6_rate_1 = 0xFFF929
        tariff_active_block_6_rate_2 = 0xFFF92A
        tariff_active_block_6_rate_3 = 0xFFF92B
        tariff_active_block_6_rate_4 = 0xFFF92C
        tariff_active_block_6_rate_5 = 0xFFF92D
        tariff_active_block_6_rate_6 = 0xFFF92E
        tariff_active_block_6_rate_7 = 0xFFF92F
        tariff_active_block_6_rate_8 = 0xFFF930
        tariff_active_block_7_rate_1 = 0xFFF931
        tariff_active_block_7_rate_2 = 0xFFF932
        tariff_active_block_7_rate_3 = 0xFFF933
        tariff_active_block_7_rate_4 = 0xFFF934
        tariff_active_block_7_rate_5 = 0xFFF935
        tariff_active_block_7_rate_6 = 0xFFF936
        tariff_active_block_7_rate_7 = 0xFFF937
        tariff_active_block_7_rate_8 = 0xFFF938
        tariff_active_block_8_rate_1 = 0xFFF939
        tariff_active_block_8_rate_2 = 0xFFF93A
        tariff_active_block_8_rate_3 = 0xFFF93B
        tariff_active_block_8_rate_4 = 0xFFF93C
        tariff_active_block_8_rate_5 = 0xFFF93D
        tariff_active_block_8_rate_6 = 0xFFF93E
        tariff_active_block_8_rate_7 = 0xFFF93F
        tariff_active_block_8_rate_8 = 0xFFF940
        csq_net_op = 0xFFFD1D
        daylight_savings_correction_flag = 0xFFFF0B
        decimal_places_displayed_in_energy_registers = 0xFFFF0C
        prepay_enabled_flag = 0xFFFF0D
        prepay_no_debt_recovery_when_emergency_credit_flag = 0xFFFF0E
        prepay_no_standing_charge_when_power_fail_flag = 0xFFFF0F
        backlight = 0xFFFF10
        load_switch = 0xFFFF11
        tariff_active_threshold_values = 0xFFFF1E
        tariff_future_threshold_values = 0xFFFF1F
        tariff_active_threshold_mask = 0xFFFF20
        tariff_future_threshold_mask = 0xFFFF21
        tariff_active_standing_charge = 0xFFFF22
        tariff_future_standing_charge = 0xFFFF23
        tariff_future_activation_datetime = 0xFFFF24
        tariff_active_tou_rate = 0xFFFF2B
        tariff_active_block_rate = 0xFFFF2C
        tariff_active_price_index_current = 0xFFFF2D
        tariff_active_price = 0xFFFF2E
        event_log = 0xFFFF49
        tariff_active_element_b_tou_rate = 0xFFFF4B
        tariff_active_element_b_price_index_current = 0xFFFF4C
        tariff_active_element_b_price = 0xFFFF4D
        tariff_active_tou_flag = 0xFFFF4E
        tariff_future_tou_flag = 0xFFFF4F
        read_element_b = 0xFFFFF8
        read_element_a = 0xFFFFFC

    class DayOfWeekType(Enum):
        sunday = 0
        monday = 1
        tuesday = 2
        wednesday = 3
        thursday = 4
        friday = 5
        saturday = 6

    class ThreePhaseMeterType(Enum):
        vy_ct_operated = 0
        vu_whole_current = 1

    class BacklightSettingType(Enum):
        normal_sp_or_always_off_3p = 0
        n1_seconds_turn_off_3p = 1
        n2_seconds_turn_off_3p = 2
        n3_seconds_turn_off_3p = 3
        n4_seconds_turn_off_3p = 4
        n5_seconds_turn_off_3p = 5
        n6_seconds_turn_off_3p = 6
        n7_seconds_turn_off_3p = 7
        n8_seconds_turn_off_3p = 8
        n9_seconds_turn_off_3p = 9
        n10_seconds_turn_off_3p = 10
        n11_seconds_turn_off_3p = 11
        n12_seconds_turn_off_3p = 12
        n13_seconds_turn_off_3p = 13
        n14_seconds_turn_off_3p = 14
        n15_seconds_turn_off_3p = 15
        n16_seconds_turn_off_3p = 16
        n17_seconds_turn_off_3p = 17
        n18_seconds_turn_off_3p = 18
        n19_seconds_turn_off_3p = 19
        n20_seconds_turn_off_3p = 20
        n21_seconds_turn_off_3p = 21
        n22_seconds_turn_off_3p = 22
        n23_seconds_turn_off_3p = 23
        n24_seconds_turn_off_3p = 24
        n25_seconds_turn_off_3p = 25
        n26_seconds_turn_off_3p = 26
        n27_seconds_turn_off_3p = 27
        n28_seconds_turn_off_3p = 28
        n29_seconds_turn_off_3p = 29
        n30_seconds_turn_off_3p = 30
        always_off_sp = 102
        always_on_sp = 119
        always_on_3p = 255

    class ThreePhaseMiddleOutput(Enum):
        auxiliary_relay_fitted = 0
        pulse_output_fitted = 1

    class LoadSwitchSettingType(Enum):
        normal_button_always = 0
        no_button_prepay_mode = 102
        no_button_credit_mode = 119
        never_button_required = 136

    class ThreePhaseFittedFlag(Enum):
        not_fitted = 0
        fitted = 1

    def __init__(self, len_message, object_id, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self
        self.len_message = len_message
        self.object_id = object_id

    def _read(self):
        _on = self.object_id
        if _on == ZarnMessage.ObjectIdType.element_b_instantaneous_active_power_import:
            self.message = ZarnMessage.InstantaneousActivePowerRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.firmware_version:
            self.message = ZarnMessage.FirmwareRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_hardware_configuration:
            self.message = ZarnMessage.ThreePhaseHardwareConfigurationRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.instantaneous_active_power:
            self.message = ZarnMessage.InstantaneousActivePowerRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_active_import:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_active_export:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_reactive_import:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_reactive_export:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_apparent_import:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.instantaneous_voltage:
            self.message = ZarnMessage.InstantaneousVoltageRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_time_switch_element_a_or_single:
            self.message = ZarnMessage.TariffTimeSwitchSettingsRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_time_switch_element_b:
            self.message = ZarnMessage.TariffTimeSwitchSettingsRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_apparent_export:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.element_a_instantaneous_active_power_import:
            self.message = ZarnMessage.InstantaneousActivePowerRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l1:
            self.message = ZarnMessage.ThreePhaseInstantaneousVoltageL1Rec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l2:
            self.message = ZarnMessage.ThreePhaseInstantaneousVoltageL2Rec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l3:
            self.message = ZarnMessage.ThreePhaseInstantaneousVoltageL3Rec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.serial:
            self.message = ZarnMessage.SerialRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.hardware_version:
            self.message = ZarnMessage.HardwareRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.time:
            self.message = ZarnMessage.TimeRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.three_phase_serial:
            self.message = ZarnMessage.SerialRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.prepay_balance:
            self.message = ZarnMessage.PrepayBalanceRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.prepay_token_send:
            self.message = ZarnMessage.PrepayTokenSendRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_emergency_credit:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_ecredit_availability:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_debt_recovery_rate:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_emergency_credit:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_ecredit_availability:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_debt_recovery_rate:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.monetary_info_transaction_details:
            self.message = ZarnMessage.MonetaryInfoTransactionDetailsRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_gas:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_gas:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_1:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_2:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_3:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_4:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_5:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_6:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_8:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.csq_net_op:
            self.message = ZarnMessage.CsqNetOpRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.daylight_savings_correction_flag:
            self.message = ZarnMessage.FlagRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.prepay_enabled_flag:
            self.message = ZarnMessage.FlagRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.prepay_no_debt_recovery_when_emergency_credit_flag:
            self.message = ZarnMessage.FlagRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.prepay_no_standing_charge_when_power_fail_flag:
            self.message = ZarnMessage.FlagRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.backlight:
            self.message = ZarnMessage.BacklightRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.load_switch:
            self.message = ZarnMessage.LoadSwitchRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_threshold_values:
            self.message = ZarnMessage.TariffThresholdValuesRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_threshold_values:
            self.message = ZarnMessage.TariffThresholdValuesRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_threshold_mask:
            self.message = ZarnMessage.TariffThresholdMaskRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_threshold_mask:
            self.message = ZarnMessage.TariffThresholdMaskRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_standing_charge:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_standing_charge:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_activation_datetime:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_tou_rate:
            self.message = ZarnMessage.U1ValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_rate:
            self.message = ZarnMessage.U1ValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_price_index_current:
            self.message = ZarnMessage.U1ValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_price:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate:
            self.message = ZarnMessage.U1ValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_price_index_current:
            self.message = ZarnMessage.U1ValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_price:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_tou_flag:
            self.message = ZarnMessage.U1ValueRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.read_element_b:
            self.message = ZarnMessage.ReadingRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.read_element_a:
            self.message = ZarnMessage.ReadingRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.monetary_info_transaction_count:
            self.message = ZarnMessage.MonetaryInfoTransactionCountRec(self._io, self, self._root)
            self.message._read()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_7:
            self.message = ZarnMessage.U4leValueRec(self._io, self, self._root)
            self.message._read()
        else:
            self.message = ZarnMessage.DefaultRec(self._io, self, self._root)
            self.message._read()

    def _fetch_instances(self):
        _on = self.object_id
        if _on == ZarnMessage.ObjectIdType.element_b_instantaneous_active_power_import:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.firmware_version:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_hardware_configuration:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.instantaneous_active_power:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_active_import:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_active_export:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_reactive_import:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_reactive_export:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_apparent_import:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.instantaneous_voltage:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_time_switch_element_a_or_single:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_time_switch_element_b:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_apparent_export:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.element_a_instantaneous_active_power_import:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.serial:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.hardware_version:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.time:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.three_phase_serial:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.prepay_balance:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.prepay_token_send:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_emergency_credit:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_ecredit_availability:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_debt_recovery_rate:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_emergency_credit:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_ecredit_availability:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_debt_recovery_rate:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.monetary_info_transaction_details:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_gas:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_gas:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_7:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_1:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_2:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_3:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_4:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_5:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_6:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_8:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.csq_net_op:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.daylight_savings_correction_flag:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.prepay_enabled_flag:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.prepay_no_debt_recovery_when_emergency_credit_flag:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.prepay_no_standing_charge_when_power_fail_flag:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.backlight:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.load_switch:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_threshold_values:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_threshold_values:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_threshold_mask:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_threshold_mask:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_standing_charge:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_standing_charge:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_activation_datetime:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_tou_rate:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_rate:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_price_index_current:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_price:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_price_index_current:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_price:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_future_tou_flag:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.read_element_b:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.read_element_a:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.monetary_info_transaction_count:
            self.message._fetch_instances()
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_7:
            self.message._fetch_instances()
        else:
            self.message._fetch_instances()

    def _write__seq(self, io=None):
        ZarnMessage
        if io is not None:
            self._io = io
        _on = self.object_id
        if _on == ZarnMessage.ObjectIdType.element_b_instantaneous_active_power_import:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.firmware_version:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_hardware_configuration:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.instantaneous_active_power:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_active_import:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_active_export:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_reactive_import:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_reactive_export:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_apparent_import:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.instantaneous_voltage:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_time_switch_element_a_or_single:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_time_switch_element_b:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_apparent_export:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.element_a_instantaneous_active_power_import:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.serial:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.hardware_version:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.time:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.three_phase_serial:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.prepay_balance:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.prepay_token_send:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_emergency_credit:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_ecredit_availability:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_debt_recovery_rate:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_emergency_credit:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_ecredit_availability:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_debt_recovery_rate:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.monetary_info_transaction_details:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_gas:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_gas:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_7:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_1:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_2:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_3:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_4:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_5:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_6:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_8:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.csq_net_op:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.daylight_savings_correction_flag:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.prepay_enabled_flag:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.prepay_no_debt_recovery_when_emergency_credit_flag:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.prepay_no_standing_charge_when_power_fail_flag:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.backlight:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.load_switch:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_threshold_values:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_threshold_values:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_threshold_mask:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_threshold_mask:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_standing_charge:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_standing_charge:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_activation_datetime:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_tou_rate:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_rate:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_price_index_current:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_price:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_price_index_current:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_price:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_tou_flag:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.read_element_b:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.read_element_a:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.monetary_info_transaction_count:
            self.message._write__seq(self._io)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_7:
            self.message._write__seq(self._io)
        else:
            self.message._write__seq(self._io)

    def _check(self):
        _on = self.object_id
        if _on == ZarnMessage.ObjectIdType.element_b_instantaneous_active_power_import:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.firmware_version:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_hardware_configuration:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.instantaneous_active_power:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_active_import:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_active_export:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_reactive_import:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_reactive_export:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_apparent_import:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.instantaneous_voltage:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_time_switch_element_a_or_single:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_time_switch_element_b:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_total_apparent_export:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.element_a_instantaneous_active_power_import:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_instantaneous_voltage_l3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.serial:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.hardware_version:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.time:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.three_phase_serial:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.prepay_balance:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.prepay_token_send:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_emergency_credit:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_ecredit_availability:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_prepayment_debt_recovery_rate:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_emergency_credit:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_ecredit_availability:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_prepayment_debt_recovery_rate:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.monetary_info_transaction_details:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_gas:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_gas:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_element_b_tou_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_1_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_2_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_3_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_4_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_5_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_6_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_7_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_block_8_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_1_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_2_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_3_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_4_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_5_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_6_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_7_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_1:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_2:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_3:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_4:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_5:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_6:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_8:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.csq_net_op:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.daylight_savings_correction_flag:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.prepay_enabled_flag:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.prepay_no_debt_recovery_when_emergency_credit_flag:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.prepay_no_standing_charge_when_power_fail_flag:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.backlight:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.load_switch:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_threshold_values:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_threshold_values:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_threshold_mask:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_threshold_mask:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_standing_charge:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_standing_charge:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_activation_datetime:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_tou_rate:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_rate:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_price_index_current:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_price:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_tou_rate:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_price_index_current:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_element_b_price:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_future_tou_flag:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.read_element_b:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.read_element_a:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.monetary_info_transaction_count:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        elif _on == ZarnMessage.ObjectIdType.tariff_active_block_8_rate_7:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)
        else:
            if self.message._root != self._root:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._root, expected=self._root)
            if self.message._parent != self:
                raise kaitaistruct.ConsistencyError(u"message", actual=self.message._parent, expected=self)

    class MonetaryInfoTransactionCountRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.count = self._io.read_u2le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.MonetaryInfoTransactionCountRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.count
            _io.write_u2le(v)

        def _check(self):
            pass

    class ThreePhaseInstantaneousVoltageL1Rec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.voltage = self._io.read_u2le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.ThreePhaseInstantaneousVoltageL1Rec
            if io is not None:
                self._io = io
            _io, v = self._io, self.voltage
            _io.write_u2le(v)

        def _check(self):
            pass

    class SerialRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.serial = (self._io.read_bytes_full()).decode(u"ASCII")

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.SerialRec
            if io is not None:
                self._io = io
            _io, v = self._io, (self.serial).encode(u"ASCII")
            _io.write_bytes(v)
            if not self._io.is_eof():
                raise kaitaistruct.ConsistencyError(u"serial", actual=self._io.size() - self._io.pos(), expected=0)

        def _check(self):
            pass

    class PrepayBalanceRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.balance = self._io.read_s4le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.PrepayBalanceRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.balance
            _io.write_s4le(v)

        def _check(self):
            pass

    class ReadingRec(ReadWriteKaitaiStruct):
        """A single reading on element A or B, which the maker's command manual
        defines as "Total Registers".
        """
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.import_active = self._io.read_u4le()
            self.export_active = self._io.read_u4le()
            self.import_reactive = self._io.read_u4le()
            self.export_reactive = self._io.read_u4le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.ReadingRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.import_active
            _io.write_u4le(v)
            _io, v = self._io, self.export_active
            _io.write_u4le(v)
            _io, v = self._io, self.import_reactive
            _io.write_u4le(v)
            _io, v = self._io, self.export_reactive
            _io.write_u4le(v)

        def _check(self):
            pass

    class PrepayTokenSendRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.token = (self._io.read_bytes(20)).decode(u"ASCII")

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.PrepayTokenSendRec
            if io is not None:
                self._io = io
            _io, v = self._io, (self.token).encode(u"ASCII")
            _io.write_bytes(v)

        def _check(self):
            if len((self.token).encode(u"ASCII")) != 20:
                raise kaitaistruct.ConsistencyError(u"token", actual=len((self.token).encode(u"ASCII")), expected=20)

    class U1ValueRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.value = self._io.read_u1()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.U1ValueRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.value
            _io.write_u1(v)

        def _check(self):
            pass

    class ThreePhaseHardwareConfigurationRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.meter_type = KaitaiStream.resolve_enum(ZarnMessage.ThreePhaseMeterType, self._io.read_bits_int_be(1))
            self.middle_output_terminals = KaitaiStream.resolve_enum(ZarnMessage.ThreePhaseMiddleOutput, self._io.read_bits_int_be(1))
            self.disconnect_switch = KaitaiStream.resolve_enum(ZarnMessage.ThreePhaseFittedFlag, self._io.read_bits_int_be(1))
            self.gsm_communications = KaitaiStream.resolve_enum(ZarnMessage.ThreePhaseFittedFlag, self._io.read_bits_int_be(1))
            self.real_time_clock = KaitaiStream.resolve_enum(ZarnMessage.ThreePhaseFittedFlag, self._io.read_bits_int_be(1))
            self.magnetic_detection = KaitaiStream.resolve_enum(ZarnMessage.ThreePhaseFittedFlag, self._io.read_bits_int_be(1))
            self.terminal_cover_tamper_switch = KaitaiStream.resolve_enum(ZarnMessage.ThreePhaseFittedFlag, self._io.read_bits_int_be(1))
            self.top_cover_tamper_switch = KaitaiStream.resolve_enum(ZarnMessage.ThreePhaseFittedFlag, self._io.read_bits_int_be(1))
            self.unused = self._io.read_bytes(3)

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.ThreePhaseHardwareConfigurationRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.meter_type.value
            _io.write_bits_int_be(1, v)
            _io, v = self._io, self.middle_output_terminals.value
            _io.write_bits_int_be(1, v)
            _io, v = self._io, self.disconnect_switch.value
            _io.write_bits_int_be(1, v)
            _io, v = self._io, self.gsm_communications.value
            _io.write_bits_int_be(1, v)
            _io, v = self._io, self.real_time_clock.value
            _io.write_bits_int_be(1, v)
            _io, v = self._io, self.magnetic_detection.value
            _io.write_bits_int_be(1, v)
            _io, v = self._io, self.terminal_cover_tamper_switch.value
            _io.write_bits_int_be(1, v)
            _io, v = self._io, self.top_cover_tamper_switch.value
            _io.write_bits_int_be(1, v)
            _io, v = self._io, self.unused
            _io.write_bytes(v)

        def _check(self):
            if len(self.unused) != 3:
                raise kaitaistruct.ConsistencyError(u"unused", actual=len(self.unused), expected=3)

    class LoadSwitchRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.setting = KaitaiStream.resolve_enum(ZarnMessage.LoadSwitchSettingType, self._io.read_u1())

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.LoadSwitchRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.setting.value
            _io.write_u1(v)

        def _check(self):
            pass

    class MonetaryInfoTransactionDetailsRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.undecoded_bytes = self._io.read_bytes(8)
            self.payment_time = self._io.read_u4le()
            self.payment_value = self._io.read_s4le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.MonetaryInfoTransactionDetailsRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.undecoded_bytes
            _io.write_bytes(v)
            _io, v = self._io, self.payment_time
            _io.write_u4le(v)
            _io, v = self._io, self.payment_value
            _io.write_s4le(v)

        def _check(self):
            if len(self.undecoded_bytes) != 8:
                raise kaitaistruct.ConsistencyError(u"undecoded_bytes", actual=len(self.undecoded_bytes), expected=8)

    class CsqNetOpRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.network_operator = self._io.read_bits_int_be(3)
            self.csq = self._io.read_bits_int_be(5)

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.CsqNetOpRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.network_operator
            _io.write_bits_int_be(3, v)
            _io, v = self._io, self.csq
            _io.write_bits_int_be(5, v)

        def _check(self):
            pass

    class TariffThresholdMaskRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.rate8 = self._io.read_bits_int_be(1) != 0
            self.rate7 = self._io.read_bits_int_be(1) != 0
            self.rate6 = self._io.read_bits_int_be(1) != 0
            self.rate5 = self._io.read_bits_int_be(1) != 0
            self.rate4 = self._io.read_bits_int_be(1) != 0
            self.rate3 = self._io.read_bits_int_be(1) != 0
            self.rate2 = self._io.read_bits_int_be(1) != 0
            self.rate1 = self._io.read_bits_int_be(1) != 0

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.TariffThresholdMaskRec
            if io is not None:
                self._io = io
            _io, v = self._io, int(self.rate8)
            _io.write_bits_int_be(1, v)
            _io, v = self._io, int(self.rate7)
            _io.write_bits_int_be(1, v)
            _io, v = self._io, int(self.rate6)
            _io.write_bits_int_be(1, v)
            _io, v = self._io, int(self.rate5)
            _io.write_bits_int_be(1, v)
            _io, v = self._io, int(self.rate4)
            _io.write_bits_int_be(1, v)
            _io, v = self._io, int(self.rate3)
            _io.write_bits_int_be(1, v)
            _io, v = self._io, int(self.rate2)
            _io.write_bits_int_be(1, v)
            _io, v = self._io, int(self.rate1)
            _io.write_bits_int_be(1, v)

        def _check(self):
            pass

    class ThreePhaseInstantaneousVoltageL3Rec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.voltage = self._io.read_u2le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.ThreePhaseInstantaneousVoltageL3Rec
            if io is not None:
                self._io = io
            _io, v = self._io, self.voltage
            _io.write_u2le(v)

        def _check(self):
            pass

    class FlagRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.enabled_flag = self._io.read_u1()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.FlagRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.enabled_flag
            _io.write_u1(v)

        def _check(self):
            pass

    class InstantaneousVoltageRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.voltage = self._io.read_u2le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.InstantaneousVoltageRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.voltage
            _io.write_u2le(v)

        def _check(self):
            pass

    class FirmwareRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.version_bytes = []
            while not self._io.is_eof():
                self.version_bytes.append(self._io.read_u1())

        def _fetch_instances(self):
            for i in range(len(self.version_bytes)):
                pass

        def _write__seq(self, io=None):
            ZarnMessage.FirmwareRec
            if io is not None:
                self._io = io
            for i in range(len(self.version_bytes)):
                if self._io.is_eof():
                    raise kaitaistruct.ConsistencyError(u"version_bytes", actual=self._io.size() - self._io.pos(), expected=0)
                _io, v = self._io, self.version_bytes[i]
                _io.write_u1(v)
            if not self._io.is_eof():
                raise kaitaistruct.ConsistencyError(u"version_bytes", actual=self._io.size() - self._io.pos(), expected=0)

        def _check(self):
            for i in range(len(self.version_bytes)):
                pass

    class ThreePhaseInstantaneousVoltageL2Rec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.voltage = self._io.read_u2le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.ThreePhaseInstantaneousVoltageL2Rec
            if io is not None:
                self._io = io
            _io, v = self._io, self.voltage
            _io.write_u2le(v)

        def _check(self):
            pass

    class U4leValueRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.value = self._io.read_u4le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.U4leValueRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.value
            _io.write_u4le(v)

        def _check(self):
            pass

    class HardwareRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.hardware = (self._io.read_bytes_full()).decode(u"ASCII")

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.HardwareRec
            if io is not None:
                self._io = io
            _io, v = self._io, (self.hardware).encode(u"ASCII")
            _io.write_bytes(v)
            if not self._io.is_eof():
                raise kaitaistruct.ConsistencyError(u"hardware", actual=self._io.size() - self._io.pos(), expected=0)

        def _check(self):
            pass

    class BacklightRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.setting = KaitaiStream.resolve_enum(ZarnMessage.BacklightSettingType, self._io.read_u1())

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.BacklightRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.setting.value
            _io.write_u1(v)

        def _check(self):
            pass

    class TariffTimeSwitchSettingsRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.switch_settings = self._io.read_bytes(80)

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.TariffTimeSwitchSettingsRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.switch_settings
            _io.write_bytes(v)

        def _check(self):
            if len(self.switch_settings) != 80:
                raise kaitaistruct.ConsistencyError(u"switch_settings", actual=len(self.switch_settings), expected=80)

    class TariffThresholdValuesRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.th1 = self._io.read_u2le()
            self.th2 = self._io.read_u2le()
            self.th3 = self._io.read_u2le()
            self.th4 = self._io.read_u2le()
            self.th5 = self._io.read_u2le()
            self.th6 = self._io.read_u2le()
            self.th7 = self._io.read_u2le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.TariffThresholdValuesRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.th1
            _io.write_u2le(v)
            _io, v = self._io, self.th2
            _io.write_u2le(v)
            _io, v = self._io, self.th3
            _io.write_u2le(v)
            _io, v = self._io, self.th4
            _io.write_u2le(v)
            _io, v = self._io, self.th5
            _io.write_u2le(v)
            _io, v = self._io, self.th6
            _io.write_u2le(v)
            _io, v = self._io, self.th7
            _io.write_u2le(v)

        def _check(self):
            pass

    class TimeRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.year = self._io.read_u1()
            self.month = self._io.read_u1()
            self.date = self._io.read_u1()
            self.hour = self._io.read_u1()
            self.minute = self._io.read_u1()
            self.second = self._io.read_u1()
            self.day_of_week = KaitaiStream.resolve_enum(ZarnMessage.DayOfWeekType, self._io.read_u1())

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.TimeRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.year
            _io.write_u1(v)
            _io, v = self._io, self.month
            _io.write_u1(v)
            _io, v = self._io, self.date
            _io.write_u1(v)
            _io, v = self._io, self.hour
            _io.write_u1(v)
            _io, v = self._io, self.minute
            _io.write_u1(v)
            _io, v = self._io, self.second
            _io.write_u1(v)
            _io, v = self._io, self.day_of_week.value
            _io.write_u1(v)

        def _check(self):
            pass

    class DefaultRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.payload = self._io.read_bytes_full()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.DefaultRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.payload
            _io.write_bytes(v)
            if not self._io.is_eof():
                raise kaitaistruct.ConsistencyError(u"payload", actual=self._io.size() - self._io.pos(), expected=0)

        def _check(self):
            pass

    class InstantaneousActivePowerRec(ReadWriteKaitaiStruct):
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root

        def _read(self):
            self.power = self._io.read_u2le()

        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            ZarnMessage.InstantaneousActivePowerRec
            if io is not None:
                self._io = io
            _io, v = self._io, self.power
            _io.write_u2le(v)

        def _check(self):
            pass
