#include "samples/samples_page.h"

#include "menu/menu_bar.h"
#include "tui/click.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

namespace {

void drawTableRow(int row, std::initializer_list<FrameText> texts) {
    drawFrameRow(row, ' ',
                 {{0, LINE_V},
                  {9, LINE_V},
                  {24, LINE_V},
                  {33, LINE_V},
                  {45, LINE_V},
                  {56, LINE_V},
                  {65, LINE_V},
                  {71, LINE_V},
                  {79, LINE_V}},
                 texts);
}

void drawTableRule(int row, uint8_t left, uint8_t inner, uint8_t buttons, uint8_t right) {
    drawFrameRow(row, LINE_H,
                 {{0, left},
                  {9, inner},
                  {24, inner},
                  {33, inner},
                  {45, inner},
                  {56, inner},
                  {65, inner},
                  {71, buttons},
                  {79, right}});
}

}  // namespace

PageCode SamplesPage::run() {
    drawHeader();
    return runPageLoop(*this);
}

int SamplesPage::handleInput() {
    return waitMenuInput(PAGE_SAMPLES);
}

void SamplesPage::drawHeader() {
    setColor(15, 1);
    drawMenuFrame();
    drawMenuUnderline();
    drawFrameRow(3, ' ', {{0, LINE_V}, {71, LINE_V}, {79, LINE_V}});
    drawTableRule(4, LINE_V_RIGHT, LINE_H_DOWN, LINE_CROSS, LINE_V_LEFT);
    drawTableRow(5, {{2, "SAMPLE"},
                     {11, "NAME"},
                     {26, "LENGTH"},
                     {35, "TRANSPOSE"},
                     {47, "FINETUNE"},
                     {58, "Hz"}});
    // The heading rule stops at the empty column 66-70, which has no heading.
    drawTableRule(6, LINE_V_RIGHT, LINE_CROSS, LINE_V_RIGHT, LINE_V_LEFT);
    const char headingEnd[] = {static_cast<char>(LINE_V_LEFT), ' ', ' ', ' ', ' ', ' ', 0};
    gotoXY(65, 6);
    printText(headingEnd);
    for (int row = 7; row <= 22; ++row) drawTableRow(row, {});
    drawButtonRule(8);
    drawButtonRule(21);
    drawTableRule(23, LINE_UP_RIGHT, LINE_H_UP, LINE_H_UP, LINE_UP_LEFT);
    drawKeyLine("  F5 = LOAD  |  F6 = ERASE  |  F7 = DOWNSAMPLE  |  SPACE = TEST                 ");
    drawMenuBar(PAGE_SAMPLES);
    setColor(7, 1);
    drawButtons({{22, "  TEST "}, {3, "  LOAD "}, {5, " ERASE "}, {7, " DNSMP "}});
}

void SamplesPage::showHelp() {
    showHelpBox({"SAMPLES help",
                 {"F1 = File           F5 = LOAD", "F2 = Song           F6 = ERASE",
                  "F3 = Sequence       F7 = DNSMP", "F4 = Samples        ESC= stop sound", "",
                  "SPACE = TEST", "+/- to adjust"},
                 20,
                 6,
                 40,
                 13,
                 35,
                 17});
}

}  // namespace tb
