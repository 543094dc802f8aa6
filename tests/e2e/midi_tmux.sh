#!/usr/bin/env bash
# A MIDI keyboard played into the whole program in tmux: first without any MIDI system (no JACK
# server, no ALSA sequencer), where the program runs as ever and says nothing of MIDI; then with
# a JACK server of the test's own (dummy backend) and a keyboard that is a JACK client of the
# test, named in TONEBIRD_MIDI: a note, a chord over three tracks, a note recorded while the
# Sequence plays in follow mode, and the line naming the port after the program has ended.
# Usage: midi_tmux.sh PATH-TO-TONEBIRD PATH-TO-TB_MIDI_KEYS
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")
keys_program=$(realpath "$2")
command -v jackd >/dev/null || { echo "jackd is not installed (scripts/setup installs jackd2)" >&2; exit 1; }

# The JACK server and the keyboard are the test's own, ended by their process ids.
jack_pid=""
stop_jack() {
    # The keyboard ends when its input does, closing its client as JACK wants (killed, it
    # would leave its semaphore behind in /dev/shm); a keyboard that hangs is killed.
    if [[ -n ${KEYS_PID:-} ]]; then
        local keys_pid=$KEYS_PID tries
        [[ -n ${KEYS[1]:-} ]] && eval "exec ${KEYS[1]}>&-"
        for ((tries = 0; tries < 100; tries++)); do
            kill -0 "$keys_pid" 2>/dev/null || break
            sleep 0.05
        done
        kill "$keys_pid" 2>/dev/null || true
    fi
    if [[ -n $jack_pid ]]; then
        kill "$jack_pid" 2>/dev/null || true
        wait "$jack_pid" 2>/dev/null || true
    fi
}
# A failure shows what the server and the keyboard said, which the screen cannot.
show_logs() {
    local log
    for log in "$work/jackd.log" "$work/keys.log"; do
        [[ -s $log ]] && { echo "--- $(basename "$log"):"; cat "$log"; }
    done >&2
    return 0
}
trap 'status=$?; ((status == 0)) || show_logs; stop_jack; cleanup' EXIT

# Until grid row i (0-15) of the page, from the Step number to the end of track 2, shows the text.
wait_row() { wait_cells $(($1 + 7)) 0 "$2"; }
# The Step on whose row the play marker stands, or nothing.
marked_step() { screen | sed -n '8,23p' | grep -o '^│  [0-9]\{3\} │ >' | grep -o '[0-9]\{3\}' || true; }
# Tells the keyboard a line and checks its answer.
play() {
    local answer
    echo "$1" >&"${KEYS[1]}"
    read -r -t 60 answer <&"${KEYS[0]}" || fail "the keyboard did not answer \"$1\": $(cat "$work/keys.log")"
    [[ $answer == "$2" ]] || fail "the keyboard answered \"$answer\" to \"$1\""
}
run_program() {
    tm send-keys -t e2e "clear; $1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$work/audio.raw' '$program'; echo TB-END-\$?" Enter
    wait_for "NOTE VEL SMP"
}
end_program() {
    tm send-keys -t e2e M-x
    wait_for "Exit Program"
    tm send-keys -t e2e y
    wait_for "TB-END-0"
}

mkdir -m 700 "$work/run"
start_session midi
shell_ready "$work"

# No MIDI system at all: a JACK server of a name nobody runs, and (on this host) no sequencer.
run_program "JACK_DEFAULT_SERVER=tb-e2e-none-$$ XDG_RUNTIME_DIR='$work/run'"
tm send-keys -t e2e y
wait_row 0 "│  000 │  C-3  127 000 │  ---  000 000 │"
end_program
if [[ ! -e /dev/snd/seq ]]; then
    if screen | grep -qiE "midi|jack|alsa|server|cannot"; then fail "the program spoke of MIDI without any"; fi
fi

# jackd ends with this script however it ends (setpriv's parent-death signal). JACK keeps a few
# servers a user at once, and other tests run theirs beside this one: a turn comes when one ends.
export JACK_DEFAULT_SERVER="tb-e2e-midi-$$-$RANDOM" XDG_RUNTIME_DIR="$work/run"
deadline=$((SECONDS + 90))
until [[ -n $jack_pid ]]; do
    # A client late by more than the server's timeout leaves the graph: the default half second is
    # short for a loaded machine, and this server need only be correct, not early.
    setpriv --pdeathsig TERM jackd --no-realtime -t 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 \
        >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    until [[ $(jack_wait -s "$JACK_DEFAULT_SERVER" -c 2>/dev/null) == running ]]; do
        if ! kill -0 "$jack_pid" 2>/dev/null; then
            wait "$jack_pid" 2>/dev/null || true
            jack_pid=""
            grep -q "Too many servers" "$work/jackd.log" && ((SECONDS < deadline)) ||
                { cat "$work/jackd.log" >&2; fail "the JACK server did not start"; }
            sleep 0.25
            break
        fi
        ((SECONDS < deadline)) || { cat "$work/jackd.log" >&2; fail "the JACK server did not start"; }
        sleep 0.05
    done
done
keyboard="tb-e2e-keys-$$"
coproc KEYS { exec "$keys_program" "$keyboard" 2>"$work/keys.log"; }

run_program "TONEBIRD_MIDI=$keyboard JACK_DEFAULT_SERVER=$JACK_DEFAULT_SERVER XDG_RUNTIME_DIR='$work/run'"
play connected connected

# Middle C at velocity 100: C-3 with that velocity, the cursor on to Step 1.
play "notes 0 60:100" sent
wait_row 0 "│  000 │  C-3  100 000 │  ---  000 000 │"
# A chord, high notes first: lowest to highest over tracks 1 to 3 of Step 1. The notes go out in
# one cycle of the server: sent some milliseconds apart, a loaded machine could stretch the gaps
# past the chord's 30 ms (the window itself is tested on the page, with the notes' arrival times).
# Each entry is played well after the last, as a chord takes the notes of 30 ms.
sleep 0.1
play "notes 0 67:90 60:80 64:70" sent
wait_row 1 "│  001 │  C-3  080 000 │  E-3  070 000 │"
wait_cells 8 42 "G-3  090 000"
# The cursor moved once for the chord: the next note lands on Step 2.
sleep 0.1
play "notes 0 62:50" sent
wait_row 2 "│  002 │  D-3  050 000 │  ---  000 000 │"

# Recording: track 4, tempo 10 (a Step of 1.5 s), follow mode. Just after the play marker has
# moved on (the cursor with it), the note belongs to the Step that is sounding, the one before.
tm send-keys -t e2e Tab Tab Tab F6
wait_for "Please enter new BPM!"
tm send-keys -t e2e DC DC DC 1 0 Enter
wait_for "BPM 010"
tm send-keys -t e2e :
wait_for "  STOP │"
deadline=$((SECONDS + 30))
until [[ $(marked_step) == 001 ]]; do
    ((SECONDS < deadline)) || fail "the play marker did not reach Step 1"
    sleep 0.02
done
play "notes 0 65:99" sent
tm send-keys -t e2e Escape
wait_for "  PLAY │"
tm send-keys -t e2e Home
wait_cells 7 58 "F-3  099"
wait_cells 8 58 "---  000"

end_program
wait_for "tonebird: MIDI input from $keyboard:out (JACK)."
