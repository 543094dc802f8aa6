# The whole program in a tmux session of its own, for the end-to-end scripts (sourced), with the
# waits of screen_waits.sh (wait_for, wait_cells, list_row_of, press, fail) on the pane:
#   start_session NAME      a tmux server and an 80 x 25 pane running a clean bash
#   shell_ready DIR [CMD]   a short prompt, DIR current and CMD run there, once the shell is ready
#   tm ARGS...              tmux on that server
#   screen                  the pane's text
#   send_keys KEY...        tmux's keys into the pane
#   load_listed_sample NAME on the sample loading page, NAME loaded with Enter and J
#   load_listed_song NAME   on the File page, NAME loaded with Enter and Y (the Song page follows)
#   work                    the test's temporary folder, gone when it ends
source "$(dirname "${BASH_SOURCE[0]}")/screen_waits.sh"

command -v tmux >/dev/null || { echo "tmux is not installed (scripts/setup installs it)" >&2; exit 1; }

work=$(mktemp -d)
socket=""
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    [[ -n $socket ]] && tm kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

screen() { tm capture-pane -t e2e -p; }
send_keys() { tm send-keys -t e2e "$@"; }

# On the sample loading page: NAME chosen, loaded after its question, and the page closed.
load_listed_sample() {
    wait_for "$1"
    press Down "$(list_row_of "$1")"
    send_keys Enter
    wait_for "Do You really want to load this sample?"
    send_keys J
    wait_for ! "LOADING SAMPLE"
}

# On the File page: NAME chosen and loaded after its question; the Song page shows it.
load_listed_song() {
    press Down "$(list_row_of "$1")"
    send_keys Enter
    wait_for "Loading song:"
    send_keys y
    wait_for "current file: $1"
}

# A clean shell in the pane; the locale and the sanitizers' settings of the test run go along.
start_session() {
    socket="tonebird-$1-$$"
    # A run with an empty environment has no HOME: the program gets the test's own folder.
    # Recovery copies and the program's settings go to the test's own folder, never to the
    # user's.
    local passed=(HOME="${HOME:-$work}" PATH="${PATH:-/usr/bin:/bin}" TERM=tmux-256color
        XDG_STATE_HOME="$work/.state" XDG_CONFIG_HOME="$work/.config")
    local name
    for name in LANG LC_ALL ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS LSAN_OPTIONS; do
        [[ -n ${!name:-} ]] && passed+=("$name=${!name}")
    done
    tm new-session -d -x 80 -y 25 -s e2e "env -i $(printf '%q ' "${passed[@]}") bash --norc --noprofile"
    tm set-option -t e2e status off >/dev/null
    tm resize-window -t e2e -x 80 -y 25 2>/dev/null || true
}

# A short prompt and DIR current (and CMD run there), waiting until the shell has done it.
shell_ready() {
    tm send-keys -t e2e "PS1='$ '; cd '$1'; ${2:-true}; echo TB-READ\"\"Y" Enter
    wait_for "TB-READY"
}
