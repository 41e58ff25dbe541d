# Plain Python three-phase block header codec (a baseline for the benchmark and
# for differential tests; not part of the library).

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))


class ZarnProfileThreePhaseIntervalsBlockHeader(ReadWriteKaitaiStruct):
    """When the block starts, how long each interval lasts and the channels' identifiers."""

    def __init__(self, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self

    def _read(self):
        self.block_start_time = self._io.read_u4le()
        self.interval_duration = self._io.read_u2le()
        self.num_channel_ids = self._io.read_u1()
        self.channel_ids = []
        for i in range(self.num_channel_ids):
            self.channel_ids.append(self._io.read_bytes(3))

    def _fetch_instances(self):
        for i in range(len(self.channel_ids)):
            pass

    def _write__seq(self, io=None):
        if io is not None:
            self._io = io
        self._io.write_u4le(self.block_start_time)
        self._io.write_u2le(self.interval_duration)
        self._io.write_u1(self.num_channel_ids)
        for i in range(len(self.channel_ids)):
            self._io.write_bytes(self.channel_ids[i])

    def _check(self):
        if len(self.channel_ids) != self.num_channel_ids:
            raise kaitaistruct.ConsistencyError(u"channel_ids", actual=len(self.channel_ids), expected=self.num_channel_ids)
        for i in range(len(self.channel_ids)):
            if len(self.channel_ids[i]) != 3:
                raise kaitaistruct.ConsistencyError(u"channel_ids", actual=len(self.channel_ids[i]), expected=3)
