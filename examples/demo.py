"""Decode a few sample frames and show each one's data record as text, then build one
frame from its fields."""
import textwrap

from kaitaistruct import BytesIO, KaitaiStream

from zarn_frame_protocol.generated.zarn_data import ZarnData as ZarnDataCodec
from zarn_frame_protocol.generated.zarn_frame import ZarnFrame
from zarn_frame_protocol.zarn_data import ZarnData

# Where a frame's data field begins: after the delimiter, the length, the two device
# types with their addresses and the control byte.
DATA_OFFSET = 11

# The columns that the demo's lines keep within, so that a terminal shows them whole.
WIDTH = 100

METER = "010a0b0c"  # device type and address of the meter
HOST = "020d0e0f"   # and of the head end that asks it


def frame_hex(destination: str, source: str, control: int, data: str, crc: str = "0000") -> str:
    """A frame's bytes in hexadecimal, its length computed from the data field."""
    return "7e%02x%s%s%02x%s%s" % (12 + len(data) // 2, destination, source, control, data, crc)


PROFILE_LOG_1 = ("00000102"                                 # request time stamp, then four records
                 "01000000" "0080" "10000000" "20000000"
                 "02000000" "0000" "11000000" "21000000"
                 "03000000" "0180" "12000000" "22000000"
                 "04000000" "00c0" "13000000" "23000000")

SAMPLES = {
    "default request": frame_hex(METER, HOST, 0x01, "01" "ffc802" "01", "1c2f"),
    "default response": frame_hex(HOST, METER, 0x01, "01" "800800" "00" "1a0c11091e0004", "4b10"),
    "profile-log-1 request": "7e11200000012100000705030000f05a" + "9e3b",
    "profile-log-1 response": frame_hex(HOST, METER, 0x00, "03" + PROFILE_LOG_1, "77c2"),
    "profile-log-2 response": frame_hex(HOST, METER, 0x01, "04" "02010000" + bytes(range(80)).hex(), "e01a"),
    "event-log response": frame_hex(HOST, METER, 0x00, "05" "02" "00000000" "0c01" "100e0000" "0702", "31d4"),
    "three-phase response frame": frame_hex(HOST, METER, 0x01, "14" "8100" "100e0000" "0807" "01" "010203", "a5e6"),
    "other record format": frame_hex(METER, HOST, 0x00, "07" "0102", "0f0f"),
}


def data_text(raw: bytes) -> str:
    """The text of the data record that the frame `raw` carries."""
    frame = ZarnFrame(KaitaiStream(BytesIO(raw)))
    frame._read()
    data_bytes = raw[DATA_OFFSET:DATA_OFFSET + frame.len_data]
    data = ZarnData(frame.len_data, KaitaiStream(BytesIO(data_bytes)))
    data._read()
    return str(data)


def say(text: str, indent: str = "") -> None:
    """Prints `text` within WIDTH columns: broken at its spaces, a run of hexadecimal digits longer than a line
    broken where the line ends, and every line after the first indented two columns more than the first."""
    print(textwrap.fill(text, WIDTH, initial_indent=indent, subsequent_indent=indent + "  ",
                        break_on_hyphens=False))


def show(title: str, raw: bytes) -> None:
    frame = ZarnFrame(KaitaiStream(BytesIO(raw)))
    frame._read()
    say(f"{title}: {raw.hex()}")
    say(f"length {frame.frame_length}, data {frame.len_data} bytes,"
        f" destination {frame.destination_device_type.hex()}/{frame.destination_address.hex()},"
        f" source {frame.source_device_type.hex()}/{frame.source_address.hex()}", "  ")
    say(f"control {frame.control:#04x}: sequence bit {frame.seq_num}, {frame.ack_nak_code},"
        f" crc16 {frame.crc16.hex()}", "  ")
    say(data_text(raw), "  ")


def build() -> bytes:
    data = ZarnDataCodec(5)
    data.format = ZarnDataCodec.RecordFormat.default
    data.message = bytes.fromhex("ffc80201")
    frame = ZarnFrame()
    frame.frame_delimeter = b"\x7e"
    frame.frame_length = 12 + 5
    frame.destination_device_type = b"\x01"
    frame.destination_address = bytes.fromhex("0a0b0c")
    frame.source_device_type = b"\x02"
    frame.source_address = bytes.fromhex("0d0e0f")
    frame.control = 0x01
    frame.data = data
    frame.crc16 = bytes.fromhex("1234")
    frame._check()
    out = KaitaiStream(BytesIO(bytearray(13 + 5)))
    frame._write(out)
    return out.to_byte_array()


def main() -> None:
    for title, hexed in SAMPLES.items():
        show(title, bytes.fromhex(hexed))
        print()
    built = build()
    say(f"built frame: {built.hex()}")
    say(data_text(built), "  ")


if __name__ == "__main__":
    main()
