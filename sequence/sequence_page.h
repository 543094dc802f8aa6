// The Sequence page, the page the program starts on.
#pragma once

#include <cstdint>

#include "menu/page_code.h"

namespace tb {

class SequencePage {
  public:
    SequencePage() = default;

    PageCode run();
    int handleInput();
    void drawPage();
    void drawHeader();
    void showHelp();

    int32_t cursorColumn = 0;
    int32_t cursorRow = 0;
    int32_t windowTop = 0;
    uint8_t currentSequence = 0;
    uint8_t sequencePlaying = 0;
};

}  // namespace tb
