# Plain Python event log response codec (a baseline for the benchmark and for
# differential tests; not part of the library).

import kaitaistruct
from kaitaistruct import ReadWriteKaitaiStruct, KaitaiStream, BytesIO


if getattr(kaitaistruct, 'API_VERSION', (0, 9)) < (0, 9):
    raise Exception("Incompatible Kaitai Struct Python API: 0.9 or later is required, but you have %s" % (kaitaistruct.__version__))

class ZarnEventLogResponse(ReadWriteKaitaiStruct):
    """Event log response (format 0x05): a count, then that many event records."""

    class EventRec(ReadWriteKaitaiStruct):
        """One entry of the event log."""
        def __init__(self, _io=None, _parent=None, _root=None):
            self._io = _io
            self._parent = _parent
            self._root = _root if _root else self

        def _read(self):
            self.timestamp = self._io.read_u4le()
            self.event_id = self._io.read_u1()
            self.event_set = self._io.read_u1()


        def _fetch_instances(self):
            pass

        def _write__seq(self, io=None):
            if io is not None:
                self._io = io
            self._io.write_u4le(self.timestamp)
            self._io.write_u1(self.event_id)
            self._io.write_u1(self.event_set)


        def _check(self):
            pass

    def __init__(self, _io=None, _parent=None, _root=None):
        self._io = _io
        self._parent = _parent
        self._root = _root if _root else self

    def _read(self):
        self.num_events = self._io.read_u1()
        self.events = []
        for i in range(self.num_events):
            _t_events = ZarnEventLogResponse.EventRec(self._io)
            _t_events._read()
            self.events.append(_t_events)


    def _fetch_instances(self):
        for i in range(len(self.events)):
            self.events[i]._fetch_instances()


    def _write__seq(self, io=None):
        if io is not None:
            self._io = io
        self._io.write_u1(self.num_events)
        for i in range(len(self.events)):
            self.events[i]._write__seq(self._io)


    def _check(self):
        if len(self.events) != self.num_events:
            raise kaitaistruct.ConsistencyError(u"events", actual=len(self.events), expected=self.num_events)
