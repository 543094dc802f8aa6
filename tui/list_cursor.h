// The cursor of a list seen through a window of rows: the cursor's row in the window and the
// entry on the window's first row. The pages' tables and the directory browser move it alike.
#pragma once

#include <cstdint>

namespace tb {

// One entry up; on the window's first row the window scrolls instead. False at the first entry.
bool stepCursorUp(int32_t& cursorRow, int32_t& windowTop);

// One entry down among count entries in a window of rows rows; on its last row the window
// scrolls instead. False at the last entry.
bool stepCursorDown(int32_t& cursorRow, int32_t& windowTop, int32_t rows, int32_t count);

}  // namespace tb
