// The checksum sb.drv carries of itself, so that a damaged file is refused before its code runs:
// native code cannot be checked, but a change to it can be seen. The "HASH" chunk comes right
// after the magic, with a value of 4 and a body of the CRC-32 (the polynomial of zip and PNG) of
// every byte of the file after that chunk. Readers that do not know it skip it as any chunk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tb {

inline constexpr char DRIVER_CHECKSUM_TAG[4] = {'H', 'A', 'S', 'H'};
// The checksum chunk's place in the file, and where the bytes it covers begin.
inline constexpr size_t DRIVER_CHECKSUM_AT = 8;
inline constexpr size_t DRIVER_CHECKED_FROM = DRIVER_CHECKSUM_AT + 12;

inline uint32_t driverFileChecksum(const uint8_t* bytes, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace tb
