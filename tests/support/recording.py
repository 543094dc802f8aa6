"""What a recording of a sound server's monitor holds: raw signed 16-bit little-endian stereo.

Usage: recording.py RECORDING [RATE [AFTER]]   (RATE 48000 unless given)
Prints one line of name=value:
  loud_seconds   how long the sound is louder than a whisper (in 10 ms windows)
  first_loud     the time of the first loud frame, in seconds from the recording's start
  gaps           dropouts: stretches of 16 frames to 50 ms of silence that cut off a sound that
                 was playing (loud just before), as a device that ran short leaves them (a
                 server's cycle or a few); a note that ends fades out first, and a song stopped
                 is silent for longer, so neither is counted
  gaps_after     the dropouts after AFTER seconds (0 unless given)
  gap_times      the first few dropouts' times, in seconds
"""
import array
import sys

LOUD, WHISPER, SILENT, GAP_FRAMES, CUT_FRAMES, LONGEST_GAP_SECONDS = 2000, 300, 1, 16, 8, 0.05


def main():
    path = sys.argv[1]
    rate = int(sys.argv[2]) if len(sys.argv) > 2 else 48000
    after = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
    with open(path, "rb") as f:
        data = f.read()
    samples = array.array("h", data[: len(data) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    frames = len(samples) // 2
    peak = [max(abs(samples[2 * i]), abs(samples[2 * i + 1])) for i in range(frames)]
    window = rate // 100
    loud_windows = sum(
        1 for at in range(0, frames - window + 1, window) if max(peak[at : at + window]) > WHISPER
    )
    first_loud = next((i for i, p in enumerate(peak) if p > LOUD), None)
    gaps, run = [], 0
    for i, p in enumerate(peak):
        if p <= SILENT:
            run += 1
            continue
        start = i - run
        if (
            GAP_FRAMES <= run <= LONGEST_GAP_SECONDS * rate
            and start >= CUT_FRAMES
            and max(peak[start - CUT_FRAMES : start]) > WHISPER
        ):
            gaps.append(start / rate)
        run = 0
    print(
        "loud_seconds=%.2f first_loud=%s gaps=%d gaps_after=%d gap_times=%s"
        % (
            loud_windows / 100,
            "%.4f" % (first_loud / rate) if first_loud is not None else "none",
            len(gaps),
            sum(1 for t in gaps if t > after),
            ",".join("%.3f" % t for t in gaps[:10]) or "-",
        )
    )


main()
