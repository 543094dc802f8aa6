/*
 * Moves the position windowTop + cursorRow through a list, writing straight to the caller's two
 * variables through the references. Page moves shift the window by whole windows and leave the
 * cursor's row alone unless shortMove takes over near an end. The check for an empty list keeps
 * end from setting cursorRow to -1.
 */
#include "tui/list_window.h"

#include <algorithm>

namespace tb {

namespace {

// The short page's move towards one end: the window's top and the cursor's row at that end.
void shortMove(ShortPage shortPage, int32_t& cursorRow, int32_t& windowTop, int32_t endTop,
               int32_t endRow) {
    switch (shortPage) {
        case ShortPage::Stay:
            return;
        case ShortPage::ToEnd:
            break;
        case ShortPage::ToEndThenCursor:
            // Compared before windowTop is set below, so the cursor moves only if the window
            // already stood at the end.
            if (windowTop == endTop) cursorRow = endRow;
            break;
        case ShortPage::ToEndAndCursor:
            cursorRow = endRow;
            break;
    }
    windowTop = endTop;
}

}  // namespace

int32_t ListWindow::lastTop() const {
    // A list of 5 in 20 rows gives 0, not -15.
    return std::max(0, count - rows);
}

bool ListWindow::up() {
    if (cursorRow > 0) {
        --cursorRow;
    } else if (windowTop > 0) {
        --windowTop;
    } else {
        return false;
    }
    return true;
}

bool ListWindow::down() {
    if (windowTop + cursorRow + 1 >= count) return false;
    if (cursorRow < rows - 1) {
        ++cursorRow;
    } else {
        ++windowTop;
    }
    return true;
}

void ListWindow::home() {
    if (count == 0) return;
    windowTop = 0;
    cursorRow = 0;
}

void ListWindow::end() {
    if (count == 0) return;
    windowTop = lastTop();
    cursorRow = std::min(rows, count) - 1;
}

void ListWindow::pageUp(ShortPage shortPage) {
    if (count == 0) return;
    if (windowTop >= rows) {
        windowTop -= rows;
    } else {
        shortMove(shortPage, cursorRow, windowTop, 0, 0);
    }
}

void ListWindow::pageDown(ShortPage shortPage, int32_t wholeUntil) {
    if (count == 0) return;
    // With 20 rows and wholeUntil 30, top 10 goes to 30, while top 11 takes the short move.
    if (windowTop + rows <= wholeUntil) {
        windowTop += rows;
    } else {
        shortMove(shortPage, cursorRow, windowTop, lastTop(), std::min(rows, count) - 1);
    }
}

}  // namespace tb
