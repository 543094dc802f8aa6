#include "arranger/song_page.h"

#include "menu/menu_bar.h"
#include "song/song.h"
#include "tui/click.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

namespace {

void drawListRow(int row, std::initializer_list<FrameText> texts) {
    drawFrameRow(row, ' ', {{0, LINE_V}, {9, LINE_V}, {20, LINE_V}, {71, LINE_V}, {79, LINE_V}},
                 texts);
}

void drawListRule(int row, uint8_t left, uint8_t list, uint8_t buttons, uint8_t right) {
    drawFrameRow(row, LINE_H, {{0, left}, {9, list}, {20, list}, {71, buttons}, {79, right}});
}

}  // namespace

PageCode SongPage::run() {
    drawPage();
    return runPageLoop(*this);
}

int SongPage::handleInput() {
    return waitMenuInput(PAGE_SONG);
}

void SongPage::drawPage() {
    setColor(15, 1);
    drawMenuFrame();
    drawMenuUnderline();
    drawFrameRow(3, ' ', {{0, LINE_V}, {71, LINE_V}, {79, LINE_V}}, {{2, "current file:"}});
    drawListRule(4, LINE_V_RIGHT, LINE_H_DOWN, LINE_CROSS, LINE_V_LEFT);
    drawListRow(5, {{1, "   STEP "}, {10, " SEQUENCE "}});
    drawListRule(6, LINE_V_RIGHT, LINE_CROSS, LINE_CROSS, LINE_V_LEFT);
    for (int row = 7; row <= 22; ++row) drawListRow(row, {});
    drawButtonRule(21);
    drawListRule(23, LINE_UP_RIGHT, LINE_H_UP, LINE_H_UP, LINE_UP_LEFT);
    drawKeyLine("  SPACE = PLAY/STOP  |  F12 = HELP  |  ESC = STOP");
    drawMenuBar(PAGE_SONG);
    setColor(7, 1);
    drawButtons({{22, songPlaying == 1 ? "  STOP " : "  PLAY "}});
    setColor(14, 1);
    gotoXY(16, 3);
    printText("            ");
    printText(song.songFileName);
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
