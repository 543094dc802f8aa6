/*
 * Feeds terminal byte sequences to TerminalInputDecoder and compares the 16-bit keystrokes and
 * mouse events that come out. The table cases go through decodeAll, which gives a fresh decoder
 * the bytes in one call and then flushes it. The later tests call feed and flush themselves,
 * because there the result depends on where the input is split. The decoder keeps unfinished input
 * and the held mouse buttons between calls, so the order of the calls within a test matters.
 */
#include "platform/frontend/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

// Drops mouse events and keeps the keystrokes in the order they were decoded.
std::vector<uint16_t> keysOf(const std::vector<InputEvent>& events) {
    std::vector<uint16_t> keys;
    for (const auto& e : events) {
        if (e.kind == InputEvent::Key) keys.push_back(e.keystroke);
    }
    return keys;
}

// Everything a byte sequence gives, the escape delay having passed after it.
std::vector<uint16_t> decodeAll(std::string_view bytes) {
    // The table relies on the default layout being German: y has scan code 2C there and z has 15,
    // the reverse of a US keyboard.
    TerminalInputDecoder decoder;
    auto events = decoder.feed(bytes);
    // Some input is settled only here: ESC O could still become F1 (ESC O P), so it counts as
    // Alt+O, 1800, once nothing more follows. What flush returns is later input and has to go
    // after the events from feed.
    auto rest = decoder.flush();
    events.insert(events.end(), rest.begin(), rest.end());
    // Holds for cut input too: a lone C3 byte must be dropped by the flush, not kept to join the
    // next character.
    EXPECT_FALSE(decoder.pending());
    return keysOf(events);
}

// A keystroke has the scan code in its high byte and the character in its low byte: 1E61 is key 1E
// with 'a' (61). The name becomes part of the test's name, so it must be unique within its table
// and use only letters and digits. The bytes are viewed, not copied, which is fine for literals; a
// zero byte in one would end it early.
struct KeyCase {
    const char* name;
    std::string_view bytes;
    std::vector<uint16_t> keystrokes;
};

class TerminalKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeys, Decode) {
    EXPECT_EQ(decodeAll(GetParam().bytes), GetParam().keystrokes);
}

// Different spellings of one key must give one keystroke. In ESC [ 21 ; 2 ~ the 21 is F10 and the
// 2 is Shift, giving 5D00, the same as ESC [ 34 ~ and ESC [ 21 $. As the modifier, 3 is Alt and 5
// is Ctrl. Cursor keys carry E0 in the low byte, while function keys and Alt with a letter carry
// 00. Sequences that are not known must be consumed whole, so that the key after them still comes
// out right.
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalKeys,
    ::testing::Values(
        KeyCase{"F1Ss3", "\033OP", {0x3B00}}, KeyCase{"F4Ss3", "\033OS", {0x3E00}},
        KeyCase{"F1Rxvt", "\033[11~", {0x3B00}}, KeyCase{"F1Linux", "\033[[A", {0x3B00}},
        KeyCase{"F5", "\033[15~", {0x3F00}}, KeyCase{"F6", "\033[17~", {0x4000}},
        KeyCase{"F10", "\033[21~", {0x4400}}, KeyCase{"F11", "\033[23~", {0x8500}},
        KeyCase{"F12", "\033[24~", {0x8600}}, KeyCase{"ShiftF10", "\033[21;2~", {0x5D00}},
        KeyCase{"ShiftF10Rxvt", "\033[34~", {0x5D00}},
        KeyCase{"ShiftF10RxvtDollar", "\033[21$", {0x5D00}},
        KeyCase{"ShiftF1Xterm", "\033[1;2P", {0x5400}}, KeyCase{"AltF4", "\033[1;3S", {0x6B00}},
        KeyCase{"Up", "\033[A", {0x48E0}}, KeyCase{"UpApplication", "\033OA", {0x48E0}},
        KeyCase{"Down", "\033[B", {0x50E0}}, KeyCase{"Right", "\033[C", {0x4DE0}},
        KeyCase{"Left", "\033[D", {0x4BE0}}, KeyCase{"Home", "\033[H", {0x47E0}},
        KeyCase{"HomeTilde", "\033[1~", {0x47E0}}, KeyCase{"HomeRxvt", "\033[7~", {0x47E0}},
        KeyCase{"End", "\033[F", {0x4FE0}}, KeyCase{"EndTilde", "\033[4~", {0x4FE0}},
        KeyCase{"Insert", "\033[2~", {0x52E0}}, KeyCase{"Delete", "\033[3~", {0x53E0}},
        KeyCase{"PgUp", "\033[5~", {0x49E0}}, KeyCase{"PgDn", "\033[6~", {0x51E0}},
        KeyCase{"CtrlPgUp", "\033[5;5~", {0x84E0}}, KeyCase{"CtrlPgDn", "\033[6;5~", {0x76E0}},
        KeyCase{"CtrlPgUpRxvt", "\033[5^", {0x84E0}}, KeyCase{"CtrlUp", "\033[1;5A", {0x8DE0}},
        KeyCase{"ShiftTab", "\033[Z", {0x0F00}}, KeyCase{"Enter", "\r", {0x1C0D}},
        KeyCase{"EnterNewline", "\n", {0x1C0D}}, KeyCase{"Tab", "\t", {0x0F09}},
        KeyCase{"Backspace", "\x7F", {0x0E08}}, KeyCase{"BackspaceCtrlH", "\x08", {0x0E08}},
        KeyCase{"Esc", "\033", {0x011B}}, KeyCase{"EscEsc", "\033\033", {0x011B, 0x011B}},
        KeyCase{"AltX", "\033x", {0x2D00}}, KeyCase{"AltShiftX", "\033X", {0x2D00}},
        KeyCase{"AltD", "\033d", {0x2000}}, KeyCase{"AltC", "\033c", {0x2E00}},
        KeyCase{"AltO", "\033O", {0x1800}}, KeyCase{"AltBracketIsTheBracket", "\033[", {0x095B}},
        KeyCase{"Alt1", "\0331", {0x7800}}, KeyCase{"AltEnter", "\033\r", {0x1C00}},
        KeyCase{"CtrlC", "\x03", {0x2E03}}, KeyCase{"LetterY", "y", {0x2C79}},
        KeyCase{"Space", " ", {0x3920}}, KeyCase{"Quote", "\"", {0x0322}},
        KeyCase{"Dollar", "$", {0x0524}}, KeyCase{"Bang", "!", {0x0221}},
        KeyCase{"UUmlaut", "\xC3\xBC", {0x1A81}}, KeyCase{"Section", "\xC2\xA7", {0x0415}},
        KeyCase{"OUmlaut", "\xC3\xB6", {0x2794}}, KeyCase{"AUmlaut", "\xC3\xA4", {0x2884}},
        KeyCase{"SharpS", "\xC3\x9F", {0x0CE1}}, KeyCase{"CapitalUUmlaut", "\xC3\x9C", {0x1A9A}},
        KeyCase{"CapitalOUmlaut", "\xC3\x96", {0x2799}},
        KeyCase{"CapitalAUmlaut", "\xC3\x84", {0x288E}},
        KeyCase{"EuroHasNoCode", "\xE2\x82\xAC", {}},
        KeyCase{"AltUUmlaut", "\033\xC3\xBC", {0x1A00}}, KeyCase{"KeypadEnter", "\033OM", {0xE00D}},
        KeyCase{"KeypadSeven", "\033Ow", {0x4737}}, KeyCase{"FocusReportIgnored", "\033[I", {}},
        KeyCase{"UnknownCsiSkipped", "\033[99;1xa", {0x1E61}},
        KeyCase{"RunTogether", "a\033[Ab\033OP", {0x1E61, 0x48E0, 0x3062, 0x3B00}},
        KeyCase{"StrayContinuationByte", "\x80z", {0x157A}},
        KeyCase{"CutUtf8DroppedOnFlush", "\xC3", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// '@' is Shift+2 on this layout, hence scan code 03. A character that has a PC code but no key
// still arrives, with scan code 00, unlike the euro sign in the table above, which has no code and
// gives nothing.
TEST(TerminalInput, CharactersGetTheKeysOfTheNamedLayout) {
    TerminalInputDecoder decoder(KeyboardLayout::Us);
    EXPECT_EQ(keysOf(decoder.feed("z@\xC2\xA3")), (std::vector<uint16_t>{0x2C7A, 0x0340, 0x009C}))
        << "the pound sign has no key on a US keyboard";
}

TEST(TerminalInput, IncompleteSequencesWaitForTheirRest) {
    TerminalInputDecoder decoder;
    EXPECT_TRUE(decoder.feed("\033").empty());
    EXPECT_TRUE(decoder.pending());
    // The three reads together make ESC [ 21 ; 2 ~, Shift+F10. Digits alone must not end the
    // sequence, since 2 could still become 2~ (Insert) or 21~ (F10).
    EXPECT_TRUE(decoder.feed("[2").empty());
    EXPECT_EQ(keysOf(decoder.feed("1;2~")), std::vector<uint16_t>{0x5D00});
    EXPECT_TRUE(decoder.feed("\xC3").empty());
    EXPECT_EQ(keysOf(decoder.feed("\xBC")), std::vector<uint16_t>{0x1A81});
    EXPECT_FALSE(decoder.pending());
}

// The flush settles the Esc as 011B, so the x that follows is the plain 2D78. Without the flush
// the same bytes would be Alt+X, 2D00.
TEST(TerminalInput, EscThenAKeyLaterIsTwoKeysNotAlt) {
    TerminalInputDecoder decoder;
    EXPECT_TRUE(decoder.feed("\033").empty());
    EXPECT_EQ(keysOf(decoder.flush()), std::vector<uint16_t>{0x011B});
    EXPECT_EQ(keysOf(decoder.feed("x")), std::vector<uint16_t>{0x2D78});
}

// tmux passes Esc and a key typed right after it on in one write: both keys count.
INSTANTIATE_TEST_SUITE_P(
    EscThenAKeyInOneRead, TerminalKeys,
    ::testing::Values(KeyCase{"F1Ss3", "\033\033OP", {0x011B, 0x3B00}},
                      KeyCase{"F5Tilde", "\033\033[15~", {0x011B, 0x3F00}},
                      KeyCase{"F1Linux", "\033\033[[A", {0x011B, 0x3B00}},
                      KeyCase{"ShiftF10", "\033\033[21;2~", {0x011B, 0x5D00}},
                      KeyCase{"Up", "\033\033[A", {0x011B, 0x48E0}},
                      KeyCase{"EscEscEscF2", "\033\033\033OQ", {0x011B, 0x011B, 0x3C00}}),
    [](const auto& info) { return std::string(info.param.name); });

// No flush comes between the reads, so the second Esc must stay open to begin ESC O P. The keys of
// both reads are joined, which leaves open which read reports the first Esc.
TEST(TerminalInput, EscThenAKeySplitAcrossReadsIsTwoKeys) {
    TerminalInputDecoder decoder;
    std::vector<uint16_t> keys = keysOf(decoder.feed("\033\033"));
    const std::vector<uint16_t> rest = keysOf(decoder.feed("OP"));
    keys.insert(keys.end(), rest.begin(), rest.end());
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x011B, 0x3B00}));
}

TEST(TerminalInput, SgrMousePressAndReleaseInCells) {
    TerminalInputDecoder decoder;
    using E = InputEvent;
    // After the kind and an unused keystroke come column, row and the held buttons as a mask: left
    // 1, right 2, middle 4.
    const std::vector<E> expected = {
        {E::Mouse, 0, 10, 5, 1},  // left press at column 11, row 6 (1-based)
        {E::Mouse, 0, 12, 5, 1},  // dragged with the left button held
        {E::Mouse, 0, 12, 5, 3},  // right pressed too
        {E::Mouse, 0, 12, 5, 1},  // right let go
        {E::Mouse, 0, 79, 24, 0},
    };
    // A report names one button, so the decoder has to remember the others: 2 with M adds right to
    // left (1 + 2 = 3), and 2 with a small m takes it away again, leaving 1. Adding 32 to the
    // button marks movement.
    EXPECT_EQ(decoder.feed("\033[<0;11;6M\033[<32;13;6M\033[<2;13;6M\033[<2;13;6m\033[<0;80;25m"),
              expected);
    EXPECT_TRUE(decoder.feed("\033[<64;5;5M").empty()) << "wheel is not a button";
    // The mask is 4 alone, so neither the released left button nor the wheel report has left a bit
    // behind.
    const std::vector<E> middle = {{E::Mouse, 0, 0, 0, 4}};
    EXPECT_EQ(decoder.feed("\033[<1;1;1M"), middle);
}

TEST(TerminalInput, X10MouseWhenTheTerminalHasNoSgr) {
    TerminalInputDecoder decoder;
    using E = InputEvent;
    // Button byte, column and row each offset by 32, 1-based; button 3 is a release.
    const std::vector<E> expected = {{E::Mouse, 0, 4, 2, 1}, {E::Mouse, 0, 6, 2, 0}};
    // Space, % and # are 32, 37 and 35: button 0, column 5 and row 3, which become cell (4, 2). In
    // the second report # is button 3, the release, and ' is 39, column 7, which becomes 6.
    EXPECT_EQ(decoder.feed("\033[M %#\033[M#'#"), expected);
}

}  // namespace
}  // namespace tb
