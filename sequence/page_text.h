// Small drawing and field helpers the Sequence page's files share.
#pragma once

#include <cstdint>

#include "tui/fields.h"
#include "tui/screen.h"

namespace tb {

inline void printNumAt(int column, int row, unsigned value) {
    gotoXY(column, row);
    printNum3(value);
}

// The byte field opened again for as long as it ends, confirmed or left, on a value outside
// low..high. 1 when it was confirmed with a value inside.
inline int rangedField(int column, int row, uint8_t& value, int low, int high) {
    int confirmed = 0;
    do {
        confirmed = byteField(column, row, value);
    } while (value < low || value > high);
    return confirmed;
}

}  // namespace tb
