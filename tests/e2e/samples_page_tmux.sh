#!/usr/bin/env bash
# The Samples page as a new user meets it, in tmux at 80 x 25, with files made by sox and the
# sound going to SDL's disk audio driver: F4, then F5 on an empty slot opens "LOADING SAMPLE"
# with the directories and then all WAV files before all AIFF files, and a FLAC file after them
# under its alias; Space tests a file, Esc silences it and a second Esc leaves; Enter and J load
# it, Y takes the offer of TRANSPOSE -24 for its 44100 Hz, and the table shows its name, length,
# transpose and rate; + and - stop at the ends of transpose and finetune; F7 halves the rate;
# F6 erases after its question.
# Usage: samples_page_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")
command -v sox >/dev/null || { echo "sox is not installed (scripts/setup installs it)" >&2; exit 1; }

# How table row i shows slot i of the first window: number, name, length, transpose, finetune, Hz.
slot_text() {
    printf '│    %03d │ %-12s │ %6s │ %-4s      │ %-4s     │ %6s ' "$@"
}
# Until table row i (0-15), from the slot number to the end of the Hz field, shows the text.
wait_table_row() { wait_cells $(($1 + 7)) 0 "$2"; }
# The kinds of the listed entries in order: D directory, W WAV file, A AIFF file, F FLAC file.
list_kinds() {
    screen | sed -n '6,23p' | while IFS= read -r line; do
        case $line in
            *"[Directory ]"*) printf D ;;
            *.WAV*) printf W ;;
            *.AIF*) printf A ;;
            *.FLA*) printf F ;;
        esac
    done
}

mkdir -p "$work/DRUMS"
sox -V1 -r 44100 -n -b 16 "$work/TONE.WAV" synth 1 sine 440 gain -3
sox -V1 -r 22050 -c 2 -n -b 16 "$work/PAD.WAV" synth 0.5 sine 220 sine 330 gain -3
sox -V1 -r 11025 -n -b 8 "$work/ALPHA.AIF" synth 0.5 sine 660 gain -3
sox -V1 -r 22050 -n -b 16 "$work/BETA.AIF" synth 0.5 sine 550 gain -3
sox -V1 -r 22050 -n -b 16 "$work/kick.flac" synth 0.5 sine 110 gain -3

start_session samples
shell_ready "$work"
tm send-keys -t e2e "clear; SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$work/audio.raw' '$program'; echo TB-END-\$?" Enter
wait_for "NOTE VEL SMP"

tm send-keys -t e2e F4
wait_for "TRANSPOSE"
wait_table_row 0 "$(slot_text 0 -.- "" "" "" "")"

# F5 on the empty slot 0: the loading page lists the directories, then the WAV, the AIFF and the
# FLAC files.
tm send-keys -t e2e F5
wait_for "LOADING SAMPLE"
wait_for "KICK~1.FLA"
kinds=$(list_kinds)
[[ $kinds == DDWWAAF ]] || fail "the list is \"$kinds\", not directories, WAV, AIFF, FLAC files"

# Space tests TONE.WAV; the first Esc silences it and the page stays, the second leaves.
press Down "$(list_row_of TONE.WAV)"
tm send-keys -t e2e Space
tm send-keys -t e2e Escape
wait_for "LOADING SAMPLE"
tm send-keys -t e2e Escape
wait_for ! "LOADING SAMPLE"
wait_for "TRANSPOSE"

# Enter opens the page again in the same place; Enter on the file asks, J loads it.
tm send-keys -t e2e Enter
wait_for "LOADING SAMPLE"
load_listed_sample TONE.WAV
wait_for "C-3 would pass the card's 65535 Hz."
tm send-keys -t e2e y
wait_table_row 0 "$(slot_text 0 TONE.WAV 044100 -024 +000 044100)"

# Space on the Samples page tests the sample at its own pitch.
tm send-keys -t e2e Space

# + and - keep transpose within -64..64 and finetune within -100..100.
tm send-keys -t e2e Right
press + 90
wait_table_row 0 "$(slot_text 0 TONE.WAV 044100 +064 +000 044100)"
press - 140
wait_table_row 0 "$(slot_text 0 TONE.WAV 044100 -064 +000 044100)"
tm send-keys -t e2e Right
press + 110
wait_table_row 0 "$(slot_text 0 TONE.WAV 044100 -064 +100 044100)"
press - 210
wait_table_row 0 "$(slot_text 0 TONE.WAV 044100 -064 -100 044100)"

# F7 halves the 44100 Hz sample after its question.
tm send-keys -t e2e Left Left F7
wait_for "Do you really want to downsample"
tm send-keys -t e2e y
wait_table_row 0 "$(slot_text 0 TONE.WAV 022050 -064 -100 022050)"

# F6 erases it after its question.
tm send-keys -t e2e F6
wait_for "Do you really want to erase this"
tm send-keys -t e2e y
wait_table_row 0 "$(slot_text 0 -.- "" "" "" "")"

tm send-keys -t e2e M-x
wait_for "Exit Program"
tm send-keys -t e2e y
wait_for "TB-END-0"

# The tests sounded: the recording is not silence throughout.
[[ -s $work/audio.raw ]] || fail "the disk audio driver recorded nothing"
peak=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$work/audio.raw" -n stat 2>&1 |
    awk '/Maximum amplitude/ { print $3 }')
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || fail "the tests made no sound (peak $peak)"
echo "ok"
