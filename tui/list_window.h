// The cursor of a list seen through a window of rows: the cursor's row in the window and the
// entry on the window's first row, as the page keeps them. The Sequence grid, the OrderList, the
// sample table and the directory browser move it alike; where their page keys differ, the rule
// is an argument.
#pragma once

#include <cstdint>

namespace tb {

// What PgUp or PgDn does when less than a whole window is left towards that end of the list.
enum class ShortPage {
    Stay,             // nothing
    ToEnd,            // the window goes to that end; the cursor keeps its row
    ToEndThenCursor,  // the window goes to that end; when it already was there, the cursor too
    ToEndAndCursor,   // window and cursor go to that end
};

struct ListWindow {
    int32_t& cursorRow;
    int32_t& windowTop;
    int32_t rows;   // rows of the window
    int32_t count;  // entries of the list; an empty list moves nothing

    // The window's top when it shows the list's last entries.
    int32_t lastTop() const;

    // One entry up; on the window's first row the window scrolls instead. False at the first
    // entry.
    bool up();
    // One entry down; on the window's last row the window scrolls instead. False at the last
    // entry.
    bool down();
    // The first entry, on the first row.
    void home();
    // The last entry, on the last row (or on its own row in a list shorter than the window).
    void end();
    // The window a whole window up, or as shortPage says when that would pass the first entry.
    void pageUp(ShortPage shortPage);
    // The window a whole window down when its top stays at or before wholeUntil, else as
    // shortPage says; wholeUntil is lastTop() but on pages that stop short of it.
    void pageDown(ShortPage shortPage, int32_t wholeUntil);
};

}  // namespace tb
