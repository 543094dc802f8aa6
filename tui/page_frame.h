// What the page templates have in common below the menu bar: template rows drawn with line
// characters, the buttons of the right-hand column and the key line on row 24.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "tui/click.h"

namespace tb {

struct FrameMark {
    int column;
    uint8_t glyph;
};

struct FrameText {
    int column;
    const char* text;
};

// One template row across columns 0-79 in the current colour: fill, then the marks, then the
// texts over them.
void drawFrameRow(int row, uint8_t fill, std::initializer_list<FrameMark> marks,
                  std::initializer_list<FrameText> texts = {});
// The same from marks and texts a table gives.
void drawFrameRow(int row, uint8_t fill, std::span<const FrameMark> marks,
                  std::span<const FrameText> texts);

// The separator between two buttons of the right-hand column, columns 71-79.
void drawButtonRule(int row);

struct ButtonLabel {
    int row;
    const char* text;
};
// Labels of the right-hand column's buttons at column 72, in the current colour.
void drawButtons(std::initializer_list<ButtonLabel> labels);

// The columns of the right-hand column's buttons.
constexpr int BUTTON_LOW = 72;
constexpr int BUTTON_HIGH = 78;

// A screen area a click on which gives command: a row and a span of columns, by default a button
// of the right-hand column.
struct PageButton {
    int row;
    int command;
    int low = BUTTON_LOW;
    int high = BUTTON_HIGH;
};
// The command of the first button that a click hits, or INPUT_MISSED.
int buttonCommand(const Click& click, std::span<const PageButton> buttons);

// Row 24 in white on black, text padded with blanks to 80 columns.
void drawKeyLine(const char* text);

}  // namespace tb
