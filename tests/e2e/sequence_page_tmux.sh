#!/usr/bin/env bash
# The Sequence page as a new user meets it, in tmux at 80 x 25, with the sound going to SDL's
# disk audio driver: a note entered with y and moved on from, Space playing the Sequence with the
# ">" marker moving and stopping again, ":" following the play position, a block of three Cells
# copied and pasted into another track, the tempo prompt refusing 0, a Sequence duplicated and
# one cleared after its question.
# Usage: sequence_page_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")

# Grid row i (0-15) of the page, from the Step number to the end of track 2.
grid_row() {
    local line
    line=$(screen | sed -n "$(($1 + 8))p")
    echo "${line:0:40}"
}
# Until grid row i shows the text.
wait_row() {
    local deadline=$((SECONDS + 30))
    until [[ $(grid_row "$1") == "$2" ]]; do
        ((SECONDS < deadline)) || fail "grid row $1 is not \"$2\""
        sleep 0.05
    done
}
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

start_session sequence
tm send-keys -t e2e "PS1='$ '; echo TB-READ\"\"Y" Enter
wait_for "TB-READY"
tm send-keys -t e2e "clear; cd '$work'; SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$work/audio.raw' '$program'; echo TB-END-\$?" Enter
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

tm send-keys -t e2e M-x
wait_for "Exit Program"
tm send-keys -t e2e y
wait_for "TB-END-0"
[[ -s $work/audio.raw ]] || fail "the disk audio driver recorded nothing"
echo "ok"
