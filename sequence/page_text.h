// A small drawing helper the Sequence page's files share.
#pragma once

#include <cstdint>

#include "tui/screen.h"

namespace tb {

inline void printNumAt(int column, int row, unsigned value) {
    gotoXY(column, row);
    printNum3(value);
}

}  // namespace tb
