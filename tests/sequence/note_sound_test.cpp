// A note entered on the Sequence page, heard: the page, our sb.drv, DMA, the card and a WAV sink,
// on the manual clock, so that the note starts at a known moment of machine time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>
#include <string>

#include "platform/card/audio_sink.h"
#include "platform/card/sound_blaster.h"
#include "sequence_fixture.h"
#include "sound/pitch.h"
#include "sound/sound_engine.h"
#include "tests/platform/card/wav_file.h"
#include "tests/sound/chain_fixture.h"
#include "tests/support/frequency.h"

namespace tb {
namespace {

using test::NS;

class SequenceNoteSound : public ::testing::Test {
  protected:
    SequenceNoteSound() : program(m), folder(true), front(screen) {
        ::unsetenv("BLASTER");
        wavPath = (folder.path() / "out.wav").string();
        sink = std::make_unique<WavSink>(wavPath);
        card = std::make_unique<SoundBlaster16>(m, sink.get());
        setNewSong(song);
        resetDriverServices();
        setConsole(&screen);
        setTextMode();
    }
    ~SequenceNoteSound() override {
        stopSoundEngine();
        test::releaseSamples();
        card.reset();
        setConsole(nullptr);
        setNewSong(song);
    }

    Machine m{ClockKind::Manual};
    ProgramThread program;
    test::DriverFolder folder;
    std::string wavPath;
    std::unique_ptr<WavSink> sink;
    std::unique_ptr<SoundBlaster16> card;
    Console screen;
    HeadlessFrontend front;
    SequencePage page;
};

TEST_F(SequenceNoteSound, YWritesC3AndSoundsItOnTrack1) {
    EXPECT_EQ(test::startSoundEngineCapturing(), "");
    ASSERT_NE(driverEntry, nullptr);
    constexpr int PERIOD = 32, AMPLITUDE = 100;
    test::putSample(0, test::sine(PERIOD, 100, AMPLITUDE), 0, 8363);

    front.queueCall([&](Console&) { m.clock().advanceTo(NS / 10); });
    front.queueText("y");
    front.queueCall([&](Console&) { m.clock().advanceTo(NS / 10 + NS); });
    front.queueKeyCode(KEY_F1);
    EXPECT_EQ(page.run(), PAGE_FILE);
    EXPECT_TRUE(front.scriptDone());
    EXPECT_EQ(cellAt(song, 0, 0, 0).note, 48);

    stopSoundEngine();
    ASSERT_TRUE(sink->finish());
    const test::WavFile wav = test::readWav(wavPath);
    ASSERT_TRUE(wav.valid);
    ASSERT_GT(wav.frames(), static_cast<size_t>(wav.rate));
    std::vector<int16_t> s(wav.frames());
    for (size_t f = 0; f < s.size(); ++f) s[f] = wav.at(f, 0);

    const double expected = computePitch(8363, pitchOffset(48, 0, 0)) / 65536.0 / PERIOD;
    const size_t from = wav.rate * 3 / 10, to = wav.rate;
    EXPECT_NEAR(test::frequencyOf(std::span(s).subspan(from, to - from), wav.rate), expected,
                expected * 0.002);
    // Velocity 127, the default: volume 63 of 64.
    const double loud = AMPLITUDE * 63 / std::sqrt(2.0);
    EXPECT_NEAR(test::rms(s, from, to), loud, loud * 0.05);
    EXPECT_EQ(test::rms(s, 0, wav.rate / 20), 0.0);
}

}  // namespace
}  // namespace tb
