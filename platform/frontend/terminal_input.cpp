/*
 * Splits terminal input into keys and mouse states with a buffer that lasts between calls. feed
 * and flush both run decode, which hands the unread rest to decodeOne in a loop; that handles
 * plain characters and Alt pairs itself and passes ESC [ to decodeCsi and ESC O to decodeSs3.
 * These return the number of bytes used, and 0 means the input may still grow, so the tail stays
 * buffered. The final flag, set by flush, rules out waiting, so unfinished tails become keys or
 * are dropped. Mouse reports also update buttons_, which carries the held buttons to the next
 * report.
 */
#include "platform/frontend/terminal_input.h"

#include "platform/console/cp437.h"
#include "platform/console/keystroke.h"

namespace tb {

namespace {

constexpr char ESC = 0x1B;
constexpr size_t LONGEST_SEQUENCE = 64;

void emitKey(std::vector<InputEvent>& out, uint16_t keystroke) {
    // A keystroke of 0 means there is no PC key for the input, so nothing is queued.
    if (keystroke != 0) out.push_back({InputEvent::Key, keystroke, 0, 0, 0});
}

// xterm's modifier parameter is 1 + a bit set of Shift 1, Alt 2, Ctrl 4, Meta 8.
uint8_t modifiersOf(int parameter) {
    // A missing parameter arrives as -1 and an unmodified key as 1; both give no modifiers. A 6
    // gives bits 5, which is Shift and Ctrl.
    if (parameter < 2) return 0;
    const int bits = parameter - 1;
    uint8_t modifiers = 0;
    if (bits & 1) modifiers |= MOD_SHIFT;
    if (bits & (2 | 8)) modifiers |= MOD_ALT;
    if (bits & 4) modifiers |= MOD_CTRL;
    return modifiers;
}

// A character typed with Alt: the PC's Alt code for its key, or the character alone when the
// PC has none.
uint16_t altKeystroke(uint8_t character) {
    const uint16_t alt = altCharKeystroke(character);
    return alt != 0 ? alt : charKeystroke(character);
}

// The keypad in application mode (ESC O j to ESC O y): its keys with their own scan codes.
uint16_t keypadKeystroke(char final) {
    // Each value holds the scan code in the high byte and the typed character in the low one, so
    // 'q' gives 0x4F31, the digit 1. Other finals give 0, which emitKey drops.
    switch (final) {
        case 'j':
            return 0x372A;
        case 'k':
            return 0x4E2B;
        case 'l':
            return 0x332C;
        case 'm':
            return 0x4A2D;
        case 'n':
            return 0x532E;
        case 'o':
            return 0xE02F;
        case 'p':
            return 0x5230;
        case 'q':
            return 0x4F31;
        case 'r':
            return 0x5032;
        case 's':
            return 0x5133;
        case 't':
            return 0x4B34;
        case 'u':
            return 0x4C35;
        case 'v':
            return 0x4D36;
        case 'w':
            return 0x4737;
        case 'x':
            return 0x4838;
        case 'y':
            return 0x4939;
        case 'X':
            return 0x0D3D;
        default:
            return 0;
    }
}

// The letter finals shared by CSI and SS3: cursor keys, Home, End, F1-F4.
bool letterKey(char final, PcKey& key) {
    // key is written only on a match, so callers must test the result before they use it.
    switch (final) {
        case 'A':
            key = PcKey::Up;
            return true;
        case 'B':
            key = PcKey::Down;
            return true;
        case 'C':
            key = PcKey::Right;
            return true;
        case 'D':
            key = PcKey::Left;
            return true;
        case 'H':
            key = PcKey::Home;
            return true;
        case 'F':
            key = PcKey::End;
            return true;
        case 'P':
            key = PcKey::F1;
            return true;
        case 'Q':
            key = PcKey::F2;
            return true;
        case 'R':
            key = PcKey::F3;
            return true;
        case 'S':
            key = PcKey::F4;
            return true;
        default:
            return false;
    }
}

// ESC [ n ~ and rxvt's ESC [ n $ / ^ / @.
bool tildeKey(int n, PcKey& key, uint8_t& modifiers) {
    switch (n) {
        case 1:
        case 7:
            key = PcKey::Home;
            return true;
        case 2:
            key = PcKey::Insert;
            return true;
        case 3:
            key = PcKey::Delete;
            return true;
        case 4:
        case 8:
            key = PcKey::End;
            return true;
        case 5:
            key = PcKey::PageUp;
            return true;
        case 6:
            key = PcKey::PageDown;
            return true;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            // Relies on F1 to F5 being consecutive in PcKey: 13 gives F1 + 2, which is F3. The
            // numbers skip 16, so F6 to F10 need their own base of 17.
            key = static_cast<PcKey>(static_cast<int>(PcKey::F1) + n - 11);
            return true;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            key = static_cast<PcKey>(static_cast<int>(PcKey::F6) + n - 17);
            return true;
        case 23:
            key = PcKey::F11;
            return true;
        case 24:
            key = PcKey::F12;
            return true;
        case 34:  // rxvt sends Shift+F10 as F20
            key = PcKey::F10;
            modifiers |= MOD_SHIFT;
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<InputEvent> TerminalInputDecoder::feed(std::string_view bytes) {
    buffer_.append(bytes);
    return decode(false);
}

std::vector<InputEvent> TerminalInputDecoder::flush() {
    return decode(true);
}

std::vector<InputEvent> TerminalInputDecoder::decode(bool final) {
    std::vector<InputEvent> out;
    size_t at = 0;
    while (at < buffer_.size()) {
        const size_t used = decodeOne(std::string_view(buffer_).substr(at), final, out);
        if (used == 0) break;
        at += used;
    }
    // Erased only after the loop, because the views given to decodeOne point into buffer_.
    buffer_.erase(0, at);
    return out;
}

size_t TerminalInputDecoder::decodeOne(std::string_view s, bool final,
                                       std::vector<InputEvent>& out) {
    const auto b = static_cast<uint8_t>(s[0]);
    if (b == ESC) {
        if (s.size() == 1) {
            // A lone ESC may be the start of a sequence, so it counts as the Esc key only on
            // flush.
            if (!final) return 0;
            emitKey(out, pcKeystroke(PcKey::Escape));
            return 1;
        }
        if (s[1] == '[') return decodeCsi(s, final, out);
        if (s[1] == 'O') return decodeSs3(s, final, out);
        if (s[1] == ESC) {
            // An Esc typed just before a function or cursor key reaches us in the same read
            // (tmux writes both at once), so it is a key of its own. Terminals that would send
            // Alt with such a key this way send xterm's modifier parameter instead, and the
            // program has no Alt with them.
            emitKey(out, pcKeystroke(PcKey::Escape));
            return 1;
        }
        const auto next = static_cast<uint8_t>(s[1]);
        // Enter, Backspace and Tab with Alt have to be picked out before the test for control
        // bytes below, which would split them into two keys.
        if (next == '\r' || next == '\n') {
            emitKey(out, pcKeystroke(PcKey::Enter, MOD_ALT));
            return 2;
        }
        if (next == 0x7F || next == 0x08) {
            emitKey(out, pcKeystroke(PcKey::Backspace, MOD_ALT));
            return 2;
        }
        if (next == '\t') {
            emitKey(out, pcKeystroke(PcKey::Tab, MOD_ALT));
            return 2;
        }
        // Esc followed by another control byte: only the ESC is used up, and the next round of
        // decode reads the control byte by itself.
        if (next < 0x20) {
            emitKey(out, pcKeystroke(PcKey::Escape));
            return 1;
        }
        if (next < 0x80) {
            emitKey(out, altKeystroke(next));
            return 2;
        }
        const Utf8Decoded d = decodeUtf8(s.substr(1));
        if (d.length == 0) {
            if (!final) return 0;
            emitKey(out, pcKeystroke(PcKey::Escape));
            return 1;
        }
        const int code = d.codePoint < 0 ? -1 : unicodeToCp437(char32_t(d.codePoint));
        // No such character on the PC: ESC counts as Esc, and the next round consumes the
        // character without a key.
        if (code < 0) {
            emitKey(out, pcKeystroke(PcKey::Escape));
            return 1;
        }
        emitKey(out, altKeystroke(static_cast<uint8_t>(code)));
        return 1 + static_cast<size_t>(d.length);
    }
    if (b == '\r' || b == '\n') {
        emitKey(out, pcKeystroke(PcKey::Enter));
        return 1;
    }
    if (b == 0x7F || b == 0x08) {
        emitKey(out, pcKeystroke(PcKey::Backspace));
        return 1;
    }
    if (b == 0x00) {
        emitKey(out, 0x0300);  // Ctrl+Space and Ctrl+@: the PC's Ctrl+2
        return 1;
    }
    if (b < 0x80) {
        emitKey(out, charKeystroke(b, layout_));
        return 1;
    }
    const Utf8Decoded d = decodeUtf8(s);
    if (d.length == 0) return final ? s.size() : 0;  // a character cut off: dropped on flush
    // A malformed character, or one outside code page 437, is used up without a key, so it cannot
    // stall the loop.
    if (d.codePoint >= 0) {
        const int code = unicodeToCp437(char32_t(d.codePoint));
        if (code >= 0) emitKey(out, charKeystroke(static_cast<uint8_t>(code), layout_));
    }
    return static_cast<size_t>(d.length);
}

size_t TerminalInputDecoder::decodeCsi(std::string_view s, bool final,
                                       std::vector<InputEvent>& out) {
    // s starts with ESC [.
    if (s.size() == 2) {
        if (!final) return 0;
        emitKey(out, altKeystroke('['));
        return 2;
    }
    if (s[2] == 'M') {  // X10 mouse: three bytes follow, each offset by 32
        if (s.size() < 6) return final ? s.size() : 0;
        const int cb = static_cast<uint8_t>(s[3]) - 32;
        // Columns and rows start at 1 on the wire, so 33 is taken off rather than 32: a byte of 33
        // is column 0.
        const int column = static_cast<uint8_t>(s[4]) - 33;
        const int row = static_cast<uint8_t>(s[5]) - 33;
        if ((cb & 64) == 0) {
            const bool motion = (cb & 32) != 0;
            const bool release = (cb & 3) == 3;
            // X10 reports do not say which button was let go, so a release clears them all. With
            // the motion bit, 3 means that no button is held, and mouse only reports the position.
            if (release && !motion) {
                buttons_ = 0;
                out.push_back(
                    {InputEvent::Mouse, 0, column < 0 ? 0 : column, row < 0 ? 0 : row, buttons_});
            } else {
                mouse(cb & 3, column, row, !release, motion, out);
            }
        }
        return 6;
    }
    if (s[2] == '[') {  // the Linux console's F1-F5
        if (s.size() < 4) return final ? s.size() : 0;
        if (s[3] >= 'A' && s[3] <= 'E') {
            emitKey(out, pcKeystroke(static_cast<PcKey>(static_cast<int>(PcKey::F1) + s[3] - 'A')));
        }
        return 4;
    }
    size_t i = 2;
    const bool sgrMouse = s[2] == '<';
    if (sgrMouse) ++i;
    // A parameter left out stays -1. In ESC [ 1;5A the separator stores the 1 and the code after
    // the loop stores the 5, so count is 2 and modifiersOf(5) gives Ctrl+Up.
    int params[4] = {-1, -1, -1, -1};
    int count = 0;
    int value = -1;
    for (; i < s.size(); ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // The cap keeps a long run of digits from overflowing int.
            if (value > 99999) value = 99999;
        } else if (c == ';' || c == ':') {
            if (count < 4) params[count++] = value;
            value = -1;
        } else if (c >= 0x3C && c <= 0x3F) {
            // private markers: the sequence is not a key
        } else if (c >= 0x20 && c <= 0x2F && c != '$') {
            // intermediates; rxvt ends its shifted keys with a $
        } else {
            break;
        }
        // Without this limit an unending sequence would hold back the keys after it. The byte at i
        // is left for the next round.
        if (i >= LONGEST_SEQUENCE) return i;  // runaway: drop it
    }
    if (i == s.size()) return final ? s.size() : 0;
    const auto c = static_cast<uint8_t>(s[i]);
    // The byte that broke the sequence is not used up, since it may be an ESC that begins the next
    // one.
    if ((c < 0x40 || c > 0x7E) && c != '$') return i;  // broken off: drop what came
    if (count < 4) params[count++] = value;
    const char finalByte = static_cast<char>(c);
    const size_t used = i + 1;

    if (sgrMouse) {
        // SGR reports name the button on release too, so one can go up while others stay down. ESC
        // [ <0;10;5M is a left press at column 9, row 4.
        if ((finalByte == 'M' || finalByte == 'm') && count >= 3 && params[0] >= 0) {
            const int b = params[0];
            if ((b & 64) == 0) {
                mouse(b & 3, params[1] - 1, params[2] - 1, finalByte == 'M', (b & 32) != 0, out);
            }
        }
        return used;
    }
    uint8_t modifiers = 0;
    PcKey key;
    if (finalByte == '~' || finalByte == '$' || finalByte == '^' || finalByte == '@') {
        if (count >= 2) modifiers |= modifiersOf(params[1]);
        // rxvt puts the modifier in the final byte: $ is Shift, ^ is Ctrl and @ is both. ESC [ 3^
        // is Ctrl+Delete.
        if (finalByte == '$' || finalByte == '@') modifiers |= MOD_SHIFT;
        if (finalByte == '^' || finalByte == '@') modifiers |= MOD_CTRL;
        if (tildeKey(params[0], key, modifiers)) emitKey(out, pcKeystroke(key, modifiers));
        return used;
    }
    if (finalByte == 'Z') {
        emitKey(out, pcKeystroke(PcKey::Tab, MOD_SHIFT));
        return used;
    }
    if (letterKey(finalByte, key)) {
        if (count >= 2) modifiers |= modifiersOf(params[1]);
        emitKey(out, pcKeystroke(key, modifiers));
    }
    return used;  // anything else (focus reports, answers to queries) is not a key
}

size_t TerminalInputDecoder::decodeSs3(std::string_view s, bool final,
                                       std::vector<InputEvent>& out) {
    // s starts with ESC O; some terminals put a modifier digit between O and the final.
    size_t i = 2;
    int modifier = 0;
    // At most four digits are read, so modifier stays within 9999. ESC O 5 P gives modifier 5,
    // which is Ctrl+F1.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 6)
        modifier = modifier * 10 + (s[i++] - '0');
    if (i == s.size()) {
        if (!final) return 0;
        // ESC O alone is Alt+O on flush; with digits after it, the unfinished sequence is dropped.
        if (s.size() == 2) {
            emitKey(out, altKeystroke('O'));
            return 2;
        }
        return s.size();
    }
    const char finalByte = s[i];
    const uint8_t modifiers = modifiersOf(modifier);
    PcKey key;
    if (letterKey(finalByte, key)) {
        emitKey(out, pcKeystroke(key, modifiers));
    } else if (finalByte == 'M') {
        emitKey(out, pcKeystroke(PcKey::PadEnter, modifiers));
    } else {
        emitKey(out, keypadKeystroke(finalByte));
    }
    return i + 1;
}

// button must be 0 to 3, which the callers ensure by masking with 3, as it indexes PC_BITS. The
// event carries the whole button state: a left press with right already held sends 3.
void TerminalInputDecoder::mouse(int button, int column, int row, bool press, bool motion,
                                 std::vector<InputEvent>& out) {
    // Terminals number left, middle, right; the PC's bits are left 1, right 2, middle 4.
    static constexpr uint16_t PC_BITS[4] = {1, 4, 2, 0};
    if (!motion) {
        if (press) {
            buttons_ |= PC_BITS[button];
        } else {
            buttons_ &= static_cast<uint16_t>(~PC_BITS[button]);
        }
    }
    out.push_back({InputEvent::Mouse, 0, column < 0 ? 0 : column, row < 0 ? 0 : row, buttons_});
}

}  // namespace tb
