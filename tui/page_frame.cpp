/*
 * Composes each row in a buffer of 80 characters and prints it in one call, so a row replaces
 * whatever stood on it. Where fill, marks and texts meet, the later one wins. Colour is the
 * caller's business except in drawKeyLine, which sets its own.
 */
#include "tui/page_frame.h"

#include <cstring>

#include "tui/colours.h"
#include "tui/cp437.h"
#include "tui/screen.h"

namespace tb {

void drawFrameRow(int row, uint8_t fill, std::initializer_list<FrameMark> marks,
                  std::initializer_list<FrameText> texts) {
    // The explicit spans select the other overload; passing the lists on would call this one
    // again.
    drawFrameRow(row, fill, std::span(marks.begin(), marks.size()),
                 std::span(texts.begin(), texts.size()));
}

void drawFrameRow(int row, uint8_t fill, std::span<const FrameMark> marks,
                  std::span<const FrameText> texts) {
    char line[81];
    // printText stops at the first 0, so a fill or glyph of 0 would cut the row short.
    std::memset(line, fill, 80);
    line[80] = 0;
    for (const FrameMark& mark : marks)
        if (mark.column >= 0 && mark.column < 80) line[mark.column] = static_cast<char>(mark.glyph);
    for (const FrameText& text : texts) {
        if (text.column < 0 || text.column >= 80) continue;
        // A text at column 75 gets 5 characters; the rest is cut so that line[80] stays 0.
        size_t room = 80 - static_cast<size_t>(text.column);
        std::memcpy(line + text.column, text.text, strnlen(text.text, room));
    }
    gotoXY(0, row);
    printText(line);
}

void drawButtonRule(int row) {
    const char rule[] = {static_cast<char>(LINE_V_RIGHT), static_cast<char>(LINE_H),
                         static_cast<char>(LINE_H),       static_cast<char>(LINE_H),
                         static_cast<char>(LINE_H),       static_cast<char>(LINE_H),
                         static_cast<char>(LINE_H),       static_cast<char>(LINE_H),
                         static_cast<char>(LINE_V_LEFT),  0};
    gotoXY(71, row);
    printText(rule);
}

void drawButtons(std::initializer_list<ButtonLabel> labels) {
    for (const ButtonLabel& label : labels) {
        gotoXY(72, label.row);
        printText(label.text);
    }
}

void drawKeyLine(const char* text) {
    setColor(ATTR_KEY_LINE);
    drawFrameRow(24, ' ', {}, {{0, text}});
}

int buttonCommand(const Click& click, std::span<const PageButton> buttons) {
    // Where areas overlap, the order of the table decides.
    for (const PageButton& button : buttons)
        if (click.hits(button.row, button.low, button.high)) return button.command;
    return INPUT_MISSED;
}

}  // namespace tb
