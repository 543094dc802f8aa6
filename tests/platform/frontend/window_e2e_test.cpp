// The window frontend under a real X server (Xvfb), driven with xdotool; the echo program
// writes every key and click it sees to its standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command_output.h"
#include "tests/support/host_tools.h"

namespace {

// Starts a program with its standard output into a pipe; returns its pid.
pid_t spawn(const std::vector<std::string>& arguments, int& output) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    output = fds[0];
    return pid;
}

// Reads from fd until the text has appeared in all that was read, within a generous limit.
bool readUntil(int fd, std::string& seen, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, size_t(n));
    }
    return true;
}

// Runs an xdotool command until what it prints is what done wants, within a generous limit:
// the window may not be mapped or focused yet. printed keeps what it printed last.
bool xdotoolUntil(const std::string& arguments, std::string& printed,
                  const std::function<bool(const std::string&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
        printed = tb::test::commandOutput("xdotool " + arguments + " 2>/dev/null");
        if (done(printed)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A child process that is ended when the test ends, however it ends.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

TEST(WindowEndToEnd, RealKeyboardAndMouseUnderAnXServer) {
    TB_REQUIRE_TOOLS("Xvfb", "xdotool", "setxkbmap");
    int displayPipe[2];
    ASSERT_EQ(pipe(displayPipe), 0);
    Child server;
    server.pid = fork();
    if (server.pid == 0) {
        close(displayPipe[0]);
        const std::string fd = std::to_string(displayPipe[1]);
        // Without -noreset the server resets when its last client leaves: a program that
        // connects meanwhile is refused, and the keymap set below is lost.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(displayPipe[1]);
    std::string number;
    ASSERT_TRUE(readUntil(displayPipe[0], number, "\n")) << "Xvfb did not start";
    close(displayPipe[0]);
    number.pop_back();
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // Without a server SDL would quietly take its offscreen driver; this test is about X.
    setenv("SDL_VIDEODRIVER", "x11", 1);

    // The X11 video driver brings D-Bus and GL libraries that leave allocations behind at
    // exit; the window code's own leaks are checked in tb_window_test, without them.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    // A German keymap gives u umlaut and the section sign keys of their own; without one,
    // xdotool maps them for a moment only, and a busy machine may read them too late.
    ASSERT_EQ(std::system("setxkbmap -layout de"), 0) << "no German keymap on the X server";
    int output = -1;
    Child echo;
    echo.pid = spawn({TERMINAL_ECHO_PATH, "--window"}, output);
    std::string seen;
    EXPECT_TRUE(readUntil(output, seen, "Printed before"));
    // Only a shown window is the program's: one made and dropped on the way is not.
    std::string window;
    ASSERT_TRUE(xdotoolUntil("search --onlyvisible --name '^Tonebird$'", window,
                             [](const std::string& found) { return !found.empty(); }))
        << "no window appeared";
    window.erase(window.find('\n'));
    std::string focus;
    ASSERT_TRUE(xdotoolUntil("windowfocus " + window + " getwindowfocus", focus,
                             [&](const std::string& now) { return now == window + "\n"; }))
        << "the window " << window << " did not take the focus; it is on " << focus;

    struct Case {
        const char* keys;
        const char* shows;
    };
    // Xvfb starts with Num Lock off, so the keypad's arrows are the keypad's own keys.
    const Case cases[] = {
        {"F5", "KEY 3F00"},        {"KP_Up", "KEY 4800"},      {"Up", "KEY 48E0"},
        {"shift+F10", "KEY 5D00"}, {"ctrl+Prior", "KEY 84E0"}, {"ctrl+Next", "KEY 76E0"},
        {"alt+d", "KEY 2000"},     {"udiaeresis", "KEY 0081"}, {"section", "KEY 0015"},
        {"F1", "KEY 3B00"},        {"udiaeresis", "KEY 0081"}, {"Return", "KEY 000D"},
        {"BackSpace", "KEY 0008"}, {"y", "KEY 0079"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(std::system((std::string("xdotool key ") + c.keys).c_str()), 0);
        std::string fresh;
        EXPECT_TRUE(readUntil(output, fresh, c.shows))
            << c.keys << " should give " << c.shows << "; got " << fresh;
        seen += fresh;
    }
    // The window is 640 x 400 at scale 1 on this screen: cell (10, 5) is around pixel (84, 88).
    ASSERT_EQ(std::system(("xdotool mousemove --window " + window + " 84 88 click 1").c_str()), 0);
    std::string click;
    EXPECT_TRUE(readUntil(output, click, "CLICK 10,5 10,5")) << click;
    ASSERT_EQ(std::system("xdotool key alt+x"), 0);
    std::string end;
    EXPECT_TRUE(readUntil(output, end, "Echo ended.")) << end;
    int status = 0;
    EXPECT_EQ(waitpid(echo.pid, &status, 0), echo.pid);
    echo.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(output);
}

}  // namespace
