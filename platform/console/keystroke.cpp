#include "platform/console/keystroke.h"

#include <array>

namespace tb {

namespace {

struct ScanTable {
    std::array<uint8_t, 256> scan{};

    void row(uint8_t firstScan, const char* keys) {
        for (int i = 0; keys[i] != 0; ++i) {
            if (keys[i] != ' ') scan[static_cast<uint8_t>(keys[i])] = firstScan + i;
        }
    }
    void key(uint8_t character, uint8_t code) { scan[character] = code; }
    void controlKeys() {
        key(' ', 0x39);
        key(0x0D, 0x1C);
        key(0x0A, 0x1C);  // Ctrl+Enter
        key(0x1B, 0x01);
        key(0x08, 0x0E);
        key(0x09, 0x0F);
        // Ctrl with a letter gives its control code on the letter's key.
        for (int c = 1; c <= 26; ++c) {
            if (scan[c] == 0) scan[c] = scan['a' + c - 1];
        }
    }

    explicit ScanTable(KeyboardLayout layout) {
        if (layout != KeyboardLayout::German) {
            english(layout == KeyboardLayout::Uk);
            return;
        }
        // The German layout, row by row: plain, shifted, and Alt Gr where code page 437 has it.
        row(0x02, "1234567890");
        row(0x02, "!\" $%&/()=?`");
        row(0x08, "{[]}\\");
        row(0x10, "qwertzuiop");
        row(0x10, "QWERTZUIOP");
        row(0x1B, "+");
        row(0x1B, "*");
        row(0x1E, "asdfghjkl");
        row(0x1E, "ASDFGHJKL");
        row(0x2B, "#");
        row(0x2B, "'");
        row(0x29, "^");
        row(0x2C, "yxcvbnm,.-");
        row(0x2C, "YXCVBNM;:_");
        row(0x56, "<");
        key('>', 0x56);
        key('|', 0x56);
        key('~', 0x1B);
        key('@', 0x10);
        key(0x15, 0x04);  // section sign, Shift+3
        key(0xFD, 0x03);  // superscript two, Alt Gr+2
        key(0xE1, 0x0C);  // sharp s
        key(0x81, 0x1A);  // u umlaut
        key(0x9A, 0x1A);
        key(0x94, 0x27);  // o umlaut
        key(0x99, 0x27);
        key(0x84, 0x28);  // a umlaut
        key(0x8E, 0x28);
        key(0xF8, 0x29);  // degree sign, Shift+^
        key(0xE6, 0x32);  // micro sign, Alt Gr+m
        controlKeys();
    }

    // The US layout, and the UK one where it differs.
    void english(bool uk) {
        row(0x02, "1234567890-=");
        row(0x02, uk ? "!\" $%^&*()_+" : "!@#$%^&*()_+");
        row(0x10, "qwertyuiop[]");
        row(0x10, "QWERTYUIOP{}");
        row(0x1E, "asdfghjkl;'`");
        row(0x1E, uk ? "ASDFGHJKL:@" : "ASDFGHJKL:\"~");
        row(0x2C, "zxcvbnm,./");
        row(0x2C, "ZXCVBNM<>?");
        if (uk) {
            key(0x9C, 0x04);  // pound sign, Shift+3
            key('#', 0x2B);
            key('~', 0x2B);
            key('\\', 0x56);
            key('|', 0x56);
        } else {
            key('\\', 0x2B);
            key('|', 0x2B);
        }
        controlKeys();
    }
};

const ScanTable& scans(KeyboardLayout layout = KeyboardLayout::German) {
    static const ScanTable german(KeyboardLayout::German);
    static const ScanTable us(KeyboardLayout::Us);
    static const ScanTable uk(KeyboardLayout::Uk);
    return layout == KeyboardLayout::Us ? us : layout == KeyboardLayout::Uk ? uk : german;
}

bool isLowerLetter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || c == 0x81 || c == 0x94 || c == 0x84;
}

// Scan codes of the keys without a character, by PcKey: plain, Shift, Ctrl, Alt; the low byte
// that goes with them is below.
struct KeyRow {
    uint8_t plain, shift, ctrl, alt;
};

constexpr KeyRow FUNCTION_KEYS[12] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

// Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete.
constexpr KeyRow EDIT_KEYS[10] = {
    {0x47, 0x47, 0x77, 0x97}, {0x48, 0x48, 0x8D, 0x98}, {0x49, 0x49, 0x84, 0x99},
    {0x4B, 0x4B, 0x73, 0x9B}, {0x4D, 0x4D, 0x74, 0x9D}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x50, 0x50, 0x91, 0xA0}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
};

uint16_t pick(const KeyRow& row, uint8_t modifiers, uint8_t low, uint8_t altLow) {
    if (modifiers & MOD_ALT) return static_cast<uint16_t>(row.alt << 8 | altLow);
    if (modifiers & MOD_CTRL) return static_cast<uint16_t>(row.ctrl << 8 | low);
    if (modifiers & MOD_SHIFT) return static_cast<uint16_t>(row.shift << 8 | low);
    return static_cast<uint16_t>(row.plain << 8 | low);
}

}  // namespace

uint16_t pcKeystroke(PcKey key, uint8_t modifiers) {
    const int k = static_cast<int>(key);
    if (key <= PcKey::F12) return pick(FUNCTION_KEYS[k], modifiers, 0x00, 0x00);
    if (key <= PcKey::Delete) {
        return pick(EDIT_KEYS[k - static_cast<int>(PcKey::Home)], modifiers, 0xE0, 0x00);
    }
    if (key <= PcKey::PadDelete) {
        // The keypad's centre key sits between Left and Right; the others share the grey
        // block's scan codes with a low byte of 0, and Alt on them enters character codes.
        if (key == PcKey::PadCentre) return (modifiers & MOD_CTRL) ? 0x8F00 : 0x4C00;
        if (modifiers & MOD_ALT) return 0;
        int edit = k - static_cast<int>(PcKey::PadHome);
        if (edit > 3) --edit;
        return pick(EDIT_KEYS[edit], modifiers & ~MOD_SHIFT, 0x00, 0x00);
    }
    switch (key) {
        case PcKey::Enter:
            return (modifiers & MOD_ALT) ? 0x1C00 : (modifiers & MOD_CTRL) ? 0x1C0A : 0x1C0D;
        case PcKey::PadEnter:
            return (modifiers & MOD_ALT) ? 0xA600 : (modifiers & MOD_CTRL) ? 0xE00A : 0xE00D;
        case PcKey::Escape:
            return (modifiers & MOD_ALT) ? 0x0100 : 0x011B;
        case PcKey::Tab:
            return (modifiers & MOD_ALT)     ? 0xA500
                   : (modifiers & MOD_CTRL)  ? 0x9400
                   : (modifiers & MOD_SHIFT) ? 0x0F00
                                             : 0x0F09;
        case PcKey::Backspace:
            return (modifiers & MOD_ALT) ? 0x0E00 : (modifiers & MOD_CTRL) ? 0x0E7F : 0x0E08;
        default:
            return 0;
    }
}

uint16_t charKeystroke(uint8_t character, KeyboardLayout layout) {
    return static_cast<uint16_t>(scans(layout).scan[character] << 8 | character);
}

KeyboardLayout keyboardLayoutNamed(std::string_view name) {
    if (name == "us" || name == "US") return KeyboardLayout::Us;
    if (name == "uk" || name == "UK" || name == "gb" || name == "GB") return KeyboardLayout::Uk;
    return KeyboardLayout::German;
}

uint16_t pianoKeyCode(uint16_t keystroke) {
    const uint16_t code = keyCodeOf(keystroke);
    const uint8_t scan = keystroke >> 8;
    if (code > 0xFF || scan == 0) return code;
    const uint8_t c = static_cast<uint8_t>(code);
    const bool digit = c >= '0' && c <= '9';
    if (scan >= 0x02 && scan <= 0x0B) {
        if (digit) return static_cast<uint16_t>("1234567890"[scan - 0x02]);
        if (scan <= 0x05)
            return static_cast<uint16_t>(static_cast<uint8_t>("!\"\x15$"[scan - 0x02]));
        return code;
    }
    // The plain keys of the three letter rows; a shifted one keeps its own character.
    const bool plain = isLowerLetter(c) || (scan == 0x1A && c == '[') || (scan == 0x33 && c == ',');
    if (!plain) return code;
    if (scan >= 0x10 && scan <= 0x19) return static_cast<uint16_t>("qwertzuiop"[scan - 0x10]);
    if (scan == 0x1A) return 0x81;
    if (scan >= 0x1E && scan <= 0x26) return static_cast<uint16_t>("asdfghjkl"[scan - 0x1E]);
    if (scan >= 0x2C && scan <= 0x33) return static_cast<uint16_t>("yxcvbnm,"[scan - 0x2C]);
    return code;
}

uint16_t altCharKeystroke(uint8_t character) {
    if (character >= 'A' && character <= 'Z') character = character - 'A' + 'a';
    if (character == 0x9A) character = 0x81;
    if (character == 0x99) character = 0x94;
    if (character == 0x8E) character = 0x84;
    // Alt with the digit row has codes of its own, 0x78 for 1 up to 0x83.
    if (character >= '1' && character <= '9')
        return static_cast<uint16_t>((0x77 + character - '0') << 8);
    if (character == '0') return 0x8100;
    if (character == 0xE1) return 0x8200;
    const bool letterRow = (character >= 'a' && character <= 'z') || character == 0x81 ||
                           character == 0x94 || character == 0x84 || character == '+' ||
                           character == '#' || character == ',' || character == '.' ||
                           character == '-' || character == '<' || character == '^';
    if (!letterRow) return 0;
    return static_cast<uint16_t>(scans().scan[character] << 8);
}

uint16_t keyCodeOf(uint16_t keystroke) {
    const uint8_t low = keystroke & 0xFF;
    const uint8_t scan = keystroke >> 8;
    if (low == 0x00 || (low == 0xE0 && scan != 0)) return keystroke;
    return low;
}

uint16_t keystrokeOfKeyCode(uint16_t keyCode) {
    if (keyCode > 0xFF) return keyCode;
    return charKeystroke(static_cast<uint8_t>(keyCode));
}

}  // namespace tb
