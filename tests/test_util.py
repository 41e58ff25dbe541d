"""util's conversions (date-times, prices, integers, object identifiers, texts) and the ObjectIdEnum alias."""

import enum
import os
import struct
import sys
import textwrap
import typing
from datetime import datetime, timedelta, timezone
from decimal import ROUND_DOWN, Decimal, Inexact, localcontext
from fractions import Fraction

import pytest
from kaitaistruct import BytesIO, KaitaiStream, ReadWriteKaitaiStruct

from zarn_frame_protocol import util, zarn_message, zarn_object_id_enum
from zarn_frame_protocol.zarn_message import ZarnMessage
from conftest import run_python

ObjectIdEnum = zarn_object_id_enum.ObjectIdEnum

FUNCTIONS = {
    "zarn_datetime_to_epoch_seconds": "ts",
    "zarn_encode_datetime_to_time_rec": "ts",
    "zarn_scale_price_amount": "amount",
    "zarn_upscale_price_amount": "amount",
    "zarn_encode_object_id": "object_id",
    "zarn_encode_u3be": "value",
    "zarn_encode_timestamp_as_u4le_rec": "ts",
    "zarn_encode_amount_as_u4le_rec": "amount",
    "zarn_encode_u4le_rec": "value",
    "zarn_format_firmware_version": "v_raw",
    "zarn_obis_triplet_to_decimal": "triplet_str",
}


def public(module):
    return [k for k in vars(module) if not k.startswith("__")]


def arg_type_error(arg, expected, got):
    return f"Argument '{arg}' has incorrect type (expected {expected}, got {got})"


def seconds_after_epoch(s):
    return util.epoch2000 + timedelta(seconds=s)


class TestModules:
    def test_util_namespace_in_load_order(self):
        assert public(util) == [
            "datetime", "Decimal", "ZarnMessage", "zarn_epoch_seconds_to_datetime", "epoch2000", "utcdate",
            "ObjectIdEnum", "BytesIO", "KaitaiStream", "cast", "priceAmountScaleFactor", *FUNCTIONS,
        ]

    def test_util_binds_the_imported_objects_themselves(self):
        assert util.datetime is datetime and util.Decimal is Decimal and util.cast is typing.cast
        assert util.BytesIO is BytesIO and util.KaitaiStream is KaitaiStream
        for n in ("ZarnMessage", "zarn_epoch_seconds_to_datetime", "epoch2000", "utcdate"):
            assert getattr(util, n) is getattr(zarn_message, n)
        assert util.ObjectIdEnum is ObjectIdEnum

    def test_scale_factor(self):
        f = util.priceAmountScaleFactor
        assert type(f) is Decimal and f.as_tuple() == (0, (1, 0, 0, 0, 0, 0), 0)

    def test_alias_module_is_the_catalogue_itself(self):
        assert public(zarn_object_id_enum) == ["ZarnMessage", "ObjectIdEnum"]
        assert zarn_object_id_enum.ZarnMessage is ZarnMessage
        assert ObjectIdEnum is ZarnMessage.ObjectIdType
        assert ObjectIdEnum.time is ZarnMessage.ObjectIdType.time
        assert ObjectIdEnum["read_element_a"].value == 0xFFFFFC

    def test_functions(self):
        for name, param in FUNCTIONS.items():
            f = getattr(util, name)
            assert (f.__name__, f.__qualname__, f.__module__) == (name, name, "zarn_frame_protocol.util")
        assert "3_03_2" in util.zarn_format_firmware_version.__doc__
        assert "x.y.z" in util.zarn_obis_triplet_to_decimal.__doc__


class TestArguments:
    @pytest.mark.parametrize("name", FUNCTIONS)
    def test_exactly_one_argument(self, name):
        f, param = getattr(util, name), FUNCTIONS[name]
        for args, kwargs, text in [
            ((), {}, f"{name}() takes exactly 1 positional argument (0 given)"),
            (("1.2.3", 2), {}, f"{name}() takes exactly 1 positional argument (2 given)"),
            ((), {"bogus": 1}, f"{name}() got an unexpected keyword argument 'bogus'"),
            (("1.2.3",), {param: 1}, f"{name}() got multiple values for keyword argument '{param}'"),
        ]:
            with pytest.raises(TypeError) as e:
                f(*args, **kwargs)
            assert str(e.value) == text

    def test_by_keyword(self):
        assert util.zarn_encode_u3be(value=258) == b"\x00\x01\x02"
        assert util.zarn_obis_triplet_to_decimal(triplet_str="0.1.2") == 258
        assert util.zarn_format_firmware_version(v_raw="3032") == "3_03_2"
        assert util.zarn_upscale_price_amount(amount=Decimal(1)) == 100000


class TestIntegerEncoders:
    @pytest.mark.parametrize("value, u4le, u3be", [
        (0, "00000000", "000000"),
        (1, "01000000", "000001"),
        (8390656, "00088000", "800800"),
        (16777215, "ffffff00", "ffffff"),
        (4294967295, "ffffffff", None),
    ])
    def test_bytes(self, value, u4le, u3be):
        assert util.zarn_encode_u4le_rec(value) == bytes.fromhex(u4le)
        if u3be:
            assert util.zarn_encode_u3be(value) == bytes.fromhex(u3be)

    class Small(enum.IntEnum):
        two = 2

    @pytest.mark.parametrize("value, as_int", [
        (True, 1), (False, 0), (2.9, 2), (-0.9, 0), (Decimal("258.99"), 258), (Fraction(7, 2), 3), (Small.two, 2),
    ])
    def test_other_numbers_truncate_toward_zero(self, value, as_int):
        assert util.zarn_encode_u3be(value) == as_int.to_bytes(3, "big")
        assert util.zarn_encode_u4le_rec(value) == as_int.to_bytes(4, "little")

    @pytest.mark.parametrize("fn", ["zarn_encode_u3be", "zarn_encode_u4le_rec"])
    @pytest.mark.parametrize("value, got", [
        ("5", "str"), (b"\x05", "bytes"), (None, "NoneType"), (ObjectIdEnum.time, "ObjectIdType"), ([1], "list"),
    ])
    def test_non_numbers_are_refused(self, fn, value, got):
        with pytest.raises(TypeError) as e:
            getattr(util, fn)(value)
        assert str(e.value) == arg_type_error("value", "int", got)

    @pytest.mark.parametrize("fn", ["zarn_encode_u3be", "zarn_encode_u4le_rec"])
    @pytest.mark.parametrize("value, exc, text", [
        (float("nan"), ValueError, "cannot convert float NaN to integer"),
        (float("inf"), OverflowError, "cannot convert float infinity to integer"),
        (Decimal("-Infinity"), OverflowError, "cannot convert Infinity to integer"),
        (1 + 2j, TypeError, "int() argument must be a string, a bytes-like object or a real number, not 'complex'"),
    ])
    def test_conversion_errors_pass_through(self, fn, value, exc, text):
        with pytest.raises(exc) as e:
            getattr(util, fn)(value)
        assert str(e.value) == text

    @pytest.mark.parametrize("value, text", [
        (16777216, "int too big to convert"),
        (2**80, "int too big to convert"),
        (-1, "can't convert negative int to unsigned"),
        (-(2**80), "can't convert negative int to unsigned"),
    ])
    def test_u3be_out_of_range(self, value, text):
        with pytest.raises(OverflowError) as e:
            util.zarn_encode_u3be(value)
        assert str(e.value) == text

    @pytest.mark.parametrize("value", [-1, 4294967296, 2**80])
    def test_u4le_out_of_range_fails_in_the_writer(self, value):
        with pytest.raises(struct.error):
            util.zarn_encode_u4le_rec(value)

    def test_object_id(self):
        assert util.zarn_encode_object_id(ObjectIdEnum.time) == b"\x80\x08\x00"
        assert util.zarn_encode_object_id(ObjectIdEnum.read_element_a) == b"\xff\xff\xfc"
        assert all(util.zarn_encode_object_id(m) == m.value.to_bytes(3, "big") for m in ObjectIdEnum)

    def test_object_id_takes_any_value(self):
        class Ident:
            def __init__(self, value):
                self.value = value

        assert util.zarn_encode_object_id(Ident(2.5)) == b"\x00\x00\x02"
        with pytest.raises(OverflowError):
            util.zarn_encode_object_id(Ident(1 << 24))
        with pytest.raises(TypeError) as e:
            util.zarn_encode_object_id(Ident("1"))
        assert str(e.value) == arg_type_error("value", "int", "str")
        with pytest.raises(AttributeError):
            util.zarn_encode_object_id(0x800800)


class TestDateTimes:
    @pytest.mark.parametrize("ts, rec", [
        (datetime(2024, 3, 10, 13, 45, 30, 999000), "18030a0d2d1e00"),  # a Sunday
        (datetime(2000, 1, 1), "00010100000006"),  # a Saturday
        (datetime(2255, 12, 31, 23, 59, 59), "ff0c1f173b3b01"),  # a Monday
        (datetime(2024, 3, 11, tzinfo=timezone(timedelta(hours=-11))), "18030b00000001"),  # zone plays no part
    ])
    def test_time_rec(self, ts, rec):
        assert util.zarn_encode_datetime_to_time_rec(ts) == bytes.fromhex(rec)

    @pytest.mark.parametrize("year", [1999, 2256, 1])
    def test_time_rec_year_out_of_range_fails_in_the_writer(self, year):
        with pytest.raises(struct.error):
            util.zarn_encode_datetime_to_time_rec(datetime(year, 6, 1))

    def test_time_rec_takes_any_date_time_like_object(self):
        class Stamp:
            year, month, day, hour, minute, second = 2001, 2, 3, 4, 5, 6

            def isoweekday(self):
                return 7

        assert util.zarn_encode_datetime_to_time_rec(Stamp()) == bytes([1, 2, 3, 4, 5, 6, 0])
        with pytest.raises(AttributeError):
            util.zarn_encode_datetime_to_time_rec("2024-03-10")

    @pytest.mark.parametrize("offset, seconds", [
        (timedelta(0), 0),
        (timedelta(seconds=1.5), 1),
        (timedelta(seconds=59, microseconds=999999), 59),
        (timedelta(seconds=-0.5), 0),
        (timedelta(seconds=-1), -1),
        (timedelta(seconds=-1.5), -1),
        (timedelta(days=365 * 24, seconds=7), 756864007),
    ])
    def test_epoch_seconds_truncate_toward_zero(self, offset, seconds):
        assert util.zarn_datetime_to_epoch_seconds(util.epoch2000 + offset) == seconds

    def test_epoch_seconds_need_date_times_of_one_kind(self):
        e = util.epoch2000
        other = e.replace(tzinfo=None) if e.tzinfo else e.replace(tzinfo=timezone.utc)
        with pytest.raises(TypeError):
            util.zarn_datetime_to_epoch_seconds(other)
        if e.tzinfo is not None:
            # Aware date-times compare as instants, whatever their zone.
            ts = (e + timedelta(seconds=90)).astimezone(timezone(timedelta(hours=5, minutes=30)))
            assert util.zarn_datetime_to_epoch_seconds(ts) == 90

    @pytest.mark.parametrize("seconds, rec", [(1.5, "01000000"), (0x12345678, "78563412"), (4294967295, "ffffffff")])
    def test_timestamp(self, seconds, rec):
        assert util.zarn_encode_timestamp_as_u4le_rec(seconds_after_epoch(seconds)) == bytes.fromhex(rec)

    @pytest.mark.parametrize("seconds", [-1, 4294967296])
    def test_timestamp_out_of_range_fails_in_the_writer(self, seconds):
        with pytest.raises(struct.error):
            util.zarn_encode_timestamp_as_u4le_rec(seconds_after_epoch(seconds))


class TestPrices:
    @pytest.mark.parametrize("amount, price", [
        (Decimal(123456), "1.23456"), (5, "0.00005"), (Decimal("-1"), "-0.00001"), (Decimal("1E+10"), "1E+5"),
    ])
    def test_scale(self, amount, price):
        assert str(util.zarn_scale_price_amount(amount)) == price

    @pytest.mark.parametrize("price, amount", [
        (Decimal("1.23456"), "123456.00000"), (Decimal("0.000019"), "1.900000"), (3, "300000"),
    ])
    def test_upscale_keeps_the_exponent(self, price, amount):
        assert str(util.zarn_upscale_price_amount(price)) == amount

    @pytest.mark.parametrize("fn", ["zarn_scale_price_amount", "zarn_upscale_price_amount"])
    @pytest.mark.parametrize("amount", [1.5, "1", None])
    def test_amounts_that_do_not_combine_with_decimals(self, fn, amount):
        with pytest.raises(TypeError):
            getattr(util, fn)(amount)

    def test_arithmetic_in_the_callers_context(self):
        with localcontext(prec=3, rounding=ROUND_DOWN):
            assert str(util.zarn_upscale_price_amount(Decimal("1.23456"))) == "1.23E+5"
            assert str(util.zarn_scale_price_amount(Decimal(123999))) == "1.23"
            assert util.zarn_encode_amount_as_u4le_rec(Decimal("1.23456")) == (123000).to_bytes(4, "little")
        with localcontext(traps=[Inexact]):
            with pytest.raises(Inexact):
                util.zarn_scale_price_amount(Decimal(1) / Decimal(3))
        assert str(util.zarn_upscale_price_amount(Decimal("1.23456"))) == "123456.00000"

    @pytest.mark.parametrize("price, rec", [
        ("1.23456", "40e20100"), ("0.000019", "01000000"), ("-0.000009", "00000000"), ("42949.67295", "ffffffff"),
    ])
    def test_amount_bytes(self, price, rec):
        assert util.zarn_encode_amount_as_u4le_rec(Decimal(price)) == bytes.fromhex(rec)

    @pytest.mark.parametrize("price, exc", [
        ("-0.00001", struct.error), ("42949.67296", struct.error), ("NaN", ValueError), ("Infinity", OverflowError),
    ])
    def test_amount_errors(self, price, exc):
        with pytest.raises(exc):
            util.zarn_encode_amount_as_u4le_rec(Decimal(price))


class TestTexts:
    @pytest.mark.parametrize("raw, text", [
        ("3032", "3_03_2"), ("30321", "3_03_2"), ("3032 and more", "3_03_2"), ("ABCD", "A_BC_D"),
        ("é€😀\x00", "é_€😀_\x00"),
    ])
    def test_firmware_version(self, raw, text):
        assert util.zarn_format_firmware_version(raw) == text

    @pytest.mark.parametrize("raw", ["", "3", "303"])
    def test_firmware_version_too_short(self, raw):
        with pytest.raises(IndexError):
            util.zarn_format_firmware_version(raw)

    @pytest.mark.parametrize("triplet, value", [
        ("0.1.2", 258), ("255.255.252", ObjectIdEnum.read_element_a.value), ("255.255.255", 16777215),
        ("0.0.0", 0), (" 0.1.2\t", 258), ("+0.01.002", 258), ("1_0.0.0", 10 * 65536), ("128.8.0", 0x800800),
    ])
    def test_triplet(self, triplet, value):
        assert util.zarn_obis_triplet_to_decimal(triplet) == value

    @pytest.mark.parametrize("triplet, text", [
        ("1.2", "Input must be in format 'x.y.z'"),
        ("1.2.3.4", "Input must be in format 'x.y.z'"),
        ("", "Input must be in format 'x.y.z'"),
        ("x.y", "Input must be in format 'x.y.z'"),
        ("256.0.0", "Each part must be between 0 and 255, got 256"),
        ("1.-1.0", "Each part must be between 0 and 255, got -1"),
        ("300.1.-5", "Each part must be between 0 and 255, got 300"),
        ("0.0." + "9" * 30, "Each part must be between 0 and 255, got " + "9" * 30),
        ("300.x.1", "invalid literal for int() with base 10: 'x'"),
        ("1..3", "invalid literal for int() with base 10: ''"),
        ("1.2.0x3", "invalid literal for int() with base 10: '0x3'"),
    ])
    def test_triplet_errors(self, triplet, text):
        with pytest.raises(ValueError) as e:
            util.zarn_obis_triplet_to_decimal(triplet)
        assert str(e.value) == text

    class Text(str):
        pass

    @pytest.mark.parametrize("fn", ["zarn_format_firmware_version", "zarn_obis_triplet_to_decimal"])
    @pytest.mark.parametrize("value, got", [(Text("3032"), "Text"), (None, "NoneType"), (b"3032", "bytes"), (3032, "int")])
    def test_only_exact_text(self, fn, value, got):
        with pytest.raises(TypeError) as e:
            getattr(util, fn)(value)
        assert str(e.value) == arg_type_error(FUNCTIONS[fn], "str", got)


class TestLateBinding:
    def test_names_are_looked_up_at_each_call(self, monkeypatch):
        monkeypatch.setattr(util, "epoch2000", util.epoch2000 + timedelta(seconds=10))
        assert util.zarn_datetime_to_epoch_seconds(seconds_after_epoch(0)) == 0
        monkeypatch.setattr(util, "priceAmountScaleFactor", Decimal(100))
        assert util.zarn_scale_price_amount(Decimal(250)) == Decimal("2.5")
        assert util.zarn_encode_amount_as_u4le_rec(Decimal("2.5")) == b"\xfa\x00\x00\x00"
        monkeypatch.setattr(util, "zarn_encode_u3be", lambda value: b"id")
        assert util.zarn_encode_object_id(ObjectIdEnum.time) == b"id"
        monkeypatch.setattr(util, "zarn_datetime_to_epoch_seconds", lambda ts: 7)
        monkeypatch.setattr(util, "zarn_upscale_price_amount", lambda amount: 8.9)
        assert util.zarn_encode_timestamp_as_u4le_rec(None) == b"\x07\x00\x00\x00"
        assert util.zarn_encode_amount_as_u4le_rec(None) == b"\x08\x00\x00\x00"

    @pytest.mark.parametrize("name, call", [
        ("epoch2000", lambda: util.zarn_datetime_to_epoch_seconds(datetime(2024, 1, 1))),
        ("priceAmountScaleFactor", lambda: util.zarn_scale_price_amount(Decimal(1))),
        ("ZarnMessage", lambda: util.zarn_encode_u4le_rec(1)),
        ("KaitaiStream", lambda: util.zarn_encode_datetime_to_time_rec(datetime(2024, 1, 1))),
        ("BytesIO", lambda: util.zarn_encode_u4le_rec(1)),
        ("zarn_encode_u3be", lambda: util.zarn_encode_object_id(ObjectIdEnum.time)),
        ("zarn_encode_u4le_rec", lambda: util.zarn_encode_timestamp_as_u4le_rec(util.epoch2000)),
        ("zarn_datetime_to_epoch_seconds", lambda: util.zarn_encode_timestamp_as_u4le_rec(util.epoch2000)),
        ("zarn_upscale_price_amount", lambda: util.zarn_encode_amount_as_u4le_rec(Decimal(1))),
    ])
    def test_a_missing_name(self, monkeypatch, name, call):
        monkeypatch.delattr(util, name)
        with pytest.raises(NameError) as e:
            call()
        assert str(e.value) == f"name '{name}' is not defined"

    @pytest.mark.parametrize("result, ok", [(b"x", True), (None, True), ("x", False), (bytearray(b"x"), False)])
    def test_results_must_be_bytes(self, monkeypatch, result, ok):
        monkeypatch.setattr(util, "zarn_encode_u3be", lambda value: result)
        monkeypatch.setattr(util, "zarn_encode_u4le_rec", lambda value: result)
        for call in (lambda: util.zarn_encode_object_id(ObjectIdEnum.time),
                     lambda: util.zarn_encode_timestamp_as_u4le_rec(util.epoch2000),
                     lambda: util.zarn_encode_amount_as_u4le_rec(Decimal(1))):
            if ok:
                assert call() == result
            else:
                with pytest.raises(TypeError) as e:
                    call()
                assert str(e.value) == f"Expected bytes, got {type(result).__name__}"

    def test_stream_content_must_be_bytes(self, monkeypatch):
        class ArrayStream(KaitaiStream):
            def to_byte_array(self):
                return bytearray(super().to_byte_array())

        monkeypatch.setattr(util, "KaitaiStream", ArrayStream)
        for call in (lambda: util.zarn_encode_u4le_rec(1), lambda: util.zarn_encode_datetime_to_time_rec(datetime.now())):
            with pytest.raises(TypeError) as e:
                call()
            assert str(e.value) == "Expected bytes, got bytearray"

    @pytest.mark.parametrize("method, result", [
        ("to_byte_array", lambda self: b"patched"), ("read_bytes_full", lambda self: b"patched"),
    ])
    def test_a_patched_runtime_stream_is_honoured(self, monkeypatch, method, result):
        monkeypatch.setattr(KaitaiStream, method, result)
        assert util.zarn_encode_u4le_rec(1) == b"patched"
        assert util.zarn_encode_datetime_to_time_rec(datetime(2024, 1, 1)) == b"patched"


class TestRecords:
    """The encoders build payload records of the message type and store their fields as assignments do."""

    @pytest.fixture
    def kept(self, monkeypatch):
        """Records that the encoders write, kept with the stream that they were written to."""
        written = []

        def keep(cls):
            class Kept(cls):
                def _write(self, io=None):
                    written.append(self)
                    return super()._write(io)
            return Kept

        class Message:
            TimeRec = keep(ZarnMessage.TimeRec)
            U4leValueRec = keep(ZarnMessage.U4leValueRec)
            DayOfWeekType = ZarnMessage.DayOfWeekType

        monkeypatch.setattr(util, "ZarnMessage", Message)
        return written

    def test_time_rec_record(self, kept):
        assert util.zarn_encode_datetime_to_time_rec(datetime(2024, 3, 10, 13, 45, 30)) == bytes.fromhex("18030a0d2d1e00")
        (rec,) = kept
        assert (rec._parent, rec._root) == (None, None)
        assert type(rec._io) is KaitaiStream and rec._io.size() == 7
        assert "_dirty" not in vars(rec)  # its stores skip the struct base's hook, as the records' reads do
        assert [(k, getattr(rec, k)) for k in ("year", "month", "date", "hour", "minute", "second")] == [
            ("year", 24), ("month", 3), ("date", 10), ("hour", 13), ("minute", 45), ("second", 30)]
        assert rec.day_of_week is ZarnMessage.DayOfWeekType.sunday

    def test_u4le_record(self, kept):
        assert util.zarn_encode_amount_as_u4le_rec(Decimal("0.00258")) == b"\x02\x01\x00\x00"
        (rec,) = kept
        assert rec.value == 258 and type(rec.value) is int and "_dirty" not in vars(rec)
        assert rec._io.size() == 4

    def test_stores_go_through_the_struct_base_hook(self, monkeypatch):
        seen = []
        base_hook = ReadWriteKaitaiStruct.__setattr__

        def hook(self, key, value):
            seen.append(key)
            base_hook(self, key, value)

        monkeypatch.setattr(ReadWriteKaitaiStruct, "__setattr__", hook)
        util.zarn_encode_datetime_to_time_rec(datetime(2024, 3, 10))
        util.zarn_encode_u4le_rec(1)
        fields = [k for k in seen if not k.startswith("_")]
        assert fields == ["year", "month", "date", "hour", "minute", "second", "day_of_week", "value"]

    def test_a_hook_of_a_record_class_is_honoured(self, monkeypatch):
        class Loud(ZarnMessage.U4leValueRec):
            def __setattr__(self, key, value):
                super().__setattr__(key, value + 1 if key == "value" else value)

        class Message:
            U4leValueRec = Loud

        monkeypatch.setattr(util, "ZarnMessage", Message)
        assert util.zarn_encode_u4le_rec(1) == b"\x02\x00\x00\x00"


def run_isolated(stub_source, *body):
    """Runs the `body` texts in a fresh interpreter in which the package-root message module is
    the module made from `stub_source`."""
    code = textwrap.dedent("""
        import sys, types
        import zarn_frame_protocol
        stub = types.ModuleType("zarn_frame_protocol.zarn_message")
        exec({stub!r}, stub.__dict__)
        sys.modules["zarn_frame_protocol.zarn_message"] = stub
        zarn_frame_protocol.zarn_message = stub
    """).format(stub=textwrap.dedent(stub_source)) + "".join(textwrap.dedent(b) for b in body)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    proc = run_python(code, env=env, timeout=60)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout


STUB_MESSAGE_ONLY = """
    import enum
    class ZarnMessage:
        class ObjectIdType(enum.Enum):
            time = 0x800800
"""

IMPORT_UTIL = """
    try:
        import zarn_frame_protocol.util
    except ImportError as e:
        print(type(e).__name__, e.name, e.name_from, str(e).split(" (")[0])
    print("zarn_frame_protocol.util" in sys.modules)
"""


class TestImportChain:
    def test_a_message_module_with_only_the_message_type(self):
        out = run_isolated(STUB_MESSAGE_ONLY, """
            from zarn_frame_protocol import zarn_object_id_enum
            print(zarn_object_id_enum.ObjectIdEnum is stub.ZarnMessage.ObjectIdType)
        """, IMPORT_UTIL)
        assert out.splitlines() == [
            "True",
            "ImportError zarn_frame_protocol.zarn_message zarn_epoch_seconds_to_datetime "
            "cannot import name 'zarn_epoch_seconds_to_datetime' from 'zarn_frame_protocol.zarn_message'",
            "False",
        ]

    def test_util_needs_utcdate_though_it_never_uses_it(self):
        out = run_isolated(STUB_MESSAGE_ONLY + """
    epoch2000 = None
    def zarn_epoch_seconds_to_datetime(seconds):
        return seconds
""", IMPORT_UTIL)
        assert out.splitlines()[0] == (
            "ImportError zarn_frame_protocol.zarn_message utcdate "
            "cannot import name 'utcdate' from 'zarn_frame_protocol.zarn_message'")

    def test_util_loads_the_alias_module_after_the_message_names(self):
        out = run_isolated("""
            class ZarnMessage:
                pass
            epoch2000 = utcdate = zarn_epoch_seconds_to_datetime = None
        """, """
            try:
                import zarn_frame_protocol.util
            except AttributeError as e:
                print(type(e).__name__, e.name)
            print("zarn_frame_protocol.zarn_object_id_enum" in sys.modules, "zarn_frame_protocol.util" in sys.modules)
        """)
        assert out.splitlines() == ["AttributeError ObjectIdType", "False False"]

    def test_a_message_module_without_the_message_type(self):
        out = run_isolated("epoch2000 = None", """
            try:
                import zarn_frame_protocol.zarn_object_id_enum
            except ImportError as e:
                print(str(e).split(" (")[0])
        """, IMPORT_UTIL)
        assert out.splitlines()[0] == "cannot import name 'ZarnMessage' from 'zarn_frame_protocol.zarn_message'"
        assert out.splitlines()[1].startswith("ImportError zarn_frame_protocol.zarn_message ZarnMessage ")

    def test_with_a_working_message_module(self):
        out = run_isolated(STUB_MESSAGE_ONLY + """
    epoch2000 = utcdate = object()
    def zarn_epoch_seconds_to_datetime(seconds):
        return seconds
""", """
            from zarn_frame_protocol import util
            print(util.epoch2000 is stub.epoch2000, util.zarn_epoch_seconds_to_datetime is stub.zarn_epoch_seconds_to_datetime)
            print(util.ObjectIdEnum is stub.ZarnMessage.ObjectIdType, util.zarn_encode_object_id(util.ObjectIdEnum.time))
        """)
        assert out.splitlines() == ["True True", "True b'\\x80\\x08\\x00'"]
