# Plain Python three-phase response block codec (a baseline for the benchmark
# and for differential tests; not part of the library).

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))

from reference import zarn_profile_three_phase_intervals_block_header, zarn_profile_three_phase_interval_record

class ZarnProfileThreePhaseIntervalsResponseBlock(ReadWriteKaitaiStruct):
    """A block header, the number of intervals, then the interval records."""

    def __init__(self, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self

    def _read(self):
        self.block_header = zarn_profile_three_phase_intervals_block_header.ZarnProfileThreePhaseIntervalsBlockHeader(self._io)
        self.block_header._read()
        self.num_intervals = self._io.read_u2le()
        self.intervals = []
        for i in range(self.num_intervals):
            _t = zarn_profile_three_phase_interval_record.ZarnProfileThreePhaseIntervalRecord(self.block_header.num_channel_ids, self._io)
            _t._read()
            self.intervals.append(_t)

    def _fetch_instances(self):
        self.block_header._fetch_instances()
        for i in range(len(self.intervals)):
            self.intervals[i]._fetch_instances()

    def _write__seq(self, io=None):
        if io is not None:
            self._io = io
        self.block_header._write__seq(self._io)
        self._io.write_u2le(self.num_intervals)
        for i in range(len(self.intervals)):
            self.intervals[i]._write__seq(self._io)

    def _check(self):
        if len(self.intervals) != self.num_intervals:
            raise kaitaistruct.ConsistencyError(u"intervals", actual=len(self.intervals), expected=self.num_intervals)
        for i in range(len(self.intervals)):
            if self.intervals[i].num_channels != self.block_header.num_channel_ids:
                raise kaitaistruct.ConsistencyError(u"intervals", actual=self.intervals[i].num_channels, expected=self.block_header.num_channel_ids)
