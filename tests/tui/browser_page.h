// The browser's fields as a page holds them, and nothing else of a page.
#pragma once

#include <cstdint>
#include <string>

namespace tb {

struct BrowserPage {
    int32_t cursorRow = 0;
    int32_t windowTop = 0;
    int32_t entryCount = 0;
    char driveText[3] = {};
    std::string directory;
};

}  // namespace tb
