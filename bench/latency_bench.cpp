// Latency from playNote to the first frame of the note that the card plays, measured in machine
// time on the manual clock (so the figure is the buffering's, not this machine's speed), at a
// different moment within the driver's blocks each iteration. The SDL sink adds its device
// buffer on top; that is reported as a counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/card/sdl_sink.h"
#include "platform/card/sound_blaster.h"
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
    SampleBlock* block = allocateSampleBlock(4096);
    for (uint32_t i = 0; i < 4096; ++i) block->data()[i] = (i / 16) % 2 ? 228 : 28;
    block->loops = 1;
    song.sampleTable[1].rate = 8363;
    attachSample(1, block);
    notifySamplesChanged();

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
    const SdlSinkOptions sdl;
    state.counters["sdl_device_ms"] = 1000.0 * sdl.deviceFrames / sdl.rate;
    stopSoundEngine();
    detachSample(1);
    freeSampleBlock(block);
}
BENCHMARK(BM_PlayNoteToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace tb
