#include "sound/blaster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace tb {
namespace {

struct BlasterCase {
    const char* text;  // null: the variable is unset
    uint16_t port;
    uint8_t irq;
    uint8_t dma;
};

TEST(Blaster, ParsesSettings) {
    const BlasterCase cases[] = {
        {nullptr, 0x220, 7, 1},
        {"", 0x220, 7, 1},
        {"A240 I10 D3", 0x240, 10, 3},
        {"a220 i5 d1", 0x220, 5, 1},
        {"D5", 0x220, 7, 5},
        {"A220 I5 D1 H5 P330 T6", 0x220, 5, 1},
        // Letters count wherever they stand, not only after a blank.
        {"I5A240", 0x240, 5, 1},
        // Exactly three digits and no separator: the walk ends there.
        {"A260", 0x260, 7, 1},
        // Fewer than three characters after "A": the port keeps its default.
        {"A2", 0x220, 7, 1},
        {"I3 A22", 0x220, 3, 1},
        {"A", 0x220, 7, 1},
        // The three characters are taken as digits whatever they are, and the one after them
        // is the separator, so "I9" here is not read as the IRQ.
        {"A2I9", 2 * 256 + ('I' - '0') * 16 + 9, 7, 1},
        {"A220I9 D3", 0x220, 7, 3},
    };
    for (const BlasterCase& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        std::unique_ptr<char[]> text;
        if (c.text) {
            // Exactly as long as the setting, so that reading past its end shows under ASan.
            const size_t n = std::strlen(c.text) + 1;
            text.reset(new char[n]);
            std::memcpy(text.get(), c.text, n);
        }
        const BlasterSettings s = parseBlaster(text.get());
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.irq, c.irq);
        EXPECT_EQ(s.dma, c.dma);
    }
}

}  // namespace
}  // namespace tb
