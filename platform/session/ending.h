// How the program ends on a signal from outside: SIGHUP (a closed terminal, a dropped SSH
// connection, a logout), SIGTERM and SIGINT. The signal is only noted; the program thread sees
// it at its next look at its input, brings its recovery copy up to date and ends as the signal
// would have ended it. A program thread that does not look within the grace time (a save of
// many megabytes in progress, a hang) is ended from an alarm with only what is safe in a signal
// handler: the terminal given back and the temporary files of unfinished saves removed.
#pragma once

namespace tb::ending {

// Installs the handlers for those of the three signals that are not ignored (nohup leaves
// SIGHUP ignored, and so it stays), and for the alarm.
void install(unsigned graceSeconds = 10);
// Puts the earlier handlers back.
void uninstall();
bool installed();

// The signal that asked the program to end; 0 while none has.
int requested();

// Ends the program as the signal would have: the terminal given back, unfinished temporary
// files removed, then the signal's default action (so the shell sees 128 + signal).
[[noreturn]] void endBySignal(int signal);

// What gives the terminal back, called on every end by a signal; set while the terminal is
// taken, nullptr to clear. It runs in a signal handler, so it may make signal-safe calls only.
void setGiveBack(void (*giveBack)());

// A file written beside its final name until it is moved into place (the host path): removed
// if the program ends by a signal before that. A slot for forgetTemporary, or -1 when the path
// cannot be kept (too long, every slot taken).
int trackTemporary(const char* hostPath);
void forgetTemporary(int slot);
// Removes every tracked temporary file; signal-safe.
void removeTemporaries();

}  // namespace tb::ending
