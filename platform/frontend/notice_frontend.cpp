#include "platform/frontend/notice_frontend.h"

#include <cstring>

#include "platform/console/console.h"

namespace tb {

namespace {
// Bright white on red: a notice stands out from every page's own colours.
constexpr uint8_t NOTICE_ATTRIBUTE = 0x4F;
}  // namespace

void NoticeFrontend::show(const std::string& text, Clock::duration lasting) {
    text_ = text.substr(0, SCREEN_COLUMNS);
    until_ = Clock::now() + lasting;
}

void NoticeFrontend::pump(Console& console, bool mayWait) {
    if (beforePump_) beforePump_();
    if (!showing(Clock::now())) {
        text_.clear();
        inner_.pump(console, mayWait);
        return;
    }
    // The page's bottom line is put aside while the frontend shows the notice in its place,
    // and is back before the program draws again.
    uint8_t* row = console.cell(0, 0, SCREEN_ROWS - 1);
    uint8_t saved[SCREEN_COLUMNS * 2];
    std::memcpy(saved, row, sizeof saved);
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
        const size_t at = static_cast<size_t>(column);
        row[2 * column] = static_cast<uint8_t>(at < text_.size() ? text_[at] : ' ');
        row[2 * column + 1] = NOTICE_ATTRIBUTE;
    }
    inner_.pump(console, mayWait);
    std::memcpy(row, saved, sizeof saved);
}

}  // namespace tb
