#!/usr/bin/env bash
# The Sequence page as a new user meets it, in tmux at 80 x 25, with the sound going to SDL's
# disk audio driver: a note entered with y and moved on from, Space playing the Sequence with the
# ">" marker moving and stopping again, ":" following the play position, a block of three Cells
# copied and pasted into another track, the tempo prompt refusing 0, a Sequence duplicated and
# one cleared after its question; then a song made for the test loaded and its sample heard.
# Usage: sequence_page_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")

# Until grid row i (0-15) of the page, from the Step number to the end of track 2, shows the text.
wait_row() { wait_cells $(($1 + 7)) 0 "$2"; }
# The Step on whose row the play marker stands, or nothing.
marked_step() { screen | sed -n '8,23p' | grep -o '^│  [0-9]\{3\} │ >' | grep -o '[0-9]\{3\}' || true; }
# Until the marker stands on a Step other than the one given ("" for any Step).
wait_marker_moved() {
    local deadline=$((SECONDS + 30)) step
    while ((SECONDS < deadline)); do
        step=$(marked_step)
        [[ -n $step && $step != "$1" ]] && { echo "$step"; return 0; }
        sleep 0.02
    done
    fail "the play marker did not move on from \"$1\""
}

# A song made for the test: empty Sequences and, in slot 0, a looping sine of 64 frames a period
# at 8363 Hz, as the program writes songs.
make_song_with_sample() {
    python3 - "$1" <<'PY'
import math, struct, sys
pcm = bytes(128 + round(100 * math.sin(2 * math.pi * i / 64)) for i in range(6400))
slots = bytearray()
for slot in range(128):
    if slot == 0:
        slots += struct.pack("<13sIIiIbbB", b"SINE.WAV", 0, len(pcm), 0, 8363, 0, 0, 0)
    else:
        slots += struct.pack("<13sIIiIbbB", b"", 0, 0, -1, 0, 0, 0, 0)
data = 32 + 1024 + 1024
header = struct.pack("<12sHBBIIII", b"TONEBIRD 1.0", 1, 120, 0, 32, 32 + 1024, data + len(pcm), data)
order = b"\xff" + bytes(1023)
with open(sys.argv[1], "wb") as f:
    f.write(header + order + bytes(1024) + pcm + bytes(slots))
PY
}
# The loudest sample value the disk audio driver has written from byte offset on (16-bit).
loudest_since() {
    python3 - "$work/audio.raw" "$1" <<'PY'
import array, sys
with open(sys.argv[1], "rb") as f:
    f.seek(int(sys.argv[2]))
    data = f.read()
samples = array.array("h", data[: len(data) // 2 * 2])
print(max((abs(s) for s in samples), default=0))
PY
}

make_song_with_sample "$work/SINE.TNB"
start_session sequence
shell_ready "$work"
tm send-keys -t e2e "clear; SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$work/audio.raw' '$program'; echo TB-END-\$?" Enter
wait_for "NOTE VEL SMP"
wait_row 0 "│  000 │  ---  000 000 │  ---  000 000 │"

# y writes C-3 with the default velocity and sample and moves on: x lands on Step 1.
tm send-keys -t e2e y
wait_row 0 "│  000 │  C-3  127 000 │  ---  000 000 │"
tm send-keys -t e2e x
wait_row 1 "│  001 │  D-3  127 000 │  ---  000 000 │"

# Space plays: the label turns to STOP and the marker moves down the window; Space stops.
tm send-keys -t e2e Space
wait_for "  STOP │"
first=$(wait_marker_moved "")
wait_marker_moved "$first" >/dev/null
tm send-keys -t e2e Space
wait_for "  PLAY │"
wait_for ! "│ >"

# : follows the play position: the window scrolls down the Sequence by itself; Esc stops.
tm send-keys -t e2e :
wait_for "  STOP │"
wait_for "│  040 │"
tm send-keys -t e2e Escape
wait_for "  PLAY │"

# F9, Down, Down, F9 copies Steps 0-2 of track 1; Shift+F10 pastes them into track 2.
tm send-keys -t e2e Home F9
wait_for "Marking: press up/down"
tm send-keys -t e2e Down Down F9
wait_for "F5=SEQ | F6=BPM"
tm send-keys -t e2e Home Tab S-F10
wait_row 0 "│  000 │  C-3  127 000 │  C-3  127 000 │"
wait_row 1 "│  001 │  D-3  127 000 │  D-3  127 000 │"
wait_row 2 "│  002 │  ---  000 000 │  ---  000 000 │"

# F6: the tempo prompt refuses 0 and takes 90. Had it taken 0, the keys for 90 would have gone
# to the page (a Delete, two note keys, Enter's field dialog) and no "BPM 090" would show.
tm send-keys -t e2e F6
wait_for "Please enter new BPM!"
tm send-keys -t e2e DC DC DC 0 Enter
tm send-keys -t e2e DC 9 0 Enter
wait_for "BPM 090"
wait_for ! "Please enter new BPM!"

# Alt+D duplicates Sequence 0 onto 5; F5 shows Sequence 5 with the notes.
tm send-keys -t e2e M-d
wait_for "duplicating current sequence!"
tm send-keys -t e2e DC 5 Enter
wait_for ! "duplicating current sequence!"
tm send-keys -t e2e F5
wait_for "Please choose a sequence."
tm send-keys -t e2e DC 5 Enter
wait_for "SEQ 005"
wait_row 1 "│  001 │  D-3  127 000 │  D-3  127 000 │"

# Alt+C clears it after its question.
tm send-keys -t e2e M-c
wait_for "Do you really want to delete this"
tm send-keys -t e2e y
wait_row 0 "│  000 │  ---  000 000 │  ---  000 000 │"
wait_row 1 "│  001 │  ---  000 000 │  ---  000 000 │"

# Editing while the Sequence plays and the window follows it: each edit lands on the Step about
# to play, and the next waits until the play position has moved on.
tm send-keys -t e2e :
wait_for "  STOP │"
step=$(wait_marker_moved "")
for key in y + Down x - DC s IC c BSpace v Up g + b - h n IC j m DC q w e; do
    tm send-keys -t e2e "$key"
    step=$(wait_marker_moved "$step")
done
tm send-keys -t e2e Escape
wait_for "  PLAY │"

# Everything so far played sample 0 of a new song, which has none: silence. With the song made
# for the test loaded, y sounds its sine.
[[ -s $work/audio.raw ]] || fail "the disk audio driver recorded nothing"
(($(loudest_since 0) == 0)) || fail "a song without samples made a sound"
tm send-keys -t e2e F1
wait_for "loaded file:"
wait_for "SINE.TNB"
tm send-keys -t e2e Down Enter
wait_for "Loading song:"
tm send-keys -t e2e y
wait_for "current file:"
tm send-keys -t e2e F3
wait_for "NOTE VEL SMP"
# The page is as it was left (Sequence 5, track 2); Step 0 of track 1 again.
tm send-keys -t e2e Home Left Left Left Left Left Left Left Left Left Left Left
wait_row 0 "│  000 │  ---  000 000 │  ---  000 000 │"
before=$(stat -c %s "$work/audio.raw")
tm send-keys -t e2e y
wait_row 0 "│  000 │  C-3  127 000 │  ---  000 000 │"
deadline=$((SECONDS + 30))
until (($(loudest_since "$before") > 2000)); do
    ((SECONDS < deadline)) || fail "the note entered with y was not heard in the disk audio"
    sleep 0.1
done

tm send-keys -t e2e M-x
wait_for "Exit Program"
tm send-keys -t e2e y
wait_for "TB-END-0"
echo "ok"
