#!/usr/bin/env bash
# The program as a new user meets it, in tmux at 80 x 25: it opens on the Sequence page with the
# title in light magenta on blue, function keys and menu clicks switch pages, the title opens
# the about box, Alt+X asks before it ends, and the terminal is left as it was found.
# Usage: shell_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")

# A left click on cell (column, row), 0-based, as an xterm SGR mouse press and release.
click() {
    local x=$(($1 + 1)) y=$(($2 + 1))
    tm send-keys -t e2e -l $'\e'"[<0;${x};${y}M"
    tm send-keys -t e2e -l $'\e'"[<0;${x};${y}m"
}

# The last foreground and background SGR codes in force where a text starts on the screen.
colours_before() {
    local prefix
    # capture-pane -e gives attribute changes only, so the colours may come from the row above.
    prefix=$(tm capture-pane -t e2e -p -e | sed -n '1,2p' | tr -d '\n' |
        awk -v t="$1" '{ i = index($0, t); print substr($0, 1, i - 1) }')
    local fg="" bg="" code
    while read -r code; do
        case $code in
            3[0-7] | 9[0-7] | 38\;*) fg=$code ;;
            4[0-7] | 10[0-7] | 48\;*) bg=$code ;;
        esac
    done < <(grep -oE $'\e\\[[0-9;]*m' <<<"$prefix" | sed -E $'s/^\e\\[//; s/m$//' |
        tr ';' '\n' | awk 'BEGIN { ext = 0 } {
            if (ext > 0) { buf = buf ";" $0; ext--; if (ext == 0) print buf; next }
            if ($0 == "38" || $0 == "48") { buf = $0; ext = -1; next }
            if (ext == -1) { buf = buf ";" $0; ext = ($0 == "5") ? 1 : 3; next }
            print }')
    echo "$fg $bg"
}

page_sequence="NOTE VEL SMP"
page_song="current file:"
page_file="loaded file:"
page_samples="TRANSPOSE"

start_session shell
shell_ready "$work" "stty -a > before.txt"
tm send-keys -t e2e "clear; SDL_AUDIODRIVER=dummy '$program'; echo TB-EXIT-\$?; stty -a > after.txt; echo TB-AFTE\"\"R" Enter

wait_for "$page_sequence"
wait_for " Tonebird 1.0 "
row1=$(screen | sed -n 2p)
[[ ${row1:0:15} == "│ Tonebird 1.0 " ]] || fail "the title is not at column 1 of row 1: \"$row1\""
read -r fg bg <<<"$(colours_before " Tonebird 1.0 ")"
case $fg in 95 | 38\;5\;13 | 38\;5\;207 | 38\;2\;255\;85\;255) ;; *) fail "title foreground is \"$fg\", not light magenta" ;; esac
case $bg in 44 | 48\;5\;4 | 48\;5\;19 | 48\;2\;0\;0\;170) ;; *) fail "title background is \"$bg\", not blue" ;; esac

# The page's own key does nothing; the next switch shows it was still the Sequence page.
tm send-keys -t e2e F3
tm send-keys -t e2e F2
wait_for "$page_song"
tm send-keys -t e2e F1
wait_for "$page_file"
tm send-keys -t e2e F4
wait_for "$page_samples"
click 45 1
wait_for "$page_sequence"
click 30 1
wait_for "$page_song"
click 18 1
wait_for "$page_file"
click 60 1
wait_for "$page_samples"
click 60 1
tm send-keys -t e2e F4
click 18 1
wait_for "$page_file"

# The about box, and any key back to the same page.
click 5 1
wait_for "Information about Tonebird"
tm send-keys -t e2e a
wait_for ! "Information about Tonebird"
wait_for "$page_file"

# Alt+X: No returns to the page, Yes ends.
tm send-keys -t e2e M-x
wait_for "Exit Program"
tm send-keys -t e2e n
wait_for ! "Exit Program"
wait_for "$page_file"
tm send-keys -t e2e F3
wait_for "$page_sequence"
tm send-keys -t e2e M-x
wait_for "Exit Program"
tm send-keys -t e2e y
wait_for "TB-AFTER"

# The terminal as before: the normal screen, the cursor shown, the same modes, plain colours,
# and nothing of the program left on the screen but the start-up lines it printed.
[[ $(tm display-message -p -t e2e '#{alternate_on}') == 0 ]] || fail "still on the alternate screen"
[[ $(tm display-message -p -t e2e '#{cursor_flag}') == 1 ]] || fail "the cursor is hidden"
diff "$work/before.txt" "$work/after.txt" >&2 || fail "terminal modes differ after the program"
after=$(screen)
grep -qF "$page_sequence" <<<"$after" && fail "the program's screen is still visible"
grep -qE $'\e|\\[<[0-9]|\\^\\[' <<<"$after" && fail "stray control output on the screen"
exit_line=$(tm capture-pane -t e2e -p -e | grep -F "TB-EXIT-0")
[[ $exit_line == "TB-EXIT-0" ]] || fail "colours are not back to normal: $(cat -v <<<"$exit_line")"
echo "ok"
