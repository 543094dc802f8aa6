#!/usr/bin/env python3
"""Writes demo/DEMO.TNB: a short song whose every sound this script makes itself.

Four samples (a looped sine lead, a looped sine bass, a noise hi-hat and a swept-sine kick),
two Sequences and an OrderList that plays them for about half a minute, so that the Song page
and tonebird-render make a sound in the first minute. The output is the same bytes on every
run (the noise comes from a fixed linear congruential generator), so the committed file can be
checked against this script.

    demo/make_demo_song.py [OUT.TNB]
"""

import math
import struct
import sys
from pathlib import Path

NOTE_KEY_OFF = 254
ORDER_END = 255
SEQUENCE_BYTES = 64 * 4 * 4
SLOT_FORMAT = "<13sIIiIbbB"  # name, dataOffset, length, loopStart, rate, transpose, finetune


def u8(value):
    """A sample value in -1..1 as 8-bit unsigned PCM, 128 being silence."""
    return max(0, min(255, round(128 + 127 * value)))


def looped_sine(cycle_frames, cycles, harmonic=0.0):
    """Whole cycles, so the loop from frame 0 joins without a step."""
    frames = cycle_frames * cycles
    return bytes(
        u8(0.8 * math.sin(2 * math.pi * i / cycle_frames)
           + harmonic * math.sin(4 * math.pi * i / cycle_frames))
        for i in range(frames))


def noise_hat(frames):
    state = 0x1234
    out = bytearray()
    for i in range(frames):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        white = (state >> 15) / 32768.0 * 2 - 1
        out.append(u8(0.9 * white * math.exp(-i / (frames / 6))))
    return bytes(out)


def kick(frames, rate):
    out = bytearray()
    phase = 0.0
    for i in range(frames):
        t = i / rate
        phase += 2 * math.pi * (45 + 120 * math.exp(-t * 30)) / rate
        out.append(u8(0.95 * math.sin(phase) * math.exp(-t * 9)))
    return bytes(out)


# Slot number -> (name, data, loop start or -1, rate). A looped cycle of N frames at rate
# N * 65.406 Hz sounds C-1 at NOTE_BASE, so the C-3 the note keys enter sounds middle C.
LEAD_CYCLE = 64
BASS_CYCLE = 128
SAMPLES = {
    0: ("LEAD.WAV", looped_sine(LEAD_CYCLE, 32, 0.15), 0, round(LEAD_CYCLE * 65.406)),
    1: ("BASS.WAV", looped_sine(BASS_CYCLE, 16, 0.3), 0, round(BASS_CYCLE * 65.406)),
    2: ("HAT.WAV", noise_hat(2400), -1, 22050),
    3: ("KICK.WAV", kick(6000, 22050), -1, 22050),
}


def note(name):
    """'C-3' style names, H for B, as the Sequence page shows them."""
    names = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "H-"]
    return 12 + int(name[2]) * 12 + names.index(name[:2])


def sequence(lead, bass):
    """64 Steps of 4 Cells: kick and hat on tracks 1 and 2, then lead and bass."""
    cells = [[(0, 0, 0)] * 4 for _ in range(64)]
    for step in range(0, 64, 8):
        cells[step][0] = (note("C-1"), 127, 3)
    for step in range(4, 64, 8):
        cells[step][1] = (note("C-1"), 90, 2)
    for step, name in lead:
        cells[step][2] = (note(name), 100, 0) if name != "KOF" else (NOTE_KEY_OFF, 6, 0)
    for step, name in bass:
        cells[step][3] = (note(name), 120, 1)
    return b"".join(struct.pack("<BBBB", n, v, s, 0) for row in cells for (n, v, s) in row)


SEQUENCES = [
    sequence(
        lead=[(0, "C-3"), (8, "E-3"), (16, "G-3"), (24, "E-3"), (32, "A-3"), (40, "G-3"),
              (48, "E-3"), (56, "D-3"), (62, "KOF")],
        bass=[(0, "C-2"), (16, "C-2"), (32, "A-1"), (48, "G-1")]),
    sequence(
        lead=[(0, "F-3"), (8, "A-3"), (16, "C-4"), (24, "A-3"), (32, "G-3"), (40, "H-3"),
              (48, "D-4"), (56, "H-3"), (62, "KOF")],
        bass=[(0, "F-1"), (16, "F-1"), (32, "G-1"), (48, "G-1")]),
]
ORDER = [0, 1, 0, 1]
TEMPO = 128


def song_bytes():
    order_list = bytes(ORDER) + bytes([ORDER_END]) + bytes(1024 - len(ORDER) - 1)
    sequences = b"".join(SEQUENCES)
    data = bytearray()
    slots = bytearray()
    for slot in range(128):
        if slot in SAMPLES:
            name, pcm, loop, rate = SAMPLES[slot]
            slots += struct.pack(SLOT_FORMAT, name.encode(), len(data), len(pcm), loop, rate, 0, 0, 0)
            data += pcm
        else:
            slots += struct.pack(SLOT_FORMAT, b"", 0, 0, -1, 0, 0, 0, 0)
    order_offset = 32
    sequences_offset = order_offset + len(order_list)
    data_offset = sequences_offset + len(sequences)
    table_offset = data_offset + len(data)
    header = struct.pack("<12sHBBIIII", b"TONEBIRD 1.0", 1, TEMPO, len(SEQUENCES) - 1,
                         order_offset, sequences_offset, table_offset, data_offset)
    return header + order_list + sequences + bytes(data) + bytes(slots)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("DEMO.TNB")
    out.write_bytes(song_bytes())
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
