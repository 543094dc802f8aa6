/*
 * Draws text cells as pixels and loads the font they need. loadUnifontHex fills the font by
 * matching the code point of each file line against those of code page 437; renderFrame then calls
 * renderCell for all 80 x 25 cells, and renderCell can also redraw a single one. Nothing is kept
 * between calls: the cursor and pointer come in with FrameState, and the caller supplies the
 * cells, the font and the pixel buffer.
 */
#include "platform/frontend/text_frame.h"

#include <fstream>
#include <unordered_map>

#include "platform/console/cp437.h"

namespace tb {

const uint32_t VGA_PALETTE[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parseGlyph(const std::string& hex, Glyph& glyph) {
    // At least 64 digits make a wide glyph of 4 digits a row, 32 to 63 a narrow one of 2. Digits
    // beyond those needed are ignored.
    const bool wide = hex.size() >= 64;
    if (hex.size() < 32) return false;
    const size_t digitsPerRow = wide ? 4 : 2;
    for (int row = 0; row < GLYPH_HEIGHT; ++row) {
        unsigned bits = 0;
        for (size_t d = 0; d < digitsPerRow; ++d) {
            const int v = hexValue(hex[row * digitsPerRow + d]);
            if (v < 0) return false;
            bits = bits << 4 | static_cast<unsigned>(v);
        }
        if (wide) {
            unsigned narrow = 0;
            for (int pair = 0; pair < 8; ++pair) {
                // A narrow pixel is set when either of its pair is: the row 0x4001 becomes 0x81.
                if (bits & (3u << (14 - 2 * pair))) narrow |= 0x80u >> pair;
            }
            bits = narrow;
        }
        glyph[row] = static_cast<uint8_t>(bits);
    }
    return true;
}

}  // namespace

bool loadUnifontHex(const std::string& path, Cp437Font& font, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read the font " + path;
        return false;
    }
    std::unordered_map<char32_t, uint8_t> wanted;
    for (int code = 1; code < 256; ++code) wanted[cp437ToUnicode(uint8_t(code))] = uint8_t(code);
    // Code 0 and the space are not looked for and keep the zeroed glyph, which is blank.
    wanted.erase(U' ');
    for (Glyph& glyph : font) glyph.fill(0);
    size_t found = 0;
    std::string line;
    while (std::getline(file, line) && found < wanted.size()) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon > 6) continue;
        char32_t codePoint = 0;
        for (size_t i = 0; i < colon; ++i)
            codePoint = codePoint << 4 | char32_t(hexValue(line[i]) & 15);
        const auto it = wanted.find(codePoint);
        if (it == wanted.end()) continue;
        if (parseGlyph(line.substr(colon + 1), font[it->second])) ++found;
    }
    if (found == 0) {
        error = "the font " + path + " holds none of the PC's characters";
        return false;
    }
    return true;
}

void renderCell(const uint8_t* cells, const Cp437Font& font, const FrameState& state, int column,
                int row, uint32_t* pixels) {
    // Two bytes a cell, the character and then its attribute: row 2, column 5 is at 330.
    const uint8_t* cell = cells + row * 160 + column * 2;
    uint8_t attribute = cell[1];
    if (state.pointerShown && column == state.pointerColumn && row == state.pointerRow) {
        // Flips the three colour bits of both halves and keeps the intensity and blink bits: 0x1F
        // becomes 0x68.
        attribute ^= 0x77;
    }
    const uint32_t foreground = VGA_PALETTE[attribute & 0x0F];
    // Bit 7 is blink, not a bright background, so only three bits pick the colour.
    const uint32_t background = VGA_PALETTE[(attribute >> 4) & 0x07];
    const Glyph& glyph = font[cell[0]];
    const bool cursorHere =
        state.cursorShown && column == state.cursorColumn && row == state.cursorRow;
    for (int y = 0; y < GLYPH_HEIGHT; ++y) {
        uint8_t bits = glyph[y];
        // The cursor is the underline of the cell, in its foreground colour.
        if (cursorHere && y >= GLYPH_HEIGHT - 2) bits = 0xFF;
        // Row 1, column 2, y 3 starts at pixel 19 * 640 + 16 = 12176.
        uint32_t* out = pixels + (row * GLYPH_HEIGHT + y) * FRAME_WIDTH + column * GLYPH_WIDTH;
        for (int x = 0; x < GLYPH_WIDTH; ++x) {
            out[x] = (bits & (0x80 >> x)) ? foreground : background;
        }
    }
}

void renderFrame(const uint8_t* cells, const Cp437Font& font, const FrameState& state,
                 uint32_t* pixels) {
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            renderCell(cells, font, state, column, row, pixels);
        }
    }
}

}  // namespace tb
