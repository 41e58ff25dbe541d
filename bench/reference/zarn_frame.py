# Plain Python link-layer frame codec (a baseline for the benchmark and for
# differential tests; not part of the library).

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO
from enum import Enum


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))

from reference import zarn_data

class ZarnFrame(ReadWriteKaitaiStruct):
    """The ZARN protocol exists to let an application talk to Korvel smart
    electricity meters. In ZARN "all information is exchanged via a fixed
    format frame"; this type describes that frame as the maker's interface
    document lays it out: delimiter, length, destination and source device
    types and addresses, control byte, data record and check sum.
    """

    class AckNakCodes(Enum):
        ok = 0
        fcs_error = 1
        format_error = 2
        frame_len_incorrect = 3
        max_data_payload_exceeded = 4
        uknown_object_id = 5
        security_not_granted = 6
        frame_addr_incorrect = 7
    def __init__(self, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self

    def _read(self):
        self.frame_delimeter = self._io.read_bytes(1)
        if not self.frame_delimeter == b"\x7E":
            raise kaitaistruct.ValidationNotEqualError(b"\x7E", self.frame_delimeter, self._io, u"/seq/0")
        self.frame_length = self._io.read_u1()
        self.destination_device_type = self._io.read_bytes(1)
        self.destination_address = self._io.read_bytes(3)
        self.source_device_type = self._io.read_bytes(1)
        self.source_address = self._io.read_bytes(3)
        self.control = self._io.read_u1()
        self._raw_data = self._io.read_bytes(self.len_data)
        _io__raw_data = KaitaiStream(BytesIO(self._raw_data))
        self.data = zarn_data.ZarnData(self.len_data, _io__raw_data)
        self.data._read()
        self.crc16 = self._io.read_bytes(2)


    def _fetch_instances(self):
        self.data._fetch_instances()


    def _write__seq(self, io=None):
        # The struct base's own step would refuse a record it considers
        # unchecked, so the stream is adopted here instead.
        if io is not None:
            self._io = io
        _io, v = self._io, self.frame_delimeter
        _io.write_bytes(v)
        _io, v = self._io, self.frame_length
        _io.write_u1(v)
        _io, v = self._io, self.destination_device_type
        _io.write_bytes(v)
        _io, v = self._io, self.destination_address
        _io.write_bytes(v)
        _io, v = self._io, self.source_device_type
        _io.write_bytes(v)
        _io, v = self._io, self.source_address
        _io.write_bytes(v)
        _io, v = self._io, self.control
        _io.write_u1(v)
        _io__raw_data = KaitaiStream(BytesIO(bytearray(self.len_data)))
        self._io.add_child_stream(_io__raw_data)
        _pos2 = self._io.pos()
        self._io.seek(self._io.pos() + self.len_data)
        def handler(parent, _io__raw_data=_io__raw_data):
            self._raw_data = _io__raw_data.to_byte_array()
            if len(self._raw_data) != self.len_data:
                raise kaitaistruct.ConsistencyError(u"raw(data)", actual=len(self._raw_data), expected=self.len_data)
            parent.write_bytes(self._raw_data)
        _io__raw_data.write_back_handler = KaitaiStream.WriteBackHandler(_pos2, handler)
        self.data._write__seq(_io__raw_data)
        _io, v = self._io, self.crc16
        _io.write_bytes(v)


    def _check(self):
        if len(self.frame_delimeter) != 1:
            raise kaitaistruct.ConsistencyError(u"frame_delimeter", actual=len(self.frame_delimeter), expected=1)
        if not self.frame_delimeter == b"\x7E":
            raise kaitaistruct.ValidationNotEqualError(b"\x7E", self.frame_delimeter, self._io, u"/seq/0")
        if len(self.destination_device_type) != 1:
            raise kaitaistruct.ConsistencyError(u"destination_device_type", actual=len(self.destination_device_type), expected=1)
        if len(self.destination_address) != 3:
            raise kaitaistruct.ConsistencyError(u"destination_address", actual=len(self.destination_address), expected=3)
        if len(self.source_device_type) != 1:
            raise kaitaistruct.ConsistencyError(u"source_device_type", actual=len(self.source_device_type), expected=1)
        if len(self.source_address) != 3:
            raise kaitaistruct.ConsistencyError(u"source_address", actual=len(self.source_address), expected=3)
        if self.data.len_data != self.len_data:
            raise kaitaistruct.ConsistencyError(u"data", actual=self.data.len_data, expected=self.len_data)
        if len(self.crc16) != 2:
            raise kaitaistruct.ConsistencyError(u"crc16", actual=len(self.crc16), expected=2)

    @property
    def len_data(self):
        if hasattr(self, '_m_len_data'):
            return self._m_len_data

        self._m_len_data = self.frame_length - 12
        return self._m_len_data

    def _invalidate_len_data(self):
        del self._m_len_data
    @property
    def seq_num(self):
        if hasattr(self, '_m_seq_num'):
            return self._m_seq_num

        self._m_seq_num = self.control & 1
        return self._m_seq_num

    def _invalidate_seq_num(self):
        del self._m_seq_num
    @property
    def ack_nak_code(self):
        if hasattr(self, '_m_ack_nak_code'):
            return self._m_ack_nak_code

        self._m_ack_nak_code = KaitaiStream.resolve_enum(ZarnFrame.AckNakCodes, (self.control >> 1) & 7)
        return self._m_ack_nak_code

    def _invalidate_ack_nak_code(self):
        del self._m_ack_nak_code

