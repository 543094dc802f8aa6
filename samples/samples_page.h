// The Samples page: the song's sample table, 16 slots at a time.
#pragma once

#include <cstdint>

#include "menu/page_code.h"

namespace tb {

class SamplesPage {
  public:
    SamplesPage() = default;

    PageCode run();
    int handleInput();
    void drawHeader();
    void showHelp();

    int32_t cursorColumn = 0;
    int32_t cursorRow = 0;
    int32_t windowTop = 0;
};

}  // namespace tb
