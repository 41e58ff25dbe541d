# Plain Python three-phase interval record codec (a baseline for the benchmark
# and for differential tests; not part of the library).

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))

from reference import zarn_profile_three_phase_interval_record_status

class ZarnProfileThreePhaseIntervalRecord(ReadWriteKaitaiStruct):
    """A value for each channel of the block, then the interval's status word."""

    def __init__(self, num_channels, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self
        self.num_channels = num_channels

    def _read(self):
        self.channel_data = []
        for i in range(self.num_channels):
            self.channel_data.append(self._io.read_u4le())

        self.status = zarn_profile_three_phase_interval_record_status.ZarnProfileThreePhaseIntervalRecordStatus(self._io)
        self.status._read()

    def _fetch_instances(self):
        for i in range(len(self.channel_data)):
            pass

        self.status._fetch_instances()

    def _write__seq(self, io=None):
        if io is not None:
            self._io = io
        for i in range(len(self.channel_data)):
            self._io.write_u4le(self.channel_data[i])

        self.status._write__seq(self._io)

    def _check(self):
        if len(self.channel_data) != self.num_channels:
            raise kaitaistruct.ConsistencyError(u"channel_data", actual=len(self.channel_data), expected=self.num_channels)
