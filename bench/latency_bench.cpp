// Latency of a note, two ways. On the manual clock: from playNote to the first frame of the note
// that the card plays, in machine time (so the figure is the buffering's, not this machine's
// speed), at a different moment within the driver's blocks each iteration. End to end on the
// real-time clock: from the moment a key has arrived and the program plays its note to the
// first frame of the note handed to an audio device, plus that device's buffer, with a stand-in
// device that takes a buffer at a time at its rate on the wall clock through the program's own
// queue and pace.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/card/device_queue.h"
#include "platform/card/sound_blaster.h"
#include "platform/card/sound_output.h"
#include "platform/dos/dos_state.h"
#include "platform/machine/machine.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"
#include "sound/sound_engine.h"
#include "sound/voices.h"

namespace tb {
namespace {

// Notes the machine time at which the first loud frame after arm() plays.
struct FirstSoundSink : AudioSink {
    Machine* machine = nullptr;
    bool armed = false;
    uint64_t heardAt = 0;
    void arm() {
        armed = true;
        heardAt = 0;
    }
    void play(const int16_t* s, size_t frames, uint32_t rate, int channels) override {
        if (!armed) return;
        for (size_t f = 0; f < frames; ++f) {
            if (std::abs(s[f * static_cast<size_t>(channels)]) > 100) {
                heardAt = machine->now() + f * 1000000000ull / rate;
                armed = false;
                return;
            }
        }
    }
};

// A square wave in slot 1, looped, so that every note is loud from its first frame.
SampleBlock* loudSample() {
    SampleBlock* block = allocateSampleBlock(4096);
    for (uint32_t i = 0; i < 4096; ++i) block->data()[i] = (i / 16) % 2 ? 228 : 28;
    block->loops = 1;
    song.sampleTable[1].rate = 8363;
    attachSample(1, block);
    notifySamplesChanged();
    return block;
}

bool loud(const int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (std::abs(samples[i]) > 100) return true;
    return false;
}

void BM_PlayNoteToFirstFrame(benchmark::State& state) {
    std::filesystem::current_path(TONEBIRD_OUTPUT_DIR);  // where the build puts sb.drv
    dos::Dos dos;
    dos::CurrentDos currentDos(dos);
    ::unsetenv("BLASTER");
    Machine m{ClockKind::Manual};
    ProgramThread program(m);
    FirstSoundSink sink;
    sink.machine = &m;
    SoundBlaster16 card(m, &sink);
    setNewSong(song);
    startSoundEngine();
    if (driverEntry == nullptr) {
        state.SkipWithError("no sb.drv in the build folder");
        return;
    }
    SampleBlock* block = loudSample();

    uint64_t step = 0;
    double worst = 0;
    for (auto _ : state) {
        // Somewhere else within the driver's two blocks each time (a prime number of µs).
        m.clock().advance(20000000 + (step++ * 1237000) % 9000000);
        sink.arm();
        const uint64_t start = m.now();
        playNote(0, 24, 127, 1);
        while (sink.heardAt == 0 && m.now() - start < 1000000000) m.clock().advance(50000);
        const double seconds = static_cast<double>(sink.heardAt - start) / 1e9;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        voiceAt(0).command = VOICE_OFF;
        voiceAt(0).volume = 0;
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["device_buffer_ms"] = 1000.0 * DEFAULT_DEVICE_FRAMES / 44100;
    stopSoundEngine();
    detachSample(1);
    freeSampleBlock(block);
}
BENCHMARK(BM_PlayNoteToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The stand-in audio device: a thread of its own that takes one buffer every buffer's length on
// the wall clock (deadlines counted from its start, so it keeps its rate), through the queue and
// pace the program plays through, and notes when the first loud buffer is taken once armed.
class StandInDevice : public AudioSink {
  public:
    StandInDevice(uint32_t rate, uint32_t frames)
        : rate_(rate),
          frames_(frames),
          queue_(deviceQueuePlan(rate, 1, frames, DEVICE_PIECE_FRAMES)),
          thread_([this] { run(); }) {}
    ~StandInDevice() override {
        stop_ = true;
        thread_.join();
    }
    void play(const int16_t* samples, size_t frames, uint32_t, int channels) override {
        if (channels != 1) return;
        if (armed_ && !cardPlayed_ && loud(samples, frames)) {
            cardPlayedAt_ = std::chrono::steady_clock::now();
            cardPlayed_ = true;
        }
        queue_.push(samples, frames);
    }
    int32_t pacePpm() const override { return queue_.pacePpm(); }

    void arm() {
        heard_ = false;
        cardPlayed_ = false;
        armed_ = true;
    }
    // When the card handed the note's first frame to the queue; valid once heard.
    std::chrono::steady_clock::time_point cardPlayedAt() const { return cardPlayedAt_; }
    // The wall time at which the first loud buffer was handed over since arm(), once it was.
    bool heard(std::chrono::steady_clock::time_point& at) const {
        if (!heard_) return false;
        at = heardAt_;
        return true;
    }
    double bufferSeconds() const { return static_cast<double>(frames_) / rate_; }
    const DeviceQueue& queue() const { return queue_; }

  private:
    void run() {
        std::vector<int16_t> buffer(frames_);
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t k = 1; !stop_; ++k) {
            std::this_thread::sleep_until(
                start + std::chrono::nanoseconds(k * frames_ * 1000000000ull / rate_));
            queue_.pull(buffer.data(), buffer.size());
            if (armed_ && loud(buffer.data(), buffer.size())) {
                heardAt_ = std::chrono::steady_clock::now();
                armed_ = false;
                heard_ = true;
            }
        }
    }

    const uint32_t rate_;
    const uint32_t frames_;
    DeviceQueue queue_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> armed_{false};
    std::atomic<bool> heard_{false};
    std::atomic<bool> cardPlayed_{false};
    std::chrono::steady_clock::time_point cardPlayedAt_;
    std::chrono::steady_clock::time_point heardAt_;
    std::thread thread_;
};

void BM_KeyToDeviceOnTheRealTimeClock(benchmark::State& state) {
    std::filesystem::current_path(TONEBIRD_OUTPUT_DIR);
    ::unsetenv("BLASTER");
    dos::Dos dos;
    dos::CurrentDos currentDos(dos);
    Machine m{ClockKind::RealTime};
    ProgramThread program(m);
    StandInDevice device(44100, static_cast<uint32_t>(state.range(0)));
    SoundBlasterSettings settings;
    settings.maxFramesPerPiece = DEVICE_PIECE_FRAMES;
    std::unique_ptr<SoundBlaster16> card = std::make_unique<SoundBlaster16>(m, &device, settings);
    setNewSong(song);
    startSoundEngine();
    if (driverEntry == nullptr) {
        state.SkipWithError("no sb.drv in the build folder");
        return;
    }
    SampleBlock* block = loudSample();
    {
        // Past the device's start and the pace's first settling.
        ProcessorReleased wait;
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    uint64_t step = 0;
    double worst = 0, total = 0, cardTotal = 0;
    int count = 0;
    for (auto _ : state) {
        {
            // Somewhere else within the driver's blocks and the device's takes each time.
            ProcessorReleased wait;
            std::this_thread::sleep_for(std::chrono::microseconds(30000 + (step++ * 1237) % 9000));
        }
        // The key has arrived: the page plays its note at once.
        device.arm();
        const auto pressed = std::chrono::steady_clock::now();
        playNote(0, 24, 127, 1);
        std::chrono::steady_clock::time_point heardAt;
        {
            ProcessorReleased wait;
            while (!device.heard(heardAt) &&
                   std::chrono::steady_clock::now() - pressed < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!device.heard(heardAt)) {
            state.SkipWithError("the note never reached the device");
            break;
        }
        const double seconds =
            std::chrono::duration<double>(heardAt - pressed).count() + device.bufferSeconds();
        worst = std::max(worst, seconds);
        total += seconds;
        cardTotal += std::chrono::duration<double>(device.cardPlayedAt() - pressed).count();
        ++count;
        state.SetIterationTime(seconds);
        voiceAt(0).command = VOICE_OFF;
        voiceAt(0).volume = 0;
    }
    state.counters["mean_ms"] = count > 0 ? total / count * 1000 : 0;
    state.counters["worst_ms"] = worst * 1000;
    // The part of the mean until the card handed the note over; the rest waited in the queue.
    state.counters["to_card_ms"] = count > 0 ? cardTotal / count * 1000 : 0;
    state.counters["device_buffer_ms"] = device.bufferSeconds() * 1000;
    state.counters["underruns"] = static_cast<double>(device.queue().underruns());
    state.counters["overruns"] = static_cast<double>(device.queue().overruns());
    stopSoundEngine();
    detachSample(1);
    freeSampleBlock(block);
    card.reset();
}
// The device buffer the program uses by default, and larger ones as the setting gives them.
BENCHMARK(BM_KeyToDeviceOnTheRealTimeClock)
    ->Arg(DEFAULT_DEVICE_FRAMES)
    ->Arg(128)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

}  // namespace
}  // namespace tb
