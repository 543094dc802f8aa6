#!/usr/bin/env bash
# Undo and redo in the terminal (tmux at 80 x 25) with Alt+U and Alt+E: the steps of
# undo_steps.sh, with the sound going nowhere (SDL's dummy audio driver).
# Usage: undo_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")
command -v sox >/dev/null || { echo "sox is not installed (scripts/setup installs it)" >&2; exit 1; }

keys() { send_keys "$@"; }
text() { send_keys -l "$1"; }
UNDO=M-u
REDO=M-e
NOTE_C=y
dir=$work

sox -V1 -r 11025 -n -b 16 "$dir/TONE.WAV" synth 0.5 sine 440 gain -3
start_session undo
shell_ready "$dir"
tm send-keys -t e2e "clear; SDL_AUDIODRIVER=dummy '$program'; echo TB-END-\$?" Enter
wait_for "NOTE VEL SMP"
source "$(dirname "${BASH_SOURCE[0]}")/undo_steps.sh"

keys M-x
wait_for "Exit Program"
keys y
wait_for "TB-END-0"
echo "ok"
