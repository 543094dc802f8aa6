// Input fields in white on blue, edited where the page shows the value. Each returns 1 when
// confirmed with Enter and 0 when left with Esc, which changes nothing.
#pragma once

#include <cstdint>

namespace tb {

// The longest text a line editor takes.
constexpr int EDIT_WIDTH_MAX = 83;

// A byte as three digits that shift in from the right; firstKey is a digit already typed, or 0.
int numField(int column, int row, uint8_t& value, char firstKey);
// Line editors on a NUL-terminated text of at most width characters; text must have room for
// width + 1 bytes. numberEdit takes only "0"-"9" and "-".
int numberEdit(int column, int row, char* text, int width);
int textEdit(int column, int row, char* text, int width);
// A value 0-255 in a three-character numberEdit, opened again until the value fits.
int byteField(int column, int row, uint8_t& value);

}  // namespace tb
