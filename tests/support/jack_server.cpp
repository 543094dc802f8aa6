#include "tests/support/jack_server.h"

#include <fcntl.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tb::test {

namespace {

constexpr auto SERVER_START = std::chrono::seconds(90);
constexpr auto SEND_DEADLINE = std::chrono::seconds(10);
// The longest message the keyboard sends: a note-on, a note-off, a controller.
constexpr size_t MAX_MESSAGE = 3;

void quiet(const char*) {}

// jackd under setpriv, which has it ended when this process ends, however it ends (an abort
// leaves no destructor to do it); its output goes to log.
pid_t spawnServer(const std::string& name, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // A client the server finds late it throws out of the graph, and a test's reader would hear
    // nothing more: on a loaded machine (a sanitizer's build beside other tests) half a second,
    // the server's default, is not enough, and these servers only need to be correct, not early.
    std::vector<std::string> args = {"setpriv", "--pdeathsig", "TERM",  "jackd", "--no-realtime",
                                     "-t",      "10000",       "-n",    name,    "-d",
                                     "dummy",   "-r",          "48000", "-p",    "128"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "setpriv", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("jackd could not be started (scripts/setup installs jackd2)");
    return pid;
}

bool serverTakesClients(const std::string& name) {
    jack_status_t status;
    jack_client_t* probe = jack_client_open(
        "tb-probe", jack_options_t(JackNoStartServer | JackServerName), &status, name.c_str());
    if (probe == nullptr) return false;
    jack_client_close(probe);
    return true;
}

}  // namespace

JackServer::JackServer() {
    static std::atomic<int> count{0};
    name_ = "tb-test-" + std::to_string(getpid()) + "-" + std::to_string(count++) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    ::setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const std::string log = (folder_ / "jackd.log").string();
    const auto deadline = std::chrono::steady_clock::now() + SERVER_START;
    for (;;) {
        pid_ = spawnServer(name_, log);
        while (!serverTakesClients(name_)) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("jackd never took clients: " + readFile(log));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid_ > 0) return;
        // JACK keeps a few servers a user at once, and other tests run theirs beside this one:
        // a turn comes when one of them ends.
        const std::string said = readFile(log);
        if (said.find("Too many servers") == std::string::npos ||
            std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("jackd ended at once: " + said);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

JackServer::~JackServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

JackMidiSender::JackMidiSender(const std::string& name) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status;
    client_ = jack_client_open(name.c_str(), jack_options_t(JackNoStartServer | JackUseExactName),
                               &status);
    if (client_ == nullptr) throw std::runtime_error("JACK refused the client " + name);
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port_ == nullptr || jack_set_process_callback(client_, process, this) != 0 ||
        jack_activate(client_) != 0) {
        jack_client_close(client_);
        throw std::runtime_error("JACK would not run the client " + name);
    }
}

JackMidiSender::~JackMidiSender() {
    jack_deactivate(client_);
    jack_client_close(client_);
}

std::string JackMidiSender::portName() const {
    return jack_port_name(port_);
}

bool JackMidiSender::waitConnected(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (jack_port_connected(port_) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The server takes a new connection into its graph at the start of a later cycle: a few
    // cycles on, what is sent reaches the reader.
    const uint64_t from = cycles_.load();
    while (cycles_.load() < from + 4) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool JackMidiSender::send(const std::vector<MidiMessage>& messages, std::chrono::milliseconds gap,
                          std::chrono::steady_clock::time_point* lastOut) {
    for (const MidiMessage& message : messages)
        if (message.empty() || message.size() > MAX_MESSAGE) return false;
    // Without a gap the messages go out together, in one cycle: a gap of a few milliseconds
    // that the test's own thread kept could grow on a loaded machine.
    const size_t batch = gap.count() == 0 ? messages.size() : 1;
    for (size_t i = 0; i < messages.size(); i += batch) {
        {
            std::lock_guard lock(pendingLock_);
            for (size_t j = i; j < i + batch && j < messages.size(); ++j) {
                pending_.push_back(messages[j]);
                ++queued_;
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + SEND_DEADLINE;
        while (written_.load() < queued_) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (i + batch < messages.size()) std::this_thread::sleep_for(gap);
    }
    if (lastOut != nullptr)
        *lastOut = std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(writtenAt_.load()));
    return true;
}

int JackMidiSender::process(jack_nframes_t frames, void* self) {
    auto& s = *static_cast<JackMidiSender*>(self);
    void* buffer = jack_port_get_buffer(s.port_, frames);
    jack_midi_clear_buffer(buffer);
    s.cycles_.fetch_add(1);
    // What is pending goes out in this cycle, a frame apart; messages sent with a gap are queued
    // one at a time, so each of those still has a cycle of its own.
    std::unique_lock lock(s.pendingLock_, std::try_to_lock);
    if (lock.owns_lock() && !s.pending_.empty()) {
        jack_nframes_t at = 0;
        while (!s.pending_.empty() && at < frames) {
            const MidiMessage& message = s.pending_.front();
            if (jack_midi_event_write(buffer, at++, message.data(), message.size()) != 0) break;
            s.pending_.pop_front();
            s.written_.fetch_add(1);
        }
        s.writtenAt_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return 0;
}

MidiMessage noteOnMessage(uint8_t note, uint8_t velocity, uint8_t channel) {
    return {static_cast<uint8_t>(0x90 | (channel & 0x0F)), note, velocity};
}

}  // namespace tb::test
