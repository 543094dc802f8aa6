// The File page: songs are loaded, saved and cleared here, picked from the directory browser.
// Its object also puts the Song into its start-up state before any page runs and releases the
// song's sample data at the end.
#pragma once

#include "menu/page_code.h"
#include "tui/browser.h"

namespace tb {

class FilePage {
  public:
    // The page's own results of handleInput, carried out by run.
    enum : int {
        CMD_OPEN = 100,
        CMD_DRIVE = 101,
        CMD_LOAD = 102,
        CMD_SAVE = 103,
        CMD_NEW = 104,
    };

    FilePage();
    ~FilePage();
    FilePage(const FilePage&) = delete;
    FilePage& operator=(const FilePage&) = delete;

    PageCode run();
    int handleInput();
    void drawHeader();
    void showHelp();
    // NEW: asks, then empties the song.
    void newSong();
    // Empties the song: blocks released, everything cleared, tempo 120. Playback goes on.
    void resetSong();

    BrowserState browser;
};

}  // namespace tb
