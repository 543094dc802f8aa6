#include "platform/frontend/terminal_screen.h"

#include "platform/console/console.h"

namespace tb {

std::vector<int> changedCells(const uint8_t* shown, const uint8_t* now) {
    std::vector<int> cells;
    for (int i = 0; i < SCREEN_COLUMNS * SCREEN_ROWS; ++i) {
        if (shown == nullptr || shown[2 * i] != now[2 * i] || shown[2 * i + 1] != now[2 * i + 1]) {
            cells.push_back(i);
        }
    }
    return cells;
}

namespace {

// The PC numbers its colours blue, green, red by bits; curses and ANSI order red, green, blue.
constexpr short ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA palette as the nearest entries of the 256-colour cube and grey ramp, so that brown
// is brown and the greys are the PC's greys.
constexpr short XTERM256_OF_PC[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                      240, 63, 83, 87, 203, 207, 227, 231};

}  // namespace

TerminalColours::TerminalColours(int colours, int colourPairs) {
    const bool full = colours >= 256 && colourPairs > 16 * 8;
    const bool sixteen = !full && colours >= 16 && colourPairs > 16 * 8;
    for (int attribute = 0; attribute < 256; ++attribute) {
        const int foreground = attribute & 0x0F;
        const int background = (attribute >> 4) & 0x07;
        blinkOf[attribute] = (attribute & 0x80) != 0;
        if (full || sixteen) {
            pairOf[attribute] = static_cast<short>(1 + background * 16 + foreground);
            boldOf[attribute] = false;
        } else {
            // 64 pairs hold 8 x 8 less pair 0, so grey on grey borrows its neighbour.
            int pair = 1 + background * 8 + (foreground & 7);
            if (pair >= colourPairs) pair = colourPairs - 1;
            pairOf[attribute] = static_cast<short>(pair < 1 ? 0 : pair);
            boldOf[attribute] = foreground >= 8;
        }
    }
    if (full || sixteen) {
        for (int background = 0; background < 8; ++background) {
            for (int foreground = 0; foreground < 16; ++foreground) {
                if (full) {
                    pairs.push_back({XTERM256_OF_PC[foreground], XTERM256_OF_PC[background]});
                } else {
                    pairs.push_back(
                        {static_cast<short>(ANSI_OF_PC[foreground & 7] + (foreground & 8)),
                         ANSI_OF_PC[background]});
                }
            }
        }
    } else {
        for (int background = 0; background < 8; ++background) {
            for (int foreground = 0; foreground < 8; ++foreground) {
                if (1 + background * 8 + foreground >= colourPairs) break;
                pairs.push_back({ANSI_OF_PC[foreground], ANSI_OF_PC[background]});
            }
        }
    }
}

}  // namespace tb
