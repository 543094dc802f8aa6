#include "platform/session/ending.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace tb::ending {

namespace {

constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int TEMPORARY_SLOTS = 16;

// A slot is written only while it is free and marked as being filled; a handler reads only
// the ones marked full. Lock-free atomics, so a handler may look at them.
enum SlotState : int { FREE, FILLING, FULL };
struct Temporary {
    std::atomic<int> state{FREE};
    char path[PATH_MAX] = {};
};
Temporary temporaries[TEMPORARY_SLOTS];

std::atomic<bool> active{false};
std::atomic<int> pending{0};
std::atomic<void (*)()> giveBackHook{nullptr};
unsigned grace = 10;
struct sigaction previous[NSIG] = {};
bool handled[NSIG] = {};
struct sigaction previousAlarm = {};

[[noreturn]] void endNow(int signal) {
    if (void (*giveBack)() = giveBackHook.load()) giveBack();
    removeTemporaries();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // A signal whose default is not to end (none of ours) still ends the program.
    _exit(128 + signal);
}

void onEndingSignal(int signal) {
    int none = 0;
    // The first one counts; the program thread is already on its way out after it.
    if (pending.compare_exchange_strong(none, signal)) alarm(grace);
}

void onAlarm(int) {
    // The program thread has not come to end the program in time.
    const int signal = pending.load();
    if (signal != 0) endNow(signal);
}

}  // namespace

void install(unsigned graceSeconds) {
    if (active.exchange(true)) return;
    grace = graceSeconds == 0 ? 1 : graceSeconds;
    pending = 0;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onEndingSignal;
    for (int signal : ENDING_SIGNALS) {
        sigaction(signal, nullptr, &previous[signal]);
        handled[signal] =
            (previous[signal].sa_flags & SA_SIGINFO) != 0 || previous[signal].sa_handler != SIG_IGN;
        if (handled[signal]) sigaction(signal, &action, nullptr);
    }
    action.sa_handler = onAlarm;
    sigaction(SIGALRM, &action, &previousAlarm);
}

void uninstall() {
    if (!active.exchange(false)) return;
    alarm(0);
    for (int signal : ENDING_SIGNALS)
        if (handled[signal]) sigaction(signal, &previous[signal], nullptr);
    sigaction(SIGALRM, &previousAlarm, nullptr);
}

bool installed() {
    return active.load();
}

int requested() {
    return pending.load();
}

void endBySignal(int signal) {
    alarm(0);
    endNow(signal);
}

void setGiveBack(void (*giveBack)()) {
    giveBackHook = giveBack;
}

int trackTemporary(const char* hostPath) {
    const size_t length = std::strlen(hostPath);
    if (length >= PATH_MAX) return -1;
    for (int slot = 0; slot < TEMPORARY_SLOTS; ++slot) {
        int free = FREE;
        if (!temporaries[slot].state.compare_exchange_strong(free, FILLING)) continue;
        std::memcpy(temporaries[slot].path, hostPath, length + 1);
        temporaries[slot].state = FULL;
        return slot;
    }
    return -1;
}

void forgetTemporary(int slot) {
    if (slot < 0 || slot >= TEMPORARY_SLOTS) return;
    temporaries[slot].state = FREE;
}

void removeTemporaries() {
    for (Temporary& temporary : temporaries)
        if (temporary.state.load() == FULL) unlink(temporary.path);
}

}  // namespace tb::ending
