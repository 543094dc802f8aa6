// Page codes that a page's run returns to the shell, and the command codes every page shares.
#pragma once

namespace tb {

using PageCode = int;

constexpr PageCode PAGE_FILE = 1;
constexpr PageCode PAGE_SONG = 2;
constexpr PageCode PAGE_SEQUENCE = 3;
constexpr PageCode PAGE_SAMPLES = 4;
constexpr PageCode PAGE_ABOUT = 13;
constexpr PageCode PAGE_EXIT = 20;

// Results of a page's handleInput that stay inside the page; its own commands start at 100.
constexpr int CMD_NONE = 0;
constexpr int CMD_HELP = 12;

}  // namespace tb
