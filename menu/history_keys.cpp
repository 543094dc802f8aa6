/*
 * Carries out an undo or redo step and reports it in two stages that share one record.
 * historyKeyCommand takes the step in songHistory and leaves text, page and place in that record;
 * takeShownChange, called later for the same page, draws the text on row 24 and hands over the
 * place. The row is read before and after drawing, and endHistoryMessage uses both copies to
 * decide whether to put the old cells back.
 */
#include "menu/history_keys.h"

#include <cstdio>
#include <cstring>

#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tui/colours.h"
#include "tui/screen.h"

namespace tb {

namespace {

constexpr int MESSAGE_ROW = 24;
// The Sequence page's EDIT marker keeps columns 76-79.
constexpr int MESSAGE_COLUMNS = 76;

struct ShownChange {
    bool waiting = false;
    int page = 0;
    bool hasPlace = false;
    EditPlace place;
    char text[MESSAGE_COLUMNS + 1] = {};
};

// The change waiting for its page, and the word on the bottom line with what it covered.
ShownChange shown;
bool messageUp = false;
uint8_t covered[MESSAGE_COLUMNS * 2];
uint8_t message[MESSAGE_COLUMNS * 2];

}  // namespace

int historyKeyCommand(KeyCode key, int currentPage) {
    if (key != KEY_ALT_U && key != KEY_ALT_E) return NOT_HISTORY_KEY;
    const bool undo = key == KEY_ALT_U;
    const History::Result r =
        undo ? songHistory.undo(soundSampleEngine) : songHistory.redo(soundSampleEngine);
    // Drops a change that no page has taken yet, and leaves hasPlace false for the two outcomes
    // that return early.
    shown = ShownChange{};
    shown.waiting = true;
    switch (r.outcome) {
        case History::Outcome::Nothing:
            shown.page = currentPage;
            std::snprintf(shown.text, sizeof shown.text, "  Nothing to %s", undo ? "undo" : "redo");
            return currentPage;
        case History::Outcome::OutOfMemory:
            shown.page = currentPage;
            std::snprintf(shown.text, sizeof shown.text, "  %s: %s impossible, low on memory!",
                          undo ? "Undo" : "Redo", r.what);
            return currentPage;
        case History::Outcome::Done:
            break;
    }
    // The tempo may be one of the bytes that came back; the sequencer keeps its own step length.
    setTempo(song.header.tempo);
    shown.page = r.place.page;
    shown.hasPlace = true;
    shown.place = r.place;
    std::snprintf(shown.text, sizeof shown.text, "  %s: %s", undo ? "Undo" : "Redo", r.what);
    return shown.page;
}

bool takeShownChange(int page, EditPlace& place) {
    // A change meant for another page stays waiting until that page asks; once taken, the same
    // change is not given twice.
    if (!shown.waiting || shown.page != page) return false;
    shown.waiting = false;
    // An older word has to come down first, or covered would save that word instead of the page's
    // own cells.
    endHistoryMessage();
    readCells(0, MESSAGE_ROW, MESSAGE_COLUMNS, covered);
    setColor(ATTR_HISTORY_WORD);
    gotoXY(0, MESSAGE_ROW);
    char line[MESSAGE_COLUMNS + 1];
    std::snprintf(line, sizeof line, "%-*s", MESSAGE_COLUMNS, shown.text);
    printText(line);
    readCells(0, MESSAGE_ROW, MESSAGE_COLUMNS, message);
    messageUp = true;
    if (shown.hasPlace) place = shown.place;
    return shown.hasPlace;
}

void endHistoryMessage() {
    if (!messageUp) return;
    messageUp = false;
    uint8_t now[MESSAGE_COLUMNS * 2];
    readCells(0, MESSAGE_ROW, MESSAGE_COLUMNS, now);
    // One differing byte means the row was redrawn since, so covered is out of date and is not
    // written back.
    if (std::memcmp(now, message, sizeof now) == 0)
        writeCells(0, MESSAGE_ROW, MESSAGE_COLUMNS, covered);
}

}  // namespace tb
