// How much of a core a program costs while it waits for a key: it runs in tmux at 80 x 25 (or
// opens its window on an Xvfb server), and its user and system time and the wake-ups of all its
// threads (context switches) are read from /proc over a stretch of wall time.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/frontend/screen_dump.h"
#include "tests/support/command_output.h"
#include "tests/support/host_tools.h"

namespace {

constexpr int SECONDS = 10;

// Output of a shell command; its complaints stay off the benchmark's report.
std::string capture(const std::string& command) {
    return tb::test::commandOutput(command + " 2>/dev/null");
}

// Clock ticks of user plus system time of a process, all its threads.
long cpuTicks(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Context switches of all the threads of a process: each is a thread going to sleep (or being
// put off the processor) and so, at rest, one wake-up.
long wakeUps(const std::string& pid) {
    long total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

long threads(const std::string& pid) {
    long count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/" + pid + "/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

// Typed once the program is ready, before the measuring starts; each text sent waits for what
// it brings onto the screen, or a moment when it shows nothing new.
struct Input {
    std::string send;
    std::string shows;
};

// ready says when the program is waiting for input; started is the tmux command line.
template <typename Ready>
void idleInTmux(benchmark::State& state, const std::string& program, const std::string& started,
                Ready ready, const std::vector<Input>& inputs = {}) {
    if (capture("tmux -V").rfind("tmux", 0) != 0) {
        state.SkipWithError("tmux is not installed");
        return;
    }
    const std::string tmux = "tmux -L tb-idle-" + std::to_string(getpid()) + " -f /dev/null ";
    double percent = 0;
    for (auto _ : state) {
        capture(tmux + "new-session -d -s idle -x 80 -y 25 -c " +
                program.substr(0, program.rfind('/')) + " '" + started + "; sleep 600'");
        const auto waitFor = [&](const auto& shown) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!shown(capture(tmux + "capture-pane -p -t idle")) &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        };
        waitFor(ready);
        const std::string shell = capture(tmux + "display -p -t idle '#{pane_pid}'");
        std::string pid;
        std::ifstream("/proc/" + shell.substr(0, shell.find('\n')) + "/task/" +
                      shell.substr(0, shell.find('\n')) + "/children") >>
            pid;
        if (pid.empty()) {
            capture(tmux + "kill-server");
            state.SkipWithError("the program did not start");
            return;
        }
        for (const Input& input : inputs) {
            capture(tmux + "send-keys -t idle -l '" + input.send + "'");
            if (input.shows.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            } else {
                waitFor([&](const std::string& screen) {
                    return screen.find(input.shows) != std::string::npos;
                });
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));  // past the start-up
        const long before = cpuTicks(pid);
        const long wakesBefore = wakeUps(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(SECONDS));
        const long after = cpuTicks(pid);
        const long wakesAfter = wakeUps(pid);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        percent = 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / wall;
        state.counters["wake_ups_a_second"] = double(wakesAfter - wakesBefore) / wall;
        state.counters["threads"] = double(threads(pid));
        capture(tmux + "kill-server");
    }
    state.counters["cpu_percent_of_a_core"] = percent;
}

// A ready test that waits for a text on the terminal.
auto shows(const std::string& text) {
    return [text](const std::string& screen) { return screen.find(text) != std::string::npos; };
}

void BM_IdleEchoProgram(benchmark::State& state) {
    idleInTmux(state, TERMINAL_ECHO_PATH, TERMINAL_ECHO_PATH, shows("mouse"));
}
BENCHMARK(BM_IdleEchoProgram)->Iterations(1)->Unit(benchmark::kSecond);

// Without an audio device on every machine alike: the card plays to nowhere, and the start-up
// box that says so is closed first.
constexpr const char* NO_AUDIO_DEVICE = "SDL_AUDIODRIVER=no-such-device ";
const Input CLOSE_START_UP_BOX = {"\r", "Tonebird 1.0"};

void BM_IdleTonebirdOnTheSequencePage(benchmark::State& state) {
    idleInTmux(state, TONEBIRD_PATH, NO_AUDIO_DEVICE + std::string(TONEBIRD_PATH),
               shows("runs without sound."), {CLOSE_START_UP_BOX});
}
BENCHMARK(BM_IdleTonebirdOnTheSequencePage)->Iterations(1)->Unit(benchmark::kSecond);

// In the exit question, the left button pressed and held (an xterm SGR press without its
// release), then a key: the program waits for the release with the key in the buffer.
void BM_IdleTonebirdHoldingAButtonWithAKeyQueued(benchmark::State& state) {
    idleInTmux(state, TONEBIRD_PATH, NO_AUDIO_DEVICE + std::string(TONEBIRD_PATH),
               shows("runs without sound."),
               {CLOSE_START_UP_BOX, {"\033x", "Exit Program"}, {"\033[<0;40;20M", ""}, {"q", ""}});
}
BENCHMARK(BM_IdleTonebirdHoldingAButtonWithAKeyQueued)->Iterations(1)->Unit(benchmark::kSecond);

// Whether the window's last frame (its screen dump) shows the text anywhere.
bool windowShows(const std::string& dumpPath, const std::string& text) {
    tb::ScreenDump dump;
    std::string error;
    if (!tb::readScreenDump(dumpPath, dump, error)) return false;
    std::string characters;
    for (int i = 0; i < tb::SCREEN_CELL_BYTES; i += 2) characters += char(dump.cells[i]);
    return characters.find(text) != std::string::npos;
}

// The same in its window, on an Xvfb server of the benchmark's own: without an audio device
// (its start-up box closed with Return through xdotool), and with SDL's dummy device taking
// the sound in real time. The window's size is the default one, whatever a user kept.
void BM_IdleTonebirdInItsWindow(benchmark::State& state, bool audioDevice) {
    if (!tb::test::missingTools({"Xvfb", "xdotool"}).empty()) {
        state.SkipWithError("Xvfb and xdotool are needed");
        return;
    }
    const std::string display = ":" + std::to_string(100 + getpid() % 800);
    const pid_t server = fork();
    if (server == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string dump =
        (std::filesystem::temp_directory_path() / ("tb-idle-screen-" + std::to_string(getpid())))
            .string();
    const std::string xdotool = "DISPLAY=" + display + " xdotool ";
    const std::string environment = "DISPLAY=" + display + " XDG_CONFIG_HOME=/nonexistent " +
                                    "TONEBIRD_SCREEN_DUMP=" + dump + " " +
                                    (audioDevice ? "SDL_AUDIODRIVER=dummy " : NO_AUDIO_DEVICE);
    // The page is up once the box is closed; a Return typed before the window had the focus
    // is typed again.
    auto lastReturn = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    idleInTmux(state, TONEBIRD_PATH, environment + TONEBIRD_PATH + " --window",
               [&](const std::string&) {
                   if (windowShows(dump, "Tonebird 1.0")) return true;
                   const auto now = std::chrono::steady_clock::now();
                   if (windowShows(dump, "runs without sound.") &&
                       now - lastReturn > std::chrono::seconds(2)) {
                       capture(xdotool +
                               "search --onlyvisible --name '^Tonebird$' windowfocus "
                               "--sync key Return");
                       lastReturn = now;
                   }
                   return false;
               });
    std::filesystem::remove(dump);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}
BENCHMARK_CAPTURE(BM_IdleTonebirdInItsWindow, no_audio_device, false)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleTonebirdInItsWindow, dummy_audio_device, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
