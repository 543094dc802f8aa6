// The colour pairs the pages and their boxes are drawn in, named for what they show, for the
// code that draws and the tests that read the screen back. An attribute is background x 16 +
// foreground, as text memory holds it.
#pragma once

#include <cstdint>

#include "tui/screen.h"

namespace tb {

constexpr uint8_t colourPair(int foreground, int background) {
    return static_cast<uint8_t>(background * 16 + foreground);
}

enum Attribute : uint8_t {
    // White on blue: the templates, their lines and fixed labels; input fields.
    ATTR_TEMPLATE = colourPair(15, 1),
    // White on black: the key line on row 24.
    ATTR_KEY_LINE = colourPair(15, 0),
    // Light magenta on blue: the title cell " Tonebird 1.0 ".
    ATTR_TITLE = colourPair(13, 1),
    // White on magenta: the menu cell of the page that is showing.
    ATTR_MENU_CURRENT = colourPair(15, 5),
    // Light grey on blue: the other menu cells and the right-hand buttons.
    ATTR_MENU = colourPair(7, 1),
    // Magenta on light grey: the frame of a dialog box.
    ATTR_BOX_FRAME = colourPair(5, 7),
    // Black on light grey: the titles and texts of the boxes.
    ATTR_DIALOG = colourPair(0, 7),
    // The same pair as a list's highlight bar and the field under the cursor.
    ATTR_HIGHLIGHT = colourPair(0, 7),
    // Yellow on green: the boxes' buttons (Yes, No, Ok) and the drive buttons.
    ATTR_DIALOG_BUTTON = colourPair(14, 2),
    // Black: the emptied screen behind a box, and the screen at start-up.
    ATTR_BLACK = colourPair(0, 0),
    // Light grey on black: the screen the program leaves behind.
    ATTR_DOS = colourPair(7, 0),
    // Red on black: the emptied screen while a chosen drive is asked for.
    ATTR_DRIVE_CHECK = colourPair(4, 0),
    // Yellow on blue: the values the pages show and edit; the EDIT and play markers.
    ATTR_VALUE = colourPair(14, 1),
    // Green on blue: Step, position and slot numbers, the entry count.
    ATTR_NUMBER = colourPair(2, 1),
    // Light green on blue: the number of every fourth Step.
    ATTR_BEAT = colourPair(10, 1),
    // Light blue on blue: a Cell without a note.
    ATTR_EMPTY_CELL = colourPair(9, 1),
    // Yellow on black: the Cells of the marked block.
    ATTR_MARKED = colourPair(14, 0),
    // The same pair on row 24: what an undo or a redo did, until the next key.
    ATTR_HISTORY_WORD = colourPair(14, 0),
};

inline void setColor(Attribute attribute) {
    setColor(attribute & 15, attribute >> 4);
}

}  // namespace tb
