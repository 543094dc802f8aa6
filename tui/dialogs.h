// The dialog kit: the framed panel and the modal boxes. Every box saves the visible screen in
// a save page, empties the screen, draws itself, waits for its answer and puts the screen back.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "tui/fields.h"

namespace tb {

// A key read with readChar, upper-cased for a-z. A key without a character comes as 0 and its
// scan code; both bytes are taken here so that a scan code is never mistaken for an answer
// (Alt+2 gives the scan code of "y"). Such a key gives 0.
uint8_t readAnswerKey();

// A light grey panel with a thin magenta frame, columns column..column + width - 1.
void drawBox(int column, int row, int width, int height);

// "ATTENTION !!!" with four lines (empty ones print nothing) and Ok; Enter or Esc close it.
void showMessage(const char* line1, const char* line2, const char* line3, const char* line4);
// The same with Yes and No: 1 for yes (Y, J), 0 for no (N, Esc).
int askYesNo(const char* line1, const char* line2, const char* line3, const char* line4);
// Yes and No on buttonRow at the two columns, in the dialogs' button colours, and the wait for
// the answer: Y or J, N or Esc (read with readChar), or a click on a button. 1 for yes. The
// caller has drawn the rest of its dialog.
int waitYesNo(int yesColumn, int noColumn, int buttonRow);
// A prompt of two lines on its own panel (columns 20-59, rows 10-14), the screen behind it saved
// in page 1 and given back: question on row 11, label on row 13 with the byte field at
// fieldColumn. 1 when a value in low..high was confirmed, which is then in value; Esc as esc says.
int askNumber(const char* question, const char* label, int fieldColumn, uint8_t& value, int low,
              int high, RangeEsc esc);
// "Exit Program": 1 for yes, which leaves the box on screen for the shell to clear.
int confirmExit();
void showAbout();

// How a help box consumes the key that closes it.
enum class HelpKeyRead { KeyCode, Char };

struct HelpBox {
    const char* title;
    std::initializer_list<const char*> lines;  // from the fourth row of the box on
    int column, row, width, height;            // the frame
    int okColumn, okRow;
    HelpKeyRead keyRead = HelpKeyRead::KeyCode;
};

// The common form of the pages' help boxes, saved in page 1.
void showHelpBox(const HelpBox& box);

}  // namespace tb
