#!/usr/bin/env bash
# Signals from outside the program, with SDL's audio running (its dummy driver), in tmux:
#  1. SIGTERM ends the program at once, with status 143 and the terminal as it was found;
#  2. a stop (SIGTSTP) gives the terminal back, mouse reporting included, and fg takes it again;
#  3. so does Ctrl+Z typed in the terminal.
# Usage: signals_tmux.sh PATH-TO-TONEBIRD
source "$(dirname "${BASH_SOURCE[0]}")/tmux_session.sh"
program=$(realpath "$1")
page="NOTE VEL SMP"

# The pane's modes that the program changes: alternate screen, mouse reporting, cursor.
modes() { tm display-message -p -t e2e '#{alternate_on} #{mouse_button_flag} #{mouse_sgr_flag} #{cursor_flag}'; }
wait_for_file() {
    local deadline=$((SECONDS + 30))
    while [[ ! -s $1 ]] && ((SECONDS < deadline)); do sleep 0.05; done
    [[ -s $1 ]] || fail "no $1"
}

# After fg: the page again with the program's modes, then Alt+X and Yes.
taken_back_and_ended() {
    wait_for "$page"
    local deadline=$((SECONDS + 30))
    while [[ $(modes) != "1 1 1 0" ]] && ((SECONDS < deadline)); do sleep 0.05; done
    [[ $(modes) == "1 1 1 0" ]] || fail "after fg the terminal modes are $(modes)"
    tm send-keys -t e2e M-x
    wait_for "Exit Program"
    tm send-keys -t e2e y
}

start_session signals
shell_ready "$work" "stty -a > before.txt"

# 1. SIGTERM. SDL's own handlers would only post a quit event that nothing reads.
tm send-keys -t e2e "clear; SDL_AUDIODRIVER=dummy '$program'; echo TB-EXIT-\$?; stty -a > after-term.txt" Enter
wait_for "$page"
shell_pid=$(tm display-message -p -t e2e '#{pane_pid}')
tonebird_pid=$(pgrep -P "$shell_pid" | head -1)
[[ -n $tonebird_pid ]] || fail "no program under the pane's shell"
kill -TERM "$tonebird_pid"
wait_for "TB-EXIT-143"
wait_for_file "$work/after-term.txt"
[[ $(modes) == "0 0 0 1" ]] || fail "after SIGTERM the terminal modes are $(modes)"
diff "$work/before.txt" "$work/after-term.txt" >&2 || fail "terminal settings differ after SIGTERM"

# 2. Ctrl+Z and fg. The terminal is raw while the program runs, so Ctrl+Z reaches it as a key;
# the stop comes as the shell's suspend would send it. Alone on its line, so that the shell
# goes on with nothing else while it is stopped.
tm send-keys -t e2e "clear; SDL_AUDIODRIVER=dummy '$program'" Enter
wait_for "$page"
[[ $(modes) == "1 1 1 0" ]] || fail "while running the terminal modes are $(modes)"
kill -TSTP "$(pgrep -P "$shell_pid" | head -1)"
wait_for "Stopped"
[[ $(modes) == "0 0 0 1" ]] || fail "after Ctrl+Z the terminal modes are $(modes)"
tm send-keys -t e2e "stty -a > suspended.txt; echo TB-SUSPEN\"\"DED" Enter
wait_for "TB-SUSPENDED"
wait_for_file "$work/suspended.txt"
diff "$work/before.txt" "$work/suspended.txt" >&2 || fail "terminal settings differ while suspended"
tm send-keys -t e2e "fg; echo TB-EXIT-\$?" Enter
taken_back_and_ended
wait_for "TB-EXIT-0"

# 3. Ctrl+Z typed in the terminal stops the program as in any terminal program, and fg takes it
# back and redraws.
tm send-keys -t e2e "clear; SDL_AUDIODRIVER=dummy '$program'" Enter
wait_for "$page"
tm send-keys -t e2e C-z
wait_for "Stopped"
[[ $(modes) == "0 0 0 1" ]] || fail "after a typed Ctrl+Z the terminal modes are $(modes)"
tm send-keys -t e2e "clear; fg; echo TB-AGAIN-\$?" Enter
taken_back_and_ended
wait_for "TB-AGAIN-0"
[[ $(modes) == "0 0 0 1" ]] || fail "after the end the terminal modes are $(modes)"
echo "ok"
