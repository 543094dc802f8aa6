// A screenshot of the window checked against the cells it was drawn from: the same cells pass
// at any whole scale, and a wrong glyph, a wrong colour, a cursor where none is, or a frame one
// pixel off fail with the cell named; the dump the window writes reads back whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/frontend/screen_dump.h"
#include "platform/frontend/text_frame.h"
#include "platform/frontend/window.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_folder.h"

namespace {

using tb::test::Picture;

// Holds the font and a screen of cells, two bytes each (character code, then colour attribute) and
// 160 bytes to a row. The tests copy it and change a cell or two, so the picture shown and the
// cells expected differ only where a case says so.
struct Screen {
    tb::Cp437Font font;
    uint8_t cells[tb::SCREEN_CELL_BYTES] = {};

    Screen() {
        std::string error;
        // A constructor has no result to return, so a font that fails to load throws, and the test
        // ends there instead of comparing frames drawn without glyphs.
        if (!tb::loadUnifontHex(tb::WindowFrontend::defaultFontPath(), font, error))
            throw std::runtime_error(error);
        for (int i = 0; i < tb::SCREEN_CELL_BYTES; i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x17;
        }
        // The cases further down rely on these places: the corner DA at column 0 of row 0, the "-"
        // of "C-3" at column 13 of row 7, and the "L" of "PLAY" at column 41 of row 20.
        put(0, 0, "\xDA\xC4\xC4\xBF", 0x1F);
        put(12, 7, "C-3", 0x1F);
        put(40, 20, "PLAY", 0x1E);
    }
    // Column 13 of row 7 is bytes 1146 and 1147 (7 * 160 + 13 * 2). Nothing is clipped: text that
    // passes column 79 runs on into the next row, so callers keep it short.
    void put(int column, int row, const char* text, uint8_t attribute) {
        for (; *text != 0; ++text, ++column) {
            cells[row * 160 + column * 2] = uint8_t(*text);
            cells[row * 160 + column * 2 + 1] = attribute;
        }
    }
    std::vector<uint32_t> frame(const tb::FrameState& state = {}) const {
        std::vector<uint32_t> pixels(tb::FRAME_WIDTH * tb::FRAME_HEIGHT);
        tb::renderFrame(cells, font, state, pixels.data());
        return pixels;
    }
};

// The frame as a window of the given size shows it: scaled, centred, black around it.
Picture windowShowing(const std::vector<uint32_t>& frame, int width, int height, int scale,
                      int shift = 0) {
    Picture picture{width, height, std::vector<uint32_t>(size_t(width) * height, 0)};
    // A 1920 x 1080 window at scale 2 leaves 320 pixels at the left and 140 at the top. The shift
    // moves the frame sideways only.
    const int left = (width - tb::FRAME_WIDTH * scale) / 2 + shift;
    const int top = (height - tb::FRAME_HEIGHT * scale) / 2;
    for (int y = 0; y < tb::FRAME_HEIGHT * scale; ++y) {
        for (int x = 0; x < tb::FRAME_WIDTH * scale; ++x) {
            // With a shift of 1 in a 640-pixel window the last column would land at x = 640, which
            // is the first pixel of the next line, so it is dropped.
            if (left + x >= width) continue;
            // Dividing by the scale repeats each frame pixel in a scale by scale square; the mask
            // keeps only the 24 colour bits.
            picture.pixels[size_t(top + y) * width + left + x] =
                frame[y / scale * tb::FRAME_WIDTH + x / scale] & 0xFFFFFF;
        }
    }
    return picture;
}

TEST(Screenshot, TheCellsItWasDrawnFromMatchAtAnyWholeScale) {
    const Screen screen;
    const auto frame = screen.frame();
    struct Size {
        int width, height, scale;
    };
    // One window the frame fills exactly, one with black borders at scale 1, and one with borders
    // at scale 2.
    for (const Size size : {Size{640, 400, 1}, Size{1366, 768, 1}, Size{1920, 1080, 2}}) {
        const auto differences = tb::test::differentCells(
            windowShowing(frame, size.width, size.height, size.scale), frame.data());
        EXPECT_TRUE(differences.empty())
            << size.width << " x " << size.height << ": "
            << tb::test::describeDifferences(differences, screen.cells);
    }
}

TEST(Screenshot, AWrongCellFailsWithTheCellNamed) {
    const Screen expected;
    struct Case {
        const char* what;
        int column, row;
        const char* named;  // in the message
        // Lambdas without captures convert to this plain pointer, so whatever a case alters comes
        // in by reference.
        void (*change)(Screen&, tb::FrameState&, int& shift, int& width);
    };
    // The messages name what the expected cells hold, not what was drawn: "-" in 1F although "="
    // is shown, and "L" in 1E although it is drawn in 1C.
    const Case cases[] = {
        {"a wrong glyph", 13, 7, "row 7 column 13: the text memory holds \"-\" (2D) in colours 1F",
         [](Screen& s, tb::FrameState&, int&, int&) { s.put(13, 7, "=", 0x1F); }},
        {"a wrong colour", 41, 20,
         "row 20 column 41: the text memory holds \"L\" (4C) in colours 1E",
         [](Screen& s, tb::FrameState&, int&, int&) { s.put(41, 20, "L", 0x1C); }},
        {"a cursor not in the text memory's state", 5, 3, "row 3 column 5",
         [](Screen&, tb::FrameState& state, int&, int&) {
             state.cursorShown = true;
             state.cursorColumn = 5;
             state.cursorRow = 3;
         }},
        {"the frame one pixel to the right", 0, 0, "row 0 column 0: the text memory holds \"┌\"",
         [](Screen&, tb::FrameState&, int& shift, int&) { shift = 1; }},
        {"a window smaller than the frame", 0, 0, "the picture is smaller than the frame",
         [](Screen&, tb::FrameState&, int&, int& width) { width = 639; }},
    };
    for (const Case& c : cases) {
        Screen shown = expected;
        tb::FrameState state;
        int shift = 0, width = 640;
        c.change(shown, state, shift, width);
        // A width of 639 makes the scale 639 / 640 = 0, so the drawing loops never run, nothing is
        // divided by it, and the picture stays black.
        const auto differences = tb::test::differentCells(
            windowShowing(shown.frame(state), width, 400, width / 640, shift),
            expected.frame().data());
        ASSERT_FALSE(differences.empty()) << c.what;
        EXPECT_EQ(differences[0].column, c.column) << c.what;
        EXPECT_EQ(differences[0].row, c.row) << c.what;
        EXPECT_NE(tb::test::describeDifferences(differences, expected.cells).find(c.named),
                  std::string::npos)
            << c.what << ": " << tb::test::describeDifferences(differences, expected.cells);
    }
}

// Two pixels, red then a blue-green, 32 bits each in the least significant byte first.
std::string twoPixelXwd() {
    std::string bytes;
    // Header words go out most significant byte first, whatever byte order the header gives for
    // the pixels.
    auto word = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char(v >> shift);
    };
    // The first word is the length of header and name: 25 words of 4 bytes plus 4 bytes of name
    // make 104. There are no colour map entries, so the pixels follow the name directly.
    const uint32_t header[25] = {104, 7,        2,      24,   2, 1,   0, 0, 32, 0, 32, 32, 8,
                                 4,   0xFF0000, 0xFF00, 0xFF, 8, 256, 0, 2, 1,  0, 0,  0};
    for (uint32_t v : header) word(v);
    // The explicit length keeps the terminating zero, which the 104 counts.
    bytes += std::string("two", 4);
    for (uint32_t pixel : {0x00FF0000u, 0x000080C0u}) {
        for (int i = 0; i < 4; ++i) bytes += char(pixel >> (8 * i));
    }
    return bytes;
}

TEST(Screenshot, AnXwdFileIsReadInItsByteOrderAndMasks) {
    tb::test::TempFolder folder;
    tb::test::writeFile(folder / "two.xwd", twoPixelXwd());
    Picture picture;
    std::string error;
    ASSERT_TRUE(tb::test::readXwd((folder / "two.xwd").string(), picture, error)) << error;
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 1);
    EXPECT_EQ(picture.pixels, (std::vector<uint32_t>{0xFF0000, 0x0080C0}));

    // The whole file is 104 + 8 = 112 bytes, so 108 leaves the header intact and only one of the
    // two pixels.
    const std::string cut = twoPixelXwd().substr(0, 108);
    tb::test::writeFile(folder / "cut.xwd", cut);
    EXPECT_FALSE(tb::test::readXwd((folder / "cut.xwd").string(), picture, error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    tb::test::writeFile(folder / "text.xwd", "not a picture");
    EXPECT_FALSE(tb::test::readXwd((folder / "text.xwd").string(), picture, error));
    EXPECT_NE(error.find("not an X window dump"), std::string::npos) << error;
}

TEST(ScreenDump, ReadsBackWholeAndRefusesAPartOfOne) {
    tb::test::TempFolder folder;
    const std::string path = (folder / "screen").string();
    tb::ScreenDump written;
    // Too large for 32 bits, so a frame number narrowed on the way would not compare equal.
    written.frame = 1234567890123;
    // As 7 is odd, the low byte runs through all 256 values, zero and line ends included, before
    // it repeats.
    for (int i = 0; i < tb::SCREEN_CELL_BYTES; ++i) written.cells[i] = uint8_t(i * 7);
    written.state = {true, 79, 24, true, 3, 0};
    std::string error;
    ASSERT_TRUE(tb::writeScreenDump(path, written, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    tb::ScreenDump read;
    ASSERT_TRUE(tb::readScreenDump(path, read, error)) << error;
    EXPECT_EQ(read.frame, written.frame);
    EXPECT_EQ(std::memcmp(read.cells, written.cells, sizeof read.cells), 0);
    EXPECT_TRUE(read.state.cursorShown && read.state.pointerShown);
    EXPECT_EQ(read.state.cursorColumn, 79);
    EXPECT_EQ(read.state.cursorRow, 24);
    EXPECT_EQ(read.state.pointerColumn, 3);
    EXPECT_EQ(read.state.pointerRow, 0);

    // The cells come last in the file, so dropping one byte leaves 3999 of their 4000.
    const std::string whole = tb::test::readFile(path);
    tb::test::writeFile(path, whole.substr(0, whole.size() - 1));
    EXPECT_FALSE(tb::readScreenDump(path, read, error));
    EXPECT_NE(error.find("3999 bytes of cells"), std::string::npos) << error;
    // The folder "no" was never made, so the write has to report failure.
    EXPECT_FALSE(tb::writeScreenDump((folder / "no" / "screen").string(), written, error));
}

}  // namespace
