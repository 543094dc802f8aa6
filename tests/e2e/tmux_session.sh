# The whole program in a tmux session of its own, for the end-to-end scripts (sourced):
#   start_session NAME      a tmux server and an 80 x 25 pane running a clean bash
#   shell_ready DIR [CMD]   a short prompt, DIR current and CMD run there, once the shell is ready
#   tm ARGS...              tmux on that server
#   screen                  the pane's text
#   wait_for [!] TEXT       until the pane shows (or, with "!", no longer shows) TEXT
#   cells ROW COL N         N characters of screen row ROW (0-based) from column COL on
#   wait_cells ROW COL TEXT until they read TEXT
#   list_row_of NAME        the row of a directory list that shows NAME
#   press KEY N             KEY N times
#   load_listed_sample NAME on the sample loading page, NAME loaded with Enter and J
#   fail MESSAGE            report with the pane's text and stop
# Waits are generous for slow CI machines and never fixed sleeps.
set -euo pipefail
# The checks count characters of box-drawn screens: they need a UTF-8 locale whatever the
# caller has (CI may have none).
export LC_ALL=C.UTF-8

command -v tmux >/dev/null || { echo "tmux is not installed (scripts/setup installs it)" >&2; exit 1; }

work=$(mktemp -d)
socket=""
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    [[ -n $socket ]] && tm kill-server 2>/dev/null || true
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
    local negate=0
    if [[ $1 == "!" ]]; then
        negate=1
        shift
    fi
    local text=$1 deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)); do
        if screen | grep -qF -- "$text"; then
            ((negate)) || return 0
        else
            ((negate)) && return 0
        fi
        sleep 0.05
    done
    if ((negate)); then fail "the screen still shows \"$text\""; else fail "no \"$text\" on the screen"; fi
}

cells() {
    local line
    line=$(screen | sed -n "$(($1 + 1))p")
    echo "${line:$2:$3}"
}

wait_cells() {
    local deadline=$((SECONDS + 30))
    until [[ $(cells "$1" "$2" "${#3}") == "$3" ]]; do
        ((SECONDS < deadline)) || fail "row $1 column $2 is \"$(cells "$1" "$2" "${#3}")\", not \"$3\""
        sleep 0.05
    done
}

# The row (0-17) of a directory list (the File page's, the sample loading page's) showing a name.
list_row_of() {
    local row
    row=$(screen | sed -n '6,23p' | grep -n "│ $1 " | head -1 | cut -d: -f1)
    [[ -n $row ]] || fail "\"$1\" is not listed"
    echo $((row - 1))
}

# On the sample loading page: NAME chosen, loaded after its question, and the page closed.
load_listed_sample() {
    wait_for "$1"
    press Down "$(list_row_of "$1")"
    tm send-keys -t e2e Enter
    wait_for "Do You really want to load this sample?"
    tm send-keys -t e2e J
    wait_for ! "LOADING SAMPLE"
}

# Presses a key n times.
press() {
    local key=$1 n=$2 keys=() i
    for ((i = 0; i < n; i++)); do keys+=("$key"); done
    tm send-keys -t e2e "${keys[@]}"
}

# A clean shell in the pane; the locale and the sanitizers' settings of the test run go along.
start_session() {
    socket="tonebird-$1-$$"
    # A run with an empty environment has no HOME: the program gets the test's own folder.
    local passed=(HOME="${HOME:-$work}" PATH="${PATH:-/usr/bin:/bin}" TERM=tmux-256color)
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
