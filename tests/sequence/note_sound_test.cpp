// A note entered on the Sequence page, heard: the page, our sb.drv, DMA, the card and a WAV sink,
// on the manual clock, so that the note starts at a known moment of machine time.
#include <gtest/gtest.h>

#include <string>

#include "sequence_fixture.h"
#include "sound/pitch.h"
#include "sound/sound_engine.h"
#include "tests/sound/chain_fixture.h"

namespace tb {
namespace {

using test::NS;

class SequenceNoteSound : public ::testing::Test, public test::WavChain {
  protected:
    SequenceNoteSound() : front(screen) {
        ::unsetenv("BLASTER");
        setConsole(&screen);
        setTextMode();
    }
    ~SequenceNoteSound() override { setConsole(nullptr); }

    Console screen;
    HeadlessFrontend front;
    SequencePage page;
};

TEST_F(SequenceNoteSound, YWritesC3AndSoundsItOnTrack1) {
    startEngine();
    EXPECT_EQ(printed, "");
    constexpr int PERIOD = 32, AMPLITUDE = 100;
    test::putSample(0, test::sine(PERIOD, 100, AMPLITUDE), 0, 8363);

    front.queueCall([&](Console&) { runTo(NS / 10); });
    front.queueText("y");
    front.queueCall([&](Console&) { runTo(NS / 10 + NS); });
    front.queueKeyCode(KEY_F1);
    EXPECT_EQ(page.run(), PAGE_FILE);
    EXPECT_TRUE(front.scriptDone());
    EXPECT_EQ(cellAt(song, 0, 0, 0).note, 48);

    const test::WavFile wav = finish();
    // Velocity 127, the default: volume 63 of 64.
    const double expected = computePitch(8363, pitchOffset(48, 0, 0)) / 65536.0 / PERIOD;
    test::expectSineNote(wav.channel(0), wav.rate, expected, AMPLITUDE);
}

}  // namespace
}  // namespace tb
