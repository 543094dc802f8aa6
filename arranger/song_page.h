// The Song page: the OrderList as a scrolling list.
#pragma once

#include <cstdint>

#include "menu/page_code.h"

namespace tb {

class SongPage {
  public:
    SongPage() = default;

    PageCode run();
    int handleInput();
    void drawPage();
    void showHelp();

    int32_t cursorRow = 0;
    int32_t windowTop = 0;
    int32_t orderCount = 1;
    uint8_t songPlaying = 0;
};

}  // namespace tb
