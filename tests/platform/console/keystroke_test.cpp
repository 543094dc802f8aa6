/*
 * Pins the 16-bit keystrokes that keys and characters turn into, and the codes derived from them.
 * A keystroke has the scan code in its high byte and the character in its low byte; keys without a
 * character have 0 or 0xE0 there. Characters are looked up through a keyboard layout, German when
 * none is given, and the piano code then goes by the place of the key, whatever layout produced
 * it. The last test reduces keystrokes to key codes and back.
 */
#include "platform/console/keystroke.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

struct PcKeyCase {
    PcKey key;
    uint8_t modifiers;
    uint16_t keystroke;
};

TEST(Keystroke, KeysWithoutCharacterCarryThePcCodes) {
    // The low byte separates the two sets of cursor keys: Up is 0x48E0 and PadUp is 0x4800. Shift
    // leaves Up as it is, Ctrl changes the scan code of PageUp from 0x49 to 0x84, and Alt with Up
    // gives 0x9800 without the 0xE0.
    const PcKeyCase cases[] = {
        {PcKey::F1, 0, 0x3B00},
        {PcKey::F10, 0, 0x4400},
        {PcKey::F11, 0, 0x8500},
        {PcKey::F12, 0, 0x8600},
        {PcKey::F10, MOD_SHIFT, 0x5D00},
        {PcKey::F1, MOD_ALT, 0x6800},
        {PcKey::F12, MOD_CTRL, 0x8A00},
        {PcKey::Home, 0, 0x47E0},
        {PcKey::Up, 0, 0x48E0},
        {PcKey::PageUp, 0, 0x49E0},
        {PcKey::Left, 0, 0x4BE0},
        {PcKey::Right, 0, 0x4DE0},
        {PcKey::End, 0, 0x4FE0},
        {PcKey::Down, 0, 0x50E0},
        {PcKey::PageDown, 0, 0x51E0},
        {PcKey::Insert, 0, 0x52E0},
        {PcKey::Delete, 0, 0x53E0},
        {PcKey::PageDown, MOD_CTRL, 0x76E0},
        {PcKey::PageUp, MOD_CTRL, 0x84E0},
        {PcKey::Up, MOD_SHIFT, 0x48E0},
        {PcKey::Up, MOD_ALT, 0x9800},
        {PcKey::PadUp, 0, 0x4800},
        {PcKey::PadPageUp, MOD_CTRL, 0x8400},
        {PcKey::PadDelete, 0, 0x5300},
        {PcKey::PadCentre, 0, 0x4C00},
        {PcKey::Enter, 0, 0x1C0D},
        {PcKey::PadEnter, 0, 0xE00D},
        {PcKey::Escape, 0, 0x011B},
        {PcKey::Tab, 0, 0x0F09},
        {PcKey::Tab, MOD_SHIFT, 0x0F00},
        {PcKey::Backspace, 0, 0x0E08},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pcKeystroke(c.key, c.modifiers), c.keystroke)
            << "key " << int(c.key) << " modifiers " << int(c.modifiers);
    }
}

TEST(Keystroke, CharactersComeFromTheGermanKeys) {
    // For 'y' the scan code is 0x2C and the character 0x79, together 0x2C79. Control characters
    // carry the key they are typed with, so 0x19 (Ctrl+Y) has 0x2C as well.
    const std::pair<uint8_t, uint16_t> cases[] = {
        {'y', 0x2C79},  {'z', 0x157A},  {'q', 0x1071},  {'Q', 0x1051},  {0x81, 0x1A81},
        {0x15, 0x0415}, {'!', 0x0221},  {'"', 0x0322},  {'$', 0x0524},  {'2', 0x0332},
        {'+', 0x1B2B},  {'*', 0x1B2A},  {'-', 0x352D},  {'/', 0x082F},  {':', 0x343A},
        {' ', 0x3920},  {0x0D, 0x1C0D}, {0x1B, 0x011B}, {0x08, 0x0E08}, {0x09, 0x0F09},
        {0x03, 0x2E03}, {0x19, 0x2C19}, {0x82, 0x0082},  // e acute: no key, scan 0
    };
    for (const auto& [character, keystroke] : cases) {
        EXPECT_EQ(charKeystroke(character), keystroke)
            << "character 0x" << std::hex << int(character);
    }
}

TEST(Keystroke, OtherLayoutsGiveTheirOwnKeysAndThePianoKeysTheGermanPlace) {
    struct Case {
        KeyboardLayout layout;
        uint8_t character;
        uint16_t keystroke;
        uint16_t piano;  // pianoKeyCode of the keystroke
    };
    // A US 'z' has scan code 0x2C, the place of the German 'y', so its piano code is 'y'. The
    // place does not decide in every case: the US '*' at 0x092A and '/' at 0x352F keep their own
    // characters.
    const Case cases[] = {
        {KeyboardLayout::Us, 'z', 0x2C7A, 'y'},       {KeyboardLayout::Us, 'y', 0x1579, 'z'},
        {KeyboardLayout::Us, 'Z', 0x2C5A, 'Z'},       {KeyboardLayout::Us, '[', 0x1A5B, 0x81},
        {KeyboardLayout::Us, '{', 0x1A7B, '{'},       {KeyboardLayout::Us, '@', 0x0340, '"'},
        {KeyboardLayout::Us, '#', 0x0423, 0x15},      {KeyboardLayout::Us, '*', 0x092A, '*'},
        {KeyboardLayout::Us, '/', 0x352F, '/'},       {KeyboardLayout::Us, '-', 0x0C2D, '-'},
        {KeyboardLayout::Us, '2', 0x0332, '2'},       {KeyboardLayout::Us, ';', 0x273B, ';'},
        {KeyboardLayout::Uk, '"', 0x0322, '"'},       {KeyboardLayout::Uk, 0x9C, 0x049C, 0x15},
        {KeyboardLayout::Uk, '@', 0x2840, '@'},       {KeyboardLayout::Uk, '#', 0x2B23, '#'},
        {KeyboardLayout::German, 'y', 0x2C79, 'y'},   {KeyboardLayout::German, 0x15, 0x0415, 0x15},
        {KeyboardLayout::German, '*', 0x1B2A, '*'},   {KeyboardLayout::German, 0x81, 0x1A81, 0x81},
        {KeyboardLayout::German, 0x82, 0x0082, 0x82},  // no key: by its character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << " character 0x" << std::hex
                                        << int(c.character));
        EXPECT_EQ(charKeystroke(c.character, c.layout), c.keystroke);
        // No layout is passed here, so the piano code has to follow from the keystroke alone.
        EXPECT_EQ(pianoKeyCode(c.keystroke), c.piano);
    }
    EXPECT_EQ(pianoKeyCode(altCharKeystroke('d')), altCharKeystroke('d')) << "Alt keys stay";
    EXPECT_EQ(keyboardLayoutNamed("us"), KeyboardLayout::Us);
    EXPECT_EQ(keyboardLayoutNamed("uk"), KeyboardLayout::Uk);
    EXPECT_EQ(keyboardLayoutNamed(""), KeyboardLayout::German);
}

TEST(Keystroke, AltWithACharacterKey) {
    // Letters give their scan code over a zero low byte, in either case. Digits have a row of
    // their own, from 0x78 for '1' to 0x81 for '0', which comes after '9'. The result 0 means
    // there is no Alt keystroke, as for '!', although it shares a key with '1'.
    EXPECT_EQ(altCharKeystroke('x'), 0x2D00);
    EXPECT_EQ(altCharKeystroke('X'), 0x2D00);
    EXPECT_EQ(altCharKeystroke('d'), 0x2000);
    EXPECT_EQ(altCharKeystroke('c'), 0x2E00);
    EXPECT_EQ(altCharKeystroke('y'), 0x2C00);
    EXPECT_EQ(altCharKeystroke('1'), 0x7800);
    EXPECT_EQ(altCharKeystroke('0'), 0x8100);
    EXPECT_EQ(altCharKeystroke('!'), 0);
}

TEST(Keystroke, KeyCodesAndBack) {
    // A character drops its scan code, so Enter becomes 0x000D, while a key without a character
    // keeps all 16 bits. With scan code 0 the low byte 0xE0 is a character and not the mark of a
    // cursor key.
    EXPECT_EQ(keyCodeOf(0x1C0D), 0x000D);
    EXPECT_EQ(keyCodeOf(0x48E0), 0x48E0);
    EXPECT_EQ(keyCodeOf(0x4800), 0x4800);
    EXPECT_EQ(keyCodeOf(0x00E0), 0x00E0);
    // The round trip starts from the key code because that is the side that has lost information;
    // the scan code must be found again from the character.
    for (uint16_t code : {0x000D, 0x0061, 0x0015, 0x3F00, 0x48E0, 0x84E0, 0x00E1}) {
        EXPECT_EQ(keyCodeOf(keystrokeOfKeyCode(code)), code) << std::hex << code;
    }
    EXPECT_EQ(keystrokeOfKeyCode(0x000D), 0x1C0D);
}

}  // namespace
}  // namespace tb
