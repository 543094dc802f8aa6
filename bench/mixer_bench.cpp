// The driver's mixer alone: four looping voices at different pitches into 44100 Hz output, in
// blocks of 192 frames (the driver's block when the figure was first taken; the program's is 64
// now, the render's 2048), with and without the sequencer callback at 100 Hz, with each kernel.
// Reports voice-frames a second and the multiple of real time.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/mixer.h"

namespace {

using namespace tb;
using namespace tb::drv;

constexpr uint32_t SAMPLE_LENGTH = 30000;
constexpr uint32_t BLOCK = 192;

void callback() {}

void BM_MixFourVoices(benchmark::State& state) {
    const bool withCallback = state.range(0) != 0;
    const auto kernel = static_cast<MixKernel>(state.range(1));
    // Sample blocks are reached through 32-bit addresses.
    const size_t bytes = TRACK_COUNT * (sizeof(SampleBlock) + SAMPLE_LENGTH + 16);
    void* low = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (low == MAP_FAILED) {
        state.SkipWithError("no memory below 4 GiB");
        return;
    }
    auto mixer = std::make_unique<Mixer>();
    resetMixer(*mixer);
    mixer->kernel = kernel;
    const double pitches[TRACK_COUNT] = {8363.0, 22050.0, 16726.0 * 1.5, 44100.0 * 1.37};
    auto* p = static_cast<uint8_t*>(low);
    for (int v = 0; v < TRACK_COUNT; ++v) {
        auto* block = reinterpret_cast<SampleBlock*>(p);
        std::memset(block, 0, sizeof *block);
        block->length = SAMPLE_LENGTH;
        block->loopStart = 1000;
        block->loops = 1;
        for (uint32_t i = 0; i < SAMPLE_LENGTH; ++i)
            block->data()[i] = static_cast<uint8_t>(128 + 120 * std::sin(i * (0.01 + 0.003 * v)));
        mixer->sampleTable[v] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
        Voice& voice = mixer->voices[v].voice;
        voice.sample = static_cast<uint16_t>(v);
        voice.volume = 50;
        voice.pitch = static_cast<uint32_t>(pitches[v] * 65536.0);
        voice.command = VOICE_START;
        p += sizeof(SampleBlock) + SAMPLE_LENGTH + 16;
    }
    if (withCallback) setCallback(*mixer, callback, 100);
    std::vector<int16_t> out(BLOCK);
    for (auto _ : state) {
        mix(*mixer, out.data(), BLOCK);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * BLOCK;
    state.SetItemsProcessed(static_cast<int64_t>(frames * TRACK_COUNT));
    state.counters["voice_frames_per_s"] =
        benchmark::Counter(frames * TRACK_COUNT, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(frames / OUTPUT_RATE, benchmark::Counter::kIsRate);
    munmap(low, bytes);
}
// kernel: 0 the fastest this processor runs, 1 frame by frame, 2 gathered (SSE2), 3 windows (AVX).
BENCHMARK(BM_MixFourVoices)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->ArgNames({"callback", "kernel"});

}  // namespace

BENCHMARK_MAIN();
