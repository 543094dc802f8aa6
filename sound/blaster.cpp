#include "sound/blaster.h"

#include <cstring>

namespace tb {

namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The digits after "I" or "D" up to the next blank (or anything that is not a digit); returns
// the index of the character that ended the number.
size_t readDecimal(const char* text, size_t length, size_t i, uint8_t& value) {
    unsigned number = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        number = number * 10 + static_cast<unsigned>(text[i] - '0');
        ++i;
    }
    value = static_cast<uint8_t>(number);
    return i;
}

}  // namespace

BlasterSettings parseBlaster(const char* text) {
    BlasterSettings settings;
    if (text == nullptr) return settings;
    const size_t length = std::strlen(text);
    size_t i = 0;
    while (i < length) {
        const char letter = upper(text[i]);
        if (letter == 'A') {
            // The three characters after the letter are the port's digits, each worth its
            // character code minus that of "0". Fewer than three left: the port keeps its value
            // and the setting ends here, rather than reading past its end.
            if (length - i - 1 < 3) break;
            const int first = text[i + 1] - '0';
            const int second = text[i + 2] - '0';
            const int third = text[i + 3] - '0';
            settings.port = static_cast<uint16_t>(first * 256 + second * 16 + third);
            // The character after the digits is the separator and is not looked at.
            i += 5;
        } else if (letter == 'I') {
            i = readDecimal(text, length, i + 1, settings.irq);
        } else if (letter == 'D') {
            i = readDecimal(text, length, i + 1, settings.dma);
        } else {
            ++i;
        }
    }
    return settings;
}

}  // namespace tb
