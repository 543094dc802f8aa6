// The menu bar of rows 0-2 with the title cell, and the page switching that the menu bar and
// the function keys offer on every page. The shell and the four pages share it.
#pragma once

#include <span>

#include "menu/page_code.h"
#include "tui/click.h"
#include "tui/keys.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

// Rows 0 and 1 of every page template, in the current colour.
void drawMenuFrame();
// Row 2, the double rule under the menu cells, in the current colour: the menu's lines meet it
// from above, the page's lines below it (columns 1-78) from below, each in its joint.
void drawMenuUnderline(std::span<const int> linesBelow);
// The same for the pages whose body has only the right-hand column of buttons below the menu
// cells (File, Song, Samples).
void drawMenuUnderline();
// The title cell and the menu cells of row 1, the cell of currentPage marked.
void drawMenuBar(int currentPage);

// F1-F4 to the other pages, Alt+X to the exit request, F12 to the page's help; else CMD_NONE.
int menuKeyCommand(KeyCode key, int currentPage);
// A click on the title, on another page's menu cell or on the Help cell; else CMD_NONE.
int menuClickCommand(const Click& click, int currentPage);

// A page's wait for input with the pointer shown. CMD_HELP opens the page's help box, which
// puts the screen back as it was, and comes back as CMD_NONE: the page draws and waits again.
template <class Page>
int takePageInput(Page& page) {
    mouseShow();
    const int code = page.handleInput();
    mouseHide();
    if (code != CMD_HELP) return code;
    page.showHelp();
    return CMD_NONE;
}

}  // namespace tb
