// The sample loading page: a full-screen browser of directories and WAV and AIFF files that the
// Samples page opens for an empty slot. A file can be played before it is loaded (TEST, into the
// preview slot), and is loaded into the slot after a confirmation. The page keeps its own drive
// and directory from one visit to the next.
#pragma once

#include <cstdint>

#include "tui/browser.h"
#include "tui/keys.h"

namespace tb {

class SampleLoader {
  public:
    // Results of handleInput: the page is left with CMD_CLOSE, and the others are carried out by
    // run.
    enum : int {
        CMD_CLOSE = 1,
        CMD_OPEN = 100,
        CMD_DRIVE = 101,
        CMD_LOAD = 102,
        CMD_PREVIEW = 103,
    };

    SampleLoader();

    // Runs the page for slot 0-127 until it is left; the slot itself tells whether a sample
    // was loaded. Returns CMD_CLOSE.
    int run(int slot);
    void drawHeader();
    int handleInput();
    // The confirmation and, on Yes, the import of the highlighted file into targetSlot.
    int confirmSampleLoad();
    // The highlighted file into the preview slot, played at its own pitch on the first voice.
    void previewSampleFile();
    // Silences and releases the preview slot's sample, if there is one.
    static void releasePreview();

    BrowserState browser;
    int32_t targetSlot = 0;

  private:
    int keyCommand(KeyCode key);
};

}  // namespace tb
