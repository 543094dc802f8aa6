/*
 * Fills lines greedily, cutting the text at blanks: a word joins the current line if it fits
 * together with its joining blank, else it starts the next.
 */
#include "platform/console/text_wrap.h"

#include <algorithm>

namespace tb {

std::vector<std::string> wrapWords(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    if (width == 0) return lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, end - at);
        at = end + 1;
        // With width 3, "abcdefgh" gives the lines "abc" and "def", and the rest, "gh", opens the
        // next line.
        while (word.size() > width) {
            if (!line.empty()) lines.push_back(std::move(line));
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
            line.clear();
        }
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            // A moved-from string has no promised content, so it is emptied before reuse.
            line.clear();
        }
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace tb
