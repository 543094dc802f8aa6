// The lowest layer of the user interface: drawing straight into text page 0 of the current
// console, the three save pages, the hardware cursor, the keyboard and the mouse driver.
// Coordinates are column 0-79 and row 0-24; colours are (foreground, background).
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/console/note_queue.h"
#include "tui/keys.h"

namespace tb {

// Video.
void setTextMode();
void setCursorPos(int column, int row);
void showCursor();
void hideCursor();

// Output state: printing uses it and never moves it.
void setColor(int foreground, int background);
void gotoXY(int column, int row);
void clearScreen();
void copyScreenPage(int fromPage, int toPage);
// count cells of a row of page 0, character and attribute each, out of the screen and back; for
// a line that gives back what it covered.
void readCells(int column, int row, int count, uint8_t* cells);
void writeCells(int column, int row, int count, const uint8_t* cells);
void printText(const char* text);
// gotoXY, then printText.
void printAt(int column, int row, const char* text);
void printNum3(unsigned value);
void printNum4(unsigned value);
void printNum5(unsigned value);
void printNum6(uint32_t value);
void printSigned3(int8_t value);

// Mouse driver. Without a mouse every query gives 0 and show and hide do nothing.
int mouseReset();  // -1 when a mouse driver answered, 1 when none
void mouseShow();
void mouseHide();
int mouseColumn();
int mouseRow();
uint16_t mouseButtons();
int mousePresent();

// Keyboard.
bool keyWaiting();
uint8_t readChar();
KeyCode readKeyCode();
// As readKeyCode, but the note and track keys by their place on the keyboard: what the German
// layout types there, whatever the user's layout (see pianoKeyCode).
KeyCode readPianoKeyCode();

// A musical keyboard's note-ons (MIDI), read like keys: a wait for a key ends when one comes.
// Note-ons that arrive within CHORD_WINDOW of the first are played as one chord.
constexpr std::chrono::milliseconds CHORD_WINDOW{30};
bool noteWaiting();
bool readNote(NoteOn& note);

}  // namespace tb
