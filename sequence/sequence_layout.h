// Where the Sequence page's parts lie across the screen: the STEP column, the four tracks'
// sections between their lines, and the right-hand column of buttons. The template, the grid,
// the play marker and the click areas all take their columns from here.
#pragma once

#include <array>
#include <cstdint>

#include "song/song.h"

namespace tb {

// One track's section, from the line before it to the one after it, 16 columns on.
struct TrackColumns {
    int line;    // the line before the section
    int label;   // "Track n ON" on row 3
    int onOff;   // its "ON " or "OFF"
    int marker;  // the play marker, one column before the note
    int note;    // the Cells' fields in the grid, and "NOTE VEL SMP" above them
    int velocity;
    int sample;
    int clickLow;  // the part of row 3 whose click switches the track on or off
    int clickHigh;
};

constexpr int TRACK_WIDTH = 16;

constexpr TrackColumns trackColumns(int track) {
    const int line = 7 + TRACK_WIDTH * track;
    return {.line = line,
            .label = line + 2,
            .onOff = line + 10,
            .marker = line + 2,
            .note = line + 3,
            .velocity = line + 8,
            .sample = line + 12,
            .clickLow = line + 1,
            .clickHigh = line + 15};
}

constexpr std::array<TrackColumns, TRACK_COUNT> TRACK_COLUMNS = {trackColumns(0), trackColumns(1),
                                                                 trackColumns(2), trackColumns(3)};

// The lines of the table from left to right: the frame, the line after the STEP column (the
// first track's), the lines between the tracks, the one before the right-hand column, the frame.
constexpr int GRID_LINE_COUNT = TRACK_COUNT + 3;
constexpr std::array<int, GRID_LINE_COUNT> gridLines() {
    std::array<int, GRID_LINE_COUNT> lines{};
    lines[0] = 0;
    for (int t = 0; t < TRACK_COUNT; ++t) lines[1 + t] = TRACK_COLUMNS[t].line;
    lines[TRACK_COUNT + 1] = TRACK_COLUMNS[TRACK_COUNT - 1].line + TRACK_WIDTH;
    lines[TRACK_COUNT + 2] = 79;
    return lines;
}
constexpr std::array<int, GRID_LINE_COUNT> GRID_LINES = gridLines();
static_assert(GRID_LINES[TRACK_COUNT + 1] == 71, "the last track ends at the right-hand column");

}  // namespace tb
