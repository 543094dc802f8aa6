// The Samples page: the song's sample table, 16 slots at a time. Transpose and finetune are
// edited in place; an empty slot is filled through the sample loading page; a used slot can be
// played, erased or downsampled to half its rate.
#pragma once

#include <chrono>
#include <cstdint>

#include "menu/page_code.h"
#include "menu/page_input.h"
#include "samples/sample_loader.h"
#include "song/history.h"
#include "tui/keys.h"
#include "tui/list_window.h"
#include "tui/screen.h"

namespace tb {

class SamplesPage {
  public:
    // Results of handleInput beyond the page codes, carried out by run.
    enum : int {
        CMD_OPEN = 100,
        CMD_TEST = 101,
        CMD_LOAD = 102,
        CMD_ERASE = 103,
        CMD_DOWNSAMPLE = 104,
    };

    // Table rows on the screen, the screen row of the first, and the last slot.
    static constexpr int32_t TABLE_ROWS = 16;
    static constexpr int TABLE_FIRST_ROW = 7;
    static constexpr int32_t LAST_SLOT = 127;

    SamplesPage() = default;

    PageCode run();
    void drawHeader();
    void drawTable();
    int handleInput();
    void showHelp();
    void testSample();
    // A note-on from a musical keyboard: TEST at the key's pitch and velocity; the notes of a
    // chord sound together on voices of their own.
    void playKey(const NoteOn& key);
    void loadSample();
    void eraseSample();
    void downsampleSample();

    // Where a change is made here, and the page brought back there to show it undone or redone.
    EditPlace place() const;
    void showPlace(const EditPlace& place);

    int32_t cursorColumn = 0;  // 0 NAME, 1 TRANSPOSE, 2 FINETUNE
    int32_t cursorRow = 0;
    int32_t windowTop = 0;
    SampleLoader loader;

  private:
    static const PageKey<SamplesPage> KEYS[];
    int32_t currentSlot() const { return windowTop + cursorRow; }
    ListWindow window() { return {cursorRow, windowTop, TABLE_ROWS, LAST_SLOT + 1}; }
    int handleClick(const Click& click);
    void stepField(int step);
    void nextField();
    void moveDown();

    std::chrono::steady_clock::time_point chordStart_{};
    int chordVoices_ = 0;
};

}  // namespace tb
