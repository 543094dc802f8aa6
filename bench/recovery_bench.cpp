// The pause the recovery copy puts on the program thread: one look at the input that finds the
// song changed (a note entered) and hands the writer a new image, for a song of 1 MB and of
// 30 MB of samples; and the one after a sample has been replaced, which copies its data. The
// writer's own time (the file and its fsync) is off the program thread and not counted, but
// it runs meanwhile, as it would.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/dos/dos_state.h"
#include "platform/machine/machine.h"
#include "platform/session/recovery_store.h"
#include "shell/recovery.h"
#include "song/song.h"
#include "song/song_files.h"
#include "song/tnb_format.h"
#include "sound/voices.h"

namespace {

using namespace tb;
using Clock = SongRecovery::Clock;

// Samples of 1 MB each up to the song's size.
void fillSong(int megabytes) {
    setNewSong(song);
    for (int slot = 0; slot < megabytes; ++slot) {
        SampleSlot& s = song.sampleTable[slot];
        std::snprintf(s.name, sizeof s.name, "S%d.WAV", slot);
        s.length = 1 << 20;
        s.loopStart = -1;
        s.rate = 22050;
        SampleBlock* block = allocateSampleBlock(s.length);
        std::memset(block->data(), 128 + slot, s.length);
        song.sampleBlocks[slot] = block;
    }
    for (int sequence = 0; sequence < 64; ++sequence)
        for (int step = 0; step < STEP_COUNT; step += 2)
            cellAt(song, sequence, step, step % 4) = {48, 100, 1, 0};
    noteSongFiled();
}

void freeSong() {
    for (SampleBlock*& block : song.sampleBlocks) {
        freeSampleBlock(block);
        block = nullptr;
    }
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Setup {
    dos::Dos dos;
    dos::CurrentDos current{dos};
    Machine machine{ClockKind::Manual};
    ProgramThread program{machine};
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("tonebird-recovery-bench-" + std::to_string(getpid()));
    std::unique_ptr<RecoveryStore> store;
    Setup() {
        store = std::make_unique<RecoveryStore>(folder.string());
        std::string error;
        if (!store->open(error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    ~Setup() {
        store.reset();
        std::filesystem::remove_all(folder);
    }
};

// Each iteration: a change, then the look at the input that takes the image. Time is the
// program thread's alone; the longest pause goes to the "worst_ms" counter.
void measure(benchmark::State& state, bool replaceSample) {
    Setup setup;
    const int megabytes = static_cast<int>(state.range(0));
    fillSong(megabytes);
    SongRecovery recovery(*setup.store);
    Clock::time_point now = Clock::now();
    recovery.poll(now);
    double worst = 0, worstCpu = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cellAt(song, 100, n % STEP_COUNT, 0).note = static_cast<uint8_t>(24 + n % 60);
        if (replaceSample) {
            // As an import into the slot does: a new block, the old one freed.
            SampleBlock* fresh = allocateSampleBlock(1 << 20);
            std::memset(fresh->data(), n, 1 << 20);
            freeSampleBlock(song.sampleBlocks[0]);
            song.sampleBlocks[0] = fresh;
        }
        ++n;
        now += std::chrono::seconds(4);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        recovery.poll(now);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        worst = std::max(worst, ms);
        worstCpu = std::max(worstCpu, threadCpuMs() - cpuStart);
    }
    setup.store->waitUntilWritten();
    state.counters["worst_ms"] = worst;
    // The same without the time the thread stood waiting for a processor on a busy machine.
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["copies"] = static_cast<double>(setup.store->copiesWritten());
    freeSong();
}

void BM_PauseOfAChange(benchmark::State& state) {
    measure(state, false);
}
BENCHMARK(BM_PauseOfAChange)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_PauseAfterASampleReplaced(benchmark::State& state) {
    measure(state, true);
}
BENCHMARK(BM_PauseAfterASampleReplaced)
    ->Arg(1)
    ->Arg(30)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);

// The looks at the input that find nothing changed: the comparison alone.
void BM_LookWithoutAChange(benchmark::State& state) {
    Setup setup;
    fillSong(static_cast<int>(state.range(0)));
    SongRecovery recovery(*setup.store);
    Clock::time_point now = Clock::now();
    for (auto _ : state) {
        now += std::chrono::seconds(2);
        recovery.poll(now);
    }
    freeSong();
}
BENCHMARK(BM_LookWithoutAChange)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace
