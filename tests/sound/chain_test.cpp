// The note's road through everything: program, driver, DMA, card, WAV sink, on the manual
// clock, so every run is the same to the frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/card/audio_sink.h"
#include "platform/card/sound_output.h"
#include "platform/dos/dos.h"
#include "sound/pitch.h"
#include "tests/platform/card/wav_file.h"
#include "tests/sound/chain_fixture.h"
#include "tests/sound/driver_file.h"

namespace tb {
namespace {

using test::NS;

class SoundChain : public ::testing::Test, public test::WavChain {
  protected:
    SoundChain() {
        foundDivisor = m.pit().divisor();
        foundMode = m.pit().mode();
        foundMasks[0] = m.pic().mask(0);
        foundMasks[1] = m.pic().mask(1);
        foundVector8 = m.vector(8);
        foundCardVector = m.vector(m.irqVector(7));
    }

    uint32_t foundDivisor = 0;
    uint8_t foundMode = 0;
    uint8_t foundMasks[2] = {};
    FarAddress foundVector8, foundCardVector;
};

TEST_F(SoundChain, ANoteSoundsAtItsPitchAndLoudness) {
    startEngine();
    EXPECT_EQ(printed, "");
    constexpr int PERIOD = 32, AMPLITUDE = 100;
    test::putSample(1, test::sine(PERIOD, 100, AMPLITUDE), 0, 8363);
    song.sampleTable[1].transpose = 3;
    song.sampleTable[1].finetune = 25;
    runTo(NS / 10);
    playNote(0, 36, 127, 1);
    runTo(NS / 10 + NS);
    const test::WavFile wav = finish();
    const double pitchHz = computePitch(8363, pitchOffset(36, 3, 25)) / 65536.0;
    const double expected = pitchHz / PERIOD;
    ASSERT_GT(expected, 400);  // a pitch well away from the sample's own rate
    test::expectSineNote(wav.channel(0), wav.rate, expected, AMPLITUDE);
}

TEST_F(SoundChain, StepsAtTempo120AreAnEighthOfASecondApartToTheFrame) {
    startEngine();
    // A short one-shot click per Step, silence in between, so each Step's onset shows.
    test::putSample(2, std::vector<uint8_t>(200, 228), -1, 8363);
    Sequence& q = song.sequences[0];
    for (int step = 0; step < STEP_COUNT; ++step) q.steps[step].cells[0] = Cell{24, 127, 2, 0};
    setTempo(120);
    runTo(NS / 10);
    startSequencePlayback(0);
    runTo(NS / 10 + 2 * NS);
    const test::WavFile wav = finish();
    const std::vector<int16_t> s = wav.channel(0);
    std::vector<size_t> onsets;
    for (size_t f = 1; f < s.size(); ++f)
        if (s[f] != 0 && s[f - 1] == 0) onsets.push_back(f);
    ASSERT_GE(onsets.size(), 12u);
    // A Step is 12.5 callbacks of 441 frames: onsets fall on the callback grid, 5292 or 5733
    // frames apart, and every two Steps are exactly 11025 frames (0.25 s) apart.
    for (size_t i = 0; i + 2 < onsets.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t gap = onsets[i + 1] - onsets[i];
        EXPECT_TRUE(gap == 12 * 441 || gap == 13 * 441) << gap;
        EXPECT_EQ(onsets[i + 2] - onsets[i], 11025u);
    }
}

TEST_F(SoundChain, AKeyOffFadesTheNoteOutOverSevenCallbacks) {
    startEngine();
    test::putSample(1, test::sine(32, 100, 100), 0, 8363);
    Sequence& q = song.sequences[0];
    q.steps[0].cells[0] = Cell{24, 127, 1, 0};
    q.steps[1].cells[0] = Cell{NOTE_KEY_OFF, 10, 0, 0};
    q.steps[2].cells[0] = Cell{NOTE_END, 0, 0, 0};
    setTempo(30);  // Steps half a second long
    runTo(NS / 10);
    startSequencePlayback(0);
    runTo(NS / 10 + 2 * NS);
    stopPlayback();
    const test::WavFile wav = finish();
    const std::vector<int16_t> s = wav.channel(0);
    // Loudness per callback period of 441 frames.
    std::vector<double> level;
    for (size_t f = 0; f + 441 <= s.size(); f += 441) level.push_back(test::rms(s, f, f + 441));
    size_t on = 0;
    while (on < level.size() && level[on] == 0) ++on;
    ASSERT_LT(on + 60, level.size());
    // The key-off falls 50 callbacks after the note: at full level up to it...
    const double full = level[on + 10];
    EXPECT_GT(full, 3000);
    EXPECT_NEAR(level[on + 45], full, full * 0.05);
    // ...then 53, 43, ..., 3 and 0 of 63: a falling level, silent within 8 callbacks.
    size_t off = on + 45;
    while (off < level.size() && level[off] > full * 0.95) ++off;
    ASSERT_LT(off + 9, level.size());
    for (size_t i = off; i < off + 6; ++i) EXPECT_LT(level[i + 1], level[i]) << i - off;
    EXPECT_EQ(level[off + 8], 0.0);
}

// As the program plays: the card rests after a stretch of silence.
TEST_F(SoundChain, AtRestANoteIsAsQuickAndASongAsExactAndTheCardRestsOnlyWhileNothingCanSound) {
    card.reset();
    SoundBlasterSettings settings;
    settings.restAfterSilentFrames = REST_AFTER_SILENT_FRAMES;
    card = std::make_unique<SoundBlaster16>(m, sink.get(), settings);
    startEngine();
    test::putSample(2, std::vector<uint8_t>(200, 228), -1, 8363);
    const auto frameAt = [](uint64_t t) { return static_cast<size_t>(Clock::ticksAt(t, 44100)); };
    runTo(NS / 2);
    EXPECT_TRUE(card->resting());
    // A note from the main loop: heard within two of the driver's blocks, as at full pace.
    playNote(0, 24, 127, 2);
    EXPECT_FALSE(card->resting());
    runTo(NS);
    EXPECT_TRUE(card->resting());
    // A song with long silences between its clicks keeps the card on time throughout.
    Sequence& q = song.sequences[0];
    for (int step = 0; step < STEP_COUNT; ++step) q.steps[step].cells[0] = Cell{24, 127, 2, 0};
    setTempo(30);
    startSequencePlayback(0);
    for (uint64_t t = NS; t <= 3 * NS; t += NS / 100) {
        runTo(t);
        ASSERT_FALSE(card->resting()) << t;
    }
    stopPlayback();
    runTo(4 * NS);
    EXPECT_TRUE(card->resting());

    const std::vector<int16_t> s = finish().channel(0);
    std::vector<size_t> onsets;
    for (size_t f = 1; f < s.size(); ++f)
        if (s[f] != 0 && s[f - 1] == 0) onsets.push_back(f);
    ASSERT_GE(onsets.size(), 4u);
    EXPECT_GT(onsets[0], frameAt(NS / 2));
    EXPECT_LE(onsets[0], frameAt(NS / 2) + 2 * 64);
    // Steps of 50 callbacks of 441 frames, to the frame.
    for (size_t i = 1; i + 1 < onsets.size(); ++i)
        EXPECT_EQ(onsets[i + 1] - onsets[i], 22050u) << i;
}

TEST_F(SoundChain, StoppingSilencesWithinOneBlockAndLeavesThePcAsFound) {
    startEngine();
    EXPECT_EQ(m.pit().divisor(), 17045u);
    EXPECT_EQ(m.vector(8), farAddressOf(&timerInterrupt));
    test::putSample(1, test::sine(32, 100, 100), 0, 8363);
    playNote(0, 24, 127, 1);
    runTo(NS / 2);
    const uint32_t blockSamples = card->dsp().output().blockSamples;
    ASSERT_GT(blockSamples, 0u);
    const uint64_t atStop = sink->frames();
    stopEngine();
    runTo(NS);
    // What the card had read ahead plays out, then nothing.
    EXPECT_LE(sink->frames() - atStop, blockSamples);
    const uint64_t afterStop = sink->frames();
    runTo(2 * NS);
    EXPECT_EQ(sink->frames(), afterStop);
    // And it was a sounding note that stopped.
    const test::WavFile wav = finish();
    ASSERT_GE(wav.frames(), atStop);
    EXPECT_GT(test::rms(wav.channel(0), atStop - 441, atStop), 3000);

    EXPECT_EQ(m.pit().divisor(), foundDivisor);
    EXPECT_EQ(m.pit().mode() & 7, foundMode & 7);
    EXPECT_EQ(m.pic().mask(0), foundMasks[0]);
    EXPECT_EQ(m.pic().mask(1), foundMasks[1]);
    EXPECT_EQ(m.vector(8), foundVector8);
    EXPECT_EQ(m.vector(m.irqVector(7)), foundCardVector);
    // The BIOS timer ticks again, at its own rate.
    const uint32_t ticks = m.biosTicks();
    runTo(3 * NS);
    EXPECT_NEAR(static_cast<double>(m.biosTicks() - ticks), 18.2, 1.0);
}

TEST_F(SoundChain, TheCardSettingsFromBlasterReachTheDriver) {
    card.reset();
    SoundBlasterSettings settings;
    settings.port = 0x240;
    settings.irq = 5;
    settings.dma = 3;
    card = std::make_unique<SoundBlaster16>(m, sink.get(), settings);
    folder.dos.host.environmentValues["BLASTER"] = "a240 i5 d3";
    startEngine();
    test::putSample(1, test::sine(32, 100, 100), 0, 8363);
    playNote(0, 24, 127, 1);
    runTo(NS / 2);
    const test::WavFile wav = finish();
    const std::vector<int16_t> s = wav.channel(0);
    EXPECT_GT(test::rms(s, s.size() / 2, s.size()), 3000);
}

// Without a driver the program runs silently, the user has been told why, and nothing of the
// PC was changed.
class SoundEngineWithoutDriver : public ::testing::Test {
  protected:
    // The engine refuses to start with this message, and the timer is as it was found.
    void expectRefusal(const char* message) {
        EXPECT_EQ(test::startSoundEngineCapturing(), message);
        EXPECT_EQ(driverEntry, nullptr);
        EXPECT_EQ(m.pit().divisor(), foundDivisor);
        EXPECT_EQ(m.vector(8), foundVector8);
    }

    Machine m{ClockKind::Manual};
    ProgramThread program{m};
    test::DriverFolder folder{false};
    const uint32_t foundDivisor = m.pit().divisor();
    const FarAddress foundVector8 = m.vector(8);
};

TEST_F(SoundEngineWithoutDriver, SaysSoAndLeavesThePcAlone) {
    expectRefusal("Not a Corvane Driver.\n");
    // The program's own voices take the notes silently.
    playNote(0, 24, 127, 1);
    stopSoundEngine();
    EXPECT_EQ(m.vector(8), foundVector8);
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// Counts what the card plays; written on the clock's thread, read by the test's.
struct LoudnessSink : AudioSink {
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> loudFrames{0};
    void play(const int16_t* s, size_t n, uint32_t, int channels) override {
        uint64_t loud = 0;
        for (size_t f = 0; f < n; ++f)
            loud += std::abs(s[f * static_cast<size_t>(channels)]) > 2000;
        loudFrames.fetch_add(loud);
        frames.fetch_add(n);
    }
};

// The same chain on the real-time clock: the timer, the card and the driver's interrupts come
// from the clock's thread while the program thread plays notes, as in the program.
TEST(SoundChainRealTime, ANotePlaysWhileTheProgramThreadWaits) {
    LoudnessSink sink;
    test::RealTimeChain chain(sink);
    chain.startEngine();
    test::putSample(1, test::sine(32, 100, 100), 0, 8363);
    playNote(0, 24, 127, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sink.loudFrames.load() < 4410 && std::chrono::steady_clock::now() < deadline)
        chain.waitAMoment(std::chrono::milliseconds(5));
    EXPECT_GE(sink.loudFrames.load(), 4410u);
    // The sequencer runs too: a Sequence plays while the program thread waits.
    Sequence& q = song.sequences[0];
    q.steps[0].cells[1] = Cell{36, 127, 1, 0};
    startSequencePlayback(0);
    while (playerState.currentStep < 2 && std::chrono::steady_clock::now() < deadline)
        chain.waitAMoment(std::chrono::milliseconds(5));
    EXPECT_GE(playerState.currentStep, 2);
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

#if defined(__x86_64__)
// A driver that loads but names no voices (the tiny test image only sets EBX) is not started.
TEST_F(SoundEngineWithoutDriver, ADriverWithoutVoicesIsNotStarted) {
    test::writeFile((folder.path() / "sb.drv").string(), test::sealed(test::goodDriverFile()));
    expectRefusal("The sound driver gave no voices; running without sound.\n");
    stopSoundEngine();
}
#endif

TEST(DriverFile, FoundInTheCurrentFolderFirstThenBesideTheProgram) {
    test::DriverFolder current(false);
    const std::filesystem::path program = current.path() / "Program Folder";
    std::filesystem::create_directories(program);
    current.dos.host.program = (program / "tonebird").string();
    EXPECT_EQ(findDriverFile(), "SB.DRV");
    test::writeFile((program / "sb.drv").string(), {'Q'});
    std::string programDirectory;
    ASSERT_TRUE(dos::programDirectory(programDirectory));
    EXPECT_EQ(findDriverFile(), programDirectory + "\\SB.DRV");
    EXPECT_EQ(findDriverFile().substr(findDriverFile().size() - 16), "\\PROGRA~1\\SB.DRV");
    test::writeFile((current.path() / "sb.drv").string(), {'Q'});
    EXPECT_EQ(findDriverFile(), "SB.DRV");
    // A program whose place is unknown still finds the one in the current directory.
    current.dos.host.program = "";
    EXPECT_EQ(findDriverFile(), "SB.DRV");
}

}  // namespace
}  // namespace tb
