// What the four pages' screens have in common: template rows drawn with line characters, the
// menu bar of rows 0-2 with the title cell, the key line on row 24, and the page switching that
// the menu bar and the function keys offer on every page.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "shell/page_code.h"
#include "tui/click.h"
#include "tui/keys.h"
#include "tui/screen.h"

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

// The separator between two buttons of the right-hand column, columns 71-79.
void drawButtonRule(int row);

struct ButtonLabel {
    int row;
    const char* text;
};
// Labels of the right-hand column's buttons at column 72, in the current colour.
void drawButtons(std::initializer_list<ButtonLabel> labels);

// Rows 0 and 1 of every page template, in the current colour.
void drawMenuFrame();
// Row 2 of the pages whose body has one column of buttons on the right and nothing else
// below the menu cells (File, Song, Samples), in the current colour.
void drawMenuUnderline();
// The title cell and the menu cells of row 1, the cell of currentPage marked.
void drawMenuBar(int currentPage);
// Row 24 in white on black, text padded with blanks to 80 columns.
void drawKeyLine(const char* text);

// F1-F4 to the other pages, Alt+X to the exit request, F12 to the page's help; else CMD_NONE.
int menuKeyCommand(KeyCode key, int currentPage);
// A click on the title, on another page's menu cell or on the Help cell; else CMD_NONE.
int menuClickCommand(const Click& click, int currentPage);

// Waits for a key or a click that means something on every page: the menu keys and cells, and
// whatever pageClick (when given) makes of a click the menu does not take.
int waitMenuInput(int currentPage, int (*pageClick)(const Click&) = nullptr);

// The loop of a page's run once its screen is drawn: wait for input with the pointer shown,
// open the help box on CMD_HELP, and return the first page code that comes back.
template <class Page>
PageCode runPageLoop(Page& page) {
    for (;;) {
        mouseShow();
        const int r = page.handleInput();
        mouseHide();
        if (r == CMD_HELP) {
            page.showHelp();
        } else if (r != CMD_NONE) {
            return r;
        }
    }
}

}  // namespace tb
