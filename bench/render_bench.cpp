// tonebird-render as a whole process: a four-voice song, every Step of every track a note on
// a looping sample, rendered to a WAV file at the driver's rate. Reports the multiple of real
// time (seconds of music per second of wall time, process start and WAV writing included).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "song/song.h"
#include "song/tnb_format.h"

namespace {

namespace fs = std::filesystem;
using namespace tb;

constexpr uint32_t SAMPLE_LENGTH = 20000;

// 16 OrderList entries of 64 Steps at tempo 125 (120 ms a Step): about two minutes.
bool writeBenchSong(const fs::path& path) {
    auto song = std::make_unique<Song>();
    setNewSong(*song);
    song->header.tempo = 125;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    for (int slot = 0; slot < 4; ++slot) {
        SampleSlot& s = song->sampleTable[slot];
        std::snprintf(s.name, sizeof s.name, "WAVE%d.WAV", slot);
        s.length = SAMPLE_LENGTH;
        s.loopStart = 2000;
        s.rate = 22050;
        blocks.emplace_back(new uint8_t[sizeof(SampleBlock) + SAMPLE_LENGTH]());
        auto* block = reinterpret_cast<SampleBlock*>(blocks.back().get());
        block->length = SAMPLE_LENGTH;
        const double period = 20.0 + 7.0 * slot;
        for (uint32_t i = 0; i < SAMPLE_LENGTH; ++i)
            block->data()[i] =
                static_cast<uint8_t>(128 + 90 * std::sin(2 * M_PI * i / period) *
                                               (slot % 2 ? 1.0 : std::cos(i / 900.0)));
        song->sampleBlocks[slot] = block;
    }
    for (int q = 0; q < 4; ++q)
        for (int step = 0; step < STEP_COUNT; ++step)
            for (int t = 0; t < TRACK_COUNT; ++t)
                cellAt(*song, q, step, t) = {
                    static_cast<uint8_t>(NOTE_FIRST + 12 + (step * 5 + t * 7 + q * 3) % 48),
                    static_cast<uint8_t>(80 + t * 10), static_cast<uint8_t>(t), 0};
    for (int i = 0; i < 16; ++i) song->orderList.entries[i] = static_cast<uint8_t>(i % 4);
    song->orderList.entries[16] = ORDER_END;
    prepareTnbHeader(*song);
    TnbBytesOutput out;
    if (!writeTnbSong(out, *song)) return false;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.bytes().data()), out.bytes().size());
    return static_cast<bool>(file);
}

void BM_RenderFourVoiceSong(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "tbbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const fs::path dir = pattern;
    const fs::path songPath = dir / "BENCH.TNB", wavPath = dir / "bench.wav";
    if (!writeBenchSong(songPath)) {
        state.SkipWithError("cannot write the song");
        return;
    }
    const std::string song = songPath.string(), wav = wavPath.string();
    char* const argv[] = {const_cast<char*>(TONEBIRD_RENDER), const_cast<char*>(song.c_str()),
                          const_cast<char*>(wav.c_str()), nullptr};
    double wall = 0, music = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Spawned directly: a shell in between would be timed too.
        pid_t pid;
        int status = -1;
        if (posix_spawn(&pid, TONEBIRD_RENDER, nullptr, nullptr, argv, environ) == 0)
            waitpid(pid, &status, 0);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("tonebird-render failed");
            break;
        }
        state.SetIterationTime(elapsed);
        wall += elapsed;
        // 16-bit mono at 44100 Hz behind a 44-byte header.
        music += static_cast<double>(fs::file_size(wavPath) - 44) / 2 / 44100;
    }
    if (wall > 0) {
        state.counters["music_s"] = music / static_cast<double>(state.iterations());
        state.counters["x_realtime"] = music / wall;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}
BENCHMARK(BM_RenderFourVoiceSong)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
