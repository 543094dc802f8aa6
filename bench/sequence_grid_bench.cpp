// One full drawGrid of the Sequence page: 16 Steps of four Cells, the numbers at the right and
// the cursor, into a console with no frontend, on a Sequence with every Cell filled and a block
// marked, so that every colour and every name is drawn.
#include <benchmark/benchmark.h>

#include "platform/console/console.h"
#include "sequence/sequence_page.h"
#include "song/song.h"
#include "tui/screen.h"

namespace tb {
namespace {

void BM_DrawGrid(benchmark::State& state) {
    Console screen;
    setConsole(&screen);
    setNewSong(song);
    for (int s = 0; s < STEP_COUNT; ++s)
        for (int t = 0; t < TRACK_COUNT; ++t)
            cellAt(song, 0, s, t) = Cell{static_cast<uint8_t>(s % 3 == 0 ? NOTE_EMPTY : 12 + s),
                                         static_cast<uint8_t>(s), static_cast<uint8_t>(t), 0};
    SequencePage page;
    page.windowTop = 20;
    page.cursorRow = 7;
    page.cursorColumn = 5;
    page.markTrack = 2;
    page.markStart = 22;
    page.markEnd = 30;
    for (auto _ : state) {
        page.drawGrid();
        benchmark::DoNotOptimize(screen.textMemory);
    }
    setConsole(nullptr);
}
BENCHMARK(BM_DrawGrid);

}  // namespace
}  // namespace tb
