/*
 * Prints by writing character and attribute pairs straight into the current console's text memory,
 * using one shared output state. setColor and gotoXY fill that state and putCells reads it;
 * printing does not advance it, so a second printText without a gotoXY overwrites the first. The
 * hardware cursor is separate, and gotoXY does not move it. Keyboard and note calls pass straight
 * to the console, while the mouse queries depend on the flag that mouseReset sets.
 */
#include "tui/screen.h"

#include <cstring>

#include "platform/console/console.h"
#include "platform/console/keystroke.h"

namespace tb {

namespace {

// The output state of the print operations, as the program's text module keeps it.
struct OutputState {
    int column = 0;
    int row = 0;
    uint8_t attribute = 0x07;
};

OutputState output;
int mouseDriverPresent = 0;

constexpr uint8_t CURSOR_START_SHOWN = 0x10;
constexpr uint8_t CURSOR_START_HIDDEN = 0x20;  // the disable bit
constexpr uint8_t CURSOR_END = 0x0E;

// Writes cells from the output position on without leaving the text memory: a text that runs
// past column 79 goes on in the next row, as it does on the PC.
void putCells(const uint8_t* codes, size_t count) {
    Console& screen = console();
    // Two bytes a cell, 80 cells a row: column 2 of row 1 is at 164.
    size_t offset = static_cast<size_t>(output.row) * 160 + static_cast<size_t>(output.column) * 2;
    for (size_t i = 0; i < count && offset + 1 < sizeof screen.textMemory; ++i, offset += 2) {
        screen.textMemory[offset] = codes[i];
        screen.textMemory[offset + 1] = output.attribute;
    }
}

// Prints leading zeros, one digit for each power of ten from firstDivisor down: 42 with 100 gives
// "042", and 1234 with 100 gives "<34". The six digits hold a firstDivisor of up to 100000.
void printDigits(uint32_t value, uint32_t firstDivisor) {
    uint8_t digits[6];
    size_t count = 0;
    for (uint32_t divisor = firstDivisor; divisor > 0; divisor /= 10) {
        // A value at or above the range shows a character beyond "9" in the first cell, as the
        // division gives it.
        digits[count++] = static_cast<uint8_t>('0' + value / divisor);
        value %= divisor;
    }
    putCells(digits, count);
}

}  // namespace

void setTextMode() {
    console().setVideoMode(0x03);
    // Colour and position set before the mode change are lost, so callers set them afterwards.
    output = OutputState{};
}

void setCursorPos(int column, int row) {
    console().setCursorPosition(column, row);
}
void showCursor() {
    console().setCursorShape(CURSOR_START_SHOWN, CURSOR_END);
}
void hideCursor() {
    console().setCursorShape(CURSOR_START_HIDDEN, CURSOR_END);
}

void setColor(int foreground, int background) {
    // Background in the high four bits, foreground in the low four: 15 on 1 gives 0x1F.
    output.attribute = static_cast<uint8_t>(background * 16 + foreground);
}

void gotoXY(int column, int row) {
    output.column = column;
    output.row = row;
}

void clearScreen() {
    uint8_t* page = console().textMemory;
    for (int i = 0; i < SCREEN_CELL_BYTES; i += 2) {
        // Cells are cleared to character 0, not to a blank, which matters to code that reads them
        // back.
        page[i] = 0;
        page[i + 1] = output.attribute;
    }
}

void copyScreenPage(int fromPage, int toPage) {
    uint8_t* memory = console().textMemory;
    std::memmove(memory + toPage * SCREEN_PAGE_SIZE, memory + fromPage * SCREEN_PAGE_SIZE,
                 SCREEN_CELL_BYTES);
}

void readCells(int column, int row, int count, uint8_t* cells) {
    // cells needs count * 2 bytes, and nothing here limits count to the end of the row.
    std::memcpy(cells, console().cell(0, column, row), size_t(count) * 2);
}

void writeCells(int column, int row, int count, const uint8_t* cells) {
    std::memcpy(console().cell(0, column, row), cells, size_t(count) * 2);
}

void printText(const char* text) {
    putCells(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

void printAt(int column, int row, const char* text) {
    gotoXY(column, row);
    printText(text);
}

void printNum3(unsigned value) {
    printDigits(value, 100);
}
void printNum4(unsigned value) {
    printDigits(value, 1000);
}
void printNum5(unsigned value) {
    printDigits(value, 10000);
}
void printNum6(uint32_t value) {
    printDigits(value, 100000);
}

void printSigned3(int8_t value) {
    uint8_t byte = static_cast<uint8_t>(value);
    // -5 is byte 251 and prints 256 - 251 as "-005"; -128 prints "-128", which negating within
    // int8_t could not give.
    bool negative = (byte & 0x80) != 0;
    uint8_t sign = negative ? '-' : '+';
    putCells(&sign, 1);
    int column = output.column;
    // The digits go one cell right of the sign; the column is put back afterwards because printing
    // must not move the position.
    ++output.column;
    printDigits(negative ? 256u - byte : byte, 100);
    output.column = column;
}

int mouseReset() {
    // Until this has found a driver the flag is 0, so showing, hiding and the queries do nothing
    // before the first mouseReset.
    mouseDriverPresent = console().mouseReset() == -1 ? 1 : 0;
    return mouseDriverPresent ? -1 : 1;
}

void mouseShow() {
    if (mouseDriverPresent) console().mouseShow();
}

void mouseHide() {
    if (mouseDriverPresent) console().mouseHide();
}

// 0 is also a real column, so only mousePresent tells a missing driver from a mouse at the left
// edge.
int mouseColumn() {
    return mouseDriverPresent ? console().mouseColumn() : 0;
}
int mouseRow() {
    return mouseDriverPresent ? console().mouseRow() : 0;
}
uint16_t mouseButtons() {
    return mouseDriverPresent ? console().mouseButtons() : 0;
}
int mousePresent() {
    return mouseDriverPresent;
}

bool keyWaiting() {
    return console().keyWaiting();
}
uint8_t readChar() {
    return console().readChar();
}
KeyCode readKeyCode() {
    return console().readKeyCode();
}
KeyCode readPianoKeyCode() {
    return pianoKeyCode(console().readKeystroke());
}
bool noteWaiting() {
    return console().noteWaiting();
}
bool readNote(NoteOn& note) {
    return console().readNote(note);
}

}  // namespace tb
