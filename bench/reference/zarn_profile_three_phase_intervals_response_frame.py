# Plain Python three-phase intervals response frame codec (a baseline for the
# benchmark and for differential tests; not part of the library).

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))


class ZarnProfileThreePhaseIntervalsResponseFrame(ReadWriteKaitaiStruct):
    """One frame of a meter's answer to a three-phase intervals request; the
    frames' data, joined, make up a block. The format byte is in the data record."""

    def __init__(self, len_data, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self
        self.len_data = len_data

    def _read(self):
        self.block_is_last_flag = self._io.read_bits_int_be(1) != 0
        self.block_number = self._io.read_bits_int_be(7)
        self.frame_is_last_flag = self._io.read_bits_int_be(1) != 0
        self.frame_number = self._io.read_bits_int_be(7)
        if self.len_data - 2 < 0:
            raise kaitaistruct.InvalidArgumentError(
                u"frame_data would be %d bytes long: len_data is %d, below 2" % (self.len_data - 2, self.len_data))
        self.frame_data = self._io.read_bytes(self.len_data - 2)

    def _fetch_instances(self):
        pass

    def _write__seq(self, io=None):
        # The struct base's own step would refuse a record it considers
        # unchecked, so the stream is adopted here instead.
        if io is not None:
            self._io = io
        self._write_flag(u"block_is_last_flag", self.block_is_last_flag)
        self._write_number(u"block_number", self.block_number)
        self._write_flag(u"frame_is_last_flag", self.frame_is_last_flag)
        self._write_number(u"frame_number", self.frame_number)
        self._io.write_bytes(self.frame_data)

    def _write_flag(self, name, value):
        _io, v = self._io, int(value)
        if v not in (0, 1):
            raise kaitaistruct.InvalidArgumentError(u"%s must be true, false, 0 or 1, not %r" % (name, value))
        _io.write_bits_int_be(1, v)

    def _write_number(self, name, value):
        _io = self._io
        if isinstance(value, int) and not 0 <= value <= 127:
            raise kaitaistruct.InvalidArgumentError(u"%s must be 0 to 127, not %r" % (name, value))
        _io.write_bits_int_be(7, value)

    def _check(self):
        if len(self.frame_data) != self.len_data - 2:
            raise kaitaistruct.ConsistencyError(u"frame_data", actual=len(self.frame_data), expected=self.len_data - 2)
