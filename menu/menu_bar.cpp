#include "menu/menu_bar.h"

#include <array>
#include <iterator>
#include <span>

#include "tui/colours.h"
#include "tui/cp437.h"

namespace tb {

namespace {

// The cells of row 1 from left to right, a line before each and after the last: the title, the
// four pages' cells, Help.
struct MenuCell {
    int command;  // the page code, PAGE_ABOUT for the title, CMD_HELP for Help
    int low, high;
    const char* text;
    KeyCode key;  // 0 for the title
};

constexpr MenuCell MENU_CELLS[] = {
    {PAGE_ABOUT, 1, 14, " Tonebird 1.0 ", 0},
    {PAGE_FILE, 16, 22, " File  ", KEY_F1},
    {PAGE_SONG, 24, 38, " Song          ", KEY_F2},
    {PAGE_SEQUENCE, 40, 54, " Sequence      ", KEY_F3},
    {PAGE_SAMPLES, 56, 70, " Samples       ", KEY_F4},
    {CMD_HELP, 72, 78, "  Help ", KEY_F12},
};
constexpr int CELL_COUNT = static_cast<int>(std::size(MENU_CELLS));
constexpr int JOINT_COUNT = CELL_COUNT + 1;

// The lines between the cells: one before each cell, one after the last.
constexpr std::array<int, JOINT_COUNT> menuJoints() {
    std::array<int, JOINT_COUNT> joints{};
    for (int i = 0; i < CELL_COUNT; ++i) joints[i] = MENU_CELLS[i].low - 1;
    joints[CELL_COUNT] = MENU_CELLS[CELL_COUNT - 1].high + 1;
    return joints;
}
constexpr std::array<int, JOINT_COUNT> MENU_JOINTS = menuJoints();
static_assert(MENU_JOINTS.front() == 0 && MENU_JOINTS.back() == 79, "the cells span the screen");

constexpr int MENU_ROW = 1;

// A row of the menu's lines: first, inner and last the glyphs given.
void drawJointRow(int row, uint8_t fill, uint8_t first, uint8_t inner, uint8_t last,
                  std::span<const FrameText> texts = {}) {
    FrameMark marks[JOINT_COUNT];
    for (int i = 0; i < JOINT_COUNT; ++i)
        marks[i] = {MENU_JOINTS[i], i == 0 ? first : i == JOINT_COUNT - 1 ? last : inner};
    drawFrameRow(row, fill, marks, texts);
}

}  // namespace

void drawMenuUnderline() {
    const int rightColumn[] = {BUTTON_LOW - 1};
    drawMenuUnderline(rightColumn);
}

void drawMenuUnderline(std::span<const int> linesBelow) {
    const auto below = [&](int column) {
        for (int line : linesBelow)
            if (line == column) return true;
        return false;
    };
    FrameMark marks[JOINT_COUNT + 80];
    int count = 0;
    // The outer frame goes on down on both sides; within, each line that meets the double rule
    // from above, from below or both gets its joint.
    for (int column = 1; column < 79; ++column) {
        bool above = false;
        for (int joint : MENU_JOINTS) above = above || joint == column;
        const bool down = below(column);
        if (above || down)
            marks[count++] = {column, above && down ? DOUBLE_CROSS
                                      : above       ? DOUBLE_H_UP
                                                    : DOUBLE_H_DOWN};
    }
    marks[count++] = {0, DOUBLE_V_RIGHT};
    marks[count++] = {79, DOUBLE_V_LEFT};
    drawFrameRow(2, DOUBLE_H, std::span(marks, static_cast<size_t>(count)), {});
}

void drawMenuFrame() {
    drawJointRow(0, LINE_H, LINE_DOWN_RIGHT, LINE_H_DOWN, LINE_DOWN_LEFT);
    FrameText texts[CELL_COUNT];
    for (int i = 0; i < CELL_COUNT; ++i) texts[i] = {MENU_CELLS[i].low, MENU_CELLS[i].text};
    drawJointRow(MENU_ROW, ' ', LINE_V, LINE_V, LINE_V, texts);
}

void drawMenuBar(int currentPage) {
    for (const MenuCell& cell : MENU_CELLS) {
        setColor(cell.command == PAGE_ABOUT    ? ATTR_TITLE
                 : cell.command == currentPage ? ATTR_MENU_CURRENT
                                               : ATTR_MENU);
        gotoXY(cell.low, MENU_ROW);
        printText(cell.text);
    }
}

int menuKeyCommand(KeyCode key, int currentPage) {
    for (const MenuCell& cell : MENU_CELLS)
        if (cell.key != 0 && key == cell.key)
            return cell.command == currentPage ? CMD_NONE : cell.command;
    if (key == KEY_ALT_X) return PAGE_EXIT;
    return CMD_NONE;
}

int menuClickCommand(const Click& click, int currentPage) {
    for (const MenuCell& cell : MENU_CELLS)
        if (cell.command != currentPage && click.hits(MENU_ROW, cell.low, cell.high))
            return cell.command;
    return CMD_NONE;
}

}  // namespace tb
