// What the terminal frontend draws, apart from ncurses: which cells changed, and how the 16 PC
// text colours become terminal colours.
#pragma once

#include <cstdint>
#include <vector>

namespace tb {

// Cell indexes (row * 80 + column) whose character or attribute differ between the page shown
// last and the page now; every cell when nothing has been shown yet.
std::vector<int> changedCells(const uint8_t* shown, const uint8_t* now);

// A colour pair for each PC attribute, for a terminal with so many colours and pairs.
struct TerminalColours {
    struct Pair {
        short foreground, background;
    };
    // Pair number per attribute and whether it needs bold (bright foreground on terminals
    // with eight colours) or blink (attribute bit 7, as mode 03h leaves it).
    short pairOf[256];
    bool boldOf[256];
    bool blinkOf[256];
    std::vector<Pair> pairs;  // pairs[n - 1] defines pair n

    TerminalColours(int colours, int colourPairs);
};

}  // namespace tb
