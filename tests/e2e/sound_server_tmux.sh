#!/usr/bin/env bash
# The whole program playing through a real sound server of the test's own (PipeWire with a null
# sink on its own timer, WirePlumber, pipewire-pulse; tests/support/sound_server.sh), in tmux at
# 80 x 25, with the sink's monitor recorded by parec:
#  1. the program's own PipeWire stream, SDL's pipewire backend, SDL's pulseaudio backend, and
#     the pulseaudio backend reaching the server only through PULSE_SERVER=tcp:127.0.0.1:PORT
#     (as over an SSH tunnel): the demo song played from the Song page is in each recording;
#  2. at rest the program pauses its own stream (SDL's device it closes), so the server's graph
#     has nothing to run, and the song's next start wakes it again;
#  3. a server whose graph takes 1024 frames a cycle leaves a 64-frame device short: the bottom
#     line says the buffer grew ("Sound buffer 128 frames: the system was too slow"),
#     settings.conf keeps the size, and the next start asks the server for that buffer at once.
# Usage: sound_server_tmux.sh PATH-TO-TONEBIRD PATH-TO-DEMO.TNB
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")
demo=$(realpath "$2")
support=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)

server=$work/server
recorder=""
stop_all() {
    [[ -n $recorder ]] && kill "$recorder" 2>/dev/null
    bash "$support/sound_server.sh" stop "$server"
    cleanup
}
trap stop_all EXIT
port=$(bash "$support/sound_server.sh" free-port)
bash "$support/sound_server.sh" start "$server" "$port" || fail "the sound server did not start"
source "$server/env"
mkdir -p "$work/song"
cp "$demo" "$work/song/DEMO.TNB"

# Under AddressSanitizer: the client libraries' own leftovers are not the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$support/sound_libraries.lsan.supp"
start_session server
shell_ready "$work/song"

# The program's streams on the server (sink inputs), counted.
streams() { pactl list short sink-inputs 2>/dev/null | wc -l; }
wait_streams() {
    local want=$1 deadline=$((SECONDS + 60))
    until [[ $(streams) == "$want" ]]; do
        ((SECONDS < deadline)) || fail "the server has $(streams) streams, not $want"
        sleep 0.1
    done
}
# The state PipeWire reports for the node of that name ("running", "idle", "suspended", ...).
node_state() {
    pw-dump 2>/dev/null | python3 -c '
import json, sys
print(" ".join(o["info"]["state"] for o in json.load(sys.stdin)
               if o.get("type", "").endswith(":Node") and o["info"]["props"].get("node.name") == sys.argv[1]))' "$1"
}
# Waits until the program's stream and the sink are both at rest, or both running.
wait_graph() {
    local want=$1 deadline=$((SECONDS + 60)) program sink
    while :; do
        program=$(node_state tonebird)
        sink=$(node_state tb-null)
        if [[ $want == running ]]; then
            [[ $program == running && $sink == running ]] && return 0
        else
            [[ -n $program && $program != running && $sink != running ]] && return 0
        fi
        ((SECONDS < deadline)) || fail "the program's stream is '$program' and the sink '$sink', not $want"
        sleep 0.1
    done
}
record() {
    parec --latency-msec=10 -d tb-null.monitor --raw --format=s16le --rate=48000 --channels=2 >"$1" 2>/dev/null &
    recorder=$!
}
stop_recording() {
    kill "$recorder" 2>/dev/null
    wait "$recorder" 2>/dev/null
    recorder=""
}
# Waits until the recording holds a second of loud sound.
wait_sound() {
    local deadline=$((SECONDS + 60)) loud
    while :; do
        loud=$(python3 "$support/recording.py" "$1" | sed 's/.*loud_seconds=\([0-9.]*\).*/\1/')
        [[ ${loud%.*} -ge 1 ]] && return 0
        ((SECONDS < deadline)) || fail "the recording $1 holds no sound ($loud s loud)"
        sleep 0.5
    done
}

# Starts the program with the given settings, loads DEMO.TNB on the File page and goes to the
# Song page.
start_with_demo() {
    tm send-keys -t e2e "clear; env $* '$program'; echo TB-END-\$?" Enter
    wait_for "NOTE VEL SMP"
    tm send-keys -t e2e F1
    wait_for "loaded file:"
    load_listed_song DEMO.TNB
}
end_program() {
    tm send-keys -t e2e M-x
    wait_for "Exit Program"
    tm send-keys -t e2e y
    wait_for "TB-END-0"
}
# One second of the song recorded, and the song stopped again.
play_recorded() {
    record "$1"
    tm send-keys -t e2e Home Space
    wait_for "  STOP "
    wait_sound "$1"
    tm send-keys -t e2e Space
    wait_for "  PLAY "
    stop_recording
}

# The program's settings in the test's own folder.
config=$work/config
runtime="XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR PULSE_SERVER=$PULSE_SERVER DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
# 1. The four ways to the server, each heard. With nothing said, PipeWire's own.
start_with_demo "$runtime"
# 2. At rest after the start-up, the stream is paused and the sink with it; the song wakes
#    them (the recording is of the woken stream), and its end lets them rest again.
wait_graph rest
record "$work/pipewire.raw"
tm send-keys -t e2e Home Space
wait_for "  STOP "
wait_sound "$work/pipewire.raw"
stop_recording
wait_graph running
tm send-keys -t e2e Space
wait_for "  PLAY "
wait_graph rest
end_program

# SDL's own pipewire backend keeps its stream running while the card rests: it is closed.
start_with_demo "$runtime TONEBIRD_AUDIO_OUTPUT=sdl SDL_AUDIODRIVER=pipewire"
wait_streams 0
play_recorded "$work/sdl-pipewire.raw"
wait_streams 0
end_program

start_with_demo "$runtime SDL_AUDIODRIVER=pulseaudio"
play_recorded "$work/pulseaudio.raw"
end_program

# Nothing of the server's runtime folder: only its TCP port on the loopback.
start_with_demo "XDG_CONFIG_HOME=$config PULSE_SERVER=tcp:127.0.0.1:$port SDL_AUDIODRIVER=pulseaudio"
play_recorded "$work/tcp.raw"
end_program

# 3. The graph at 1024 frames a cycle: the device's 64-frame buffer grows and is kept.
settings=$config/tonebird/settings.conf
# From the default buffer (a busy machine may have made it grow already).
rm -f "$settings"
pw-metadata -n settings 0 clock.force-quantum 1024 >/dev/null
start_with_demo "$runtime SDL_AUDIODRIVER=pipewire"
tm send-keys -t e2e Home Space
wait_for "  STOP "
wait_for "frames: the system was too slow"
deadline=$((SECONDS + 60))
until grep -q "^audio_buffer=[1-9]" "$settings" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "settings.conf keeps no buffer"
    sleep 0.2
done
tm send-keys -t e2e Space
wait_for "  PLAY "
end_program
kept=$(sed -n 's/^audio_buffer=//p' "$settings")
((kept >= 128)) || fail "settings.conf keeps $kept frames"
pw-metadata -n settings 0 clock.force-quantum 0 >/dev/null

# The next start asks the server for the kept buffer (the stream names it in its latency).
start_with_demo "$runtime SDL_AUDIODRIVER=pipewire"
tm send-keys -t e2e Home Space
wait_for "  STOP "
wait_streams 1
latency=$(pw-dump 2>/dev/null | grep -o "\"node.latency\": \"[0-9]*/44100\"" | head -1)
[[ $latency == "\"node.latency\": \"$kept/44100\"" ]] ||
    fail "the next start asked for $latency, not $kept/44100"
tm send-keys -t e2e Space
wait_for "  PLAY "
end_program
echo "ok"
