"""The message type and the time base of the meters' time stamps.

Meters count time stamps in whole seconds from the start of the year 2000, UTC.
The epoch is an aware date-time, so that arithmetic with it never depends on
the local time zone; the date-times given to it must be aware as well.
"""
from datetime import datetime, timedelta, timezone

from .generated.zarn_message import ZarnMessage

__all__ = ["ZarnMessage", "zarn_epoch_seconds_to_datetime", "epoch2000", "utcdate"]

epoch2000 = datetime(2000, 1, 1, tzinfo=timezone.utc)


def zarn_epoch_seconds_to_datetime(seconds):
    """The date-time `seconds` seconds after `epoch2000`."""
    return epoch2000 + timedelta(seconds=seconds)


def utcdate():
    """Today's date in UTC."""
    return datetime.now(timezone.utc).date()
