#include "samples/pcm_convert.h"

#include <cstring>

namespace tb {

namespace {

// Output byte i is input byte i * STRIDE + PICK plus ADD. Frames go in batches whose input is
// copied out first: the batch's output then never lands on input not yet read, and the
// compiler can vectorise the copy and the gather.
template <uint32_t STRIDE, uint32_t PICK, uint8_t ADD>
uint32_t pickBytes(uint8_t* buffer, uint32_t n) {
    const uint32_t frames = n / STRIDE;
    constexpr uint32_t BATCH = 64;
    uint32_t i = 0;
    for (; i + BATCH <= frames; i += BATCH) {
        uint8_t in[BATCH * STRIDE];
        std::memcpy(in, buffer + size_t{i} * STRIDE, sizeof in);
        for (uint32_t j = 0; j < BATCH; ++j)
            buffer[i + j] = static_cast<uint8_t>(in[j * STRIDE + PICK] + ADD);
    }
    for (; i < frames; ++i)
        buffer[i] = static_cast<uint8_t>(buffer[size_t{i} * STRIDE + PICK] + ADD);
    return frames;
}

}  // namespace

uint32_t pcm16ToU8(uint8_t* buffer, uint32_t n) {
    return pickBytes<2, 1, 128>(buffer, n);
}
uint32_t pcm16StereoToU8(uint8_t* buffer, uint32_t n) {
    return pickBytes<4, 1, 128>(buffer, n);
}
uint32_t pcmU8StereoToMono(uint8_t* buffer, uint32_t n) {
    return pickBytes<2, 0, 0>(buffer, n);
}
uint32_t pcmS8StereoToU8(uint8_t* buffer, uint32_t n) {
    return pickBytes<2, 0, 128>(buffer, n);
}
uint32_t pcmS8ToU8(uint8_t* buffer, uint32_t n) {
    return pickBytes<1, 0, 128>(buffer, n);
}
uint32_t pcm16BigToU8(uint8_t* buffer, uint32_t n) {
    return pickBytes<2, 0, 128>(buffer, n);
}
uint32_t pcm16BigStereoToU8(uint8_t* buffer, uint32_t n) {
    return pickBytes<4, 0, 128>(buffer, n);
}

uint32_t averagePairs(uint8_t* buffer, uint32_t n) {
    const uint32_t frames = n / 2;
    for (uint32_t i = 0; i < frames; ++i)
        buffer[i] = static_cast<uint8_t>((buffer[2 * size_t{i}] + buffer[2 * size_t{i} + 1]) / 2);
    return frames;
}

}  // namespace tb
