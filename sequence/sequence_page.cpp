#include "sequence/sequence_page.h"

#include "menu/menu_bar.h"
#include "tui/click.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

namespace {

// The rules between the table's sections: rows 4, 6 and the bottom share their columns.
void drawRule(int row, uint8_t left, uint8_t middle, uint8_t right) {
    drawFrameRow(row, LINE_H,
                 {{0, left},
                  {7, middle},
                  {23, middle},
                  {39, middle},
                  {55, middle},
                  {71, middle},
                  {79, right}});
}

void drawGridRow(int row, std::initializer_list<FrameText> texts) {
    drawFrameRow(row, ' ',
                 {{0, LINE_V},
                  {7, LINE_V},
                  {23, LINE_V},
                  {39, LINE_V},
                  {55, LINE_V},
                  {71, LINE_V},
                  {79, LINE_V}},
                 texts);
}

}  // namespace

PageCode SequencePage::run() {
    drawPage();
    return runPageLoop(*this);
}

int SequencePage::handleInput() {
    // The EXIT cell ends the program like Alt+X.
    return waitMenuInput(PAGE_SEQUENCE, [](const Click& click) {
        return click.hits(3, 1, 6) ? PAGE_EXIT : CMD_NONE;
    });
}

void SequencePage::drawPage() {
    setColor(15, 1);
    drawRule(23, LINE_UP_RIGHT, LINE_H_UP, LINE_UP_LEFT);
    drawGridRow(22, {{72, "  PLAY "}});
    for (int row = 21; row >= 7; --row) {
        if (row == 12 || row == 14 || row == 18 || row == 21) {
            drawGridRow(row, {});
            drawButtonRule(row);
        } else if (row == 13) {
            drawGridRow(row, {{72, "DEFAULT"}});
        } else if (row >= 15 && row <= 17) {
            drawGridRow(row, {{72, row == 15 ? "VEL" : row == 16 ? "SMP" : "OCT"}});
        } else {
            drawGridRow(row, {});
        }
    }
    drawRule(6, LINE_V_RIGHT, LINE_CROSS, LINE_V_LEFT);
    drawGridRow(5, {{2, "STEP"},
                    {10, "NOTE VEL SMP"},
                    {26, "NOTE VEL SMP"},
                    {42, "NOTE VEL SMP"},
                    {58, "NOTE VEL SMP"},
                    {72, "BPM"}});
    drawRule(4, LINE_V_RIGHT, LINE_CROSS, LINE_V_LEFT);
    drawGridRow(3, {{2, "EXIT"},
                    {9, "Track 1 ON"},
                    {25, "Track 2 ON"},
                    {41, "Track 3 ON"},
                    {57, "Track 4 ON"},
                    {72, "SEQ"}});
    drawFrameRow(2, DOUBLE_H,
                 {{0, DOUBLE_V_RIGHT},
                  {7, DOUBLE_H_DOWN},
                  {15, DOUBLE_H_UP},
                  {23, DOUBLE_CROSS},
                  {39, DOUBLE_CROSS},
                  {55, DOUBLE_CROSS},
                  {71, DOUBLE_CROSS},
                  {79, DOUBLE_V_LEFT}});
    drawMenuFrame();
    drawKeyLine("  F5=SEQ | F6=BPM | F7=def VEL | F8=def SMP | F12=HELP");
    drawHeader();
}

void SequencePage::drawHeader() {
    drawMenuBar(PAGE_SEQUENCE);
    setColor(7, 1);
    drawButtons({{3, "SEQ    "},
                 {5, "BPM    "},
                 {15, "VEL    "},
                 {16, "SMP    "},
                 {17, "OCT    "},
                 {22, sequencePlaying == 1 ? "  STOP " : "  PLAY "}});
}

void SequencePage::showHelp() {
    showHelpBox(
        {"SEQUENCE help",
         {"F1 = File          F5 = choose SEQ    F9 = MARK/COPY",
          "F2 = Song          F6 = choose BPM    F10= Insert",
          "F3 = Sequence      F7 = default VEL   F11= toggle EDIT",
          "F4 = Samples       F8 = default SMP   F12= Help", "", "+/- to increase/decrease value",
          "CTRL+Pgup/Pgdn to change sequence", "INS/DEL to insert/delete entry",
          "CLEAR to clear current position", "'/' '*' to increase/decrease current OCTAVE",
          "SHIFT+1-4 to toggle track on/off", "ALT-X to exit program",
          "ALT-C to delete current sequence", "ALT-D to duplicate current sequence"},
         10,
         2,
         60,
         20,
         35,
         20,
         HelpKeyRead::Char});
}

}  // namespace tb
