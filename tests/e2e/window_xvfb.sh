#!/usr/bin/env bash
# The whole program started without a terminal on a desktop (an X server, Xvfb): it opens its
# own window, takes keys from it, and Alt+X then Y ends it with status 0.
# Usage: window_xvfb.sh PATH-TO-TONEBIRD PATH-TO-TB_SCREEN_CHECK
screen_check=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/window_session.sh"
program=$(realpath "$1")

start_display
start_window SDL_AUDIODRIVER=dummy "$program"
wait_for "NOTE VEL SMP"
xdotool mousemove --window "$window" 300 300
send_keys F2
wait_for "current file:"
send_keys alt+x
wait_for "Exit Program"
send_keys y
wait_ended
((status == 0)) || fail "the program ended with status $status: $(cat "$work/out.log")"
echo "window: opened, took its keys, ended cleanly"
