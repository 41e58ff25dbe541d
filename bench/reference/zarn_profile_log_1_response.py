# Plain Python profile-log-1 response (a baseline for the benchmark and for
# differential tests; not part of the library).

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))

from reference import zarn_profile_log_1_record

class ZarnProfileLog1Response(ReadWriteKaitaiStruct):
    """The response to a profile log 1 request: the request's time stamp and four records."""
    def __init__(self, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self

    def _read(self):
        self.request_timestamp = self._io.read_u4be()
        self.records = []
        for i in range(4):
            _t_records = zarn_profile_log_1_record.ZarnProfileLog1Record(self._io)
            _t_records._read()
            self.records.append(_t_records)



    def _fetch_instances(self):
        for i in range(len(self.records)):
            self.records[i]._fetch_instances()


    def _write__seq(self, io=None):
        if io is not None:
            self._io = io
        self._io.write_u4be(self.request_timestamp)
        for i in range(len(self.records)):
            self.records[i]._write__seq(self._io)



    def _check(self):
        if len(self.records) != 4:
            raise kaitaistruct.ConsistencyError(u"records", actual=len(self.records), expected=4)
