#!/usr/bin/env bash
# The sound start-up as the user meets it, in tmux at 80 x 25:
#  1. started in a folder whose sb.drv is not a driver, with no audio device, the program says
#     both in boxes on its screen, runs, and after it ends "Not a Corvane Driver." and the
#     missing device are on the terminal;
#  2. started in a folder without sb.drv, it finds the one beside itself and says nothing;
#  3. on a device that takes sound faster than the card plays it, with a device buffer setting
#     out of range, it says once that the setting is not used and, after it ends, in one line how
#     much the device ran short of (or, when the machine is busy, how much was dropped) and
#     which setting helps; a size the user set, even out of range, is never grown.
# Usage: sound_startup_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")

# Starts the program with the given environment settings, ends it with Alt+X and Yes, and
# waits for the shell's prompt line after it.
# A driver that does not load and a missing audio device are also said on the screen, in boxes
# that Enter closes, the driver's first; boxes names those expected (driver,device or none).
run_and_end() {
    local mark=$1 boxes=$2 box
    shift 2
    tm send-keys -t e2e "clear; cd '$work/$mark'; env $* '$program'; echo TB-$mark-\$?" Enter
    for box in ${boxes//,/ }; do
        case $box in
            driver) wait_for "SB.DRV did not load" ;;
            device) wait_for "'no-such-device' not available): " ;;
            none) continue ;;
        esac
        tm send-keys -t e2e Enter
    done
    wait_for "NOTE VEL SMP"
    tm send-keys -t e2e M-x
    wait_for "Exit Program"
    tm send-keys -t e2e y
    wait_for "TB-$mark-0"
}

start_session sound
shell_ready "$work"

mkdir -p "$work/broken" "$work/empty"
printf 'not a driver at all' >"$work/broken/sb.drv"
run_and_end broken driver,device SDL_AUDIODRIVER=no-such-device
after=$(screen)
grep -qF "Not a Corvane Driver." <<<"$after" || fail "the loader's line is not on the screen after the end"
grep -qF "No audio device" <<<"$after" || fail "the missing audio device is not mentioned"
[[ $(grep -cF "Not a Corvane Driver." <<<"$after") == 1 ]] || fail "the loader's line came more than once"

# SDL's dummy device plays nowhere but opens, so nothing at all is to be said.
run_and_end empty none SDL_AUDIODRIVER=dummy
after=$(screen)
grep -qF "Not a Corvane Driver." <<<"$after" && fail "the driver beside the program was not found"
grep -qF "No audio device" <<<"$after" && fail "the dummy audio device was not taken"
# SDL's disk driver without its delay takes buffers as fast as it can write them away.
mkdir -p "$work/short"
run_and_end short none SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0 \
    TONEBIRD_AUDIO_BUFFER=12
# The lines are longer than the screen is wide: tmux joins what it wrapped, keeping the blank
# that may fall at the end of a row.
after=$(tm capture-pane -t e2e -p -J | tr -d "\n")
grep -qF "TONEBIRD_AUDIO_BUFFER=12 is not a number of frames from 32 to 8192; using 64" <<<"$after" ||
    fail "the setting out of range is not mentioned"
# Running freely the device mostly runs dry; on a loaded machine its thread may instead fall
# behind and the card's frames be dropped. Either is the trouble the line names.
line='the audio device ran short of ([0-9]+) frames( \(and [0-9]+ times it was served late\))? and ([0-9]+) were dropped; a larger TONEBIRD_AUDIO_BUFFER \(now 64 frames\) may help'
[[ $after =~ $line ]] || fail "the underruns are not reported after the end"
((BASH_REMATCH[1] + BASH_REMATCH[3] > 0)) || fail "the end line reports no trouble: ${BASH_REMATCH[0]}"
[[ $(grep -oF "ran short of" <<<"$after" | wc -l) == 1 ]] || fail "the underruns were reported more than once"
echo "ok"
