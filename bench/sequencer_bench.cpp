// One sequencer callback that plays a Step of four notes, the heaviest a steady tempo asks for.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/machine/machine.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"

namespace tb {
namespace {

void BM_SequencerCallbackStepOfFourNotes(benchmark::State& state) {
    Machine machine;
    ProgramThread program{machine};
    driverEntry = nullptr;
    readDriverInfo();  // the program's own Voice records: the same stores a driver's would get
    setNewSong(song);
    for (int slot = 0; slot < 4; ++slot) {
        std::strcpy(song.sampleTable[slot].name, "BENCH.WAV");
        song.sampleTable[slot].rate = 8363 + 1000 * slot;
        song.sampleTable[slot].finetune = static_cast<int8_t>(13 * slot - 20);
    }
    for (int step = 0; step < STEP_COUNT; ++step)
        for (int track = 0; track < TRACK_COUNT; ++track)
            cellAt(song, 0, step, track) =
                Cell{static_cast<uint8_t>(24 + (step * 5 + track * 7) % 60), 100,
                     static_cast<uint8_t>(track), 0};
    resetPlayerState();
    setTempo(DEFAULT_TEMPO);
    startSequencePlayback(0);
    for (auto _ : state) {
        // Due on this very callback: exactly one Step plays.
        playerState.stepAccumulator = playerState.stepLength - CALLBACK_TIME;
        sequencerCallback();
        benchmark::DoNotOptimize(playerState.currentStep);
    }
    stopPlayback();
}
BENCHMARK(BM_SequencerCallbackStepOfFourNotes);

}  // namespace
}  // namespace tb
