#!/usr/bin/env bash
# A song made the way a user makes one, through every page, in tmux at 80 x 25 with the sound
# going to SDL's disk audio driver: a C-3 in Sequence 0 and a D-3 in Sequence 1 on the Sequence
# page, the two arranged in turn on the Song page, a WAV made by sox imported into slot 0 on the
# Samples page, the song saved on the File page, cleared, loaded again and played from the Song
# page; the recording then holds the C-3 and, after it, the D-3 at their pitches.
# Usage: scenario_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")
command -v sox >/dev/null || { echo "sox is not installed (scripts/setup installs it)" >&2; exit 1; }

sequence_row() { printf '│  %03d │  %s  127 000 │' "$1" "$2"; }
song_row() { printf '│   %s │    %s   │' "$1" "$2"; }

# The sample: two seconds of a 220 Hz sine at 11025 Hz, so that a C-3 (two octaves above the
# note that plays a sample at its own rate) sounds at 880 Hz and a D-3 at 988 Hz.
sox -V1 -r 11025 -n -b 16 "$work/TONE.WAV" synth 2 sine 220 gain -3

start_session scenario
shell_ready "$work"
# A device buffer of 2048 frames, so that a loaded machine records the song without gaps.
tm send-keys -t e2e "clear; TONEBIRD_AUDIO_BUFFER=2048 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$work/audio.raw' '$program'; echo TB-END-\$?" Enter
wait_for "NOTE VEL SMP"

# Sequence page: the tempo up to 240 so that the song is short, C-3 on Step 0 of Sequence 0,
# D-3 on Step 0 of Sequence 1.
tm send-keys -t e2e F6
wait_for "Please enter new BPM!"
tm send-keys -t e2e DC DC DC 2 4 0 Enter
wait_for "BPM 240"
tm send-keys -t e2e y
wait_cells 7 0 "$(sequence_row 0 C-3)"
tm send-keys -t e2e F5
wait_for "Please choose a sequence."
tm send-keys -t e2e DC 1 Enter
wait_for "SEQ 001"
tm send-keys -t e2e Home x
wait_cells 7 0 "$(sequence_row 0 D-3)"

# Song page: Sequence 0, then Sequence 1.
tm send-keys -t e2e F2
wait_for "current file:"
tm send-keys -t e2e Home IC
wait_cells 8 0 "$(song_row 0001 END)"
tm send-keys -t e2e Down IC +
wait_cells 9 0 "$(song_row 0002 END)"
wait_cells 8 0 "$(song_row 0001 001)"
wait_cells 7 0 "$(song_row 0000 000)"

# Samples page: F5 on the empty slot 0, the WAV, Enter and J.
tm send-keys -t e2e F4
wait_for "TRANSPOSE"
tm send-keys -t e2e F5
wait_for "LOADING SAMPLE"
load_listed_sample TONE.WAV
wait_cells 7 0 "│    000 │ TONE.WAV     │ 022050 │"

# File page: saved as SCENE.TNB, a new song, and SCENE.TNB loaded again.
tm send-keys -t e2e F1
wait_for "loaded file:"
tm send-keys -t e2e F7
wait_for "Saving song"
tm send-keys -t e2e DC DC DC DC DC DC DC DC
tm send-keys -t e2e -l "SCENE"
tm send-keys -t e2e Enter
wait_for "SCENE.TNB   "
[[ -s $work/SCENE.TNB ]] || fail "no SCENE.TNB on the disk"
tm send-keys -t e2e F8
wait_for "NEW SONG"
tm send-keys -t e2e y
wait_for "NONAME.TNB"
load_listed_song SCENE.TNB

# What was made is back: the arrangement, the sample and the notes at their tempo.
wait_cells 7 0 "$(song_row 0000 000)"
wait_cells 8 0 "$(song_row 0001 001)"
wait_cells 9 0 "$(song_row 0002 END)"
tm send-keys -t e2e F4
wait_cells 7 0 "│    000 │ TONE.WAV     │ 022050 │"
tm send-keys -t e2e F3
wait_for "BPM 240"
tm send-keys -t e2e F5
wait_for "Please choose a sequence."
tm send-keys -t e2e DC 0 Enter
wait_for "SEQ 000"
wait_cells 7 0 "$(sequence_row 0 C-3)"

# Song page: played from the first entry to its end.
tm send-keys -t e2e F2
wait_for "current file:"
before=$(stat -c %s "$work/audio.raw")
tm send-keys -t e2e Home Space
wait_for "  STOP "
wait_for "  PLAY "
after=$(stat -c %s "$work/audio.raw")

tm send-keys -t e2e M-x
wait_for "Exit Program"
tm send-keys -t e2e y
wait_for "TB-END-0"

# The notes in the song's sound.
heard=$(python3 "$(dirname "${BASH_SOURCE[0]}")/heard_notes.py" "$work/audio.raw" "$before" "$after")
[[ $heard == "C-3 D-3" ]] || fail "the song sounded \"$heard\", not \"C-3 D-3\""
echo "ok"
