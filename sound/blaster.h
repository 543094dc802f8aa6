// The sound card settings the program takes from the "BLASTER" environment variable.
#pragma once

#include <cstdint>

namespace tb {

struct BlasterSettings {
    uint16_t port = 0x220;
    uint8_t irq = 7;
    uint8_t dma = 1;
};

// Reads a setting such as "A220 I5 D1 H5 P330 T6"; letters missing from it (or a null text) keep
// their defaults.
BlasterSettings parseBlaster(const char* text);

}  // namespace tb
