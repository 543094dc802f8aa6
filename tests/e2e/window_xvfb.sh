#!/usr/bin/env bash
# The whole program started without a terminal on a desktop (an X server, Xvfb): it opens its
# own window, takes keys from it, and Alt+X then Y ends it with status 0. (What the pages and
# the exit question show is checked through the terminal; the shell is the same.)
# Usage: window_xvfb.sh PATH-TO-TONEBIRD
set -euo pipefail

program=$(realpath "$1")
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
server=
app=
cleanup() {
    [[ -n $app ]] && kill -9 "$app" 2>/dev/null || true
    [[ -n $server ]] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits for a condition (a command) with a generous deadline for slow CI machines.
wait_until() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

exec 3>"$work/display"
# -noreset: otherwise the server resets when its last client (a probe) leaves, and a program
# connecting meanwhile is refused.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
server=$!
wait_until test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

cd "$work"
# The X and D-Bus client libraries under SDL keep allocations to the end that a leak check
# counts (some in modules already unloaded, so no suppression can name them); the window code
# itself is checked for leaks by its own tests on SDL's dummy video driver.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# SDL would quietly fall back to its offscreen driver without a server; this test is about X.
# The window's kept size is the test's own, not the user's.
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" "$program" </dev/null >"$work/out.log" 2>&1 &
app=$!

# Only a shown window is the program's: one made and dropped on the way is not.
window=
window_open() { window=$(xdotool search --onlyvisible --name '^Tonebird$' 2>/dev/null | head -n1) && [[ -n $window ]]; }
focused() { xdotool windowfocus "$window" 2>/dev/null; [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]]; }
running() { kill -0 "$app" 2>/dev/null; }
ended() { ! running; }

wait_until window_open || fail "no window appeared; the program said: $(cat "$work/out.log")"
wait_until focused || fail "the window did not take the focus"
xdotool mousemove --window "$window" 300 300
xdotool key F2 alt+x
xdotool key y
wait_until ended || fail "the program did not end after Alt+X and Y"
status=0
wait "$app" || status=$?
app=
((status == 0)) || fail "the program ended with status $status: $(cat "$work/out.log")"
echo "window: opened, took its keys, ended cleanly"
