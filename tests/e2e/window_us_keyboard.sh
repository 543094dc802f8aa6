#!/usr/bin/env bash
# The note and track keys in the window on a US keyboard: with the X server's layout set to US
# (setxkbmap), the key where the German layout has y (US z) enters C-3 on the Sequence page,
# and Shift+2 and Shift+3 (US @ and #) switch tracks 2 and 3, as the German " and section sign
# do. What the window shows is read from its screen dump, and a screenshot shows the same.
# Usage: window_us_keyboard.sh PATH-TO-TONEBIRD PATH-TO-TB_SCREEN_CHECK
screen_check=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/window_session.sh"
program=$(realpath "$1")
command -v setxkbmap >/dev/null || fail "setxkbmap is not installed (scripts/setup installs it)"

start_display
setxkbmap -layout us || fail "no US keymap on the X server"
[[ $(setxkbmap -query) == *"layout:     us"* ]] || fail "the X server's layout is not US: $(setxkbmap -query)"
start_window SDL_AUDIODRIVER=dummy "$program"
wait_for "NOTE VEL SMP"
wait_cells 7 0 "│  000 │  ---  000 000 │  ---  000 000 │"

# xdotool types a key by its symbol in the server's layout: z is the bottom-left letter here.
send_keys z
wait_cells 7 0 "│  000 │  C-3  127 000 │  ---  000 000 │"
send_keys shift+2
wait_for "Track 2 OFF"
send_keys shift+3
wait_for "Track 3 OFF"
wait_for "Track 1 ON"
wait_for "Track 4 ON"
check_screenshot
send_keys alt+x
wait_for "Exit Program"
send_keys y
wait_ended
((status == 0)) || fail "the program ended with status $status: $(cat "$work/out.log")"
echo "window: a US keyboard plays and switches tracks at the German layout's places"
