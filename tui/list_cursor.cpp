/*
 * Steps the entry at windowTop + cursorRow by one, moving the cursor inside the window first and
 * the window itself at its edge.
 */
#include "tui/list_cursor.h"

namespace tb {

bool stepCursorUp(int32_t& cursorRow, int32_t& windowTop) {
    if (cursorRow > 0) {
        --cursorRow;
    } else if (windowTop > 0) {
        --windowTop;
    } else {
        return false;
    }
    return true;
}

bool stepCursorDown(int32_t& cursorRow, int32_t& windowTop, int32_t rows, int32_t count) {
    // Zero-based: with 10 entries, entry 9 stops here, since 9 + 1 >= 10.
    if (windowTop + cursorRow + 1 >= count) return false;
    if (cursorRow < rows - 1) {
        ++cursorRow;
    } else {
        ++windowTop;
    }
    return true;
}

}  // namespace tb
