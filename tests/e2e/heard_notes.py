"""The notes in a stretch of a recording of SDL's disk audio driver (44100 Hz, 16-bit stereo).

Usage: heard_notes.py RECORDING START END  (byte offsets of the stretch)
Prints the notes, one name a loud stretch ("C-3 D-3"): the recording is cut into 2048-frame
windows; loud windows apart by at least ten quiet ones form the stretches, and each stretch is
named by the semitone between an octave below and an octave above 880 Hz (C-3 when a sample of
220 Hz plays at its own rate two octaves down) with the most power over it (Goertzel).
"""
import array
import math
import sys

NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
WINDOW, RATE, SEMITONES, LOUD, QUIET_GAP = 2048, 44100, range(-12, 13), 2000, 10


def main():
    path, start, end = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(path, "rb") as f:
        f.seek(start - start % 4)
        data = f.read(end - start)
    frames = array.array("h", data[: len(data) // 4 * 4])
    mono = [frames[i] + frames[i + 1] for i in range(0, len(frames), 2)]
    stretches, quiet = [], QUIET_GAP
    for at in range(0, len(mono) - WINDOW, WINDOW):
        chunk = mono[at : at + WINDOW]
        if max(abs(v) for v in chunk) < LOUD:
            quiet += 1
            continue
        if quiet >= QUIET_GAP:
            stretches.append([0.0] * len(SEMITONES))
        quiet = 0
        for n, k in enumerate(SEMITONES):
            c, s1, s2 = 2 * math.cos(2 * math.pi * 880 * 2 ** (k / 12) / RATE), 0.0, 0.0
            for v in chunk:
                s1, s2 = v + c * s1 - s2, s1
            stretches[-1][n] += s1 * s1 + s2 * s2 - c * s1 * s2
    heard = []
    for power in stretches:
        k = SEMITONES[power.index(max(power))]
        heard.append(NAMES[k % 12] + str(3 + k // 12))
    print(" ".join(heard))


main()
