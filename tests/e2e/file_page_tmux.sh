#!/usr/bin/env bash
# The File page as a new user meets it, in tmux at 80 x 25, in a directory of subdirectories,
# song files with short and long names and other files: the listing, entering directories, LOAD,
# SAVE, NEW, the place kept between visits, and the shell back where the program started.
# Usage: file_page_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")

# An empty song as the program writes it: header, OrderList with its end mark, Sequence 0 and the
# table of empty slots, 6176 bytes.
make_song() {
    {
        printf 'TONEBIRD 1.0\001\000\170\000'
        printf '\040\000\000\000\040\004\000\000\040\010\000\000\040\010\000\000'
        printf '\377'
        head -c $((1023 + 1024 + 4096)) /dev/zero
    } >"$1"
}

expect_cells() {
    local got
    got=$(cells "$1" "$2" "${#4}")
    [[ $got == "$4" ]] || fail "row $1 column $2: \"$got\", not \"$4\" ($3)"
}

# Enter on the highlighted song, Y to the question, and the Song page shows its name.
load_song() {
    tm send-keys -t e2e Enter
    wait_for "Loading song:"
    tm send-keys -t e2e y
    wait_for "current file:"
    wait_for "$1"
}

start="$work/start"
mkdir -p "$start/ALPHA" "$start/beta dir" "$start/.hidden"
make_song "$start/SONG.TNB"
make_song "$start/My Long Song.tnb"
make_song "$start/ALPHA/INNER.TNB"
echo notes >"$start/notes.txt"
echo RIFF >"$start/kick.wav"

page_file="loaded file:"

start_session file
shell_ready "$start"
tm send-keys -t e2e "clear; SDL_AUDIODRIVER=dummy '$program'; echo TB-EXIT-\$?; pwd; echo TB-D\"\"ONE" Enter
wait_for "NOTE VEL SMP"
tm send-keys -t e2e F1
wait_for "$page_file"
wait_for "00005"

# "..", the subdirectories, then the songs with their sizes; a long name under its alias.
expect_cells 5 2 "first entry" "..              [Directory ]"
expect_cells 6 2 "a directory" "ALPHA           [Directory ]"
expect_cells 7 2 "a long directory name" "BETADI~1        [Directory ]"
expect_cells 8 2 "a long song name" "MYLONG~1.TNB    [6176      ]"
expect_cells 9 2 "a short song name" "SONG.TNB        [6176      ]"
expect_cells 10 2 "nothing more" "                            "
expect_cells 3 30 "the song in memory" "NONAME.TNB"

# F6 on a directory does nothing; Enter goes into it.
tm send-keys -t e2e Down F6 Enter
wait_for "INNER.TNB"
expect_cells 5 2 "in ALPHA" "..              [Directory ]"
screen | grep -qF "Loading song:" && fail "LOAD on a directory asked to load"

# Enter on a song asks, and Y loads it and shows the Song page.
tm send-keys -t e2e Down
load_song "INNER.TNB"

# Back on the File page: still in ALPHA, the loaded song named.
tm send-keys -t e2e F1
wait_for "$page_file"
wait_for "00002"
expect_cells 6 2 "ALPHA again" "INNER.TNB"
expect_cells 3 30 "the loaded song" "INNER.TNB "

# F7 saves under a new name; the file shows up and the highlight is on the first entry, so
# Enter goes up to the parent.
tm send-keys -t e2e F7
wait_for "Saving song"
tm send-keys -t e2e DC DC DC DC DC DC DC DC
tm send-keys -t e2e -l "NEWONE"
tm send-keys -t e2e Enter
wait_for "NEWONE.TNB"
wait_for "00003"
[[ -f "$start/ALPHA/NEWONE.TNB" ]] || fail "no NEWONE.TNB on the disk"
expect_cells 3 30 "the saved song" "NEWONE.TNB"
tm send-keys -t e2e Enter
wait_for "MYLONG~1.TNB"
wait_for "00005"

# F8 and Y: an empty song.
tm send-keys -t e2e F8
wait_for "NEW SONG"
tm send-keys -t e2e y
wait_for "NONAME.TNB"
expect_cells 6 2 "the list as it was" "ALPHA"

# The long-named song opens through its alias.
tm send-keys -t e2e Down Down Down
load_song "MYLONG~1.TNB"
tm send-keys -t e2e F1
wait_for "$page_file"

# End the program inside ALPHA; it gives the directory back (the shell's own stays anyway).
tm send-keys -t e2e Down Enter
wait_for "INNER.TNB"
tm send-keys -t e2e M-x
wait_for "Exit Program"
tm send-keys -t e2e y
wait_for "TB-DONE"
screen | grep -qxF "TB-EXIT-0" || fail "the program did not end with 0"
screen | grep -qxF "$start" || fail "the shell is not back in $start"
echo "ok"
