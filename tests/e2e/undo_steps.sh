# Undo and redo as a user meets them, for undo_tmux.sh and undo_window.sh (sourced once the
# program shows the Sequence page, from a folder $dir holding TONE.WAV, with these defined):
#   keys KEY...      keys by tmux's names (y, Enter, IC, DC, S-F10, M-c); UNDO and REDO hold
#                    the frontend's undo and redo keys
#   text TEXT        TEXT typed
#   NOTE_C           the key that enters C-3 (the German layout's y, wherever the frontend has it)
#
# Two notes undone and one redone; 150 notes and 150 undos leaving the Sequence empty; then a
# paste, an Alt+C, an OrderList insert and a sample ERASE each saved before and after, undone
# and redone from the File page, the saves after undo and redo equal to those before and after
# the change byte for byte.

seq_row() { wait_cells $(($1 + 7)) 0 "$(printf '│  %03d │  %s │' "$2" "$3")"; }
empty_cell="---  000 000"

# Two notes, both undone, the first one redone; the bottom line says what was done.
keys "$NOTE_C"
seq_row 0 0 "C-3  127 000"
keys x
seq_row 1 1 "D-3  127 000"
keys "$UNDO"
wait_for "Undo: note"
seq_row 1 1 "$empty_cell"
seq_row 0 0 "C-3  127 000"
keys "$UNDO"
seq_row 0 0 "$empty_cell"
keys "$REDO"
wait_for "Redo: note"
seq_row 0 0 "C-3  127 000"
seq_row 1 1 "$empty_cell"
# Until the next key: an arrow key takes the word away and the key line comes back.
keys Down
wait_for ! "Redo: note"
wait_for "F5=SEQ | F6=BPM"
keys "$UNDO"
seq_row 0 0 "$empty_cell"

# 150 notes and 150 undos: the window and cursor come back to Step 0 and the Sequence is empty.
keys Home
press "$NOTE_C" 150
wait_cells 22 0 "│  063 │  C-3  127 000 │"
seq_row 0 48 "C-3  127 000"
press "$UNDO" 150
seq_row 0 0 "$empty_cell"
for top in 0 16 32 48; do
    for row in 0 5 10 15; do seq_row "$row" $((top + row)) "$empty_cell"; done
    keys PgDn
done
keys Home "$UNDO"
wait_for "Nothing to undo"

# The song saved on the File page as NAME.TNB, then back to the page given (its function key).
save_as() {
    keys F1
    wait_for "loaded file:"
    keys F7
    wait_for "Saving song"
    keys DC DC DC DC DC DC DC DC
    text "$1"
    keys Enter
    wait_for ! "Saving song"
    wait_until test -s "$dir/$1.TNB" || fail "no $1.TNB on the disk"
}
# Undo, then redo, each from the File page: the page of the change comes back saying so.
# $1 the change's word, $2 a text its page shows, $3 the name the saves start with.
undo_redo_saving() {
    keys F1
    wait_for "loaded file:"
    keys "$UNDO"
    wait_for "Undo: $1"
    wait_for "$2"
    save_as "${3}U"
    keys "$REDO"
    wait_for "Redo: $1"
    wait_for "$2"
    save_as "${3}R"
    cmp "$dir/${3}B.TNB" "$dir/${3}U.TNB" || fail "the song after undoing the $1 is not the one before it"
    cmp "$dir/${3}A.TNB" "$dir/${3}R.TNB" || fail "the song after redoing the $1 is not the one after it"
    ! cmp -s "$dir/${3}B.TNB" "$dir/${3}A.TNB" || fail "the $1 changed nothing that is saved"
}

# Notes in Steps 0-3 of track 1; F9 copies them, and Shift+F10 pastes them into track 2 at Step 2.
keys Home "$NOTE_C" x c v Home F9 Down Down Down F9
wait_for "F5=SEQ | F6=BPM"
save_as PASTEB
keys F3
wait_for "NOTE VEL SMP"
keys Home Tab Down Down S-F10
wait_cells 9 0 "│  002 │  E-3  127 000 │  C-3  127 000 │"
save_as PASTEA
undo_redo_saving paste "NOTE VEL SMP" PASTE

# Alt+C clears the Sequence after its question.
save_as CLEARB
keys F3
wait_for "NOTE VEL SMP"
keys M-c
wait_for "Do you really want to delete this"
keys y
seq_row 0 0 "$empty_cell"
save_as CLEARA
undo_redo_saving "delete sequence" "NOTE VEL SMP" CLEAR

# The Song page: two entries, then one inserted in front of the second.
keys F2
wait_for "current file:"
keys Home IC Down IC + Home
wait_cells 9 0 "│   0002 │    END   │"
save_as ORDERB
keys F2
wait_for "current file:"
keys Home Down IC
wait_cells 10 0 "│   0003 │    END   │"
save_as ORDERA
undo_redo_saving insert "current file:" ORDER

# A sample loaded into slot 0, then erased after its question.
keys F4
wait_for "TRANSPOSE"
keys Home F5
wait_for "LOADING SAMPLE"
wait_for TONE.WAV
press Down "$(list_row_of TONE.WAV)"
keys Enter
wait_for "Do You really want to load this sample?"
keys j
wait_for ! "LOADING SAMPLE"
wait_cells 7 0 "│    000 │ TONE.WAV     │"
save_as ERASEB
keys F4
wait_for "TRANSPOSE"
keys F6
wait_for "Do you really want to erase this"
keys y
wait_cells 7 0 "│    000 │ -.-          │"
save_as ERASEA
undo_redo_saving erase "TRANSPOSE" ERASE
# Undone twice more, the sample's load goes too and the slot is empty again.
keys F1
wait_for "loaded file:"
keys "$UNDO"
wait_for "Undo: erase"
keys "$UNDO"
wait_for "Undo: load"
wait_cells 7 0 "│    000 │ -.-          │"
