/*
 * Checks the integer pitch arithmetic of sound/pitch.h from its tables up to its limits. The
 * tables are compared with powers of two computed in floating point, and then the two functions
 * are tested against worked results. An offset counts 4096 to the semitone from note 24, so 49152
 * make an octave. A pitch is a rate in Hz with 16 fraction bits, held at 0xFFFF0000, which is
 * 65535 Hz.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "sound/pitch.h"

namespace tb {
namespace {

long double roundedPower(long double scale, int numerator, int denominator) {
    return std::round(scale * std::exp2l(static_cast<long double>(numerator) / denominator));
}

TEST(PitchTables, EqualTheirRoundingRules) {
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(semitoneTable[k], roundedPower(16777216.0L, k, 12)) << "semitone " << k;
    // A coarse entry is 1/64 of a semitone, hence 12 * 64 = 768 to the octave. A fine entry is
    // 1/64 of that, a single offset unit, hence 49152.
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(coarseFineTable[i], roundedPower(16384.0L, i, 768)) << "coarse " << i;
        EXPECT_EQ(fineFineTable[i], roundedPower(16384.0L, i, 49152)) << "fine " << i;
    }
    // Literal values hold the tables in place even if roundedPower itself is changed.
    EXPECT_EQ(semitoneTable[0], 0x1000000u);
    EXPECT_EQ(semitoneTable[1], 0x10F38F9u);
    EXPECT_EQ(semitoneTable[11], 0x1E3437Eu);
    EXPECT_EQ(coarseFineTable[1], 16399);
    EXPECT_EQ(coarseFineTable[63], 17343);
    EXPECT_EQ(fineFineTable[3], 16385);
    EXPECT_EQ(fineFineTable[63], 16399);
}

TEST(PitchOffset, TruncatesTheFinetuneTowardZero) {
    struct Case {
        int note, transpose, finetune;
        int32_t offset;
    };
    // One finetune unit is 4096 / 100 = 40.96, so -1 gives -40 where rounding down would give -41.
    // Likewise 12 with -99 is -49152 - 4055 = -53207.
    const Case cases[] = {
        {24, 0, 0, 0},     {24, 0, -1, -40},     {24, 0, 1, 40},
        {24, 0, 50, 2048}, {24, 0, -100, -4096}, {25, 0, 0, 4096},
        {36, -12, 0, 0},   {12, 0, -99, -53207}, {108, 64, 100, 610304},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pitchOffset(c.note, c.transpose, c.finetune), c.offset)
            << "note " << c.note << " transpose " << c.transpose << " finetune " << c.finetune;
}

TEST(ComputePitch, WorkedValuesAndSaturation) {
    struct Case {
        const char* what;
        uint32_t rate;
        int32_t offset;
        uint32_t pitch;
    };
    // The overflow rows sit right at the edge: 3 is the first fine index whose entry exceeds
    // 16384, and 16385 / 16384 already lifts 65535 Hz over the limit. The lowest offset in range,
    // -491520, is ten octaves down, hence the shift by 10.
    const Case cases[] = {
        {"8363 at offset 0", 8363, 0, 0x20AB0000},
        {"22050 at note 36", 22050, pitchOffset(36, 0, 0), 0xAC440000},
        {"22050 at note 48 saturates", 22050, pitchOffset(48, 0, 0), 0xFFFF0000},
        {"8363 at note 25", 8363, pitchOffset(25, 0, 0), 0x229C4A2E},
        {"8363 at note 24 finetune 50", 8363, pitchOffset(24, 0, 50), 0x21A00280},
        {"rate 0 is silent", 0, pitchOffset(60, 5, 33), 0},
        {"one octave down halves", 8000, pitchOffset(12, 0, 0), 4000u << 16},
        {"65535 Hz exactly", 65535, 0, 0xFFFF0000},
        // Fits in 32 bits but lies above 65535 Hz.
        {"just under 65536 Hz clamps", 65536, -1, 0xFFFF0000},
        {"just under 65536 Hz by more", 65536, -3, 0xFFFE6613},
        {"step 5 overflows", 0x10000, 6 * 12 * 4096 + 1, 0xFFFF0000},
        {"coarse step overflows", 65535, 64, 0xFFFF0000},
        {"fine step overflows", 65535, 3, 0xFFFF0000},
        {"octave 18 overflows in step 5", 8363, pitchOffset(24 + 96, 0, 0), 0xFFFF0000},
        {"octave above 18", 1, pitchOffset(249, 64, 0), 0xFFFF0000},
        {"high note, transpose 64, finetune", 8363, pitchOffset(108, 64, 37), 0xFFFF0000},
        // The top rate times the top table entry still fits in 64 bits.
        {"largest rate", 0xFFFFFFFF, pitchOffset(12, 0, 0), 0xFFFF0000},
        // Only a damaged song's transpose reaches below the range; such notes keep falling in
        // pitch (about 1.27 Hz here) instead of wrapping round to the top.
        {"below the range", 8363, pitchOffset(1, -128, -128), 82941},
        {"far below the range", 8363, INT32_MIN, 0},
        {"lowest in range", 65535, -491520, 0xFFFF0000 >> 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computePitch(c.rate, c.offset), c.pitch)
            << c.what << std::hex << ": got 0x" << computePitch(c.rate, c.offset);
}

// Kept to 32 bits, an overflowing intermediate would wrap round to a low pitch somewhere along
// the way up.
TEST(ComputePitch, RisesMonotonicallyToTheLimit) {
    uint32_t last = 0;
    // An odd stride varies the semitone, coarse and fine indexes together instead of revisiting
    // the same entries.
    for (int32_t offset = -100000; offset <= 200000; offset += 997) {
        const uint32_t p = computePitch(44100, offset);
        EXPECT_GE(p, last) << "offset " << offset;
        last = p;
    }
    // Without this, a function returning a constant would pass the loop.
    EXPECT_EQ(last, 0xFFFF0000u);
}

}  // namespace
}  // namespace tb
