// Screenshots of the window checked against the cells it was drawn from: an X window dump
// (xwd's file format) read as pixels, and the cells of a frame (as renderFrame draws them)
// found, or not, where the window shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tb::test {

// Pixels as 0xRRGGBB, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// An xwd file of a true-colour window. False, with the reason, for anything else.
bool readXwd(const std::string& path, Picture& picture, std::string& error);

// A cell whose pixels are not what the frame has there: the first such pixel, in the
// picture's coordinates.
struct CellDifference {
    int column = 0;
    int row = 0;
    int x = 0;
    int y = 0;
    uint32_t expected = 0;  // 0xRRGGBB
    uint32_t found = 0;
};

// The cells, row by row, that differ between a FRAME_WIDTH x FRAME_HEIGHT frame (0xAARRGGBB)
// and a picture of the window showing it as the window does: at the largest whole scale that
// fits, centred. A picture smaller than the frame differs in every cell, at pixel (-1, -1).
std::vector<CellDifference> differentCells(const Picture& window, const uint32_t* frame);

// What went wrong, for a test's message: how many cells differ and, for the first few, where,
// what the text memory (4000 bytes of cells) holds there and the pixel that is wrong.
std::string describeDifferences(const std::vector<CellDifference>& differences,
                                const uint8_t* cells);

}  // namespace tb::test
