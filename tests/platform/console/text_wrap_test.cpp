/*
 * Checks that text is broken into lines at spaces, with runs of spaces reduced to one and words
 * longer than the width cut.
 */
#include "platform/console/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

TEST(WrapWords, WholeWordsToALineAndLongWordsCut) {
    struct Case {
        const char* text;
        size_t width;
        std::vector<std::string> lines;
    };
    // At width 5 the long word leaves "kl" over, and "y" still fits behind it as "kl y".
    const Case cases[] = {
        {"", 10, {}},
        {"fits whole", 10, {"fits whole"}},
        {"one two three", 7, {"one two", "three"}},
        {"a  b   c", 3, {"a b", "c"}},
        {" lead and trail ", 20, {"lead and trail"}},
        {"x abcdefghijkl y", 5, {"x", "abcde", "fghij", "kl y"}},
        {"abcdefghij", 5, {"abcde", "fghij"}},
        {"anything", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapWords(c.text, c.width), c.lines);
    }
}

}  // namespace
}  // namespace tb
