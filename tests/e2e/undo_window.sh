#!/usr/bin/env bash
# Undo and redo in the window under Xvfb: the steps of undo_steps.sh with Ctrl+Z and Ctrl+Y on
# a US layout, Ctrl+Shift+Z redoing too and Alt+U and Alt+E working as in the terminal; then, on
# a German layout, Ctrl+Z and Ctrl+Y by their labels there (the keys a US keyboard has at Y and
# Z). A screenshot shows what the text memory holds.
# Usage: undo_window.sh PATH-TO-TONEBIRD PATH-TO-TB_SCREEN_CHECK
screen_check=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/window_session.sh"
program=$(realpath "$1")
command -v setxkbmap >/dev/null || fail "setxkbmap is not installed (scripts/setup installs it)"
command -v sox >/dev/null || fail "sox is not installed (scripts/setup installs it)"

# tmux's key names as xdotool names them.
keys() {
    local named=() key
    for key in "$@"; do
        case $key in
            Enter) named+=(Return) ;;
            IC) named+=(Insert) ;;
            DC) named+=(Delete) ;;
            PgDn) named+=(Next) ;;
            S-F10) named+=(shift+F10) ;;
            M-?) named+=("alt+${key#M-}") ;;
            *) named+=("$key") ;;
        esac
    done
    send_keys "${named[@]}"
}
text() { type_text "$1"; }
dir=$files
sox -V1 -r 11025 -n -b 16 "$dir/TONE.WAV" synth 0.5 sine 440 gain -3

start_display
setxkbmap -layout us || fail "no US keymap on the X server"
start_window SDL_AUDIODRIVER=dummy "$program"
wait_for "NOTE VEL SMP"
# On a US keyboard the German layout's y is the key labelled Z.
NOTE_C=z
UNDO=ctrl+z
REDO=ctrl+y
source "$(dirname "${BASH_SOURCE[0]}")/undo_steps.sh"
check_screenshot

# Ctrl+Shift+Z redoes like Ctrl+Y; Alt+U and Alt+E as in the terminal.
keys ctrl+shift+z
wait_for "Redo: load"
wait_cells 7 0 "│    000 │ TONE.WAV     │"
keys M-u
wait_for "Undo: load"
wait_cells 7 0 "│    000 │ -.-          │"
keys M-e
wait_for "Redo: load"
wait_cells 7 0 "│    000 │ TONE.WAV     │"

# A German layout: xdotool presses the keys labelled Z and Y there, which a US keyboard has at
# Y and Z. y enters C-3 by its place; Ctrl+Z undoes it and Ctrl+Y redoes it.
setxkbmap -layout de || fail "no German keymap on the X server"
keys F3
wait_for "NOTE VEL SMP"
keys Home Left Left Left y
wait_cells 7 0 "│  000 │  C-3  127 000 │"
keys ctrl+z
wait_for "Undo: note"
wait_cells 7 0 "│  000 │  ---  000 000 │"
keys ctrl+y
wait_for "Redo: note"
wait_cells 7 0 "│  000 │  C-3  127 000 │"
check_screenshot

keys M-x
wait_for "Exit Program"
keys y
wait_ended
((status == 0)) || fail "the program ended with status $status: $(cat "$work/out.log")"
echo "window: undo and redo by Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z and Alt+U, Alt+E"
