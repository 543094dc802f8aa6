/*
 * Draws the modal boxes and runs their waits for an answer. openBox saves the screen and paints
 * the panel with its texts, the box adds its buttons, and a loop around waitKeyOrClick runs until
 * a key or a button hit settles it. The mouse pointer is shown only for that wait and hidden
 * before the saved page is copied back. askNumber differs: it leaves the screen around its panel
 * standing and gives the wait to a byte field.
 */
#include "tui/dialogs.h"

#include <cstring>

#include "tui/click.h"
#include "tui/colours.h"
#include "tui/cp437.h"
#include "tui/screen.h"

namespace tb {

namespace {

// A save page holds one screen, so two boxes that are open together need different pages. A second
// box on the same page would overwrite the picture that the first has to put back.
constexpr int BOX_SAVE_PAGE = 3;
constexpr int HELP_SAVE_PAGE = 1;
constexpr int PROMPT_SAVE_PAGE = 1;

constexpr const char* YES_BUTTON = "   Yes    ";
constexpr const char* NO_BUTTON = "    No    ";
constexpr const char* OK_BUTTON = "    Ok    ";
constexpr int BUTTON_WIDTH = 10;

// Steps common to every box: save, empty the screen, frame, title and text lines.
void openBox(int savePage, int column, int row, int width, int height, const char* title,
             std::initializer_list<const char*> lines, int textColumn, int firstTextRow) {
    // The copy has to come before clearScreen, which wipes the visible page.
    copyScreenPage(0, savePage);
    setColor(ATTR_BLACK);
    clearScreen();
    drawBox(column, row, width, height);
    setColor(ATTR_DIALOG);
    printAt(textColumn, row + 1, title);
    int textRow = firstTextRow;
    // Each line takes one row even when it is empty. In the ten-row box at row 7 the title is on
    // row 8, four lines fill rows 10 to 13 and the bottom edge is row 16, which leaves row 15 for
    // the button.
    for (const char* line : lines) printAt(textColumn, textRow++, line);
}

void drawButton(int column, int row, const char* text) {
    setColor(ATTR_DIALOG_BUTTON);
    printAt(column, row, text);
}

bool hitsButton(const Click& click, int column, int row) {
    // Both ends count: a button at column 35 covers columns 35 to 44.
    return click.hits(row, column, column + BUTTON_WIDTH - 1);
}

}  // namespace

uint8_t readAnswerKey() {
    uint8_t c = readChar();
    if (c == 0) {
        readChar();
        return 0;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    return c;
}

void drawBox(int column, int row, int width, int height) {
    // Below two columns or rows there is no room for two separate edges, so nothing is drawn.
    if (width < 2 || height < 2) return;
    setColor(ATTR_BOX_FRAME);
    char line[81];
    // The cap keeps the terminator inside the buffer: at width 80 it lands in line[80], the last
    // element.
    width = width > 80 ? 80 : width;
    for (int r = 0; r < height; ++r) {
        // Half blocks fill only the outer half of the top and bottom rows with the frame colour,
        // which makes those edges thin. The full blocks are set after the fill, so the corners
        // belong to the sides.
        uint8_t fill = r == 0 ? UPPER_HALF_BLOCK : r == height - 1 ? LOWER_HALF_BLOCK : ' ';
        std::memset(line, fill, static_cast<size_t>(width));
        line[0] = static_cast<char>(FULL_BLOCK);
        line[width - 1] = static_cast<char>(FULL_BLOCK);
        line[width] = 0;
        printAt(column, row + r, line);
    }
}

void showMessage(const char* line1, const char* line2, const char* line3, const char* line4) {
    openBox(BOX_SAVE_PAGE, 20, 7, 40, 10, "ATTENTION !!!", {line1, line2, line3, line4}, 22, 10);
    drawButton(35, 15, OK_BUTTON);
    mouseShow();
    for (;;) {
        Click click;
        if (waitKeyOrClick(click)) {
            uint8_t c = readAnswerKey();
            // A key without a character arrives here as 0 and matches neither, so the box stays
            // open.
            if (c == CHAR_ENTER || c == CHAR_ESC) break;
        } else if (hitsButton(click, 35, 15)) {
            break;
        }
    }
    mouseHide();
    copyScreenPage(BOX_SAVE_PAGE, 0);
}

int waitYesNo(int yesColumn, int noColumn, int buttonRow) {
    drawButton(yesColumn, buttonRow, YES_BUTTON);
    drawButton(noColumn, buttonRow, NO_BUTTON);
    mouseShow();
    int answer = -1;
    // Every other key, Enter included, leaves answer at -1 and the wait goes on; a question is not
    // confirmed by Enter as a message is.
    while (answer < 0) {
        Click click;
        if (waitKeyOrClick(click)) {
            uint8_t c = readAnswerKey();
            if (c == 'Y' || c == 'J') answer = 1;
            if (c == 'N' || c == CHAR_ESC) answer = 0;
        } else if (hitsButton(click, yesColumn, buttonRow)) {
            answer = 1;
        } else if (hitsButton(click, noColumn, buttonRow)) {
            answer = 0;
        }
    }
    mouseHide();
    return answer;
}

int askYesNo(const char* line1, const char* line2, const char* line3, const char* line4) {
    openBox(BOX_SAVE_PAGE, 20, 7, 40, 10, "ATTENTION !!!", {line1, line2, line3, line4}, 22, 10);
    int answer = waitYesNo(27, 43, 15);
    copyScreenPage(BOX_SAVE_PAGE, 0);
    return answer;
}

int askNumber(const char* question, const char* label, int fieldColumn, uint8_t& value, int low,
              int high, RangeEsc esc) {
    copyScreenPage(0, PROMPT_SAVE_PAGE);
    drawBox(20, 10, 40, 5);
    setColor(ATTR_DIALOG);
    printAt(22, 11, question);
    printAt(22, 13, label);
    // The field writes to the caller's value directly and restores it on Esc, so the result needs
    // no copying here.
    const int confirmed = rangedByteField(fieldColumn, 13, value, low, high, esc);
    copyScreenPage(PROMPT_SAVE_PAGE, 0);
    return confirmed;
}

int confirmExit() {
    openBox(BOX_SAVE_PAGE, 15, 7, 50, 8, "Exit Program",
            {"Do  You  really  want  to  end  this  session?",
             "All  changes since last saving will be erased!"},
            17, 10);
    int answer = waitYesNo(27, 43, 13);
    if (answer == 0) copyScreenPage(BOX_SAVE_PAGE, 0);
    return answer;
}

void showAbout() {
    openBox(BOX_SAVE_PAGE, 20, 5, 40, 15, "Information about Tonebird",
            {"Version           : 1.0", "Date              : 31.10.1995",
             "Program           : Tonebird team", "Sound driver      : Tonebird team",
             "Screen design     : Tonebird team", "Linux port        : Tonebird team",
             "Testing           : our first users", "Thanks to         : all who tried it",
             "Optimized for the 80486 processor"},
            22, 8);
    drawButton(35, 18, OK_BUTTON);
    mouseShow();
    for (;;) {
        Click click;
        if (waitKeyOrClick(click, ReleaseWait::WhileLeftOnly)) {
            // Whatever the key is, it closes the box. It still has to be read in full, or its scan
            // code would be left for the next reader.
            readAnswerKey();
            break;
        }
        if (hitsButton(click, 35, 18)) break;
    }
    mouseHide();
    copyScreenPage(BOX_SAVE_PAGE, 0);
}

// box.lines does not own its array, so the array behind it must live until this call returns.
void showHelpBox(const HelpBox& box) {
    openBox(HELP_SAVE_PAGE, box.column, box.row, box.width, box.height, box.title, box.lines,
            box.column + 2, box.row + 3);
    drawButton(box.okColumn, box.okRow, OK_BUTTON);
    mouseShow();
    for (;;) {
        Click click;
        if (waitKeyOrClick(click, ReleaseWait::WhileLeftOnly)) {
            if (box.keyRead == HelpKeyRead::KeyCode) {
                readKeyCode();
            } else if (readChar() == 0) {
                readChar();
            }
            break;
        }
        if (hitsButton(click, box.okColumn, box.okRow)) break;
    }
    mouseHide();
    copyScreenPage(HELP_SAVE_PAGE, 0);
}

}  // namespace tb
