// Keystrokes as readKeyCode returns them: the character with a high byte of 0, or the scan
// code x 256 plus 0x00 (function keys, Alt combinations, the keypad) or 0xE0 (the grey block).
#pragma once

#include <cstdint>

namespace tb {

using KeyCode = uint16_t;

constexpr KeyCode KEY_BACKSPACE = 0x0008;
constexpr KeyCode KEY_TAB = 0x0009;
constexpr KeyCode KEY_ENTER = 0x000D;
constexpr KeyCode KEY_ESC = 0x001B;
constexpr KeyCode KEY_SPACE = 0x0020;

// The same keys as readChar returns them.
constexpr uint8_t CHAR_BACKSPACE = 0x08;
constexpr uint8_t CHAR_ENTER = 0x0D;
constexpr uint8_t CHAR_ESC = 0x1B;
constexpr uint8_t CHAR_SPACE = 0x20;

constexpr bool isDigitKey(KeyCode key) {
    return key >= '0' && key <= '9';
}

constexpr KeyCode KEY_F1 = 0x3B00;
constexpr KeyCode KEY_F2 = 0x3C00;
constexpr KeyCode KEY_F3 = 0x3D00;
constexpr KeyCode KEY_F4 = 0x3E00;
constexpr KeyCode KEY_F5 = 0x3F00;
constexpr KeyCode KEY_F6 = 0x4000;
constexpr KeyCode KEY_F7 = 0x4100;
constexpr KeyCode KEY_F8 = 0x4200;
constexpr KeyCode KEY_F9 = 0x4300;
constexpr KeyCode KEY_F10 = 0x4400;
constexpr KeyCode KEY_F11 = 0x8500;
constexpr KeyCode KEY_F12 = 0x8600;
constexpr KeyCode KEY_SHIFT_F10 = 0x5D00;

constexpr KeyCode KEY_ALT_C = 0x2E00;
constexpr KeyCode KEY_ALT_D = 0x2000;
constexpr KeyCode KEY_ALT_E = 0x1200;
constexpr KeyCode KEY_ALT_U = 0x1600;
constexpr KeyCode KEY_ALT_X = 0x2D00;

// The grey cursor and editing block.
constexpr KeyCode KEY_HOME = 0x47E0;
constexpr KeyCode KEY_UP = 0x48E0;
constexpr KeyCode KEY_PAGE_UP = 0x49E0;
constexpr KeyCode KEY_LEFT = 0x4BE0;
constexpr KeyCode KEY_RIGHT = 0x4DE0;
constexpr KeyCode KEY_END = 0x4FE0;
constexpr KeyCode KEY_DOWN = 0x50E0;
constexpr KeyCode KEY_PAGE_DOWN = 0x51E0;
constexpr KeyCode KEY_INSERT = 0x52E0;
constexpr KeyCode KEY_DELETE = 0x53E0;
constexpr KeyCode KEY_CTRL_PAGE_DOWN = 0x76E0;
constexpr KeyCode KEY_CTRL_PAGE_UP = 0x84E0;

// A key without a character as a page reads it with readChar, 0 and then its scan code: the
// scan code in the high byte, as readKeyCode gives the function keys and the keypad's keys.
constexpr KeyCode scanKey(uint8_t scanCode) {
    return static_cast<KeyCode>(scanCode << 8);
}

// Scan codes that readChar hands out as the second byte of a key without a character.
constexpr uint8_t SCAN_HOME = 71;
constexpr uint8_t SCAN_UP = 72;
constexpr uint8_t SCAN_PAGE_UP = 73;
constexpr uint8_t SCAN_LEFT = 75;
constexpr uint8_t SCAN_RIGHT = 77;
constexpr uint8_t SCAN_END = 79;
constexpr uint8_t SCAN_DOWN = 80;
constexpr uint8_t SCAN_PAGE_DOWN = 81;
constexpr uint8_t SCAN_DELETE = 83;

}  // namespace tb
