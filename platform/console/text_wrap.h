// Text broken into lines of whole words, for the few messages that are not drawn by a page: the
// terminal's note that it is too small and the shell's box about a missing audio device.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tb {

// Whole words to a line where they fit, at most width characters a line; a word longer than a
// line is cut into lines of its own. Runs of blanks count as one.
std::vector<std::string> wrapWords(const std::string& text, size_t width);

}  // namespace tb
