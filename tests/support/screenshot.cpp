/*
 * Compares a window dump with the frame that the text screen should show. readXwd turns the dump
 * into 0xRRGGBB pixels whatever its byte order and colour masks. differentCells then lays the
 * expected frame over the picture, enlarged by a whole factor and centred, and notes the first
 * wrong pixel of each cell. describeDifferences puts that list into words next to the character
 * and colours held in text memory.
 */
#include "tests/support/screenshot.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/console/cp437.h"
#include "platform/frontend/text_frame.h"

namespace tb::test {

namespace {

// The fields of xwd's file header, each a 32-bit big-endian word.
enum XwdField {
    // Each value is the word's place in the header, so a field starts at byte value * 4. The five
    // words after NCOLORS (19) have no name here but count towards XWD_FIELDS.
    HEADER_SIZE,
    FILE_VERSION,
    PIXMAP_FORMAT,
    PIXMAP_DEPTH,
    PIXMAP_WIDTH,
    PIXMAP_HEIGHT,
    XOFFSET,
    IMAGE_BYTE_ORDER,
    BITMAP_UNIT,
    BITMAP_BIT_ORDER,
    BITMAP_PAD,
    BITS_PER_PIXEL,
    BYTES_PER_LINE,
    VISUAL_CLASS,
    RED_MASK,
    GREEN_MASK,
    BLUE_MASK,
    BITS_PER_RGB,
    COLORMAP_ENTRIES,
    NCOLORS,
    XWD_FIELDS = 25,
};
constexpr uint32_t XWD_VERSION = 7;
constexpr uint32_t Z_PIXMAP = 2;
constexpr uint32_t TRUE_COLOR = 4;
constexpr uint32_t DIRECT_COLOR = 5;
// Bytes in one colour map entry; the map lies between the header and the pixels.
constexpr size_t XWD_COLOR_SIZE = 12;

// The caller makes sure that four bytes follow at. The cast keeps a char above 0x7F from being
// sign-extended over the other bytes.
uint32_t bigEndian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// One colour channel of a pixel as eight bits, whatever the width of its mask.
uint32_t channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const uint32_t value = (pixel & mask) >> shift;
    // Narrow channels are stretched so that full stays full: with five bits, 31 gives 255 and 16
    // gives 131. Wider ones keep their top eight bits.
    return width >= 8 ? value >> (width - 8) : value * 255 / ((1u << width) - 1);
}

char hexDigit(unsigned v) {
    return "0123456789ABCDEF"[v & 15];
}

std::string colour(uint32_t rgb) {
    std::string text = "#";
    // Six digits, from bits 20-23 down to bits 0-3; hexDigit drops the bits above.
    for (int shift = 20; shift >= 0; shift -= 4) text += hexDigit(rgb >> shift);
    return text;
}

}  // namespace

bool readXwd(const std::string& path, Picture& picture, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that did not open has failed without reaching its end.
    if (!in.good() && !in.eof()) {
        error = "cannot read " + path;
        return false;
    }
    // The size is tested first, since bigEndian does not check its bounds.
    if (bytes.size() < XWD_FIELDS * 4 || bigEndian(bytes, FILE_VERSION * 4) != XWD_VERSION) {
        error = path + " is not an X window dump";
        return false;
    }
    uint32_t field[XWD_FIELDS];
    for (int i = 0; i < XWD_FIELDS; ++i) field[i] = bigEndian(bytes, size_t(i) * 4);
    const uint32_t bitsPerPixel = field[BITS_PER_PIXEL];
    if (field[PIXMAP_FORMAT] != Z_PIXMAP ||
        (field[VISUAL_CLASS] != TRUE_COLOR && field[VISUAL_CLASS] != DIRECT_COLOR) ||
        (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        error = path + " is not a true-colour picture of 24 or 32 bits a pixel";
        return false;
    }
    // 64 bits wide, so that sums and products of 32-bit header fields cannot wrap and slip past
    // the size check below.
    const uint64_t width = field[PIXMAP_WIDTH], height = field[PIXMAP_HEIGHT];
    const uint64_t perLine = field[BYTES_PER_LINE];
    const uint64_t start = uint64_t(field[HEADER_SIZE]) + uint64_t(field[NCOLORS]) * XWD_COLOR_SIZE;
    // A line may be longer than its pixels, because dumps pad lines; it may not be shorter.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
        perLine < width * bitsPerPixel / 8 || start + perLine * height > bytes.size()) {
        error = path + " is cut short or has a broken header";
        return false;
    }
    const bool mostFirst = field[IMAGE_BYTE_ORDER] != 0;
    const size_t pixelBytes = bitsPerPixel / 8;
    picture.width = int(width);
    picture.height = int(height);
    picture.pixels.assign(width * height, 0);
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            const size_t at = size_t(start + y * perLine + x * pixelBytes);
            uint32_t pixel = 0;
            for (size_t i = 0; i < pixelBytes; ++i) {
                const uint32_t byte = uint8_t(bytes[at + i]);
                // The bytes 11 22 33 make 0x112233 with the most significant first, 0x332211
                // otherwise.
                pixel |= mostFirst ? byte << (8 * (pixelBytes - 1 - i)) : byte << (8 * i);
            }
            picture.pixels[y * width + x] = channel(pixel, field[RED_MASK]) << 16 |
                                            channel(pixel, field[GREEN_MASK]) << 8 |
                                            channel(pixel, field[BLUE_MASK]);
        }
    }
    return true;
}

std::vector<CellDifference> differentCells(const Picture& window, const uint32_t* frame) {
    // Whole-number division: 0 when the window is smaller than the frame in either direction.
    const int scale = std::min(window.width / FRAME_WIDTH, window.height / FRAME_HEIGHT);
    std::vector<CellDifference> differences;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            if (scale == 0) {
                // With no room for the frame all 2000 cells count as different, and x = -1 marks
                // that there is no pixel to name.
                differences.push_back({column, row, -1, -1, 0, 0});
                continue;
            }
            // What the scaled frame leaves over is split evenly between the sides; the border
            // itself is not compared.
            const int left = (window.width - FRAME_WIDTH * scale) / 2;
            const int top = (window.height - FRAME_HEIGHT * scale) / 2;
            bool same = true;
            // same ends the outer loop once the break has ended the inner one, so a cell adds at
            // most one difference.
            for (int y = row * GLYPH_HEIGHT * scale; same && y < (row + 1) * GLYPH_HEIGHT * scale;
                 ++y) {
                for (int x = column * GLYPH_WIDTH * scale; x < (column + 1) * GLYPH_WIDTH * scale;
                     ++x) {
                    // Each frame pixel covers scale by scale window pixels. The top byte is masked
                    // off because readXwd leaves it 0.
                    const uint32_t expected = frame[y / scale * FRAME_WIDTH + x / scale] & 0xFFFFFF;
                    const uint32_t found = window.pixels[size_t(top + y) * window.width + left + x];
                    if (found != expected) {
                        differences.push_back({column, row, left + x, top + y, expected, found});
                        same = false;
                        break;
                    }
                }
            }
        }
    }
    return differences;
}

std::string describeDifferences(const std::vector<CellDifference>& differences,
                                const uint8_t* cells) {
    std::string text = std::to_string(differences.size()) + " of the 2000 cells " +
                       (differences.size() == 1 ? "differs" : "differ") + " from the text memory";
    // Five cells are enough to see a pattern; the first line still gives the full number.
    const size_t shown = std::min<size_t>(differences.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        const CellDifference& d = differences[i];
        // A row is 160 bytes: 80 cells of a character byte and a colour byte.
        const uint8_t* cell = cells + d.row * 160 + d.column * 2;
        char line[160];
        std::snprintf(line, sizeof line,
                      "\n  row %d column %d: the text memory holds \"%s\" (%02X) in colours %02X; ",
                      d.row, d.column, cp437ToUtf8(std::string(1, char(cell[0]))).c_str(), cell[0],
                      cell[1]);
        text += line;
        if (d.x < 0) {
            text += "the picture is smaller than the frame";
            continue;
        }
        text += "pixel (" + std::to_string(d.x) + ", " + std::to_string(d.y) + ") is " +
                colour(d.found) + ", not " + colour(d.expected);
    }
    if (differences.size() > shown) text += "\n  ...";
    return text;
}

}  // namespace tb::test
