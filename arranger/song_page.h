// The Song page: the OrderList as a scrolling list of positions and Sequence numbers, edited in
// place, and the song played from any position with a marker that follows the sequencer.
#pragma once

#include <cstdint>

#include "menu/page_code.h"
#include "menu/page_input.h"
#include "song/history.h"
#include "tui/colours.h"
#include "tui/keys.h"
#include "tui/list_window.h"

namespace tb {

// List rows on the screen, and the screen row of the first.
constexpr int32_t ORDER_ROWS = 16;
constexpr int ORDER_FIRST_ROW = 7;

class SongPage {
  public:
    // The page's own results of handleInput, carried out by run.
    enum : int {
        CMD_CHOOSE_ENTRY = 100,
        CMD_PLAY_STOP = 101,
    };

    SongPage() = default;

    PageCode run();
    int handleInput();
    void drawPage();
    void drawOrderList();
    void drawPlayMarker();
    void erasePlayMarker();
    void startPlay();
    void stopPlay();
    void chooseEntrySequence();
    void showHelp();

    // Where a change is made here, and the page brought back there to show it undone or redone.
    EditPlace place() const;
    void showPlace(const EditPlace& place);

    int32_t cursorRow = 0;
    int32_t windowTop = 0;
    // Entries counting the terminator, 1-1024.
    int32_t orderCount = 1;
    uint8_t songPlaying = 0;
    int32_t shownOrderPosition = -1;

  private:
    static const PageKey<SongPage> KEYS[];
    static const PageButton BUTTONS[];
    ListWindow window() { return {cursorRow, windowTop, ORDER_ROWS, orderCount}; }
    uint8_t& cursorEntry();
    // A change of the OrderList made here, in the song's history.
    History::Change record(const char* what, std::initializer_list<Span> spans);
    // The entries from the cursor's to the end of the table, which Ins and Del move.
    Span entriesFromCursor();
    void countOrder();
    // + and -: the cursor entry one up or down, within the Sequences.
    void stepEntry(int step);
    bool cursorOnEnd() const;
    int followSong();
    int handleKey(KeyCode key);
    void insertEntry();
    void deleteEntry();
    void editEntryInPlace(char firstDigit);
    int handleClick(const Click& click);
    void drawMarkerAt(int32_t position, const char* mark, Attribute colour);
};

}  // namespace tb
