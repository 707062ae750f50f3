#!/usr/bin/env python3
"""Writes the small GDM modules the sound tests load: one that holds together and one for each
fault the engine's module check refuses. Run it here to make them again; the .gdm files are
committed. Layout of each: header | order list | sample headers | patterns | sample data, as the
original tracker wrote them; the module whose pattern reads on has its patterns last, so the
reading runs into the end of the file."""

import struct


def module(pattern=b"\x20\x41\x01\x00", pattern_length=None, pans=(8,), samples=None,
           orders=(0,), speed=6, tempo=125, patterns=1, patterns_last=False, pad=True):
    samples = samples if samples is not None else [dict()]
    header = bytearray(157)
    header[0:4] = b"GDM\xfe"
    header[4:4 + 10] = b"test tune\0"
    header[68:71] = b"\r\n\x1a"
    header[71:75] = b"GMFS"
    header[75], header[76] = 1, 0
    for ch in range(32):
        header[81 + ch] = pans[ch] if ch < len(pans) else 255
    header[113], header[114], header[115] = 64, speed, tempo
    struct.pack_into("<H", header, 116, 3)
    out = bytearray(header)
    struct.pack_into("<I", out, 118, len(out))
    out[122] = len(orders) - 1
    out += bytes(orders)
    struct.pack_into("<I", out, 128, len(out))
    out[136] = len(samples) - 1
    data = bytearray()
    for s in samples:
        length = s.get("length", 32)
        record = bytearray(62)
        record[0:6] = b"sample"
        struct.pack_into("<III", record, 45, length, s.get("begin", 0), s.get("end", length))
        record[57] = s.get("flags", 0x05)
        struct.pack_into("<H", record, 58, s.get("rate", 8363))
        record[60], record[61] = 64, 255
        out += record
        data += bytes(128 + (i % 32) * 2 for i in range(length))
    packed = bytearray()
    for _ in range(patterns):
        length = pattern_length if pattern_length is not None else len(pattern) + 2
        packed += struct.pack("<H", length) + pattern
    out[127] = patterns - 1
    for block in ([data, packed] if patterns_last else [packed, data]):
        struct.pack_into("<I", out, 132 if block is data else 123, len(out))
        out += block
    if pad and len(out) < 256:
        out += bytes(256 - len(out))
    return bytes(out)


MODULES = {
    # A note on every fourth row of one channel, a looping sample.
    "good.gdm": module(pattern=b"\x20\x41\x01\x00\x00\x00\x00\x20\x45\x01\x00"),
    # The last cell's effect says another follows, up to the end of the pattern and the file:
    # the module player reads on past the end for ever.
    "effect_chain_past_end.gdm": module(pattern=b"\x40\x2c\x30", patterns_last=True, pad=False),
    # The pattern's length ends inside a note's two bytes.
    "note_past_pattern.gdm": module(pattern=b"\x20\x41\x01\x00\x20\x41", pad=True),
    # 65 row ends in one pattern.
    "too_many_rows.gdm": module(pattern=b"\x20\x41\x01" + b"\x00" * 64 + b"\x20\x41\x01\x00"),
    # A cell on channel 3 of a one-channel module.
    "channel_outside_pan_map.gdm": module(pattern=b"\x23\x41\x01\x00"),
    # A loop ending 8 bytes past its 32-byte sample.
    "loop_past_sample.gdm": module(samples=[dict(length=32, begin=0, end=40)]),
    # A 16-bit sample.
    "sixteen_bit_sample.gdm": module(samples=[dict(flags=0x06)]),
    # A pattern length word of 1, which a loader reads as almost 64 KiB.
    "pattern_length_under_two.gdm": module(pattern=b"\x00", pattern_length=1),
}

if __name__ == "__main__":
    for name, data in MODULES.items():
        with open(name, "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")
