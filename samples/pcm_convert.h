// The converters that bring sound data into the one form the program stores: 8-bit unsigned
// mono PCM, 128 = silence. Each works in place over n bytes in one pass, writes its output from
// the buffer's start and returns the number of frames it wrote, floor(n / its input frame).
// A multi-channel frame keeps its first channel; channels are never mixed, nothing is dithered.
#pragma once

#include <cstdint>

namespace tb {

// 16-bit signed little-endian: the high byte + 128.
uint32_t pcm16ToU8(uint8_t* buffer, uint32_t n);
// Two 16-bit signed little-endian values: the high byte of the first + 128.
uint32_t pcm16StereoToU8(uint8_t* buffer, uint32_t n);
// Two unsigned bytes: the first.
uint32_t pcmU8StereoToMono(uint8_t* buffer, uint32_t n);
// Two signed bytes: the first + 128.
uint32_t pcmS8StereoToU8(uint8_t* buffer, uint32_t n);
// One signed byte: + 128.
uint32_t pcmS8ToU8(uint8_t* buffer, uint32_t n);
// The same for big-endian 16-bit data (AIFF): the net effect of swapping the bytes of every
// word and then converting as above, in one pass.
uint32_t pcm16BigToU8(uint8_t* buffer, uint32_t n);
uint32_t pcm16BigStereoToU8(uint8_t* buffer, uint32_t n);
// Two unsigned bytes: their mean, rounded down (halves a sample's rate).
uint32_t averagePairs(uint8_t* buffer, uint32_t n);

constexpr uint16_t swapBytes16(uint16_t word) {
    return static_cast<uint16_t>(word >> 8 | word << 8);
}
constexpr uint32_t swapBytes32(uint32_t word) {
    return word >> 24 | (word >> 8 & 0xFF00) | (word << 8 & 0xFF0000) | word << 24;
}

}  // namespace tb
