// The whole program's sound through a real sound server of the benchmark's own (PipeWire with a
// null sink on its own timer, WirePlumber, pipewire-pulse: tests/support/sound_server.sh), with
// the program in tmux on SDL's pipewire backend:
//  - the demo song played over and over (10 minutes; TONEBIRD_BENCH_SECONDS shortens it) with
//    the sink's monitor recorded: the program's own count of shortfalls, the dropouts in the
//    recording, the buffer the device settled at and when; on an idle machine and with a busy
//    loop on every processor;
//  - a key's arrival (sent through an attached tmux control client) to the note's first frame
//    in the server's graph,
//    stamped on the sink's monitor by a JACK client under pw-jack (tb_onset_stamp), after a
//    short pause (the card rests, the device stays open) and after a long one (the device was
//    paused, or closed, and wakes on the key);
//  - at rest on the Sequence page: the share of a core of the program and of the servers.
// Every process is ended by its id when the benchmark ends.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command_output.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tb::test::commandOutput;
using tb::test::shellQuote;

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

long cpuTicks(pid_t pid) {
    const std::string text = readText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long total = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) total += std::stol(field);
    return total;
}

// A process of the benchmark's own, through the shell (which execs it), ended by its id.
class Child {
  public:
    // withPipes: its standard input is a pipe we hold, its output one we read.
    explicit Child(const std::string& command, bool withPipes = false) {
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (withPipes && (pipe(in) != 0 || pipe(out) != 0)) return;
        pid_ = fork();
        if (pid_ == 0) {
            if (withPipes) {
                dup2(in[0], STDIN_FILENO);
                dup2(out[1], STDOUT_FILENO);
                close(in[1]);
                close(out[0]);
            }
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (withPipes) {
            close(in[0]);
            close(out[1]);
            input_ = in[1];
            output_ = out[0];
        }
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    void stop() {
        if (input_ >= 0) close(input_);
        input_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        if (output_ >= 0) close(output_);
        output_ = -1;
    }
    // A line of its output, without the newline; false at its end or after the timeout.
    bool line(std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                text = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (output_ < 0 || left.count() <= 0) return false;
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[512];
            const ssize_t got = read(output_, buffer, sizeof buffer);
            if (got <= 0) return false;
            pending_.append(buffer, static_cast<size_t>(got));
        }
    }
    pid_t pid() const { return pid_; }
    bool write(const std::string& text) {
        return input_ >= 0 &&
               ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

// The private sound server, stopped by its processes' ids at the end of the scope.
class SoundServer {
  public:
    explicit SoundServer(const fs::path& dir) : dir_(dir) {
        const std::string result = commandOutput("bash " + shellQuote(SOUND_SERVER_SCRIPT) +
                                                 " start " + shellQuote(dir.string()) + " 2>&1");
        error_ = result;
        started_ = fs::exists(dir / "env");
        std::istringstream env(readText(dir / "env"));
        std::string line;
        while (std::getline(env, line)) {
            // export NAME='VALUE'
            const std::string assignment = line.substr(line.find(' ') + 1);
            const size_t equals = assignment.find('=');
            std::string value = assignment.substr(equals + 1);
            value = value.substr(1, value.size() - 2);
            environment_ += assignment.substr(0, equals) + "=" + shellQuote(value) + " ";
        }
    }
    ~SoundServer() {
        commandOutput("bash " + shellQuote(SOUND_SERVER_SCRIPT) + " stop " +
                      shellQuote(dir_.string()) + " 2>&1");
    }
    bool started() const { return started_; }
    const std::string& error() const { return error_; }
    // NAME=VALUE ... for a client's command line.
    const std::string& environment() const { return environment_; }
    std::vector<pid_t> pids() const {
        std::vector<pid_t> result;
        std::istringstream in(readText(dir_ / "pids"));
        for (pid_t pid; in >> pid;) result.push_back(pid);
        return result;
    }
    std::string command(const std::string& what) const {
        return commandOutput("env " + environment_ + what + " 2>/dev/null");
    }

  private:
    fs::path dir_;
    bool started_ = false;
    std::string error_;
    std::string environment_;
};

// The program in a tmux server of its own, in a folder with the demo song, its settings there
// too; its standard error is kept in a file.
class Program {
  public:
    Program(const fs::path& folder, const std::string& environment)
        : folder_(folder),
          tmux_("tmux -L tb-desktop-" + std::to_string(getpid()) + " -f /dev/null ") {
        fs::create_directories(folder / "song");
        fs::copy_file(DEMO_SONG, folder / "song" / "DEMO.TNB",
                      fs::copy_options::overwrite_existing);
        const std::string line =
            "cd " + shellQuote((folder / "song").string()) + "; env " + environment +
            " XDG_CONFIG_HOME=" + shellQuote((folder / "config").string()) + " " +
            shellQuote(TONEBIRD_PATH) + " 2>" + shellQuote((folder / "stderr").string()) +
            "; echo TB-END; sleep 600";
        commandOutput(tmux_ + "new-session -d -s b -x 80 -y 25 " + shellQuote(line));
    }
    ~Program() { commandOutput(tmux_ + "kill-server 2>/dev/null"); }
    std::string screen() const { return commandOutput(tmux_ + "capture-pane -p -t b"); }
    bool shows(const std::string& text) const { return screen().find(text) != std::string::npos; }
    bool waitFor(const std::string& text, int seconds = 30) const {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (!shows(text)) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    void keys(const std::string& keys) const { commandOutput(tmux_ + "send-keys -t b " + keys); }
    // A key sent through a control client that is already attached, as a terminal would have
    // it at once, without starting a tmux command; returns when tmux has taken it.
    bool keyNow(const std::string& key) {
        if (!control_)
            control_ = std::make_unique<Child>(tmux_ + "-C attach -t b -f no-output", true);
        if (!control_->write("send-keys -t b " + key + "\n")) return false;
        std::string line;
        while (control_->line(line, std::chrono::seconds(5)))
            if (line.rfind("%end", 0) == 0 || line.rfind("%error", 0) == 0) return true;
        return false;
    }
    bool loadDemo() const {
        if (!waitFor("NOTE VEL SMP")) return false;
        keys("F1");
        if (!waitFor("loaded file:")) return false;
        keys("Down Enter");
        if (!waitFor("Loading song:")) return false;
        keys("y");
        return waitFor("current file: DEMO.TNB");
    }
    // Ends it and returns what it said on standard error.
    std::string end() const {
        keys("Escape M-x");
        waitFor("Exit Program");
        keys("y");
        waitFor("TB-END");
        return readText(folder_ / "stderr");
    }
    pid_t pid() const {
        const std::string shell = commandOutput(tmux_ + "display -p -t b '#{pane_pid}'");
        const std::string id = shell.substr(0, shell.find('\n'));
        std::string child;
        std::ifstream("/proc/" + id + "/task/" + id + "/children") >> child;
        return child.empty() ? -1 : std::stoi(child);
    }
    std::string settings() const {
        return readText(folder_ / "config" / "tonebird" / "settings.conf");
    }

  private:
    fs::path folder_;
    std::string tmux_;
    std::unique_ptr<Child> control_;
};

// A folder of the run's own, gone at the end of its scope (after everything in it has ended).
class BenchFolder {
  public:
    explicit BenchFolder(const char* name)
        : path(fs::temp_directory_path() /
               ("tb-desktop-" + std::string(name) + "-" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~BenchFolder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    const fs::path path;
};

// The end line's figures: frames short, late takes, frames dropped (all 0 without the line).
void endLineCounters(benchmark::State& state, const std::string& stderrText) {
    std::smatch match;
    const std::regex line(
        "ran short of ([0-9]+) frames(?: \\(and ([0-9]+) times it was served late\\))? and "
        "([0-9]+) were dropped");
    double shortFrames = 0, late = 0, dropped = 0;
    if (std::regex_search(stderrText, match, line)) {
        shortFrames = std::stod(match[1]);
        late = match[2].matched ? std::stod(match[2]) : 0;
        dropped = std::stod(match[3]);
    }
    state.counters["program_short_frames"] = shortFrames;
    state.counters["program_late_takes"] = late;
    state.counters["program_dropped_frames"] = dropped;
}

// The demo song again and again for the length of the run, the monitor recorded.
void BM_DemoSongThroughPipeWire(benchmark::State& state, bool busy) {
    const char* setting = std::getenv("TONEBIRD_BENCH_SECONDS");
    const int seconds = setting != nullptr ? std::atoi(setting) : 600;
    for (auto _ : state) {
        const BenchFolder scratch(busy ? "busy" : "idle");
        const fs::path& folder = scratch.path;
        SoundServer server(folder / "server");
        if (!server.started()) {
            state.SkipWithError(("the sound server did not start: " + server.error()).c_str());
            return;
        }
        std::vector<std::unique_ptr<Child>> loops;
        if (busy) {
            for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
                loops.push_back(std::make_unique<Child>("sh -c 'while :; do :; done'"));
        }
        Program program(folder, server.environment() + " SDL_AUDIODRIVER=pipewire");
        if (!program.loadDemo()) {
            state.SkipWithError("the program did not load the demo song");
            return;
        }
        const fs::path recording = folder / "monitor.raw";
        Child recorder("env " + server.environment() +
                       " parec --latency-msec=10 -d tb-null.monitor --raw --format=s16le "
                       "--rate=48000 --channels=2 " +
                       shellQuote(recording.string()) + " 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto start = Clock::now();
        program.keys("Home Space");
        std::map<std::string, double> notices;  // each buffer's notice, first seen at
        double settledAt = 0;
        while (Clock::now() - start < std::chrono::seconds(seconds)) {
            const std::string screen = program.screen();
            const double at = std::chrono::duration<double>(Clock::now() - start).count();
            std::smatch match;
            if (std::regex_search(screen, match, std::regex("Sound buffer ([0-9]+) frames")) &&
                notices.emplace(match[1], at).second)
                settledAt = at;
            // The song's end: again from the start.
            if (screen.find("  PLAY ") != std::string::npos) program.keys("Home Space");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        program.keys("Space");
        const std::string said = program.end();
        recorder.stop();
        loops.clear();
        endLineCounters(state, said);
        const std::string analysis = commandOutput("python3 " + shellQuote(RECORDING_SCRIPT) + " " +
                                                   shellQuote(recording.string()) + " 48000 " +
                                                   std::to_string(settledAt + 1));
        std::smatch match;
        if (std::regex_search(
                analysis, match,
                std::regex("loud_seconds=([0-9.]+).* gaps=([0-9]+) gaps_after=([0-9]+)"))) {
            state.counters["recording_loud_s"] = std::stod(match[1]);
            state.counters["recording_gaps"] = std::stod(match[2]);
            state.counters["recording_gaps_after_settled"] = std::stod(match[3]);
        }
        std::smatch kept;
        const std::string settings = program.settings();
        state.counters["buffer_frames"] =
            std::regex_search(settings, kept, std::regex("audio_buffer=([0-9]+)"))
                ? std::stod(kept[1])
                : 64;
        state.counters["settled_after_s"] = settledAt;
        state.counters["seconds"] = seconds;
        std::fprintf(stderr, "%s: %s%s", busy ? "busy" : "idle", said.c_str(), analysis.c_str());
    }
}
BENCHMARK_CAPTURE(BM_DemoSongThroughPipeWire, idle, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DemoSongThroughPipeWire, every_core_busy, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Keys on the Sequence page with the kick as the default sample; pause: how long before each key.
void BM_KeyToEarThroughPipeWire(benchmark::State& state) {
    const std::chrono::milliseconds pause(state.range(0));
    for (auto _ : state) {
        const BenchFolder scratch("key");
        const fs::path& folder = scratch.path;
        SoundServer server(folder / "server");
        if (!server.started()) {
            state.SkipWithError(("the sound server did not start: " + server.error()).c_str());
            return;
        }
        // At the quantum the program asks for, not JACK's 1024 frames.
        Child stamper("env " + server.environment() + " PIPEWIRE_LATENCY=64/48000 pw-jack " +
                          shellQuote(ONSET_STAMP_PATH) + " monitor_FL",
                      true);
        std::string line;
        if (!stamper.line(line) || line.rfind("ready", 0) != 0) {
            state.SkipWithError("the JACK client did not connect to the monitor");
            return;
        }
        std::istringstream ready(line.substr(6));
        double periodUs = 0, latencyMin = 0, latencyMax = 0;
        ready >> periodUs >> latencyMin >> latencyMax;
        Program program(folder, server.environment() + " SDL_AUDIODRIVER=pipewire");
        if (!program.loadDemo()) {
            state.SkipWithError("the program did not load the demo song");
            return;
        }
        program.keyNow("F3");  // the control client attached before the measuring
        // The Sequence page, EDIT off (a note key only sounds), the kick (slot 3) by default.
        program.keys("F3");
        program.waitFor("NOTE VEL SMP");
        program.keys("F8");
        if (!program.waitFor("Please enter new default SAMPLE!")) {
            state.SkipWithError("no default sample dialog");
            return;
        }
        program.keys("DC DC DC 3 Enter");
        program.waitFor("SMP 003");
        program.keys("F11");
        for (int i = 0; i < 100 && program.shows("EDIT\n"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (program.shows("EDIT\n")) {
            state.SkipWithError("EDIT is still on");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::vector<double> latencies;
        const int keys = static_cast<int>(state.range(1));
        for (int i = 0; i < keys; ++i) {
            std::this_thread::sleep_for(pause + std::chrono::milliseconds((i * 37) % 100));
            const auto pressed = std::chrono::duration_cast<std::chrono::microseconds>(
                                     Clock::now().time_since_epoch())
                                     .count();
            program.keyNow("y");
            // The stamper prints each onset as it comes; the key's is the first after it.
            double latency = -1;
            while (stamper.line(line, std::chrono::seconds(5))) {
                if (line.rfind("onset ", 0) != 0) continue;
                const double at = std::stod(line.substr(6));
                if (at < static_cast<double>(pressed)) continue;
                latency = (at - static_cast<double>(pressed)) / 1000.0;
                break;
            }
            if (latency < 0) break;
            latencies.push_back(latency);
        }
        const std::string said = program.end();
        stamper.stop();
        if (latencies.empty()) {
            state.SkipWithError("no note reached the monitor");
            return;
        }
        double total = 0;
        for (double l : latencies) total += l;
        std::sort(latencies.begin(), latencies.end());
        state.counters["mean_ms"] = total / static_cast<double>(latencies.size());
        state.counters["worst_ms"] = latencies.back();
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["notes"] = static_cast<double>(latencies.size());
        state.counters["graph_cycle_us"] = periodUs;
        state.counters["monitor_latency_frames"] = latencyMax;
        endLineCounters(state, said);
    }
}
// After 0.2-0.3 s (the card rests, the device stays open) and after 1.6-1.7 s (the device was
// paused at rest, or with SDL's backend closed, and wakes on the key).
BENCHMARK(BM_KeyToEarThroughPipeWire)
    ->Args({200, 60})
    ->Args({1600, 30})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// At rest on the Sequence page with the sound engine running, whole processes, all threads.
void BM_IdleThroughPipeWire(benchmark::State& state) {
    for (auto _ : state) {
        const BenchFolder scratch("rest");
        const fs::path& folder = scratch.path;
        SoundServer server(folder / "server");
        if (!server.started()) {
            state.SkipWithError(("the sound server did not start: " + server.error()).c_str());
            return;
        }
        Program program(folder, server.environment() + " SDL_AUDIODRIVER=pipewire");
        if (!program.waitFor("NOTE VEL SMP")) {
            state.SkipWithError("the program did not start");
            return;
        }
        // A note first, so that the device has been opened and closed again at rest.
        program.keys("F11 y");
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const pid_t pid = program.pid();
        const std::vector<pid_t> servers = server.pids();
        std::vector<long> before;
        for (pid_t p : servers) before.push_back(cpuTicks(p));
        const long programBefore = cpuTicks(pid);
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        state.counters["program_cpu_percent"] =
            100.0 * static_cast<double>(cpuTicks(pid) - programBefore) / tick / wall;
        double serverTicks = 0;
        for (size_t i = 0; i < servers.size(); ++i)
            serverTicks += static_cast<double>(cpuTicks(servers[i]) - before[i]);
        state.counters["servers_cpu_percent"] = 100.0 * serverTicks / tick / wall;
        // The program's own stream stays connected, paused; SDL's device is closed.
        const std::string streams = server.command("pactl list short sink-inputs");
        state.counters["streams_at_rest"] =
            static_cast<double>(std::count(streams.begin(), streams.end(), '\n'));
        const std::string sinks = server.command("pactl list short sinks");
        state.counters["sink_running_at_rest"] = sinks.find("RUNNING") != std::string::npos;
        program.end();
    }
}
BENCHMARK(BM_IdleThroughPipeWire)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
