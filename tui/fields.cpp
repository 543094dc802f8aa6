/*
 * Edits numbers and text in place on the screen. Two loops redraw a field and read keys until
 * Enter gives 1 or Esc gives 0: lineEdit works like a text line with a cursor, numField shifts
 * digits through three fixed places. byteField puts a byte's range check on top of lineEdit, and
 * the ranged fields reopen either kind until the value suits the caller's limits. The caller's
 * variable is written only after Enter, except that a ranged field may put the old value back.
 */
#include "tui/fields.h"

#include <cstring>

#include "tui/colours.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace tb {

namespace {

bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool acceptsNumber(uint8_t c) {
    return isDigit(c) || c == '-';
}
bool acceptsText(uint8_t) {
    return true;
}

// Works on a copy padded with blanks to the full width, so Esc leaves text untouched. length
// counts the cells that belong to the text, and the cells from there on are blank. text must have
// room for width + 1 characters.
int lineEdit(int column, int row, char* text, int width, bool (*accepts)(uint8_t)) {
    if (width < 1) return 0;
    if (width > EDIT_WIDTH_MAX) width = EDIT_WIDTH_MAX;
    char buffer[EDIT_WIDTH_MAX + 1];
    std::memset(buffer, ' ', static_cast<size_t>(width));
    buffer[width] = 0;
    int length = static_cast<int>(strnlen(text, static_cast<size_t>(width)));
    std::memcpy(buffer, text, static_cast<size_t>(length));
    int position = 0;
    showCursor();
    int result = -1;
    while (result < 0) {
        setColor(ATTR_TEMPLATE);
        gotoXY(column, row);
        printText(buffer);
        setCursorPos(column + position, row);
        uint8_t c = readChar();
        if (c == 0) {
            switch (readChar()) {
                case SCAN_HOME:
                    position = 0;
                    break;
                case SCAN_LEFT:
                    if (position > 0) --position;
                    break;
                case SCAN_RIGHT:
                    if (position < width - 1) ++position;
                    break;
                case SCAN_END:
                    // In a full field this is one cell past the last, where neither Delete nor
                    // typing has any effect.
                    position = length;
                    break;
                case SCAN_DELETE:
                    if (length > position) {
                        std::memmove(buffer + position, buffer + position + 1,
                                     static_cast<size_t>(width - position - 1));
                        buffer[width - 1] = ' ';
                        --length;
                    }
                    break;
                default:
                    break;
            }
        } else if (c == CHAR_BACKSPACE) {
            if (position > 0) {
                --position;
                std::memmove(buffer + position, buffer + position + 1,
                             static_cast<size_t>(width - position - 1));
                buffer[width - 1] = ' ';
                // The cursor can stand in the blanks behind the text; deleting a blank there does
                // not shorten it.
                if (length > position) --length;
            }
        } else if (c == CHAR_ENTER) {
            result = 1;
        } else if (c == CHAR_ESC) {
            result = 0;
        } else if (accepts(c) && length < width && position < width) {
            // length is below width here, so the cell pushed out at the right end is a blank.
            std::memmove(buffer + position + 1, buffer + position,
                         static_cast<size_t>(width - position - 1));
            buffer[position] = static_cast<char>(c);
            bool inside = length > position;
            ++position;
            // Typing behind the text takes the blanks between into it: with length 2 and position
            // 4 the new length is 5.
            length = inside ? length + 1 : position;
        }
    }
    hideCursor();
    if (result == 1) {
        std::memcpy(text, buffer, static_cast<size_t>(length));
        text[length] = 0;
    }
    return result;
}

// Leading blanks, an optional sign, then digits up to the first non-digit; no digits give 0.
int decimalValue(const char* text) {
    while (*text == ' ') ++text;
    // The sign is noted before it is skipped. A minus further on ends the number, so "1-2" gives
    // 1.
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int value = 0;
    // The bound keeps a long run of digits from overflowing: the largest result is 999999.
    for (; isDigit(static_cast<uint8_t>(*text)) && value < 100000; ++text)
        value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

}  // namespace

int numField(int column, int row, uint8_t& value, char firstKey) {
    char digits[4];
    // The key that opened the field counts as its first digit and pushes the hundreds out: value
    // 12 with '5' opens as "125". A firstKey of 0 shows the value as it stands.
    if (firstKey != 0) {
        digits[0] = static_cast<char>('0' + value / 10 % 10);
        digits[1] = static_cast<char>('0' + value % 10);
        digits[2] = firstKey;
    } else {
        digits[0] = static_cast<char>('0' + value / 100);
        digits[1] = static_cast<char>('0' + value / 10 % 10);
        digits[2] = static_cast<char>('0' + value % 10);
    }
    digits[3] = 0;
    setCursorPos(column, row);
    showCursor();
    setColor(ATTR_TEMPLATE);
    int result = -1;
    int confirmed = 0;
    while (result < 0) {
        gotoXY(column, row);
        printText(digits);
        uint8_t c = readChar();
        if (c == 0) {
            // A key without a character: its scan code is no digit typed.
            readChar();
        } else if (isDigit(c)) {
            // Digits enter from the right and the leftmost drops out, so "012" becomes "125" after
            // a 5.
            digits[0] = digits[1];
            digits[1] = digits[2];
            digits[2] = static_cast<char>(c);
        } else if (c == CHAR_ENTER) {
            int v = decimalValue(digits);
            // From 256 to 999 Enter does nothing, and the digits stay for further typing.
            if (v >= 0 && v <= 255) {
                confirmed = v;
                result = 1;
            }
        } else if (c == CHAR_ESC) {
            result = 0;
        }
    }
    hideCursor();
    if (result == 1) value = static_cast<uint8_t>(confirmed);
    return result;
}

int numberEdit(int column, int row, char* text, int width) {
    return lineEdit(column, row, text, width, acceptsNumber);
}

int textEdit(int column, int row, char* text, int width) {
    return lineEdit(column, row, text, width, acceptsText);
}

int byteField(int column, int row, uint8_t& value) {
    char text[4];
    int length = 0;
    // Leading zeros are left out, so 7 opens as "7" and 105 as "105".
    if (value >= 100) text[length++] = static_cast<char>('0' + value / 100);
    if (value >= 10) text[length++] = static_cast<char>('0' + value / 10 % 10);
    text[length++] = static_cast<char>('0' + value % 10);
    text[length] = 0;
    for (;;) {
        if (numberEdit(column, row, text, 3) == 0) return 0;
        int v = decimalValue(text);
        // A number outside a byte, such as 300 or -5, opens the editor again with the text as it
        // was confirmed. An emptied field counts as 0 and is accepted.
        if (v >= 0 && v <= 255) {
            value = static_cast<uint8_t>(v);
            return 1;
        }
    }
}

namespace {

// A field opened again, as open(value, opening) does, until it ends as rangedByteField says.
template <class Open>
int openUntilInRange(uint8_t& value, int low, int high, RangeEsc esc, Open open) {
    // A confirmed value outside the limits is already stored when the field reopens, so the
    // starting value is kept for Esc. With limits 1 to 64 and a start of 10, confirming 200
    // reopens the field on 200, and Esc under RangeEsc::Leaves brings back 10.
    const uint8_t old = value;
    auto inRange = [&] { return value >= low && value <= high; };
    for (int opening = 0;; ++opening) {
        const int confirmed = open(value, opening);
        if (confirmed == 1 && inRange()) return 1;
        // Without Leaves, Esc is ignored while the stored value is out of range, and the field
        // opens again.
        if (confirmed == 0 && (esc == RangeEsc::Leaves || inRange())) {
            value = old;
            return 0;
        }
    }
}

}  // namespace

int rangedByteField(int column, int row, uint8_t& value, int low, int high, RangeEsc esc) {
    return openUntilInRange(value, low, high, esc,
                            [&](uint8_t& v, int) { return byteField(column, row, v); });
}

int rangedNumField(int column, int row, uint8_t& value, char firstKey, int high, RangeEsc esc) {
    return openUntilInRange(value, 0, high, esc, [&](uint8_t& v, int opening) {
        // The first key is used once. After a refused 200 the field shows "200"; passing a '7'
        // again would turn it into "007".
        return numField(column, row, v, opening == 0 ? firstKey : 0);
    });
}

}  // namespace tb
