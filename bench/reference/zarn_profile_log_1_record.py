# Plain Python profile-log-1 record (a baseline for the benchmark and for
# differential tests; not part of the library).

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))

from reference import zarn_profile_log_record_status

class ZarnProfileLog1Record(ReadWriteKaitaiStruct):
    """One record of profile log 1: the readings of a single half hour."""
    def __init__(self, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self

    def _read(self):
        self.timestamp = self._io.read_u4le()
        self.status = zarn_profile_log_record_status.ZarnProfileLogRecordStatus(self._io)
        self.status._read()
        self.import_a = self._io.read_u4le()
        self.import_b = self._io.read_u4le()


    def _fetch_instances(self):
        self.status._fetch_instances()

    def _write__seq(self, io=None):
        if io is not None:
            self._io = io
        self._io.write_u4le(self.timestamp)
        self.status._write__seq(self._io)
        self._io.write_u4le(self.import_a)
        self._io.write_u4le(self.import_b)


    def _check(self):
        pass
