# The whole program in a window on an X server of its own (Xvfb), for the end-to-end scripts
# (sourced after setting screen_check to the tb_screen_check tool), with the waits of
# screen_waits.sh (wait_for, wait_cells, wait_until, list_row_of, press, fail) on the cells the window shows:
#   start_display             an Xvfb server of 1024 x 768 pixels, DISPLAY naming it
#   start_window [ENV=V...] PROGRAM [ARG...]
#                             the program started in $files with its screen dumped after each
#                             frame, until its window shows and has the focus
#   window, app               the window's X id, the program's process id
#   screen                    the rows of cells of the frame the window showed last
#   send_keys KEY...          keys by xdotool's names into the window
#   type_text TEXT            TEXT typed into the window
#   click COLUMN ROW          a left click on a cell
#   take_screenshot           $work/shot.xwd, the window while it shows one frame, whose cells
#                             are then in $work/shown
#   check_screenshot          a screenshot compared cell by cell with its frame's cells
#   wait_ended                until the program has ended by itself; status is its exit status
#   work                      the test's temporary folder, gone when it ends
#   files                     the program's current folder in it, holding nothing of the test's
source "$(dirname "${BASH_SOURCE[0]}")/screen_waits.sh"

for tool in Xvfb xdotool xwd; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
files="$work/files"
mkdir "$files"
dump="$work/screen"
server=
app=
window=
cleanup() {
    [[ -n $app ]] && kill -9 "$app" 2>/dev/null || true
    [[ -n $server ]] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Before the first frame there are no cells to show.
screen() { [[ -s $dump ]] && "$screen_check" text "$dump"; }
send_keys() { xdotool key --delay 20 "$@"; }
type_text() { xdotool type --delay 20 "$1"; }

start_display() {
    exec 3>"$work/display"
    # -noreset: otherwise the server resets when its last client (a probe) leaves, and a program
    # connecting meanwhile is refused.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    server=$!
    exec 3>&-
    wait_until test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
}

# Only a shown window is the program's: one made and dropped on the way is not.
window_open() {
    window=$(xdotool search --onlyvisible --name '^Tonebird$' 2>/dev/null | head -n1) && [[ -n $window ]]
}
focused() { xdotool windowfocus "$window" 2>/dev/null; [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]]; }
running() { kill -0 "$app" 2>/dev/null; }
ended() { ! running; }

start_window() {
    # The X and D-Bus client libraries under SDL keep allocations to the end that a leak check
    # counts (some in modules already unloaded, so no suppression can name them); the window
    # code itself is checked for leaks by its own tests on SDL's dummy video driver.
    # SDL would quietly fall back to its offscreen driver without a server; these tests are
    # about X. The window's kept size is the test's own, not the user's.
    (cd "$files" && exec env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/.state" TONEBIRD_SCREEN_DUMP="$dump" "$@" \
        </dev/null >"$work/out.log" 2>&1) &
    app=$!
    wait_until window_open || fail "no window appeared; the program said: $(cat "$work/out.log")"
    wait_until focused || fail "the window did not take the focus"
}

# The frame's scale and its top left corner in the window, as the window centres it.
frame_place() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
    local scale=$((WIDTH / 640 < HEIGHT / 400 ? WIDTH / 640 : HEIGHT / 400))
    echo "$scale $(((WIDTH - 640 * scale) / 2)) $(((HEIGHT - 400 * scale) / 2))"
}

click() {
    local scale left top
    read -r scale left top < <(frame_place)
    xdotool mousemove --window "$window" $((left + ($1 * 8 + 4) * scale)) \
        $((top + ($2 * 16 + 8) * scale)) click 1
}

# The dump is read before and after the picture is taken: when both are the same frame, the
# picture shows it (the window has drawn a frame before it writes its dump).
take_screenshot() {
    local deadline=$((SECONDS + 30))
    while :; do
        cp "$dump" "$work/shown"
        xwd -silent -nobdrs -id "$window" -out "$work/shot.xwd"
        cmp -s "$dump" "$work/shown" && return 0
        ((SECONDS < deadline)) || fail "the window never showed one frame for as long as a screenshot takes"
    done
}

check_screenshot() {
    take_screenshot
    "$screen_check" compare "$work/shown" "$work/shot.xwd" 2>"$work/compare.log" ||
        fail "the window does not show its text memory: $(cat "$work/compare.log")"
}

wait_ended() {
    wait_until ended || fail "the program did not end; it said: $(cat "$work/out.log")"
    status=0
    wait "$app" || status=$?
    app=
}
