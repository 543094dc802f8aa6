// Code page 437, the PC's character set, and Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

// The glyph a PC shows for a code; code 0 is a blank cell, shown as a space.
char32_t cp437ToUnicode(uint8_t code);
// The code whose glyph a Unicode character is; -1 when code page 437 has none.
int unicodeToCp437(char32_t character);

// Text memory bytes as UTF-8, and UTF-8 (or plain ASCII) as code page 437; characters that
// code page 437 lacks become '?'.
std::string cp437ToUtf8(std::string_view codes);
std::string utf8ToCp437(std::string_view utf8);

// One UTF-8 sequence from the start of text: its code point and length; length 0 while the
// sequence is incomplete, and code point -1 (length 1) for a byte that cannot start or
// continue one.
struct Utf8Decoded {
    int32_t codePoint;
    int length;
};
Utf8Decoded decodeUtf8(std::string_view text);

}  // namespace tb
