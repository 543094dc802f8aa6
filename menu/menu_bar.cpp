#include "menu/menu_bar.h"

#include "tui/colours.h"
#include "tui/cp437.h"

namespace tb {

namespace {

struct MenuCell {
    int page;
    int low, high;
    const char* text;
    KeyCode key;
};

constexpr MenuCell MENU_CELLS[] = {
    {PAGE_FILE, 16, 22, " File  ", KEY_F1},
    {PAGE_SONG, 24, 38, " Song          ", KEY_F2},
    {PAGE_SEQUENCE, 40, 54, " Sequence      ", KEY_F3},
    {PAGE_SAMPLES, 56, 70, " Samples       ", KEY_F4},
};

constexpr int MENU_ROW = 1;

}  // namespace

void drawMenuUnderline() {
    drawFrameRow(2, DOUBLE_H,
                 {{0, DOUBLE_V_RIGHT},
                  {15, DOUBLE_H_UP},
                  {23, DOUBLE_H_UP},
                  {39, DOUBLE_H_UP},
                  {55, DOUBLE_H_UP},
                  {71, DOUBLE_CROSS},
                  {79, DOUBLE_V_LEFT}});
}

void drawMenuFrame() {
    drawFrameRow(0, LINE_H,
                 {{0, LINE_DOWN_RIGHT},
                  {15, LINE_H_DOWN},
                  {23, LINE_H_DOWN},
                  {39, LINE_H_DOWN},
                  {55, LINE_H_DOWN},
                  {71, LINE_H_DOWN},
                  {79, LINE_DOWN_LEFT}});
    drawFrameRow(MENU_ROW, ' ',
                 {{0, LINE_V},
                  {15, LINE_V},
                  {23, LINE_V},
                  {39, LINE_V},
                  {55, LINE_V},
                  {71, LINE_V},
                  {79, LINE_V}},
                 {{1, " Tonebird 1.0 "},
                  {16, MENU_CELLS[0].text},
                  {24, MENU_CELLS[1].text},
                  {40, MENU_CELLS[2].text},
                  {56, MENU_CELLS[3].text},
                  {72, "  Help "}});
}

void drawMenuBar(int currentPage) {
    setColor(ATTR_TITLE);
    gotoXY(1, MENU_ROW);
    printText(" Tonebird 1.0 ");
    for (const MenuCell& cell : MENU_CELLS) {
        if (cell.page == currentPage) {
            setColor(ATTR_MENU_CURRENT);
        } else {
            setColor(ATTR_MENU);
        }
        gotoXY(cell.low, MENU_ROW);
        printText(cell.text);
    }
    setColor(ATTR_MENU);
    gotoXY(72, MENU_ROW);
    printText("  Help ");
}

int menuKeyCommand(KeyCode key, int currentPage) {
    for (const MenuCell& cell : MENU_CELLS)
        if (key == cell.key) return cell.page == currentPage ? CMD_NONE : cell.page;
    if (key == KEY_ALT_X) return PAGE_EXIT;
    if (key == KEY_F12) return CMD_HELP;
    return CMD_NONE;
}

int menuClickCommand(const Click& click, int currentPage) {
    for (const MenuCell& cell : MENU_CELLS)
        if (cell.page != currentPage && click.hits(MENU_ROW, cell.low, cell.high)) return cell.page;
    if (click.hits(MENU_ROW, 72, 78)) return CMD_HELP;
    if (click.hits(MENU_ROW, 1, 14)) return PAGE_ABOUT;
    return CMD_NONE;
}

}  // namespace tb
