"""Decode a few sample frames, then build one frame from its fields."""
from kaitaistruct import BytesIO, KaitaiStream

from zarn_frame_protocol.generated.zarn_data import ZarnData
from zarn_frame_protocol.generated.zarn_frame import ZarnFrame

SAMPLES = {
    "empty data field": "7e0c010a0b0c020d0e0f00abcd",
    "default request": "7e11010a0b0c020d0e0f0201ffc80201" + "1c2f",
    "profile-log-1 request": "7e11200000012100000705030000f05a" + "9e3b",
}


def show(title: str, raw: bytes) -> None:
    frame = ZarnFrame(KaitaiStream(BytesIO(raw)))
    frame._read()
    print(f"{title}: {raw.hex()}")
    print(f"  length {frame.frame_length}, data {frame.len_data} bytes")
    print(f"  destination {frame.destination_device_type.hex()}/{frame.destination_address.hex()}"
          f"  source {frame.source_device_type.hex()}/{frame.source_address.hex()}")
    print(f"  control {frame.control:#04x}: sequence bit {frame.seq_num}, {frame.ack_nak_code}")
    data = frame.data
    if frame.len_data:
        print(f"  data: format {data.format}, payload {data.message.hex() or '(none)'}")
    print(f"  crc16 {frame.crc16.hex()}")


def build() -> bytes:
    data = ZarnData(4)
    data.format = ZarnData.RecordFormat.default
    data.message = bytes.fromhex("ffc802")
    frame = ZarnFrame()
    frame.frame_delimeter = b"\x7e"
    frame.frame_length = 12 + 4
    frame.destination_device_type = b"\x01"
    frame.destination_address = bytes.fromhex("0a0b0c")
    frame.source_device_type = b"\x02"
    frame.source_address = bytes.fromhex("0d0e0f")
    frame.control = 0x01
    frame.data = data
    frame.crc16 = bytes.fromhex("1234")
    frame._check()
    out = KaitaiStream(BytesIO(bytearray(13 + 4)))
    frame._write(out)
    return out.to_byte_array()


def main() -> None:
    for title, hexed in SAMPLES.items():
        show(title, bytes.fromhex(hexed))
    print()
    print("built frame:", build().hex())


if __name__ == "__main__":
    main()
