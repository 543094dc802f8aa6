// Undo and redo of the changes that hold the most: a paste over a whole track of a Sequence, a
// cleared Sequence and an erased sample of 1 MB; and what 10,000 note steps take. The changes
// are recorded as the pages record them, on the program's own Song and sound engine (without a
// driver, whose calls then do nothing).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstring>

#include "platform/machine/machine.h"
#include "song/history.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/voices.h"

namespace tb {
namespace {

// A Song filled with notes on every Cell, on a machine of its own.
struct BenchSong {
    Machine machine;
    ProgramThread program{machine};
    History history{song};

    BenchSong() {
        driverEntry = nullptr;
        readDriverInfo();
        setNewSong(song);
        for (int q = 0; q < 4; ++q)
            for (int p = 0; p < STEP_COUNT; ++p)
                for (int t = 0; t < TRACK_COUNT; ++t)
                    cellAt(song, q, p, t) = {static_cast<uint8_t>(24 + (p * 7 + t) % 60), 100,
                                             static_cast<uint8_t>(t), 0};
    }
    ~BenchSong() {
        history.clear();
        for (int s = 0; s < SONG_SLOT_COUNT; ++s)
            if (song.sampleBlocks[s]) {
                detachSample(s);
                freeSampleBlock(song.sampleBlocks[s]);
                song.sampleBlocks[s] = nullptr;
            }
        setNewSong(song);
    }
};

using Clock = std::chrono::steady_clock;

// Times undo alone (range 0) or redo alone (range 1) of the one step the song's history holds;
// the other half of each round trip puts the step back and is not counted.
void undoOrRedo(benchmark::State& state, History& history) {
    const bool timeRedo = state.range(0) == 1;
    for (auto _ : state) {
        if (timeRedo) history.undo(soundSampleEngine);
        const auto start = Clock::now();
        const History::Result r =
            timeRedo ? history.redo(soundSampleEngine) : history.undo(soundSampleEngine);
        const auto end = Clock::now();
        if (r.outcome != History::Outcome::Done) state.SkipWithError("nothing to undo or redo");
        if (!timeRedo) history.redo(soundSampleEngine);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetLabel(timeRedo ? "redo" : "undo");
    state.counters["step_bytes"] = static_cast<double>(history.bytes());
}

void BM_HistoryPaste64Steps(benchmark::State& state) {
    BenchSong bench;
    {
        auto change = bench.history.change("paste", {}, {trackCells(song, 0, 0, 1, STEP_COUNT)});
        for (int p = 0; p < STEP_COUNT; ++p) cellAt(song, 0, p, 1) = cellAt(song, 1, 63 - p, 2);
    }
    undoOrRedo(state, bench.history);
}
BENCHMARK(BM_HistoryPaste64Steps)->Arg(0)->Arg(1)->UseManualTime();

void BM_HistoryClearedSequence(benchmark::State& state) {
    BenchSong bench;
    {
        auto change = bench.history.change("clear", {}, {wholeSequence(song, 2)});
        std::memset(&song.sequences[2], 0, sizeof(Sequence));
    }
    undoOrRedo(state, bench.history);
}
BENCHMARK(BM_HistoryClearedSequence)->Arg(0)->Arg(1)->UseManualTime();

void BM_HistoryErasedSample1MB(benchmark::State& state) {
    BenchSong bench;
    constexpr uint32_t LENGTH = 1 << 20;
    SampleBlock* block = allocateSampleBlock(LENGTH);
    if (block == nullptr) {
        state.SkipWithError("no heap for the sample");
        return;
    }
    for (uint32_t i = 0; i < LENGTH; ++i) block->data()[i] = static_cast<uint8_t>(i * 13);
    SampleSlot& slot = song.sampleTable[5];
    std::strcpy(slot.name, "BIG.WAV");
    slot.length = LENGTH;
    slot.rate = 44100;
    song.sampleBlocks[5] = block;
    attachSample(5, block);
    {
        // As ERASE does it.
        auto change = bench.history.sampleChange("erase", {}, 5);
        detachSample(5);
        notifySamplesChanged();
        freeSampleBlock(block);
        song.sampleBlocks[5] = nullptr;
        std::memset(&slot, 0, sizeof slot);
        slot.loopStart = -1;
    }
    undoOrRedo(state, bench.history);
}
BENCHMARK(BM_HistoryErasedSample1MB)->Arg(0)->Arg(1)->UseManualTime();

// 10,000 notes entered one by one, as the Sequence page records them; the figures are the
// history's own count and what the C library's heap grew by.
void BM_HistoryTenThousandNotes(benchmark::State& state) {
    constexpr int NOTES = 10000;
    for (auto _ : state) {
        BenchSong bench;
        state.PauseTiming();
        const size_t heapBefore = mallinfo2().uordblks;
        state.ResumeTiming();
        for (int i = 0; i < NOTES; ++i) {
            const int p = i % STEP_COUNT, t = (i / STEP_COUNT) % TRACK_COUNT;
            Cell& cell = cellAt(song, 8 + i % 100, p, t);
            auto change =
                bench.history.change("note", {3, 8, 3 * t, p % 16, p - p % 16}, {field(cell)});
            cell = {static_cast<uint8_t>(NOTE_FIRST + i % 96), 127, 0, 0};
        }
        state.PauseTiming();
        state.counters["steps"] = static_cast<double>(bench.history.undoSteps());
        state.counters["history_bytes"] = static_cast<double>(bench.history.bytes());
        state.counters["heap_bytes"] = static_cast<double>(mallinfo2().uordblks - heapBefore);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryTenThousandNotes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tb
