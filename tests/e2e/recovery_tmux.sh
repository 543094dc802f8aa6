#!/usr/bin/env bash
# The recovery copy of the whole program in tmux, with the state folder of the session:
#  1. two notes, the copy on the disk (waited for, where the user would wait 12 s), kill -9:
#     the next start offers the copy, Yes brings both notes back;
#  2. a third note, SIGHUP a second after it (a closed terminal): the copy is brought up to
#     date before the end, and the next start brings all three back;
#  3. after Alt+X and Yes the next start asks nothing.
# Usage: recovery_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")
page="NOTE VEL SMP"
state="$work/.state/tonebird"
wait_row() { wait_cells $(($1 + 7)) 0 "$2"; }
start_program() {
    tm send-keys -t e2e "clear; SDL_AUDIODRIVER=dummy '$program'; echo TB-END-\$?" Enter
}
program_pid() { pgrep -P "$(tm display-message -p -t e2e '#{pane_pid}')" | head -1; }
# The note byte of track 1 at a Step of Sequence 0 in a song file: after the header (32 bytes)
# and the OrderList (1024), 16 bytes a Step.
note_in() { od -An -tu1 -j $((1056 + 16 * $2)) -N 1 "$1" | tr -d ' '; }
# Until a copy in the state folder holds C-3 and D-3 at Steps 0 and 1.
wait_copy_with_both_notes() {
    local deadline=$((SECONDS + 30)) copy
    while ((SECONDS < deadline)); do
        for copy in "$state"/*.tnb; do
            [[ -f $copy && $(note_in "$copy" 0) == 48 && $(note_in "$copy" 1) == 50 ]] && return 0
        done
        sleep 0.1
    done
    fail "no recovery copy with both notes in $state"
}

start_session recovery
shell_ready "$work"

# 1. kill -9 after the copy is written.
start_program
wait_for "$page"
tm send-keys -t e2e y
wait_row 0 "│  000 │  C-3  127 000 │  ---  000 000 │"
tm send-keys -t e2e x
wait_row 1 "│  001 │  D-3  127 000 │  ---  000 000 │"
wait_copy_with_both_notes
kill -KILL "$(program_pid)"
wait_for "TB-END-137"
start_program
wait_for "Restore it?"
wait_for "Recovery copy of NONAME.TNB"
wait_for "changes that were never saved."
tm send-keys -t e2e y
wait_for "$page"
wait_row 0 "│  000 │  C-3  127 000 │  ---  000 000 │"
wait_row 1 "│  001 │  D-3  127 000 │  ---  000 000 │"

# 2. SIGHUP a second after the last key, long before the next copy was due.
press Down 3
tm send-keys -t e2e c
wait_row 3 "│  003 │  E-3  127 000 │  ---  000 000 │"
sleep 1
kill -HUP "$(program_pid)"
wait_for "TB-END-129"
start_program
wait_for "Restore it?"
tm send-keys -t e2e y
wait_for "$page"
wait_row 0 "│  000 │  C-3  127 000 │  ---  000 000 │"
wait_row 1 "│  001 │  D-3  127 000 │  ---  000 000 │"
wait_row 3 "│  003 │  E-3  127 000 │  ---  000 000 │"

# 3. The user's own end: nothing to offer at the next start.
tm send-keys -t e2e M-x
wait_for "Exit Program"
tm send-keys -t e2e y
wait_for "TB-END-0"
start_program
wait_for "$page"
wait_row 0 "│  000 │  ---  000 000 │  ---  000 000 │"
screen | grep -qF "Restore it?" && fail "a clean end still led to the question"
tm send-keys -t e2e M-x
wait_for "Exit Program"
tm send-keys -t e2e y
wait_for "TB-END-0"
ls "$state"/*.tnb >/dev/null 2>&1 || fail "no copies kept in $state"
echo "ok"
