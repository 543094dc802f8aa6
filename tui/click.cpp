/*
 * Turns mouse polling into a Click whose press and release cells can be tested against areas of
 * the screen. The wait loop looks for a key before the mouse on each round and leaves that key
 * unread.
 */
#include "tui/click.h"

#include "tui/screen.h"

namespace tb {

bool spanHit(int low, int high, int pressColumn, int releaseColumn) {
    auto inside = [&](int column) {
        uint8_t c = static_cast<uint8_t>(column);
        return c >= static_cast<uint8_t>(low) && c <= static_cast<uint8_t>(high);
    };
    return inside(pressColumn) && inside(releaseColumn);
}

bool Click::hits(int row, int low, int high) const {
    return pressRow == row && releaseRow == row && spanHit(low, high, pressColumn, releaseColumn);
}

bool takeClick(Click& click, ReleaseWait wait) {
    if (mouseButtons() != 1) return false;
    click.pressColumn = mouseColumn();
    click.pressRow = mouseRow();
    if (wait == ReleaseWait::WhileLeftOnly) {
        while (mouseButtons() == 1) {
        }
    } else {
        // A state with bit 15 set is negative as a signed 16-bit value, so 0xFFFF ends this wait
        // just as 0 does.
        while (static_cast<int16_t>(mouseButtons()) > 0) {
        }
    }
    click.releaseColumn = mouseColumn();
    click.releaseRow = mouseRow();
    return true;
}

bool waitKeyOrClick(Click& click, ReleaseWait wait) {
    for (;;) {
        if (keyWaiting()) return true;
        if (takeClick(click, wait)) return false;
    }
}

}  // namespace tb
