#!/usr/bin/env bash
# A private sound server for a test or a benchmark: PipeWire with a null sink driven by its own
# timer (no hardware), WirePlumber to link the streams, and pipewire-pulse for the PulseAudio
# path, all under a runtime folder of their own (with their own D-Bus session), so that tests
# running in parallel and other people's tests on the machine never meet it.
#
#   sound_server.sh start DIR [TCP-PORT]
#       Starts the servers in DIR (made if missing), writes DIR/env (the settings a client
#       needs: XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER, PIPEWIRE_RUNTIME_DIR)
#       and DIR/pids, and returns once the sink "tb-null" is the default sink. With TCP-PORT
#       pipewire-pulse also listens on 127.0.0.1:TCP-PORT. On failure everything it started is
#       stopped, the reason and the servers' logs go to standard error, and it exits 1.
#   sound_server.sh stop DIR
#       Ends every process in DIR/pids by its id (TERM, then KILL) and waits for them.
#   sound_server.sh free-port
#       Prints a TCP port on the loopback that is free now.
set -uo pipefail

fail() {
    echo "sound_server: $*" >&2
    exit 1
}

stop() {
    local dir=$1 pid
    [[ -f $dir/pids ]] || return 0
    local pids
    pids=$(tac "$dir/pids")
    for pid in $pids; do kill -TERM "$pid" 2>/dev/null; done
    local deadline=$((SECONDS + 5))
    for pid in $pids; do
        while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
        kill -KILL "$pid" 2>/dev/null
    done
    rm -f "$dir/pids"
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

write_configs() {
    local dir=$1 port=$2
    # The sink is the graph's driver, on its own timer; the dummy driver is there for streams
    # that are not linked to it.
    cat >"$dir/pipewire.conf" <<'EOF'
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    link.max-buffers = 16
    default.clock.rate = 48000
    default.clock.allowed-rates = [ 44100 48000 ]
    default.clock.min-quantum = 16
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver
               node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = tb-null
               node.description = "Test sink" media.class = Audio/Sink
               audio.position = [ FL FR ] object.linger = true node.driver = true
               priority.driver = 30000 priority.session = 30000
               monitor.channel-volumes = true } }
]
EOF
    local addresses='"unix:native"'
    [[ -n $port ]] && addresses+=" \"tcp:127.0.0.1:$port\""
    cat >"$dir/pipewire-pulse.conf" <<EOF
context.properties = { }
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse args = { } }
]
pulse.properties = {
    server.address = [ $addresses ]
}
EOF
}

start() {
    local dir=$1 port=${2:-}
    mkdir -p "$dir" || fail "cannot make $dir"
    dir=$(cd "$dir" && pwd)
    local run=$dir/run
    mkdir -p -m 700 "$run" "$dir/config" "$dir/state" || fail "cannot make the folders in $dir"
    : >"$dir/pids"
    local tool
    for tool in dbus-daemon pipewire wireplumber pipewire-pulse pactl python3; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
    done
    write_configs "$dir" "$port"
    # Nothing of the caller's session: the servers and their clients meet only in $run.
    export XDG_RUNTIME_DIR=$run XDG_CONFIG_HOME=$dir/config XDG_STATE_HOME=$dir/state
    export PIPEWIRE_RUNTIME_DIR=$run DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus
    export PULSE_SERVER=unix:$run/pulse/native
    unset PIPEWIRE_REMOTE PULSE_RUNTIME_PATH DISPLAY WAYLAND_DISPLAY
    dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile --nosyslog \
        >"$dir/dbus.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    pipewire -c "$dir/pipewire.conf" >"$dir/pipewire.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    local deadline=$((SECONDS + 30))
    until [[ -S $run/bus && -S $run/pipewire-0 ]]; do
        ((SECONDS < deadline)) || { stop "$dir"; cat "$dir"/*.log >&2; fail "PipeWire did not start"; }
        sleep 0.05
    done
    wireplumber >"$dir/wireplumber.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    pipewire-pulse -c "$dir/pipewire-pulse.conf" >"$dir/pipewire-pulse.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    # Ready once the session manager has made the null sink the default one.
    until pactl info 2>/dev/null | grep -q "^Default Sink: tb-null$"; do
        if ((SECONDS >= deadline)) || ! kill -0 "$(tail -1 "$dir/pids")" 2>/dev/null; then
            stop "$dir"
            cat "$dir"/*.log >&2
            fail "the null sink did not become the default sink"
        fi
        sleep 0.1
    done
    {
        echo "export XDG_RUNTIME_DIR='$run'"
        echo "export PIPEWIRE_RUNTIME_DIR='$run'"
        echo "export DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS'"
        echo "export PULSE_SERVER='$PULSE_SERVER'"
    } >"$dir/env"
}

case ${1:-} in
    start) start "${2:?start DIR [TCP-PORT]}" "${3:-}" ;;
    stop) stop "${2:?stop DIR}" ;;
    free-port) free_port ;;
    *) fail "usage: sound_server.sh start DIR [TCP-PORT] | stop DIR | free-port" ;;
esac
