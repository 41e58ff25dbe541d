# Plain Python data record codec (a baseline for the benchmark and for
# differential tests; not part of the library).

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO
from enum import Enum


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))

class ZarnData(ReadWriteKaitaiStruct):
    """Content of a frame's data field: a record format byte followed by the
    payload bytes, `len_data` bytes in all."""

    class RecordFormat(Enum):
        default = 1
        profile_log_1 = 3
        profile_log_2 = 4
        event_log = 5
        three_phase_profile_intervals = 20
    def __init__(self, len_data, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self
        self.len_data = len_data

    def _read(self):
        if self.len_data >= 1:
            self.format = KaitaiStream.resolve_enum(ZarnData.RecordFormat, self._io.read_u1())

        if self.len_data >= 1:
            self.message = self._io.read_bytes(self.len_data - 1)


    def _fetch_instances(self):
        pass

    def _write__seq(self, io=None):
        # The struct base's own step would refuse a record it considers
        # unchecked, so the stream is adopted here instead.
        if io is not None:
            self._io = io
        if self.len_data >= 1:
            _io, v = self._io, self.format.value
            _io.write_u1(v)

        if self.len_data >= 1:
            _io, v = self._io, self.message
            _io.write_bytes(v)


    def _check(self):
        if self.len_data >= 1:
            if len(self.message) != self.len_data - 1:
                raise kaitaistruct.ConsistencyError(u"message", actual=len(self.message), expected=self.len_data - 1)

