// The one wait for input that pages and dialogs share: a key, or a click of the left button
// alone, noted where it was pressed and where it was released.
#pragma once

#include <cstdint>

namespace tb {

// What a step of a page's wait gives when the input meant nothing to it: a click that hit no
// area, a key that is not one of its keys, a poll that found nothing new. The wait goes on.
constexpr int INPUT_MISSED = -1;

struct Click {
    int pressColumn = 0;
    int pressRow = 0;
    int releaseColumn = 0;
    int releaseRow = 0;

    // Press and release both on row, both columns within [low, high].
    bool hits(int row, int low, int high) const;
};

// How long the release is awaited: while any button is down (pages), or while the button
// state is exactly the left button alone (help boxes and the about box).
enum class ReleaseWait { WhileAnyButton, WhileLeftOnly };

// True when both columns lie in [low, high], compared as unsigned bytes.
bool spanHit(int low, int high, int pressColumn, int releaseColumn);

// When the left button alone is down now: waits for its release and gives the click.
bool takeClick(Click& click, ReleaseWait wait = ReleaseWait::WhileAnyButton);

// Polls until a key is waiting (true; the caller reads it) or a click was made (false).
bool waitKeyOrClick(Click& click, ReleaseWait wait = ReleaseWait::WhileAnyButton);

}  // namespace tb
