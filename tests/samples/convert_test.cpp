// The converters on small buffers: which byte each keeps, the offset added, the frame count for
// lengths that leave a partial frame, and that batches longer than one pass stay in order.
#include <gtest/gtest.h>

#include <vector>

#include "samples/pcm_convert.h"

namespace tb {
namespace {

using Bytes = std::vector<uint8_t>;
using Converter = uint32_t (*)(uint8_t*, uint32_t);

struct Case {
    const char* name;
    Converter convert;
    Bytes in;
    Bytes out;
};

TEST(PcmConvert, EachConverterKeepsItsByteAndDropsAPartialFrame) {
    const Case cases[] = {
        // 0x0000 -> 128, 0x7FFF -> 255, 0x8000 -> 0, 0xFF01 -> 127; the odd last byte is ignored
        {"pcm16ToU8",
         &pcm16ToU8,
         {0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0x01, 0xFF, 0x55},
         {128, 255, 0, 127}},
        {"pcm16StereoToU8",
         &pcm16StereoToU8,
         {0x00, 0x7F, 0x00, 0x80, 0x34, 0x81, 0xFF, 0x7F, 1, 2, 3},
         {255, 1}},
        {"pcmU8StereoToMono", &pcmU8StereoToMono, {10, 20, 30, 40, 50}, {10, 30}},
        {"pcmS8StereoToU8", &pcmS8StereoToU8, {0x00, 1, 0x7F, 2, 0x80, 3}, {128, 255, 0}},
        {"pcmS8ToU8", &pcmS8ToU8, {0x00, 0x7F, 0x80, 0xFF}, {128, 255, 0, 127}},
        {"pcm16BigToU8", &pcm16BigToU8, {0x00, 0x00, 0x7F, 0xFF, 0x80, 0x00, 0x12}, {128, 255, 0}},
        {"pcm16BigStereoToU8",
         &pcm16BigStereoToU8,
         {0x7F, 0x00, 0x80, 0x00, 0x81, 0x00, 0x00, 0x00},
         {255, 1}},
        {"averagePairs", &averagePairs, {0, 1, 255, 255, 100, 201, 7}, {0, 255, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer = c.in;
        EXPECT_EQ(c.convert(buffer.data(), static_cast<uint32_t>(buffer.size())), c.out.size());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.out.size()), c.out);
    }
}

TEST(PcmConvert, LongBuffersConvertInPlaceFrameByFrame) {
    // Longer than several batches and not a multiple of one, so the tail path runs as well.
    constexpr uint32_t FRAMES = 1000;
    Bytes stereo(FRAMES * 4);
    for (uint32_t i = 0; i < FRAMES; ++i) {
        stereo[4 * i + 1] = static_cast<uint8_t>(i);      // left high byte
        stereo[4 * i + 3] = static_cast<uint8_t>(i + 7);  // right high byte, dropped
    }
    ASSERT_EQ(pcm16StereoToU8(stereo.data(), FRAMES * 4 + 3), FRAMES);
    for (uint32_t i = 0; i < FRAMES; ++i)
        ASSERT_EQ(stereo[i], static_cast<uint8_t>(i + 128)) << "frame " << i;
}

TEST(PcmConvert, WordSwaps) {
    EXPECT_EQ(swapBytes16(0x1234), 0x3412);
    EXPECT_EQ(swapBytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(swapBytes32(swapBytes32(0xA1B2C3D4u)), 0xA1B2C3D4u);
}

}  // namespace
}  // namespace tb
