// A JACK client for the benchmarks (run under pw-jack on a PipeWire server): it listens to the
// ports whose names end in PORT-SUFFIX (the null sink's monitor, "monitor_FL") and prints one
// line for each onset, a frame louder than a whisper (3% of full scale) after at least 30 ms
// without one, with
// that frame's time on CLOCK_MONOTONIC in microseconds, from jack_get_cycle_times:
//   onset USECS
// Once connected it prints "ready PERIOD-USECS CAPTURE-LATENCY-MIN CAPTURE-LATENCY-MAX JACK-NOW
// MONOTONIC-NOW" (the graph's cycle, the latency the server reports for the port in frames,
// and the JACK clock beside CLOCK_MONOTONIC, both in microseconds, to show they agree). It runs
// until its standard input closes. Usage: tb_onset_stamp PORT-SUFFIX
#include <jack/jack.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr float LOUD = 0.03f;
constexpr double QUIET_SECONDS = 0.03;
constexpr int MAX_ONSETS = 4096;

jack_client_t* client = nullptr;
jack_port_t* input = nullptr;
uint64_t quietFrames = 0;
uint64_t quietNeeded = 0;
std::atomic<uint64_t> onsets[MAX_ONSETS];
std::atomic<int> onsetCount{0};

int process(jack_nframes_t frames, void*) {
    const auto* samples = static_cast<const float*>(jack_port_get_buffer(input, frames));
    jack_nframes_t currentFrames = 0;
    jack_time_t currentUsecs = 0, nextUsecs = 0;
    float periodUsecs = 0;
    if (jack_get_cycle_times(client, &currentFrames, &currentUsecs, &nextUsecs, &periodUsecs) != 0)
        return 0;
    for (jack_nframes_t i = 0; i < frames; ++i) {
        if (std::fabs(samples[i]) <= LOUD) {
            ++quietFrames;
            continue;
        }
        if (quietFrames >= quietNeeded) {
            const int n = onsetCount.load(std::memory_order_relaxed);
            if (n < MAX_ONSETS) {
                onsets[n].store(currentUsecs + (nextUsecs - currentUsecs) * i / frames,
                                std::memory_order_relaxed);
                onsetCount.store(n + 1, std::memory_order_release);
            }
        }
        quietFrames = 0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tb_onset_stamp PORT-SUFFIX\n");
        return 2;
    }
    jack_status_t status;
    client = jack_client_open("tb-onset-stamp", JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "tb_onset_stamp: no JACK server (status 0x%x)\n", status);
        return 1;
    }
    quietNeeded = static_cast<uint64_t>(QUIET_SECONDS * jack_get_sample_rate(client));
    input = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    if (input == nullptr || jack_activate(client) != 0) {
        std::fprintf(stderr, "tb_onset_stamp: cannot activate\n");
        return 1;
    }
    const char** ports = jack_get_ports(client, nullptr, nullptr, JackPortIsOutput);
    std::string source;
    for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i) {
        const std::string name = ports[i];
        if (name.size() >= std::strlen(argv[1]) &&
            name.compare(name.size() - std::strlen(argv[1]), std::string::npos, argv[1]) == 0)
            source = name;
    }
    if (ports != nullptr) jack_free(ports);
    if (source.empty() || jack_connect(client, source.c_str(), jack_port_name(input)) != 0) {
        std::fprintf(stderr, "tb_onset_stamp: no port ending in %s\n", argv[1]);
        return 1;
    }
    jack_latency_range_t range{};
    jack_port_get_latency_range(jack_port_by_name(client, source.c_str()), JackCaptureLatency,
                                &range);
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    std::printf(
        "ready %.0f %u %u %llu %llu\n",
        1e6 * jack_get_buffer_size(client) / jack_get_sample_rate(client), range.min, range.max,
        static_cast<unsigned long long>(jack_get_time()),
        static_cast<unsigned long long>(monotonic.tv_sec * 1000000ull + monotonic.tv_nsec / 1000));
    std::fflush(stdout);
    int printed = 0;
    for (;;) {
        // Standard input closing ends the client; meanwhile the onsets are printed as they come.
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(STDIN_FILENO, &fds);
        timeval wait{0, 2000};
        if (select(STDIN_FILENO + 1, &fds, nullptr, nullptr, &wait) > 0) {
            char byte;
            if (read(STDIN_FILENO, &byte, 1) <= 0) break;
        }
        const int n = onsetCount.load(std::memory_order_acquire);
        for (; printed < n; ++printed)
            std::printf("onset %llu\n", static_cast<unsigned long long>(
                                            onsets[printed].load(std::memory_order_relaxed)));
        std::fflush(stdout);
    }
    jack_client_close(client);
    return 0;
}
