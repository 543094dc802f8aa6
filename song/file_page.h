// The File page: songs are loaded, saved and cleared here. Its object also puts the Song into
// its start-up state before any page runs and releases the song's sample data at the end.
#pragma once

#include <cstdint>
#include <string>

#include "menu/page_code.h"

namespace tb {

class FilePage {
  public:
    FilePage();
    ~FilePage();
    FilePage(const FilePage&) = delete;
    FilePage& operator=(const FilePage&) = delete;

    PageCode run();
    int handleInput();
    void drawHeader();
    void showHelp();

    int32_t cursorRow = 0;
    int32_t windowTop = 0;
    int32_t entryCount = 0;
    char driveText[3] = {};
    // The directory the page was left in, with its drive; as long as the host's path is, so
    // that coming back never lands somewhere else.
    std::string directory;
};

}  // namespace tb
