#include "platform/frontend/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/text_wrap.h"
#include "platform/frontend/input_queue.h"
#include "platform/frontend/terminal_input.h"
#include "platform/frontend/terminal_screen.h"
#include "platform/session/ending.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
// term.h defines terminal capabilities as macros named like ordinary words.
#undef buttons
#undef lines
#undef columns

namespace tb {

namespace {

using Clock = std::chrono::steady_clock;

// An Esc is a key of its own when nothing follows it within this time.
constexpr auto ESCAPE_DELAY = std::chrono::milliseconds(25);

constexpr std::string_view MOUSE_ON = "\033[?1000h\033[?1002h\033[?1006h";
constexpr std::string_view MOUSE_OFF = "\033[?1006l\033[?1002l\033[?1000l";
// xterm sends Alt with a key as Esc and the key while this mode is on (the program's Alt+X is
// its way out); its earlier setting is saved and put back.
constexpr std::string_view ALT_ESCAPE_ON = "\033[?1036s\033[?1036h";
constexpr std::string_view ALT_ESCAPE_OFF = "\033[?1036r";

// The user's layout, which a terminal does not tell: TONEBIRD_KEYB names it.
KeyboardLayout namedKeyboardLayout() {
    const char* name = std::getenv("TONEBIRD_KEYB");
    return keyboardLayoutNamed(name != nullptr ? name : "");
}

constexpr int FATAL_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGABRT, SIGBUS,  SIGFPE, SIGILL};
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// What a signal handler needs to give the terminal back, prepared while the terminal is
// taken: it may only write and reset the line discipline. Signals may land on any thread,
// hence the atomics (lock-free, so safe in a handler).
struct Restore {
    std::atomic<bool> active{false};
    char sequence[512] = {};
    size_t length = 0;
    termios saved{};
    bool haveSaved = false;
    struct sigaction previous[NSIG] = {};
    struct sigaction previousResize = {};
    struct sigaction previousSuspend = {};
    // What takes the terminal again after a suspension: the modes the program runs in, and the
    // screen and mouse switched on.
    char takeSequence[128] = {};
    size_t takeLength = 0;
    termios taken{};
    bool haveTaken = false;
};
Restore restore;
int wakePipe[2] = {-1, -1};
// The pipe's end for wake(), which other threads use: set once the pipe exists, cleared before
// it is closed.
std::atomic<int> wakeWriteEnd{-1};
std::atomic<bool> woken{false};
std::atomic<bool> resized{false};
std::atomic<bool> resumed{false};

void writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void giveBackSignalSafe() {
    if (!restore.active.exchange(false)) return;
    writeAll(STDOUT_FILENO, restore.sequence, restore.length);
    if (restore.haveSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore.saved);
}

void onFatalSignal(int signal) {
    const int savedErrno = errno;
    giveBackSignalSafe();
    // A save cut off here must not leave its half-written file beside the song.
    ending::removeTemporaries();
    // A signal from outside ends the program whoever had its handler before us (SDL's only
    // posts a quit event), unless it was ignored; a fault goes on to the handler found at
    // start, a sanitizer's say.
    struct sigaction next = restore.previous[signal];
    const bool fromOutside =
        signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGQUIT;
    const bool ignored = (next.sa_flags & SA_SIGINFO) == 0 && next.sa_handler == SIG_IGN;
    if (fromOutside && !ignored) {
        next = {};
        next.sa_handler = SIG_DFL;
    }
    sigaction(signal, &next, nullptr);
    // Blocked until this handler returns, then delivered to the handler found at start: the
    // program ends as it would have without us, after the terminal is back.
    raise(signal);
    errno = savedErrno;
}

void wakeForRedraw() {
    resized = true;
    const char byte = 0;
    if (wakePipe[1] >= 0) (void)!write(wakePipe[1], &byte, 1);
}

// Ctrl+Z or a stop from outside: the terminal goes back as at the end, the program stops, and
// once it is continued it takes the terminal again, mouse reporting and all, and redraws.
// ncurses' own handler would leave the mouse on, as it does not know of it.
void onSuspend(int) {
    const int savedErrno = errno;
    const bool wasTaken = restore.active.load();
    giveBackSignalSafe();
    struct sigaction stop = {}, ours;
    stop.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t suspend, before;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, &before);
    raise(SIGTSTP);  // stopped here until continued
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    if (wasTaken) {
        if (restore.haveTaken) tcsetattr(STDIN_FILENO, TCSADRAIN, &restore.taken);
        writeAll(STDOUT_FILENO, restore.takeSequence, restore.takeLength);
        restore.active = true;
        resumed = true;
        wakeForRedraw();
    }
    errno = savedErrno;
}

void onResize(int) {
    const int savedErrno = errno;
    wakeForRedraw();
    errno = savedErrno;
}

void giveBackAtExit() {
    giveBackSignalSafe();
}

template <size_t N>
void appendText(char (&sequence)[N], size_t& length, std::string_view text) {
    if (length + text.size() >= N) return;
    std::memcpy(sequence + length, text.data(), text.size());
    length += text.size();
}

template <size_t N>
void appendCapability(char (&sequence)[N], size_t& length, const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
    appendText(sequence, length, value);
}

void drainWakePipe() {
    char bytes[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

struct TerminalFrontend::State {
    bool taken = false;
    SCREEN* screen = nullptr;
    int width = 0;
    int height = 0;
    bool mouse = false;
    bool colour = false;
    std::unique_ptr<TerminalColours> colours;
    bool haveShown = false;
    uint8_t shown[SCREEN_CELL_BYTES] = {};
    int shownCursor = -2;  // cell index of the visible cursor, -1 hidden, -2 unknown
    bool messageShown = false;
    bool inputClosed = false;
    TerminalInputDecoder decoder{namedKeyboardLayout()};
    Clock::time_point lastInput{};
    InputQueue events;

    void take(Console& console);
    void giveBack();
    void readInput(int timeoutMs);
    bool isSuspendKey(const InputEvent& event) const;
    void present(Console& console);
    void measure();
    void drawCell(int index, uint8_t character, uint8_t attribute);
};

TerminalFrontend::TerminalFrontend() : state_(std::make_unique<State>()) {}

TerminalFrontend::~TerminalFrontend() {
    release();
}

bool TerminalFrontend::taken() const {
    return state_->taken;
}

std::string TerminalFrontend::unusableReason() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        return "Tonebird needs a terminal: its standard input and output must be a terminal.";
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0) {
        return "Tonebird needs a terminal that can place text: TERM is not set or is \"dumb\".";
    }
    return {};
}

void TerminalFrontend::videoModeSet(Console& console, uint8_t) {
    if (!state_->taken) {
        state_->take(console);
    } else {
        state_->haveShown = false;
    }
}

void TerminalFrontend::release() {
    state_->giveBack();
}

void TerminalFrontend::State::take(Console& console) {
    const std::string reason = unusableReason();
    if (!reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        std::exit(EXIT_FAILURE);
    }
    // The glyphs of code page 437 go out as UTF-8; only the character type is changed, so
    // number formatting elsewhere stays as it was.
    std::setlocale(LC_CTYPE, "");
    if (!utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");

    restore.haveSaved = tcgetattr(STDIN_FILENO, &restore.saved) == 0;
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    wakeWriteEnd = wakePipe[1];

    // Installed before ncurses starts, so that it leaves these signals to us.
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onResize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &restore.previousResize);
    action.sa_handler = onSuspend;
    sigaction(SIGTSTP, &action, &restore.previousSuspend);
    action.sa_handler = onFatalSignal;
    action.sa_flags = 0;
    for (int signal : FATAL_SIGNALS) sigaction(signal, &action, &restore.previous[signal]);
    // The program ends on signals from outside by itself, once it has saved what it must; the
    // terminal goes back on that way out too.
    if (ending::installed()) {
        for (int signal : ENDING_SIGNALS) sigaction(signal, &restore.previous[signal], nullptr);
        ending::setGiveBack(giveBackSignalSafe);
    }

    std::fflush(stdout);
    screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        for (int signal : FATAL_SIGNALS) sigaction(signal, &restore.previous[signal], nullptr);
        sigaction(SIGWINCH, &restore.previousResize, nullptr);
        sigaction(SIGTSTP, &restore.previousSuspend, nullptr);
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "Tonebird cannot use this terminal (TERM=%s).\n", term ? term : "");
        std::exit(EXIT_FAILURE);
    }
    set_term(screen);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);

    colour = has_colors();
    if (colour) {
        start_color();
        colours = std::make_unique<TerminalColours>(COLORS, COLOR_PAIRS);
        for (size_t i = 0; i < colours->pairs.size(); ++i) {
            init_pair(static_cast<short>(i + 1), colours->pairs[i].foreground,
                      colours->pairs[i].background);
        }
    }

    const char* mouseKey = tigetstr("kmous");
    mouse = mouseKey != nullptr && mouseKey != reinterpret_cast<const char*>(-1);
    restore.length = 0;
    appendText(restore.sequence, restore.length, ALT_ESCAPE_OFF);
    if (mouse) appendText(restore.sequence, restore.length, MOUSE_OFF);
    appendCapability(restore.sequence, restore.length, "sgr0");
    appendCapability(restore.sequence, restore.length, "cnorm");
    appendCapability(restore.sequence, restore.length, "rmcup");
    restore.takeLength = 0;
    appendCapability(restore.takeSequence, restore.takeLength, "smcup");
    appendText(restore.takeSequence, restore.takeLength, ALT_ESCAPE_ON);
    if (mouse) appendText(restore.takeSequence, restore.takeLength, MOUSE_ON);
    restore.haveTaken = tcgetattr(STDIN_FILENO, &restore.taken) == 0;

    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(giveBackAtExit);
        atExitRegistered = true;
    }
    restore.active = true;
    taken = true;

    curs_set(0);
    shownCursor = -1;
    erase();
    refresh();
    writeAll(STDOUT_FILENO, ALT_ESCAPE_ON.data(), ALT_ESCAPE_ON.size());
    if (mouse) writeAll(STDOUT_FILENO, MOUSE_ON.data(), MOUSE_ON.size());
    console.setMouseAvailable(mouse);
    measure();
}

void TerminalFrontend::State::giveBack() {
    if (!taken) return;
    taken = false;
    if (mouse) writeAll(STDOUT_FILENO, MOUSE_OFF.data(), MOUSE_OFF.size());
    writeAll(STDOUT_FILENO, ALT_ESCAPE_OFF.data(), ALT_ESCAPE_OFF.size());
    curs_set(1);
    endwin();
    if (restore.haveSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore.saved);
    restore.active = false;
    ending::setGiveBack(nullptr);
    for (int signal : FATAL_SIGNALS) sigaction(signal, &restore.previous[signal], nullptr);
    sigaction(SIGWINCH, &restore.previousResize, nullptr);
    sigaction(SIGTSTP, &restore.previousSuspend, nullptr);
    delscreen(screen);
    screen = nullptr;
    wakeWriteEnd = -1;
    for (int& fd : wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void TerminalFrontend::State::measure() {
    // The suspension showed the cursor behind ncurses' back; it learns so, and the next
    // present sets the cursor as the program has it.
    if (resumed.exchange(false)) curs_set(1);
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    getmaxyx(stdscr, height, width);
    haveShown = false;
    messageShown = false;
    shownCursor = -2;
    clearok(curscr, TRUE);
    erase();
}

void TerminalFrontend::State::readInput(int timeoutMs) {
    if (inputClosed) {
        if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
        return;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    const int count = wakePipe[0] >= 0 ? 2 : 1;
    for (;;) {
        const int ready = poll(fds, static_cast<nfds_t>(count), timeoutMs);
        if (ready <= 0) return;
        if (count == 2 && (fds[1].revents & POLLIN)) drainWakePipe();
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
        char bytes[4096];
        const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) {
            if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputClosed = true;
            return;
        }
        lastInput = Clock::now();
        for (const InputEvent& event : decoder.feed(std::string_view(bytes, size_t(n)))) {
            if (isSuspendKey(event)) {
                // Raw mode keeps the terminal from turning the key into the stop signal; it
                // goes to the whole job, as the terminal would have sent it.
                kill(0, SIGTSTP);
                continue;
            }
            events.push(event);
        }
        timeoutMs = 0;  // take whatever else is there, without waiting again
    }
}

bool TerminalFrontend::State::isSuspendKey(const InputEvent& event) const {
    // The user's own suspend character, as the terminal had it before we took it; none when
    // the terminal did not make signals of keys or the character was switched off.
    if (!restore.haveSaved || (restore.saved.c_lflag & ISIG) == 0) return false;
    const cc_t suspend = restore.saved.c_cc[VSUSP];
    if (suspend == _POSIX_VDISABLE || suspend >= 0x20) return false;
    return event.kind == InputEvent::Key && (event.keystroke & 0xFF) == suspend;
}

void TerminalFrontend::State::drawCell(int index, uint8_t character, uint8_t attribute) {
    wchar_t glyph[2] = {static_cast<wchar_t>(cp437ToUnicode(character)), 0};
    if (wcwidth(glyph[0]) != 1) glyph[0] = L' ';
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (colour) {
        pair = colours->pairOf[attribute];
        if (colours->boldOf[attribute]) attributes |= A_BOLD;
    } else if ((attribute & 0x70) != 0) {
        attributes |= A_REVERSE;
    }
    if (attribute & 0x80) attributes |= A_BLINK;
    cchar_t cell;
    setcchar(&cell, glyph, attributes, pair, nullptr);
    mvadd_wch(index / SCREEN_COLUMNS, index % SCREEN_COLUMNS, &cell);
}

void TerminalFrontend::State::present(Console& console) {
    if (width < SCREEN_COLUMNS || height < SCREEN_ROWS) {
        if (messageShown) return;
        erase();
        const std::string message =
            "Tonebird needs a terminal of at least 80 x 25 characters; "
            "this one is " +
            std::to_string(width) + " x " + std::to_string(height) + ".";
        int row = 0;
        for (const std::string& line :
             wrapWords(message, static_cast<size_t>(std::max(width, 0)))) {
            if (row >= height) break;
            mvaddnstr(row++, 0, line.c_str(), width);
        }
        curs_set(0);
        shownCursor = -2;
        refresh();
        messageShown = true;
        return;
    }
    const uint8_t* page = console.textMemory;
    bool dirty = false;
    if (!haveShown || std::memcmp(shown, page, SCREEN_CELL_BYTES) != 0) {
        for (int index : changedCells(haveShown ? shown : nullptr, page)) {
            drawCell(index, page[2 * index], page[2 * index + 1]);
        }
        std::memcpy(shown, page, SCREEN_CELL_BYTES);
        haveShown = true;
        dirty = true;
    }
    const int column = console.cursorColumn();
    const int row = console.cursorRow();
    const bool visible = console.cursorVisible() && column >= 0 && column < SCREEN_COLUMNS &&
                         row >= 0 && row < SCREEN_ROWS;
    const int cursor = visible ? row * SCREEN_COLUMNS + column : -1;
    if (cursor != shownCursor || dirty) {
        if ((cursor >= 0) != (shownCursor >= 0) || shownCursor == -2) curs_set(visible ? 1 : 0);
        if (visible) move(row, column);
        shownCursor = cursor;
        refresh();
    }
}

void TerminalFrontend::wake() {
    // The flag outlives a pump that drains the pipe without waiting: the next wait sees it.
    woken = true;
    const int fd = wakeWriteEnd.load();
    const char byte = 0;
    if (fd >= 0) (void)!write(fd, &byte, 1);
}

void TerminalFrontend::pump(Console& console, bool mayWait) {
    State& s = *state_;
    if (mayWait && woken.exchange(false)) mayWait = false;
    if (!s.taken) {
        // Nothing to show or read before the program has set the video mode.
        if (mayWait) poll(nullptr, 0, idleWaitMs());
        return;
    }
    if (resized.exchange(false)) {
        drainWakePipe();
        s.measure();
    }
    const bool applied = s.events.deliver(console, Clock::now());
    s.present(console);
    // One wait for input, which ends as soon as there is some.
    int timeout = 0;
    if (mayWait && !applied && s.events.empty()) {
        timeout = idleWaitMs();
        if (s.decoder.pending()) {
            const auto left = ESCAPE_DELAY - (Clock::now() - s.lastInput);
            timeout = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
            if (timeout < 0) timeout = 0;
        }
    }
    s.readInput(timeout);
    if (s.decoder.pending() && Clock::now() - s.lastInput >= ESCAPE_DELAY) {
        for (const InputEvent& event : s.decoder.flush()) s.events.push(event);
    }
    if (!s.events.empty()) s.events.deliver(console, Clock::now());
    if (resized.exchange(false)) {
        drainWakePipe();
        s.measure();
        s.present(console);
    }
}

}  // namespace tb
