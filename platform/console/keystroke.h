// PC keystrokes: what the keyboard BIOS puts into its buffer for a key, and the program's
// KeyCode that readKeyCode makes of it. Character keys carry the scan code of the key that
// types them on a German (QWERTZ) keyboard, the layout the program's note keys follow.
#pragma once

#include <cstdint>
#include <string_view>

namespace tb {

// Keys without a character, each as the PC has it: the grey cursor and editing block apart
// from the numeric keypad's keys with Num Lock off.
enum class PcKey : uint8_t {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Home,
    Up,
    PageUp,
    Left,
    Right,
    End,
    Down,
    PageDown,
    Insert,
    Delete,
    PadHome,
    PadUp,
    PadPageUp,
    PadLeft,
    PadCentre,
    PadRight,
    PadEnd,
    PadDown,
    PadPageDown,
    PadInsert,
    PadDelete,
    Enter,
    PadEnter,
    Escape,
    Tab,
    Backspace,
};

enum : uint8_t { MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4 };

// The BIOS keystroke of a key with modifiers; 0 when the PC has none for that combination.
uint16_t pcKeystroke(PcKey key, uint8_t modifiers = 0);

// The keyboard layouts a terminal user may name (TONEBIRD_KEYB), where only characters arrive.
enum class KeyboardLayout : uint8_t { German, Us, Uk };

// "us" and "uk" (or "gb"); anything else is the German layout.
KeyboardLayout keyboardLayoutNamed(std::string_view name);

// The keystroke that types a code page 437 character: the scan code of the key that types it
// on the layout when there is one, else 0 (as for a character entered with Alt and the keypad).
uint16_t charKeystroke(uint8_t character, KeyboardLayout layout = KeyboardLayout::German);

// The KeyCode the German layout gives at the keystroke's physical key, for the plain keys of
// the digit and letter rows and Shift+1 to Shift+4: the places of the note and track keys,
// whatever layout typed them. Other keys, shifted letters and keys of unknown place (scan code
// 0) give readKeyCode's value.
uint16_t pianoKeyCode(uint16_t keystroke);

// Alt with the key that types this character (letters, digits and a few more); 0 when none.
uint16_t altCharKeystroke(uint8_t character);

// readKeyCode's value for a keystroke: the character alone when the key has one, else the
// whole keystroke (scan code and 0x00, or 0xE0 for the grey block).
uint16_t keyCodeOf(uint16_t keystroke);

// The keystroke behind a KeyCode, for injecting keys the way a keyboard would deliver them.
uint16_t keystrokeOfKeyCode(uint16_t keyCode);

}  // namespace tb
