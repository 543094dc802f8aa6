#!/usr/bin/env bash
# The sound start-up as the user meets it, in tmux at 80 x 25:
#  1. started in a folder whose sb.drv is not a driver, with no audio device, the program runs,
#     and after it ends "Not a Corvane Driver." and the missing device are on the screen;
#  2. started in a folder without sb.drv, it finds the one beside itself and says nothing.
# Usage: sound_startup_tmux.sh PATH-TO-TONEBIRD
set -euo pipefail
# The checks count characters of box-drawn screens: they need a UTF-8 locale whatever the
# caller has (CI may have none).
export LC_ALL=C.UTF-8

program=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is not installed (scripts/setup installs it)" >&2; exit 1; }

work=$(mktemp -d)
socket="tonebird-sound-$$"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    tm kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen:" >&2
    tm capture-pane -t e2e -p >&2 || true
    exit 1
}

screen() { tm capture-pane -t e2e -p; }

wait_for() {
    local text=$1 deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)); do
        screen | grep -qF -- "$text" && return 0
        sleep 0.05
    done
    fail "no \"$text\" on the screen"
}

# Starts the program with the given environment settings, ends it with Alt+X and Yes, and
# waits for the shell's prompt line after it.
run_and_end() {
    local mark=$1
    shift
    tm send-keys -t e2e "clear; cd '$work/$mark'; env $* '$program'; echo TB-$mark-\$?" Enter
    wait_for "NOTE VEL SMP"
    tm send-keys -t e2e M-x
    wait_for "Exit Program"
    tm send-keys -t e2e y
    wait_for "TB-$mark-0"
}

passed=(HOME="$HOME" PATH="$PATH" TERM=tmux-256color)
for name in LANG LC_ALL ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS LSAN_OPTIONS; do
    [[ -n ${!name:-} ]] && passed+=("$name=${!name}")
done
tm new-session -d -x 80 -y 25 -s e2e "env -i $(printf '%q ' "${passed[@]}") bash --norc --noprofile"
tm set-option -t e2e status off >/dev/null
tm resize-window -t e2e -x 80 -y 25 2>/dev/null || true
tm send-keys -t e2e "PS1='$ '; echo TB-READ\"\"Y" Enter
wait_for "TB-READY"

mkdir -p "$work/broken" "$work/empty"
printf 'not a driver at all' >"$work/broken/sb.drv"
run_and_end broken SDL_AUDIODRIVER=no-such-device
after=$(screen)
grep -qF "Not a Corvane Driver." <<<"$after" || fail "the loader's line is not on the screen after the end"
grep -qF "No audio device" <<<"$after" || fail "the missing audio device is not mentioned"
[[ $(grep -cF "Not a Corvane Driver." <<<"$after") == 1 ]] || fail "the loader's line came more than once"

# SDL's dummy device plays nowhere but opens, so nothing at all is to be said.
run_and_end empty SDL_AUDIODRIVER=dummy
after=$(screen)
grep -qF "Not a Corvane Driver." <<<"$after" && fail "the driver beside the program was not found"
grep -qF "No audio device" <<<"$after" && fail "the dummy audio device was not taken"
echo "ok"
