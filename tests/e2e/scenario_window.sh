#!/usr/bin/env bash
# The song of scenario_tmux.sh made in the window (--window) on an X server of its own (Xvfb),
# with xdotool's keys and clicks (the menu bar changes the pages) and the sound going to SDL's
# disk audio driver: notes on the Sequence page, two Sequences arranged on the Song page, a WAV
# imported on the Samples page, the song saved and loaded again on the File page and played.
# At each checkpoint a screenshot of the window is compared cell by cell with the text memory
# it was drawn from; the recording then holds the C-3 and, after it, the D-3 at their pitches.
# Usage: scenario_window.sh PATH-TO-TONEBIRD PATH-TO-TB_SCREEN_CHECK
screen_check=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/window_session.sh"
program=$(realpath "$1")
command -v sox >/dev/null || { echo "sox is not installed (scripts/setup installs it)" >&2; exit 1; }

sequence_row() { printf '│  %03d │  %s  127 000 │' "$1" "$2"; }
song_row() { printf '│   %s │    %s   │' "$1" "$2"; }
# The menu bar's cells (row 1).
menu_file=19 menu_song=30 menu_sequence=46 menu_samples=62

# The sample: two seconds of a 220 Hz sine at 11025 Hz, so that a C-3 sounds at 880 Hz and a
# D-3 at 988 Hz.
sox -V1 -r 11025 -n -b 16 "$files/TONE.WAV" synth 2 sine 220 gain -3

start_display
# A device buffer of 2048 frames, so that a loaded machine records the song without gaps.
start_window TONEBIRD_AUDIO_BUFFER=2048 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
    "$program" --window
wait_for "NOTE VEL SMP"

# Sequence page: the tempo 240, C-3 on Step 0 of Sequence 0 and D-3 on Step 0 of Sequence 1.
# The window takes the note keys by their place: on this server's US layout the German y is z.
send_keys F6
wait_for "Please enter new BPM!"
send_keys Delete Delete Delete 2 4 0 Return
wait_for "BPM 240"
send_keys z
wait_cells 7 0 "$(sequence_row 0 C-3)"
send_keys F5
wait_for "Please choose a sequence."
check_screenshot
send_keys Delete 1 Return
wait_for "SEQ 001"
send_keys Home x
wait_cells 7 0 "$(sequence_row 0 D-3)"
check_screenshot
cp "$work/shown" "$work/sequence-page"

# Song page, by its menu cell: Sequence 0, then Sequence 1.
click $menu_song 1
wait_for "current file:"
send_keys Home Insert
wait_cells 8 0 "$(song_row 0001 END)"
send_keys Down Insert plus
wait_cells 9 0 "$(song_row 0002 END)"
wait_cells 8 0 "$(song_row 0001 001)"
wait_cells 7 0 "$(song_row 0000 000)"
check_screenshot
# The comparison tells pages apart: this window is not the Sequence page's cells.
if "$screen_check" compare "$work/sequence-page" "$work/shot.xwd" 2>"$work/compare.log"; then
    fail "the Song page's screenshot passed for the Sequence page's cells"
fi
grep -qE "row [0-9]+ column [0-9]+: the text memory holds" "$work/compare.log" ||
    fail "the comparison did not name the differing cells: $(cat "$work/compare.log")"

# Samples page: F5 on the empty slot 0, a click on the WAV's name, J.
click $menu_samples 1
wait_for "TRANSPOSE"
send_keys F5
wait_for "LOADING SAMPLE"
wait_for "TONE.WAV"
click 4 $((5 + $(list_row_of TONE.WAV)))
wait_for "Do You really want to load this sample?"
check_screenshot
send_keys j
wait_for ! "LOADING SAMPLE"
wait_cells 7 0 "│    000 │ TONE.WAV     │ 022050 │"
check_screenshot

# File page: saved as SCENE.TNB, a new song, and SCENE.TNB loaded again (Yes clicked).
click $menu_file 1
wait_for "loaded file:"
send_keys F7
wait_for "Saving song"
press Delete 8
type_text SCENE
send_keys Return
wait_for "SCENE.TNB   "
[[ -s $files/SCENE.TNB ]] || fail "no SCENE.TNB on the disk"
send_keys F8
wait_for "NEW SONG"
send_keys y
wait_for "NONAME.TNB"
press Down "$(list_row_of SCENE.TNB)"
send_keys Return
wait_for "Loading song:"
check_screenshot
click 30 14
wait_for "current file:"
wait_for "SCENE.TNB"

# What was made is back: the arrangement, the sample and the notes at their tempo.
wait_cells 7 0 "$(song_row 0000 000)"
wait_cells 8 0 "$(song_row 0001 001)"
wait_cells 9 0 "$(song_row 0002 END)"
check_screenshot
click $menu_samples 1
wait_cells 7 0 "│    000 │ TONE.WAV     │ 022050 │"
click $menu_sequence 1
wait_for "BPM 240"
send_keys F5
wait_for "Please choose a sequence."
send_keys Delete 0 Return
wait_for "SEQ 000"
wait_cells 7 0 "$(sequence_row 0 C-3)"
check_screenshot

# Song page: played from the first entry to its end.
click $menu_song 1
wait_for "current file:"
before=$(stat -c %s "$work/audio.raw")
send_keys Home space
wait_for "  STOP "
wait_for "  PLAY "
after=$(stat -c %s "$work/audio.raw")

send_keys alt+x
wait_for "Exit Program"
send_keys y
wait_ended
((status == 0)) || fail "the program ended with status $status: $(cat "$work/out.log")"

heard=$(python3 "$(dirname "${BASH_SOURCE[0]}")/heard_notes.py" "$work/audio.raw" "$before" "$after")
[[ $heard == "C-3 D-3" ]] || fail "the song sounded \"$heard\", not \"C-3 D-3\""
echo "ok"
