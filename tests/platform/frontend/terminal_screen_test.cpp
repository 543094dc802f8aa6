/*
 * Checks which cells are sent to a terminal and how the 256 PC attributes become colour pairs on
 * terminals with 256, 16 and 8 colours. TerminalColours is built once per kind of terminal and
 * then read as tables indexed by attribute.
 */
#include "platform/frontend/terminal_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/console/console.h"

namespace tb {
namespace {

TEST(TerminalScreen, OnlyChangedCellsAreSent) {
    // A cell is a character byte and then an attribute byte, so byte 2 * 81 + 1 belongs to cell
    // 81, which is row 1 * 80 + column 1.
    std::vector<uint8_t> shown(SCREEN_CELL_BYTES, 0), now(SCREEN_CELL_BYTES, 0);
    EXPECT_EQ(changedCells(nullptr, now.data()).size(), 2000u) << "first time: everything";
    EXPECT_TRUE(changedCells(shown.data(), now.data()).empty());
    now[0] = 'A';                    // character of cell 0
    now[2 * 81 + 1] = 0x1F;          // attribute alone of cell (1, 1)
    now[SCREEN_CELL_BYTES - 1] = 7;  // attribute of the last cell
    EXPECT_EQ(changedCells(shown.data(), now.data()), (std::vector<int>{0, 81, 1999}));
}

TEST(TerminalScreen, ColoursOn256ColourTerminalsAreTheVgaPalette) {
    const TerminalColours colours(256, 65536);
    // Pair numbers start at 1, as curses keeps pair 0 for itself, so the index is one lower.
    const auto pair = [&](uint8_t attribute) {
        return colours.pairs[colours.pairOf[attribute] - 1];
    };
    // Colours from 16 up form a cube, 16 + 36r + 6g + b with steps 0 to 5: brown is 16 + 36 * 3 +
    // 6 = 130, blue 16 + 3 = 19.
    EXPECT_EQ(pair(0x1F).foreground, 231);  // white on blue: the page templates
    EXPECT_EQ(pair(0x1F).background, 19);
    EXPECT_EQ(pair(0x1D).foreground, 207);  // light magenta: the title
    EXPECT_EQ(pair(0x06).foreground, 130) << "brown, not yellow";
    EXPECT_EQ(pair(0x07).foreground, 248);
    EXPECT_FALSE(colours.boldOf[0x1F]);
    EXPECT_TRUE(colours.blinkOf[0x9F]);
    EXPECT_EQ(colours.pairOf[0x9F], colours.pairOf[0x1F]) << "bit 7 blinks, background stays";
}

// The PC numbers blue 1 and red 4, curses the other way round; green is 2 in both.
TEST(TerminalScreen, SixteenAndEightColourTerminals) {
    const TerminalColours sixteen(16, 256);
    const auto& title = sixteen.pairs[sixteen.pairOf[0x1D] - 1];
    EXPECT_EQ(title.foreground, 8 + 5);  // bright magenta
    EXPECT_EQ(title.background, 4);      // curses blue
    EXPECT_EQ(sixteen.pairs[sixteen.pairOf[0x26] - 1].background, 2) << "green";
    EXPECT_EQ(sixteen.pairs[sixteen.pairOf[0x41] - 1].background, 1) << "red";

    const TerminalColours eight(8, 64);
    const auto& bright = eight.pairs[eight.pairOf[0x1E] - 1];
    EXPECT_EQ(bright.foreground, 3);  // yellow is bold brown
    EXPECT_TRUE(eight.boldOf[0x1E]);
    EXPECT_FALSE(eight.boldOf[0x16]);
    // Pairs 1 to 63 are one fewer than the 8 x 8 combinations, so not every combination can have
    // its own.
    for (int attribute = 0; attribute < 256; ++attribute) {
        ASSERT_GE(eight.pairOf[attribute], 1);
        ASSERT_LT(eight.pairOf[attribute], 64) << "attribute " << attribute;
    }
}

}  // namespace
}  // namespace tb
