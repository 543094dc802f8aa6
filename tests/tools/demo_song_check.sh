#!/usr/bin/env bash
# The demo song in the repository is what its script makes, and it renders to about 30 s of
# sound: the first thing a new user plays must not be silence. Its stems add up to it.
#   demo_song_check.sh SOURCE_DIR TONEBIRD_RENDER
set -euo pipefail
src=$1
render=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$src/demo/make_demo_song.py" "$work/DEMO.TNB" >/dev/null
cmp "$src/demo/DEMO.TNB" "$work/DEMO.TNB" || {
  echo "demo/DEMO.TNB is not what demo/make_demo_song.py writes; run the script again" >&2
  exit 1
}

"$render" "$src/demo/DEMO.TNB" "$work/demo.wav" </dev/null
stats=$(sox "$work/demo.wav" -n stat 2>&1)
seconds=$(awk '/^Length \(seconds\)/ {print $3}' <<<"$stats")
rms=$(awk '/^RMS +amplitude/ {print $3}' <<<"$stats")
# Four Sequences of 64 Steps at tempo 128 are 30 s; the last notes may ring a little longer.
awk -v s="$seconds" -v r="$rms" 'BEGIN {
  if (s < 29.5 || s > 31.5) { print "demo renders " s " s, not about 30 s" > "/dev/stderr"; exit 1 }
  if (r < 0.05) { print "demo renders nearly silent (RMS " r ")" > "/dev/stderr"; exit 1 }
}'

# Its four stems add up to the full render wherever that does not clip, and --tracks 2 is the
# second stem.
"$render" --stems "$src/demo/DEMO.TNB" "$work/demo.wav" </dev/null
"$render" --tracks 2 "$src/demo/DEMO.TNB" "$work/second.wav" </dev/null
cmp "$work/demo-2.wav" "$work/second.wav"
python3 - "$work" <<'EOF'
import array, sys, wave
def samples(name):
    with wave.open(f"{sys.argv[1]}/{name}") as w:
        return array.array("h", w.readframes(w.getnframes()))
full = samples("demo.wav")
stems = [samples(f"demo-{t}.wav") for t in range(1, 5)]
if any(len(s) != len(full) for s in stems):
    sys.exit("the stems are not as long as the full render")
wrong = sum(1 for i, f in enumerate(full) if abs(f) < 32767 and sum(s[i] for s in stems) != f)
if wrong:
    sys.exit(f"the stems add up to the full render except at {wrong} samples")
EOF
echo "demo song: $seconds s, RMS $rms; its stems add up to it"
