// What the window last showed, written for tests that compare a screenshot of it with the
// text memory: page 0's cells and the cursor and pointer state they were drawn with, numbered
// by frame. A test-only setting (TONEBIRD_SCREEN_DUMP) names the file; each frame replaces it
// whole, so a reader never sees half of one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/console.h"
#include "platform/frontend/text_frame.h"

namespace tb {

struct ScreenDump {
    uint64_t frame = 0;  // counts the frames presented since the window opened
    uint8_t cells[SCREEN_CELL_BYTES] = {};
    FrameState state;
};

// False, with the reason, when the file cannot be written or replaced.
bool writeScreenDump(const std::string& path, const ScreenDump& dump, std::string& error);
// False, with the reason, when the file cannot be read or is not a whole dump.
bool readScreenDump(const std::string& path, ScreenDump& dump, std::string& error);

}  // namespace tb
