// TEST on the Samples page through everything: files made by sox, imported into slots, played
// by our driver through DMA and the card into a WAV sink on the manual clock. Each sounds at its
// own pitch, and a transpose of 12 an octave higher.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "samples/sample_import.h"
#include "samples/samples_page.h"
#include "sound/sound_engine.h"
#include "tests/platform/card/wav_file.h"
#include "tests/samples/sox.h"
#include "tests/sound/chain_fixture.h"
#include "tests/support/frequency.h"

namespace tb {
namespace {

using test::NS;

TEST(SamplesPageSound, TestPlaysEachFileAtItsOwnPitch) {
    ::unsetenv("BLASTER");
    test::WavChain chain;
    ASSERT_NO_FATAL_FAILURE(chain.startEngine());

    const struct {
        const char* name;
        const char* sox;  // rate, channels and bits of the file
        double tone;
        int8_t transpose;
        double heard;
    } cases[] = {
        {"M16_22.WAV", "-r 22050 -c 1 -n -b 16", 441, 0, 441},
        {"S8_11.AIF", "-r 11025 -c 2 -n -b 8", 500, 0, 500},
        {"M8_44.WAV", "-r 44100 -c 1 -n -b 8", 1000, 0, 1000},
        {"S16_22.AIF", "-r 22050 -c 2 -n -b 16", 300, 12, 600},
    };
    SamplesPage page;
    uint64_t t = NS / 10;
    chain.runTo(t);
    for (int slot = 0; slot < 4; ++slot) {
        const auto& c = cases[slot];
        ASSERT_TRUE(test::sox(std::string(c.sox) + " " + c.name + " synth 2 sine " +
                              std::to_string(c.tone) + " sine " + std::to_string(2 * c.tone) +
                              " gain -3"));
        ASSERT_EQ(importSampleFile(c.name, slot), 1) << c.name;
        song.sampleTable[slot].transpose = c.transpose;
        page.cursorRow = slot;
        page.testSample();
        t += NS;
        chain.runTo(t);
    }
    const test::WavFile wav = chain.finish();
    ASSERT_TRUE(wav.valid);
    const std::vector<int16_t> left = wav.channel(0);
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(cases[slot].name);
        // Well inside each second: from 0.3 s to 0.9 s after its TEST.
        const size_t from = wav.rate / 10 + slot * wav.rate + wav.rate * 3 / 10;
        const size_t to = from + wav.rate * 6 / 10;
        EXPECT_NEAR(test::frequencyOf(std::span(left).subspan(from, to - from), wav.rate),
                    cases[slot].heard, cases[slot].heard * 0.005);
    }
}

}  // namespace
}  // namespace tb
