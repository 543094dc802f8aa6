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

// What Esc does in a byteField that asks for a value in a range, once a value outside it was
// refused.
enum class RangeEsc {
    Leaves,       // Esc leaves at once
    OnlyInRange,  // Esc leaves only while the field holds a value inside the range
};
// byteField opened again until it is confirmed with a value in low..high (1), or left with Esc
// as esc says (0). value changes only when 1 is returned.
int rangedByteField(int column, int row, uint8_t& value, int low, int high, RangeEsc esc);
// The same with numField, for a value 0..high; firstKey starts only the first opening.
int rangedNumField(int column, int row, uint8_t& value, char firstKey, int high, RangeEsc esc);

}  // namespace tb
