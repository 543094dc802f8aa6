// Text cells turned into pixels as a VGA shows mode 03h: 8 x 16 glyphs of code page 437 from
// the Unifont bitmap font, the 16-colour palette, the blinking underline cursor and the mouse
// driver's text pointer (the cell under it with its colours inverted).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tb {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
constexpr int FRAME_WIDTH = 80 * GLYPH_WIDTH;    // 640
constexpr int FRAME_HEIGHT = 25 * GLYPH_HEIGHT;  // 400

// One byte a pixel row, bit 7 the leftmost pixel.
using Glyph = std::array<uint8_t, GLYPH_HEIGHT>;
using Cp437Font = std::array<Glyph, 256>;

// Reads the glyphs of the 256 codes from a Unifont .hex file. A code the file lacks stays
// blank; a glyph 16 pixels wide is narrowed by joining pixel pairs. False, with the reason,
// when the file cannot be read or holds none of them.
bool loadUnifontHex(const std::string& path, Cp437Font& font, std::string& error);

// 0xAARRGGBB.
extern const uint32_t VGA_PALETTE[16];

struct FrameState {
    bool cursorShown = false;  // visible, and in the on half of its blink
    int cursorColumn = 0;
    int cursorRow = 0;
    bool pointerShown = false;
    int pointerColumn = 0;
    int pointerRow = 0;
};

// Draws one cell of page 0 (4000 bytes of cells) into a FRAME_WIDTH x FRAME_HEIGHT frame.
void renderCell(const uint8_t* cells, const Cp437Font& font, const FrameState& state, int column,
                int row, uint32_t* pixels);
// Draws page 0 whole.
void renderFrame(const uint8_t* cells, const Cp437Font& font, const FrameState& state,
                 uint32_t* pixels);

}  // namespace tb
