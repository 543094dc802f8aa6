#!/usr/bin/env bash
# The Song page as a new user meets it, in tmux at 80 x 25: a new song's one "END" row, an entry
# inserted and numbered by typing, Space on "END" starting nothing, and the song played from the
# first entry with the ">" marker moving down and the label back to PLAY by itself at the end.
# Usage: song_page_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")

# List row i (0-15) of the page: "│   POS  │  M ENT  │", M the marker column.
list_row() {
    local line
    line=$(screen | sed -n "$(($1 + 8))p")
    echo "${line:0:21}"
}
entry_row() { printf '│   %s │  %s %s   │' "$1" "${3:- }" "$2"; }
# Rows with the play marker.
marked_rows() { screen | sed -n '8,23p' | grep -c '^│   [0-9]\{4\} │  > ' || true; }
# The SGR foreground and background codes of cell (column, row), read from the pane with its
# attribute changes, which carry over from cell to cell and row to row.
colours_at() {
    tm capture-pane -t e2e -p -e | python3 -c '
import re, sys
column, row = int(sys.argv[1]), int(sys.argv[2])
fg = bg = ""
for r, line in enumerate(sys.stdin.read().split("\n")[: row + 1]):
    c = 0
    for part in re.split("(\x1b\\[[0-9;]*m)", line):
        if part.startswith("\x1b["):
            codes = part[2:-1].split(";")
            while codes:
                code = codes.pop(0)
                if code in ("38", "48"):
                    n = 1 if codes[:1] == ["5"] else 3
                    value = ";".join([code] + codes[: n + 1])
                    codes = codes[n + 1 :]
                    if code == "38": fg = value
                    else: bg = value
                elif code in ("", "0"): fg = bg = ""
                elif re.fullmatch("3[0-7]|9[0-7]", code): fg = code
                elif re.fullmatch("4[0-7]|10[0-7]", code): bg = code
        else:
            if r == row and c <= column < c + len(part):
                print(fg, bg)
                sys.exit()
            c += len(part)
' "$1" "$2"
}
# Whether list row i's entry is black on light grey, the highlight.
highlighted() {
    local fg bg
    read -r fg bg <<<"$(colours_at 14 $(($1 + 7)))"
    case "$fg $bg" in
        "30 47" | "38;5;0 48;5;7" | "38;5;16 48;5;248" | "38;2;0;0;0 48;2;170;170;170") return 0 ;;
    esac
    return 1
}
# Until row i's entry is highlighted and row j's is not: both in one look, since a screen read
# in the middle of a redraw may show the new highlight with the old one not yet cleared.
wait_highlight() {
    local deadline=$((SECONDS + 30))
    until highlighted "$1" && ! highlighted "$2"; do
        ((SECONDS < deadline)) || fail "the entry on row $1 is not the only one highlighted: $(colours_at 14 $(($1 + 7))) / $(colours_at 14 $(($2 + 7)))"
        sleep 0.05
    done
}

start_session song
shell_ready "$work"
tm send-keys -t e2e "clear; SDL_AUDIODRIVER=dummy '$program'; echo TB-EXIT-\$?" Enter
wait_for "NOTE VEL SMP"
tm send-keys -t e2e F2
wait_for "current file:"

# A new song: one row, the terminator, highlighted.
[[ $(list_row 0) == "$(entry_row 0000 END)" ]] || fail "the first row is not 0000 END: \"$(list_row 0)\""
[[ $(list_row 1) == "│        │          │" ]] || fail "a second row is shown: \"$(list_row 1)\""
highlighted 0 || fail "the terminator is not highlighted: $(colours_at 14 7)"

# Ins puts Sequence 0 before the terminator; 3 and Enter make it 3.
tm send-keys -t e2e IC
wait_for "$(entry_row 0001 END)"
[[ $(list_row 0) == "$(entry_row 0000 000)" ]] || fail "Ins gave \"$(list_row 0)\""
wait_highlight 0 1
# The digit opens the field on the spot, Enter takes the number.
tm send-keys -t e2e 3
wait_for "$(entry_row 0000 003)"
highlighted 0 && fail "no field opened on the entry"
tm send-keys -t e2e Enter
wait_highlight 0 1
[[ $(list_row 0) == "$(entry_row 0000 003)" ]] || fail "3 and Enter gave \"$(list_row 0)\""

# A second entry, then Space on the terminator below it: nothing plays. The keys after it show
# that the page has gone on, and the label is back to PLAY with no marker anywhere.
tm send-keys -t e2e Down IC
wait_for "$(entry_row 0002 END)"
tm send-keys -t e2e Down Space Up +
wait_for "$(entry_row 0001 001)"
wait_for "  PLAY "
wait_for ! "  STOP "
[[ $(marked_rows) == 0 ]] || fail "a play marker is shown after Space on END"
tm send-keys -t e2e -
wait_for "$(entry_row 0001 000)"

# From the first entry the song plays Sequence 3, then Sequence 0, then ends by itself.
tm send-keys -t e2e Home Space
wait_for "  STOP "
wait_for "$(entry_row 0000 003 '>')"
wait_for "$(entry_row 0001 000 '>')"
[[ $(marked_rows) == 1 ]] || fail "the marker stayed behind on the first row"
wait_for "  PLAY "
wait_for ! "│  > "
[[ $(list_row 0) == "$(entry_row 0000 003)" ]] || fail "the list changed while playing: \"$(list_row 0)\""

tm send-keys -t e2e M-x
wait_for "Exit Program"
tm send-keys -t e2e y
wait_for "TB-EXIT-0"
echo "ok"
