/*
 * Runs the order list's page as a loop: run draws the list and the play marker, waits in
 * handleInput, and carries out the commands that come back. Keys that move the cursor or edit an
 * entry act directly on the page's fields and the song, then return CMD_NONE so that the loop
 * redraws. The entry under the cursor is at windowTop + cursorRow, and orderCount, which includes
 * the terminator, must be brought up to date whenever the list changes length. Each edit opens a
 * history change before it writes to the list. The marker's last drawn position is remembered,
 * because it has to be erased before the list scrolls.
 */
#include "arranger/song_page.h"

#include <cstring>
#include <iterator>
#include <span>

#include "menu/history_keys.h"
#include "menu/menu_bar.h"
#include "song/song.h"
#include "sound/sequencer.h"
#include "tui/click.h"
#include "tui/colours.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/fields.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

namespace {

// The list's two columns, each after its line with its heading one column on: the positions
// (STEP) and the entries with the play marker before them (SEQUENCE). The lines after them: the
// list's end, the right-hand column's and the frame.
struct ListColumn {
    int line;
    const char* heading;
};
constexpr ListColumn STEP_COLUMN = {0, "   STEP "};
constexpr ListColumn SEQUENCE_COLUMN = {9, " SEQUENCE "};
constexpr int LIST_END_LINE = 20;
// In the order of the glyphs in drawLinesRow, which pairs the two arrays index by index.
constexpr int LIST_LINES[] = {STEP_COLUMN.line, SEQUENCE_COLUMN.line, LIST_END_LINE, BUTTON_LOW - 1,
                              79};

// These work out as columns 4, 12 and 14: a four-digit position fills 4-7, the marker stands at 12
// and a three-digit entry fills 14-16, clear of the lines at 9 and 20.
constexpr int POSITION_COLUMN = STEP_COLUMN.line + 4;
constexpr int MARKER_COLUMN = SEQUENCE_COLUMN.line + 3;
constexpr int ENTRY_COLUMN = SEQUENCE_COLUMN.line + 5;
constexpr int PLAY_ROW = 22;
// The highest Sequence number an entry may name.
constexpr uint8_t LAST_SEQUENCE = SEQUENCE_COUNT - 1;

// A row across the lines: the frame's, the list's (list), the right-hand column's (buttons).
void drawLinesRow(int row, uint8_t fill, uint8_t left, uint8_t list, uint8_t buttons, uint8_t right,
                  std::span<const FrameText> texts) {
    const uint8_t glyphs[] = {left, list, list, buttons, right};
    FrameMark marks[std::size(LIST_LINES)];
    for (size_t i = 0; i < std::size(LIST_LINES); ++i) marks[i] = {LIST_LINES[i], glyphs[i]};
    drawFrameRow(row, fill, marks, texts);
}

void drawListRow(int row, std::span<const FrameText> texts = {}) {
    drawLinesRow(row, ' ', LINE_V, LINE_V, LINE_V, LINE_V, texts);
}

void drawListRule(int row, uint8_t left, uint8_t list, uint8_t buttons, uint8_t right) {
    drawLinesRow(row, LINE_H, left, list, buttons, right, {});
}

// "END" for the terminator, else the Sequence number, at the current position and colour.
void printEntry(uint8_t entry) {
    if (entry == ORDER_END) {
        printText("END");
    } else {
        printNum3(entry);
    }
}

}  // namespace

void SongPage::countOrder() {
    const uint8_t* entries = song.orderList.entries;
    // The terminator itself is counted, so 5, 9, END gives 2 + 1 = 3, and a list holding nothing
    // but END gives 1.
    const uint8_t* end =
        static_cast<const uint8_t*>(std::memchr(entries, ORDER_END, ORDER_LIST_SIZE));
    // The loader and the new song always leave a terminator; without one the whole table counts.
    orderCount = end ? static_cast<int32_t>(end - entries) + 1 : ORDER_LIST_SIZE;
}

EditPlace SongPage::place() const {
    return {PAGE_SONG, 0, 0, cursorRow, windowTop};
}

void SongPage::showPlace(const EditPlace& shown) {
    // An entry inserted or deleted may have come back or gone again.
    countOrder();
    cursorRow = shown.cursorRow;
    windowTop = shown.windowTop;
}

// The caller keeps the returned change in a local and writes afterwards, so the write falls within
// its lifetime. The place stored is the cursor's before the edit.
History::Change SongPage::record(const char* what, std::initializer_list<Span> spans) {
    return songHistory.change(what, place(), spans);
}

// Reaches to the end of the table, not just to the terminator, because an insert also writes the
// byte after the old terminator.
Span SongPage::entriesFromCursor() {
    const int32_t at = windowTop + cursorRow;
    return {&song.orderList.entries[at], static_cast<uint32_t>(ORDER_LIST_SIZE - at)};
}

void SongPage::stepEntry(int step) {
    uint8_t& entry = cursorEntry();
    // The value stops at the ends instead of wrapping: + leaves 127 alone and - leaves 0 alone.
    // Going down needs its own test for the terminator, which would otherwise be turned into a
    // number.
    if (step > 0 ? entry >= LAST_SEQUENCE : entry == 0 || cursorOnEnd()) return;
    auto change = record("entry", {field(entry)});
    entry = static_cast<uint8_t>(entry + step);
}

PageCode SongPage::run() {
    countOrder();
    cursorRow = 0;
    windowTop = 0;
    drawPage();
    // After the reset above, or the zeros would overwrite a place set through showPlace.
    showHistoryChange(*this, PAGE_SONG);
    int r = CMD_NONE;
    do {
        // The key handlers change only the data, so the list is drawn again on every turn.
        drawOrderList();
        drawPlayMarker();
        mouseShow();
        r = handleInput();
        mouseHide();
        erasePlayMarker();
        if (r == CMD_HELP) {
            showHelp();
            r = CMD_NONE;
        } else if (r == CMD_CHOOSE_ENTRY) {
            chooseEntrySequence();
            r = CMD_NONE;
        } else if (r == CMD_PLAY_STOP) {
            if (songPlaying) {
                stopPlay();
            } else {
                startPlay();
            }
            r = CMD_NONE;
        }
    } while (r == CMD_NONE);
    // Leaving for another page ends the song, since only this page's loop follows it.
    if (songPlaying) stopPlay();
    return r;
}

// Rows that name a command leave the work to run. Rows with CMD_NONE do it in their function, and
// run then only redraws.
const PageKey<SongPage> SongPage::KEYS[] = {
    {KEY_ENTER, CMD_CHOOSE_ENTRY},
    {KEY_SPACE, CMD_PLAY_STOP},
    {KEY_ESC, CMD_NONE, [](SongPage& page) { page.stopPlay(); }},
    {'+', CMD_NONE, [](SongPage& page) { page.stepEntry(1); }},
    {'-', CMD_NONE, [](SongPage& page) { page.stepEntry(-1); }},
    {KEY_HOME, CMD_NONE, [](SongPage& page) { page.window().home(); }},
    {KEY_UP, CMD_NONE, [](SongPage& page) { page.window().up(); }},
    {KEY_PAGE_UP, CMD_NONE, [](SongPage& page) { page.window().pageUp(ShortPage::ToEnd); }},
    {KEY_END, CMD_NONE, [](SongPage& page) { page.window().end(); }},
    {KEY_DOWN, CMD_NONE, [](SongPage& page) { page.window().down(); }},
    // Only by whole windows: the last one may show fewer entries than the window holds.
    {KEY_PAGE_DOWN, CMD_NONE,
     [](SongPage& page) {
         ListWindow window = page.window();
         window.pageDown(ShortPage::Stay, window.lastTop());
     }},
    {KEY_INSERT, CMD_NONE, [](SongPage& page) { page.insertEntry(); }},
    {KEY_DELETE, CMD_NONE, [](SongPage& page) { page.deleteEntry(); }},
};

const PageButton SongPage::BUTTONS[] = {{PLAY_ROW, CMD_PLAY_STOP}};

int SongPage::handleInput() {
    return waitPageInput({.menuPage = PAGE_SONG,
                          .poll = [this] { return followSong(); },
                          .key = [this](KeyCode key) { return handleKey(key); },
                          .buttons = BUTTONS,
                          .click = [this](const Click& click) { return handleClick(click); },
                          .showPlace =
                              [this](const EditPlace& shown) {
                                  // Off the screen before the list may scroll.
                                  erasePlayMarker();
                                  showPlace(shown);
                              }});
}

// Polled while the page waits for input, so the marker moves without a key. When the song ends by
// itself, songPlaying is still 1, so the command returned here makes run call stopPlay, just as
// the space bar would.
int SongPage::followSong() {
    if (playerState.orderPosition != shownOrderPosition) {
        // Erase first: drawPlayMarker overwrites the remembered position that the erasing needs.
        erasePlayMarker();
        drawPlayMarker();
    }
    // The sequencer has played the terminator: the song is over.
    if (playerState.playing == 0 && songPlaying == 1) return CMD_PLAY_STOP;
    return INPUT_MISSED;
}

int SongPage::handleKey(KeyCode key) {
    // Off the screen before a key scrolls the list, or it would stay on a row that now shows
    // another entry: the list rows do not redraw the marker column.
    erasePlayMarker();
    const int command = pageKeyCommand<SongPage>(*this, KEYS, key);
    if (command != INPUT_MISSED) return command;
    if (isDigitKey(key)) editEntryInPlace(static_cast<char>(key));
    // Also for a key without effect: the marker has been erased by now, and run has to draw it
    // again.
    return CMD_NONE;
}

void SongPage::insertEntry() {
    // A full table has no room for the shift: with 1024 entries the move would write one byte past
    // its end.
    if (songPlaying != 0 || orderCount >= ORDER_LIST_SIZE) return;
    auto change = record("insert", {entriesFromCursor()});
    uint8_t* entries = song.orderList.entries;
    const int32_t at = windowTop + cursorRow;
    // With 5, 9, END and the cursor on 9, at is 1 and two bytes move, giving 5, 0, 9, END. On the
    // terminator only END moves, which is how the list grows at its end.
    std::memmove(entries + at + 1, entries + at, static_cast<size_t>(orderCount - at));
    entries[at] = 0;
    ++orderCount;
}

void SongPage::deleteEntry() {
    if (songPlaying != 0 || cursorOnEnd()) return;
    auto change = record("delete", {entriesFromCursor()});
    uint8_t* entries = song.orderList.entries;
    const int32_t at = windowTop + cursorRow;
    // Moves the terminator down too: deleting the 5 of 5, 9, END moves two bytes and leaves 9,
    // END, with a stale END beyond the new count.
    std::memmove(entries + at, entries + at + 1, static_cast<size_t>(orderCount - at - 1));
    --orderCount;
    // In a scrolled list the cursor keeps its row and so lands on the entry before the deleted
    // one. With windowTop at 0 it stays on the entry that moved up. Either way it remains within
    // the shorter list.
    if (windowTop > 0) --windowTop;
}

void SongPage::editEntryInPlace(char firstDigit) {
    mouseHide();
    // 127 cannot take another digit without leaving the range, and the terminator is no number.
    if (cursorEntry() < LAST_SEQUENCE && songPlaying == 0) {
        const int row = ORDER_FIRST_ROW + cursorRow;
        // Edited on a copy: a refused number never reaches the OrderList the sequencer reads,
        // and Esc, even after a refusal, keeps the entry as it was.
        uint8_t value = cursorEntry();
        if (rangedNumField(ENTRY_COLUMN, row, value, firstDigit, LAST_SEQUENCE, RangeEsc::Leaves)) {
            // Recorded only once the number is accepted, so a cancelled edit adds nothing to the
            // history.
            auto change = record("entry", {field(cursorEntry())});
            cursorEntry() = value;
        }
    }
    mouseShow();
}

// The list's entries; the menu cells and the PLAY button come first.
int SongPage::handleClick(const Click& click) {
    const int listRow = click.pressRow - ORDER_FIRST_ROW;
    if (listRow >= 0 && listRow < ORDER_ROWS &&
        click.hits(click.pressRow, ENTRY_COLUMN, ENTRY_COLUMN + 2) &&
        windowTop + listRow < orderCount) {
        // The cursor moves before the command returns, because chooseEntrySequence works on the
        // cursor's entry. A press on screen row 9 gives list row 2.
        cursorRow = listRow;
        drawOrderList();
        return CMD_CHOOSE_ENTRY;
    }
    return INPUT_MISSED;
}

uint8_t& SongPage::cursorEntry() {
    return song.orderList.entries[windowTop + cursorRow];
}

// Goes by position, not by value, so in a full table without a terminator the last entry counts as
// the end.
bool SongPage::cursorOnEnd() const {
    return windowTop + cursorRow == orderCount - 1;
}

void SongPage::drawPage() {
    setColor(ATTR_TEMPLATE);
    drawMenuFrame();
    drawMenuUnderline();
    drawFrameRow(3, ' ', {{0, LINE_V}, {71, LINE_V}, {79, LINE_V}}, {{2, "current file:"}});
    drawListRule(4, LINE_V_RIGHT, LINE_H_DOWN, LINE_CROSS, LINE_V_LEFT);
    const FrameText headings[] = {{STEP_COLUMN.line + 1, STEP_COLUMN.heading},
                                  {SEQUENCE_COLUMN.line + 1, SEQUENCE_COLUMN.heading}};
    drawListRow(5, headings);
    drawListRule(6, LINE_V_RIGHT, LINE_CROSS, LINE_CROSS, LINE_V_LEFT);
    for (int row = ORDER_FIRST_ROW; row <= 22; ++row) drawListRow(row);
    // After the list rows, which would otherwise draw over this rule in row 21.
    drawButtonRule(21);
    drawListRule(23, LINE_UP_RIGHT, LINE_H_UP, LINE_H_UP, LINE_UP_LEFT);
    drawKeyLine("  SPACE = PLAY/STOP  |  F12 = HELP  |  ESC = STOP");
    drawMenuBar(PAGE_SONG);
    setColor(ATTR_MENU);
    drawButtons({{PLAY_ROW, songPlaying == 1 ? "  STOP " : "  PLAY "}});
    setColor(ATTR_VALUE);
    gotoXY(16, 3);
    printText("            ");
    printText(song.songFileName);
}

void SongPage::drawOrderList() {
    setColor(ATTR_MENU);
    // Drawn here as well as in drawPage, because startPlay and stopPlay change songPlaying without
    // touching the screen.
    drawButtons({{PLAY_ROW, songPlaying == 1 ? "  STOP " : "  PLAY "}});
    const uint8_t* entries = song.orderList.entries;
    for (int32_t i = 0; i < ORDER_ROWS; ++i) {
        const int row = ORDER_FIRST_ROW + i;
        const int32_t e = windowTop + i;
        if (e < orderCount) {
            setColor(ATTR_NUMBER);
            gotoXY(POSITION_COLUMN, row);
            printNum4(static_cast<unsigned>(e));
            setColor(ATTR_VALUE);
            gotoXY(ENTRY_COLUMN, row);
            printEntry(entries[e]);
        } else {
            // Rows past the end are blanked, as a delete or an undo may have shortened the list
            // since the last drawing.
            setColor(ATTR_NUMBER);
            gotoXY(POSITION_COLUMN - 1, row);
            printText("     ");
            setColor(ATTR_VALUE);
            gotoXY(ENTRY_COLUMN, row);
            printText("   ");
        }
    }
    setColor(ATTR_HIGHLIGHT);
    gotoXY(ENTRY_COLUMN, ORDER_FIRST_ROW + cursorRow);
    printEntry(entries[windowTop + cursorRow]);
}

void SongPage::drawMarkerAt(int32_t position, const char* mark, Attribute colour) {
    // With windowTop 10 the rows show positions 10-25, and position 12 falls on screen row 9. The
    // -1 of a stopped song is below any windowTop, so nothing is drawn for it.
    if (position < windowTop || position > windowTop + ORDER_ROWS - 1) return;
    setColor(colour);
    gotoXY(MARKER_COLUMN, ORDER_FIRST_ROW + (position - windowTop));
    printText(mark);
}

void SongPage::drawPlayMarker() {
    // Read once and kept, so the later erase hits the row drawn here even if the sequencer has
    // moved on.
    shownOrderPosition = playerState.orderPosition;
    drawMarkerAt(shownOrderPosition, ">", ATTR_VALUE);
}

void SongPage::erasePlayMarker() {
    drawMarkerAt(shownOrderPosition, " ", ATTR_TEMPLATE);
}

void SongPage::startPlay() {
    playerState.currentStep = 0;
    playerState.orderPosition = 0;
    songPlaying = 1;
    // Last, so that the zeros above cannot overwrite what the start sets. Play begins at the
    // cursor's entry: windowTop 10 and cursorRow 3 pass position 13.
    startSongPlayback(windowTop + cursorRow);
}

void SongPage::stopPlay() {
    // Stopped before the positions are set to -1, which takes the marker off the list. Esc comes
    // here even when no song is playing.
    stopPlayback();
    songPlaying = 0;
    playerState.currentStep = -1;
    playerState.orderPosition = -1;
}

void SongPage::chooseEntrySequence() {
    // Both Enter and a click on an entry lead here, so the terminator and a playing song are
    // refused in this one place.
    if (cursorOnEnd() || songPlaying == 1) return;
    uint8_t value = cursorEntry();
    if (askNumber("Please choose sequence to be played.", "SEQUENCE:     (0-127)", 32, value, 0,
                  LAST_SEQUENCE, RangeEsc::Leaves) == 1) {
        auto change = record("entry", {field(cursorEntry())});
        cursorEntry() = value;
    }
}

void SongPage::showHelp() {
    showHelpBox({"SONG help",
                 {"F1 = File          SPACE = Play/Stop", "F2 = Song          ESC   = Stop",
                  "F3 = Sequence", "F4 = Samples", "", "+/- to increase/decrease value",
                  "ins/del to create/delete entry"},
                 20,
                 7,
                 40,
                 12,
                 35,
                 17});
}

}  // namespace tb
