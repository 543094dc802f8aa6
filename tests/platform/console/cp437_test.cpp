/*
 * Checks the translation between PC code page 437 bytes and Unicode, first for single characters
 * in both directions, then for whole strings, then at the UTF-8 decoder. Known pairs pin the
 * table, and a loop over the codes shows that the mapping loses nothing on the way back. The
 * remaining cases fix what happens to characters the code page lacks and to broken UTF-8.
 */
#include "platform/console/cp437.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(Cp437, BoxAndBlockCharactersMapBothWays) {
    const std::pair<uint8_t, char32_t> cases[] = {
        {0xB0, U'\u2591'}, {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xB3, U'\u2502'},
        {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xBC, U'\u255D'}, {0xC4, U'\u2500'},
        {0xC5, U'\u253C'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDA, U'\u250C'},
        {0xBF, U'\u2510'}, {0xC0, U'\u2514'}, {0xD9, U'\u2518'}, {0xDB, U'\u2588'},
        {0xDC, U'\u2584'}, {0xDD, U'\u258C'}, {0xDE, U'\u2590'}, {0xDF, U'\u2580'},
        {0xFE, U'\u25A0'}, {0x10, U'\u25BA'}, {0x11, U'\u25C4'}, {0x1E, U'\u25B2'},
        {0x1F, U'\u25BC'}, {0x81, U'\u00FC'}, {0x15, U'\u00A7'}, {0xE1, U'\u00DF'},
        {0x8E, U'\u00C4'}, {0x99, U'\u00D6'}, {0x9A, U'\u00DC'}, {0x84, U'\u00E4'},
        {0x94, U'\u00F6'}, {'A', U'A'},       {0x7F, U'\u2302'},
    };
    for (const auto& [code, unicode] : cases) {
        EXPECT_EQ(cp437ToUnicode(code), unicode) << "code 0x" << std::hex << int(code);
        EXPECT_EQ(unicodeToCp437(unicode), code) << "U+" << std::hex << uint32_t(unicode);
    }
}

TEST(Cp437, EveryCodeRoundTripsAndCodeZeroIsBlank) {
    EXPECT_EQ(cp437ToUnicode(0), U' ');
    EXPECT_EQ(unicodeToCp437(U' '), 0x20);
    // Starts at 1 because code 0 does not come back: it becomes a space, and a space becomes 0x20.
    // The other 255 codes must each have a Unicode character of their own, or one of them would
    // return as another.
    for (int code = 1; code < 256; ++code) {
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(uint8_t(code))), code) << "code " << code;
    }
    EXPECT_EQ(unicodeToCp437(U'\u20AC'), -1);  // the euro sign is not on a PC
    // Byte 1 stands for some other character, so U+0001 itself has no code.
    EXPECT_EQ(unicodeToCp437(U'\x01'), -1);
}

TEST(Cp437, Utf8Conversions) {
    EXPECT_EQ(cp437ToUtf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
    EXPECT_EQ(utf8ToCp437("Gr\u00FC\u00DF \u20AC"), "Gr\x81\xE1 ?");
    // The literal is split because "a" is a hex digit and would be read as part of the \xFF
    // escape.
    EXPECT_EQ(utf8ToCp437("\xFF"
                          "a"),
              "?a");  // a stray byte does not eat the next one
}

TEST(Cp437, Utf8DecoderReportsIncompleteAndInvalidSequences) {
    struct Case {
        std::string_view bytes;
        int32_t codePoint;
        int length;
    };
    // Length 0 asks for more bytes, as after a lone C3, while -1 with length 1 tells the caller to
    // skip one byte and go on. C0 80 is an overlong form and ED A0 80 a surrogate, so both are
    // invalid though complete.
    const Case cases[] = {
        {"a", 'a', 1},
        {"\xC3\xBC", 0xFC, 2},
        {"\xC3", 0, 0},
        {"\xE2\x95", 0, 0},
        {"\xE2\x95\x94", 0x2554, 3},
        {"\xC0\x80", -1, 1},
        {"\x80", -1, 1},
        {"\xC3"
         "a",
         -1, 1},
        {"\xED\xA0\x80", -1, 1},
    };
    for (const auto& c : cases) {
        const Utf8Decoded d = decodeUtf8(c.bytes);
        EXPECT_EQ(d.codePoint, c.codePoint) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(d.length, c.length) << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace
}  // namespace tb
