/*
 * Checks the moves of a scrolling list against a table of cases, without a screen. A list's state
 * is the index of its first visible entry and the cursor's row in the window, and their sum is the
 * selected entry. Each case sets both, makes one move through apply() and compares both
 * afterwards. The lists differ in window height and in what a page key does when less than a whole
 * window is left.
 */
#include "tui/list_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace tb {
namespace {

// The moves of the four windowed lists, with the arguments their pages give.
struct ListRules {
    int32_t rows;
    ShortPage pageUp;
    ShortPage pageDown;
    int32_t stopsShortBy;  // how far before lastTop whole windows down stop
};

// Page down first goes to the last window with the cursor row kept, and only a further press moves
// the cursor to the last row. With 64 entries lastTop is 48 and the limit 46: from 30 the window
// reaches 46, but from 31 it would reach 47 and goes to 48 instead.
constexpr ListRules SEQUENCE_GRID{16, ShortPage::ToEndThenCursor, ShortPage::ToEndThenCursor, 2};
// Paging down moves by whole windows or not at all: with 40 entries lastTop is 24, so from 16 the
// target 32 is too far and the window stays.
constexpr ListRules ORDER_LIST{16, ShortPage::ToEnd, ShortPage::Stay, 0};
// A short page moves window and cursor in one press: from 100 the target 116 is past 112, so the
// window stops there and the cursor goes to row 15.
constexpr ListRules SAMPLE_TABLE{16, ShortPage::ToEndAndCursor, ShortPage::ToEndAndCursor, 0};
// A short page stops at the end and keeps the cursor row: from 18 the target 36 is past 22, so the
// window goes to 22.
constexpr ListRules BROWSER{18, ShortPage::ToEnd, ShortPage::ToEnd, 0};

enum class Move { Home, End, PageUp, PageDown, Up, Down };

struct WindowCase {
    const char* name;
    ListRules rules;
    int32_t count;
    int32_t windowTop, cursorRow;  // before
    Move move;
    int32_t expectedTop, expectedRow;
};

void apply(ListWindow& window, const ListRules& rules, Move move) {
    switch (move) {
        case Move::Home:
            window.home();
            break;
        case Move::End:
            window.end();
            break;
        case Move::PageUp:
            window.pageUp(rules.pageUp);
            break;
        case Move::PageDown:
            // The limit is passed in for paging down alone; the other moves work with the window's
            // own bounds.
            window.pageDown(rules.pageDown, window.lastTop() - rules.stopsShortBy);
            break;
        case Move::Up:
            window.up();
            break;
        case Move::Down:
            window.down();
            break;
    }
}

TEST(ListWindow, EveryListMovesByItsOwnRule) {
    // Lists shorter than the window keep top 0, and End puts the cursor on the last entry, row 4
    // of 5, not on the window's last row. In an empty list both values stay 0.
    const std::vector<WindowCase> cases = {
        {"grid: End", SEQUENCE_GRID, 64, 5, 3, Move::End, 48, 15},
        {"grid: Home", SEQUENCE_GRID, 64, 40, 9, Move::Home, 0, 0},
        {"grid: PgDn from 30 by a whole window", SEQUENCE_GRID, 64, 30, 4, Move::PageDown, 46, 4},
        {"grid: PgDn from 31 stops at 48", SEQUENCE_GRID, 64, 31, 4, Move::PageDown, 48, 4},
        {"grid: PgDn at 48 takes the cursor down", SEQUENCE_GRID, 64, 48, 4, Move::PageDown, 48,
         15},
        {"grid: PgUp from 16 by a whole window", SEQUENCE_GRID, 64, 16, 4, Move::PageUp, 0, 4},
        {"grid: PgUp from 5 stops at 0", SEQUENCE_GRID, 64, 5, 4, Move::PageUp, 0, 4},
        {"grid: PgUp at 0 takes the cursor up", SEQUENCE_GRID, 64, 0, 4, Move::PageUp, 0, 0},
        {"grid: Down on Step 63 stays", SEQUENCE_GRID, 64, 48, 15, Move::Down, 48, 15},
        {"grid: Down on the last row scrolls", SEQUENCE_GRID, 64, 0, 15, Move::Down, 1, 15},
        {"grid: Up on the first row scrolls", SEQUENCE_GRID, 64, 7, 0, Move::Up, 6, 0},

        {"order list: End of 40", ORDER_LIST, 40, 0, 3, Move::End, 24, 15},
        {"order list: End of 5", ORDER_LIST, 5, 0, 0, Move::End, 0, 4},
        {"order list: PgDn by a whole window", ORDER_LIST, 40, 0, 3, Move::PageDown, 16, 3},
        {"order list: PgDn short of a window stays", ORDER_LIST, 40, 16, 3, Move::PageDown, 16, 3},
        {"order list: PgDn with 5 stays", ORDER_LIST, 5, 0, 2, Move::PageDown, 0, 2},
        {"order list: PgUp from 20", ORDER_LIST, 40, 20, 3, Move::PageUp, 4, 3},
        {"order list: PgUp from 10 stops at 0", ORDER_LIST, 40, 10, 3, Move::PageUp, 0, 3},
        {"order list: PgUp at 0 keeps the cursor", ORDER_LIST, 40, 0, 3, Move::PageUp, 0, 3},
        {"order list: Down on the terminator stays", ORDER_LIST, 5, 0, 4, Move::Down, 0, 4},

        {"sample table: End", SAMPLE_TABLE, 128, 0, 0, Move::End, 112, 15},
        {"sample table: PgDn to 112 keeps the row", SAMPLE_TABLE, 128, 96, 5, Move::PageDown, 112,
         5},
        {"sample table: PgDn from 100 to the last slot", SAMPLE_TABLE, 128, 100, 5, Move::PageDown,
         112, 15},
        {"sample table: PgUp from 16 keeps the row", SAMPLE_TABLE, 128, 16, 5, Move::PageUp, 0, 5},
        {"sample table: PgUp from 10 to slot 0", SAMPLE_TABLE, 128, 10, 5, Move::PageUp, 0, 0},

        {"browser: End of 40", BROWSER, 40, 0, 0, Move::End, 22, 17},
        {"browser: End of 5", BROWSER, 5, 0, 0, Move::End, 0, 4},
        {"browser: PgDn by a whole window", BROWSER, 40, 0, 2, Move::PageDown, 18, 2},
        {"browser: PgDn stops at the last window", BROWSER, 40, 18, 2, Move::PageDown, 22, 2},
        {"browser: PgDn with 5 stays", BROWSER, 5, 0, 2, Move::PageDown, 0, 2},
        {"browser: PgUp stops at 0", BROWSER, 40, 4, 2, Move::PageUp, 0, 2},
        {"browser: End of an empty list", BROWSER, 0, 0, 0, Move::End, 0, 0},
        {"browser: PgDn in an empty list", BROWSER, 0, 0, 0, Move::PageDown, 0, 0},
        {"browser: Down in an empty list", BROWSER, 0, 0, 0, Move::Down, 0, 0},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t top = c.windowTop;
        int32_t row = c.cursorRow;
        // The window changes top and row themselves, which is why they are compared afterwards. It
        // takes the row first, while the cases list the top first.
        ListWindow window{row, top, c.rules.rows, c.count};
        apply(window, c.rules, c.move);
        EXPECT_EQ(top, c.expectedTop);
        EXPECT_EQ(row, c.expectedRow);
    }
}

}  // namespace
}  // namespace tb
