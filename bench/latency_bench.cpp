// Latency of a note, three ways. On the manual clock: from playNote to the first frame of the
// note that the card plays, in machine time (so the figure is the buffering's, not this
// machine's speed), at a different moment within the driver's blocks each iteration. On the
// real-time clock: from the moment a key has arrived and the program plays its note to the
// first frame of the note handed to an audio device, plus that device's buffer, with a stand-in
// device that takes a buffer at a time at its rate on the wall clock through the program's own
// queue and pace. And from the key's arrival at a frontend that waits for host input as the
// terminal's does, through the Sequence page on a program thread of its own, with the card as
// the program sets it up (resting after silence), so that most keys find it at rest. And the
// same from a MIDI note-on leaving a JACK keyboard on a JACK server of the benchmark's own,
// through the program's MIDI input and its note queue.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/card/device_queue.h"
#include "platform/card/sound_blaster.h"
#include "platform/card/sound_output.h"
#include "platform/console/console.h"
#include "platform/console/frontend.h"
#include "platform/console/keystroke.h"
#include "platform/dos/dos_state.h"
#include "platform/frontend/input_queue.h"
#include "platform/machine/machine.h"
#include "platform/midi/midi_input.h"
#include "sequence/sequence_page.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"
#include "sound/sound_engine.h"
#include "sound/voices.h"
#include "tests/support/host_tools.h"
#include "tests/support/jack_server.h"
#include "tui/screen.h"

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

// A square wave in a slot, loud from its first frame; looped, or a one-shot of about 50 ms after
// which the output is silent again.
SampleBlock* loudSample(int slot, bool loops) {
    SampleBlock* block = allocateSampleBlock(loops ? 4096 : 400);
    for (uint32_t i = 0; i < block->length; ++i) block->data()[i] = (i / 16) % 2 ? 228 : 28;
    block->loops = loops ? 1 : 0;
    song.sampleTable[slot].rate = 8363;
    attachSample(slot, block);
    notifySamplesChanged();
    return block;
}

// The sound engine started on the bench song with a loud sample in a slot; at the end of its
// scope the engine stops and the sample goes. Without sb.drv it holds no sample.
class EngineWithSample {
  public:
    EngineWithSample(int slot, bool loops) : slot_(slot) {
        setNewSong(song);
        startSoundEngine();
        if (driverEntry != nullptr) block_ = loudSample(slot, loops);
    }
    ~EngineWithSample() {
        stopSoundEngine();
        if (block_ == nullptr) return;
        detachSample(slot_);
        freeSampleBlock(block_);
    }
    EngineWithSample(const EngineWithSample&) = delete;
    EngineWithSample& operator=(const EngineWithSample&) = delete;
    bool started() const { return block_ != nullptr; }

  private:
    int slot_;
    SampleBlock* block_ = nullptr;
};

// The audio device's own thread runs at a real-time priority where the host allows it (sound
// servers give theirs one), so that the stand-in keeps its rate on a busy machine.
void takeRealTimePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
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
    const EngineWithSample engine(1, true);
    if (!engine.started()) {
        state.SkipWithError("no sb.drv in the build folder");
        return;
    }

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
    bool rest() override {
        queue_.rest();
        ++rests_;
        return true;
    }
    // Times the card went to rest.
    int rests() const { return rests_; }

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
        takeRealTimePriority();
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
    std::atomic<int> rests_{0};
    std::atomic<bool> armed_{false};
    std::atomic<bool> heard_{false};
    std::atomic<bool> cardPlayed_{false};
    std::chrono::steady_clock::time_point cardPlayedAt_;
    std::chrono::steady_clock::time_point heardAt_;
    std::thread thread_;
};

// The keys' latencies: each from its press to the note's first buffer taken by the device, plus
// the device's buffer.
class Tally {
  public:
    explicit Tally(const StandInDevice& device) : device_(device) {}
    // Waits for the note of the key pressed at `pressed` (with the processor released, when this
    // thread holds it); false, with the benchmark stopped, when it never comes.
    bool take(benchmark::State& state, std::chrono::steady_clock::time_point pressed) {
        std::chrono::steady_clock::time_point heardAt;
        {
            ProcessorReleased wait;
            while (!device_.heard(heardAt) &&
                   std::chrono::steady_clock::now() - pressed < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!device_.heard(heardAt)) {
            state.SkipWithError("the note never reached the device");
            return false;
        }
        const double seconds =
            std::chrono::duration<double>(heardAt - pressed).count() + device_.bufferSeconds();
        worst_ = std::max(worst_, seconds);
        total_ += seconds;
        cardTotal_ += std::chrono::duration<double>(device_.cardPlayedAt() - pressed).count();
        ++count_;
        state.SetIterationTime(seconds);
        return true;
    }
    void report(benchmark::State& state) const {
        state.counters["mean_ms"] = count_ > 0 ? total_ / count_ * 1000 : 0;
        state.counters["worst_ms"] = worst_ * 1000;
        // The part of the mean until the card handed the note over; the rest waited in the queue.
        state.counters["to_card_ms"] = count_ > 0 ? cardTotal_ / count_ * 1000 : 0;
        state.counters["device_buffer_ms"] = device_.bufferSeconds() * 1000;
        state.counters["underruns"] = static_cast<double>(device_.queue().underruns());
        state.counters["overruns"] = static_cast<double>(device_.queue().overruns());
        // How many keys found the card at rest (each rest ends with a key).
        state.counters["rests"] = device_.rests();
    }

  private:
    const StandInDevice& device_;
    double worst_ = 0, total_ = 0, cardTotal_ = 0;
    int count_ = 0;
};

void BM_KeyToDeviceOnTheRealTimeClock(benchmark::State& state) {
    std::filesystem::current_path(TONEBIRD_OUTPUT_DIR);
    ::unsetenv("BLASTER");
    dos::Dos dos;
    dos::CurrentDos currentDos(dos);
    Machine m{ClockKind::RealTime};
    m.clock().preferThread();  // as the program's sound output asks for it
    ProgramThread program(m);
    StandInDevice device(44100, static_cast<uint32_t>(state.range(0)));
    SoundBlasterSettings settings;
    settings.maxFramesPerPiece = DEVICE_PIECE_FRAMES;
    std::unique_ptr<SoundBlaster16> card = std::make_unique<SoundBlaster16>(m, &device, settings);
    const EngineWithSample engine(1, true);
    if (!engine.started()) {
        state.SkipWithError("no sb.drv in the build folder");
        return;
    }
    {
        // Past the device's start and the pace's first settling.
        ProcessorReleased wait;
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    uint64_t step = 0;
    Tally tally(device);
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
        if (!tally.take(state, pressed)) break;
        voiceAt(0).command = VOICE_OFF;
        voiceAt(0).volume = 0;
    }
    tally.report(state);
}
// The device buffer the program uses by default, and larger ones as the setting gives them.
BENCHMARK(BM_KeyToDeviceOnTheRealTimeClock)
    ->Arg(DEFAULT_DEVICE_FRAMES)
    ->Arg(128)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

// Host keys for the program: another thread writes them into a pipe, and the program's polls wait
// on it as the terminal frontend waits on its input, up to IDLE_WAIT_MS when nothing is pending,
// and hand them to the console through the same input queue. A wake-up (a MIDI note) ends the
// wait as the terminal's wake pipe does.
class PipeFrontend : public Frontend {
  public:
    PipeFrontend() {
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
        if (pipe(wakeFds_) != 0) wakeFds_[0] = wakeFds_[1] = -1;
    }
    ~PipeFrontend() override {
        for (int fd : {fds_[0], fds_[1], wakeFds_[0], wakeFds_[1]})
            if (fd >= 0) close(fd);
    }
    // Any thread: the key arrives at the frontend.
    void press(uint16_t keystroke) {
        if (write(fds_[1], &keystroke, sizeof keystroke) != sizeof keystroke) std::abort();
    }
    void wake() override {
        woken_ = true;
        const char byte = 0;
        (void)!write(wakeFds_[1], &byte, 1);
    }
    void pump(Console& console, bool mayWait) override {
        const bool applied = queue_.deliver(console, InputQueue::Clock::now());
        const bool wait = mayWait && !applied && !woken_.exchange(false);
        pollfd input[2] = {{fds_[0], POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (poll(input, 2, wait ? IDLE_WAIT_MS : 0) <= 0) return;
        if (input[1].revents & POLLIN) {
            char bytes[64];
            (void)!read(wakeFds_[0], bytes, sizeof bytes);
        }
        if (input[0].revents & POLLIN) {
            uint16_t keystrokes[16];
            const ssize_t got = read(fds_[0], keystrokes, sizeof keystrokes);
            for (ssize_t i = 0; i < got / 2; ++i)
                queue_.push(InputEvent{InputEvent::Key, keystrokes[i]});
            queue_.deliver(console, InputQueue::Clock::now());
        }
    }

  private:
    int fds_[2];
    int wakeFds_[2];
    std::atomic<bool> woken_{false};
    InputQueue queue_;
};

// The program on a thread of its own, on the stand-in device and the pipe frontend: the Sequence
// page with EDIT off, so that a note key or a MIDI note only sounds its note; with a MIDI
// setting, the program's MIDI input reads the ports it names. end() leaves the page.
class SequencePageProgram {
  public:
    SequencePageProgram(Machine& m, StandInDevice& device, PipeFrontend& front,
                        const char* midiSetting)
        : front_(front),
          thread_([this, &m, &device, midiSetting] { run(m, device, midiSetting); }) {
        while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SequencePageProgram() { end(); }
    SequencePageProgram(const SequencePageProgram&) = delete;
    SequencePageProgram& operator=(const SequencePageProgram&) = delete;

    // False when there is no sb.drv to play through.
    bool started() const { return started_; }
    void end() {
        if (!thread_.joinable()) return;
        front_.press(pcKeystroke(PcKey::F1));
        thread_.join();
    }

  private:
    void run(Machine& m, StandInDevice& device, const char* midiSetting) {
        ProgramThread program(m);
        SoundBlasterSettings settings;
        settings.maxFramesPerPiece = DEVICE_PIECE_FRAMES;
        settings.restAfterSilentFrames = REST_AFTER_SILENT_FRAMES;
        auto card = std::make_unique<SoundBlaster16>(m, &device, settings);
        Console screen;
        screen.setFrontend(&front_);
        setConsole(&screen);
        setTextMode();
        {
            std::optional<MidiInput> midi;
            if (midiSetting != nullptr) midi.emplace(screen.notes(), midiSetting);
            const EngineWithSample engine(0, false);
            started_ = engine.started();
            ready_ = true;
            if (started_) {
                SequencePage page;
                page.editMode = 0;
                page.run();
            }
        }
        screen.setFrontend(nullptr);
        setConsole(nullptr);
        card.reset();
    }

    PipeFrontend& front_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> started_{false};
    std::thread thread_;
};

// One note an iteration, each set off by sound (which says when, and false to stop), 70 to 270 ms
// after the last: a note lasts about 12 ms and the card rests after 93 ms of silence, so most
// notes find it at rest. Ends the program and reports the tally.
template <typename Sound>
void timeNotes(benchmark::State& state, SequencePageProgram& program, StandInDevice& device,
               Sound sound) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    uint64_t step = 0;
    Tally tally(device);
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(70000 + (step++ * 7919) % 200000));
        device.arm();
        std::chrono::steady_clock::time_point at;
        if (!sound(at) || !tally.take(state, at)) break;
    }
    program.end();
    tally.report(state);
}

void BM_KeyAtTheFrontendToDevice(benchmark::State& state) {
    std::filesystem::current_path(TONEBIRD_OUTPUT_DIR);
    ::unsetenv("BLASTER");
    dos::Dos dos;
    dos::CurrentDos currentDos(dos);
    Machine m{ClockKind::RealTime};
    StandInDevice device(44100, DEFAULT_DEVICE_FRAMES);
    PipeFrontend front;
    if (state.range(0) != 0) m.clock().preferThread();
    SequencePageProgram program(m, device, front, nullptr);
    if (!program.started()) {
        state.SkipWithError("no sb.drv in the build folder");
        return;
    }
    timeNotes(state, program, device, [&](std::chrono::steady_clock::time_point& pressed) {
        pressed = std::chrono::steady_clock::now();
        front.press(charKeystroke('y'));
        return true;
    });
}
// Without and with the clock's thread preferred, as the program asks for it.
BENCHMARK(BM_KeyAtTheFrontendToDevice)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(150);

// A MIDI note-on from a keyboard that is a JACK client of a server of the benchmark's own (the
// dummy backend, 128-frame cycles), read by the program's MIDI input (RtMidi on JACK) into the
// note queue, whose push ends the frontend's wait: the Sequence page with EDIT off sounds it.
// Each latency runs from the JACK cycle in which the keyboard put the note out (no later than
// the program's MIDI thread took it) to the note's first buffer taken by the device, plus the
// device's buffer.
void BM_MidiNoteToDevice(benchmark::State& state) {
    if (!test::missingTools({"jackd"}).empty()) {
        state.SkipWithError("needs jackd (scripts/setup installs jackd2)");
        return;
    }
    std::filesystem::current_path(TONEBIRD_OUTPUT_DIR);
    ::unsetenv("BLASTER");
    std::unique_ptr<test::JackServer> server;
    std::unique_ptr<test::JackMidiSender> keys;
    try {
        server = std::make_unique<test::JackServer>();
        keys = std::make_unique<test::JackMidiSender>("tb-bench-keys");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    dos::Dos dos;
    dos::CurrentDos currentDos(dos);
    Machine m{ClockKind::RealTime};
    StandInDevice device(44100, DEFAULT_DEVICE_FRAMES);
    PipeFrontend front;
    m.clock().preferThread();
    SequencePageProgram program(m, device, front, "tb-bench-keys");
    if (!program.started() || !keys->waitConnected(std::chrono::seconds(20))) {
        state.SkipWithError(program.started() ? "the program never read the keyboard"
                                              : "no sb.drv in the build folder");
        return;
    }
    timeNotes(state, program, device, [&](std::chrono::steady_clock::time_point& sent) {
        if (keys->send({test::noteOnMessage(60, 127)}, std::chrono::milliseconds(0), &sent))
            return true;
        state.SkipWithError("the keyboard could not send");
        return false;
    });
}
BENCHMARK(BM_MidiNoteToDevice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(150);

}  // namespace
}  // namespace tb
