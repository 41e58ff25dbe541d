# Plain Python three-phase interval status word codec (a baseline for the
# benchmark and for differential tests; not part of the library).

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))


class ZarnProfileThreePhaseIntervalRecordStatus(ReadWriteKaitaiStruct):
    """Three phase profile interval records have 2 bytes reserved for the status flags.
    This type defines the flags in the 2 bytes."""

    def __init__(self, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self

    def _read(self):
        self.phase_1_voltage_failure = self._io.read_bits_int_be(1) != 0
        self.phase_2_voltage_failure = self._io.read_bits_int_be(1) != 0
        self.phase_3_voltage_failure = self._io.read_bits_int_be(1) != 0
        self.security_access = self._io.read_bits_int_be(1) != 0
        self.md_reset = self._io.read_bits_int_be(1) != 0
        self.time_update = self._io.read_bits_int_be(1) != 0
        self.unused_7 = self._io.read_bits_int_be(1) != 0
        self.log_reset = self._io.read_bits_int_be(1) != 0
        self.valid_data = self._io.read_bits_int_be(1) != 0
        self.power_fail = self._io.read_bits_int_be(1) != 0
        self.unused_1 = self._io.read_bits_int_be(1) != 0
        self.unused_2 = self._io.read_bits_int_be(1) != 0
        self.unused_3 = self._io.read_bits_int_be(1) != 0
        self.unused_4 = self._io.read_bits_int_be(1) != 0
        self.unused_5 = self._io.read_bits_int_be(1) != 0
        self.unused_6 = self._io.read_bits_int_be(1) != 0

    def _fetch_instances(self):
        pass

    def _write__seq(self, io=None):
        # The struct base's own step would refuse a record it considers
        # unchecked, so the stream is adopted here instead.
        if io is not None:
            self._io = io
        self._io.write_bits_int_be(1, int(self.phase_1_voltage_failure))
        self._io.write_bits_int_be(1, int(self.phase_2_voltage_failure))
        self._io.write_bits_int_be(1, int(self.phase_3_voltage_failure))
        self._io.write_bits_int_be(1, int(self.security_access))
        self._io.write_bits_int_be(1, int(self.md_reset))
        self._io.write_bits_int_be(1, int(self.time_update))
        self._io.write_bits_int_be(1, int(self.unused_7))
        self._io.write_bits_int_be(1, int(self.log_reset))
        self._io.write_bits_int_be(1, int(self.valid_data))
        self._io.write_bits_int_be(1, int(self.power_fail))
        self._io.write_bits_int_be(1, int(self.unused_1))
        self._io.write_bits_int_be(1, int(self.unused_2))
        self._io.write_bits_int_be(1, int(self.unused_3))
        self._io.write_bits_int_be(1, int(self.unused_4))
        self._io.write_bits_int_be(1, int(self.unused_5))
        self._io.write_bits_int_be(1, int(self.unused_6))

    def _check(self):
        pass
