# Waits on what the program shows, for the end-to-end scripts (sourced by a session file that
# defines screen, the 25 rows of the program's screen as text, and send_keys KEY...):
#   fail MESSAGE            report with the screen and stop
#   wait_for [!] TEXT       until the screen shows (or, with "!", no longer shows) TEXT
#   cells ROW COL N         N characters of screen row ROW (0-based) from column COL on
#   wait_cells ROW COL TEXT until they read TEXT
#   wait_until CMD...       until CMD succeeds (false after the deadline)
#   list_row_of NAME        the row of a directory list that shows NAME
#   press KEY N             KEY N times
# Waits are generous for slow CI machines and never fixed sleeps.
set -euo pipefail
# The checks count characters of box-drawn screens: they need a UTF-8 locale whatever the
# caller has (CI may have none).
export LC_ALL=C.UTF-8

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen:" >&2
    screen >&2 || true
    exit 1
}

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

wait_until() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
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

# Presses a key n times.
press() {
    local key=$1 n=$2 keys=() i
    for ((i = 0; i < n; i++)); do keys+=("$key"); done
    send_keys "${keys[@]}"
}
