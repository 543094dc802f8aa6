#include "driver/mixer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/driver/low_memory.h"
#include "tests/support/frequency.h"

namespace tb::drv {
namespace {

using test::LowMemory;

constexpr double PI = 3.14159265358979323846;

uint32_t hz(double frequency) {
    return static_cast<uint32_t>(std::llround(frequency * 65536.0));
}

class MixerTest : public ::testing::Test {
  public:
    MixerTest() : memory_(1 << 22), mixer_(std::make_unique<Mixer>()) { resetMixer(*mixer_); }

    // A block in the sample table at number slot.
    SampleBlock* addSample(uint16_t slot, const std::vector<uint8_t>& pcm, bool loops = false,
                           uint32_t loopStart = 0) {
        auto* block = static_cast<SampleBlock*>(memory_.allocate(sizeof(SampleBlock) + pcm.size()));
        std::memset(block, 0, sizeof(SampleBlock));
        block->length = static_cast<uint32_t>(pcm.size());
        block->loopStart = loopStart;
        block->loops = loops ? 1 : 0;
        if (!pcm.empty()) std::memcpy(block->data(), pcm.data(), pcm.size());
        mixer_->sampleTable[slot] = LowMemory::address(block);
        return block;
    }

    Voice& voice(int i) { return mixer_->voices[i].voice; }

    // As the program starts a note: the command last.
    void play(int i, uint16_t sample, uint32_t pitch, uint8_t volume) {
        voice(i).sample = sample;
        voice(i).volume = volume;
        voice(i).pitch = pitch;
        voice(i).command = VOICE_START;
    }

    std::vector<int16_t> render(uint32_t frames) {
        std::vector<int16_t> out(frames);
        mix(*mixer_, out.data(), frames);
        return out;
    }

    // Everything silent, mixing with the fixture's kernel.
    void reset() {
        resetMixer(*mixer_);
        mixer_->kernel = kernel_;
    }

    LowMemory memory_;
    std::unique_ptr<Mixer> mixer_;
    MixKernel kernel_ = MixKernel::Fastest;
};

// The tests that hold each kernel to the frame rule, whichever this processor would pick.
class MixerKernelTest : public MixerTest, public testing::WithParamInterface<MixKernel> {
  public:
    MixerKernelTest() { kernel_ = GetParam(); }

    void SetUp() override {
        // Fastest stands for the best kernel that runs here; none beyond it does.
        const MixKernel fastest = fastestKernel();
        if (kernel_ == MixKernel::Window && fastest != MixKernel::Window)
            GTEST_SKIP() << "this processor has no AVX";
        if (kernel_ == MixKernel::Gather && fastest == MixKernel::Frames)
            GTEST_SKIP() << "built without SSE2";
        reset();
    }
};

std::string kernelName(const testing::TestParamInfo<MixKernel>& info) {
    switch (info.param) {
        case MixKernel::Frames:
            return "Frames";
        case MixKernel::Gather:
            return "Gather";
        case MixKernel::Window:
            return "Window";
        case MixKernel::Fastest:
            break;
    }
    return "Fastest";
}

INSTANTIATE_TEST_SUITE_P(Kernels, MixerKernelTest,
                         testing::Values(MixKernel::Frames, MixKernel::Gather, MixKernel::Window),
                         kernelName);

std::vector<uint8_t> constant(size_t length, uint8_t value) {
    return std::vector<uint8_t>(length, value);
}

std::vector<uint8_t> sineCycle(int period) {
    std::vector<uint8_t> pcm(period);
    for (int i = 0; i < period; ++i)
        pcm[i] = static_cast<uint8_t>(std::lround(128 + 100 * std::sin(2 * PI * i / period)));
    return pcm;
}

int maxStep(const std::vector<int16_t>& out, size_t from = 0, size_t to = SIZE_MAX) {
    int worst = 0;
    for (size_t i = from + 1; i < out.size() && i < to; ++i)
        worst = std::max(worst, std::abs(out[i] - out[i - 1]));
    return worst;
}

TEST_F(MixerTest, LoopedCyclePlaysAtItsPitch) {
    struct Case {
        int period;
        double pitch;  // Hz
    } cases[] = {
        {64, 28160.0},      // 440 Hz
        {100, 8363.0},      // 83.63 Hz
        {50, 8363.5},       // a fractional pitch
        {32, 65535.0},      // the highest pitch the program writes
        {200, 44100 * 0.3}  // far below one sample a frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << ", pitch " << c.pitch);
        resetMixer(*mixer_);
        addSample(1, sineCycle(c.period), true, 0);
        play(0, 1, hz(c.pitch), 63);
        const std::vector<int16_t> out = render(OUTPUT_RATE);
        const double expected = (hz(c.pitch) / 65536.0) / c.period;
        EXPECT_NEAR(tb::test::frequencyOf(std::span(out).subspan(RAMP_FRAMES), OUTPUT_RATE),
                    expected, expected * 1e-5);
    }
}

TEST_F(MixerTest, OneShotEndsAndLoopContinuesAtLoopStart) {
    std::vector<uint8_t> ramp(1000);
    for (int i = 0; i < 1000; ++i) ramp[i] = static_cast<uint8_t>(28 + i / 5);
    addSample(1, ramp, false);
    addSample(2, ramp, true, 500);
    play(0, 1, hz(OUTPUT_RATE), 63);  // one sample a frame
    play(1, 2, hz(OUTPUT_RATE), 63);
    // Voice 1 alone, so that the two can be told apart: voice 0 is silenced by its table entry.
    const uint32_t oneShot = mixer_->sampleTable[1];
    mixer_->sampleTable[1] = 0;
    const std::vector<int16_t> looped = render(3000);
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ(looped[1000 + k], looped[500 + k]) << "frame " << 1000 + k;
    for (int k = 0; k < 500; ++k)
        ASSERT_EQ(looped[1500 + k], looped[1000 + k]) << "frame " << 1500 + k;

    resetMixer(*mixer_);
    mixer_->sampleTable[1] = oneShot;
    play(0, 1, hz(OUTPUT_RATE), 63);
    const std::vector<int16_t> once = render(2000);
    EXPECT_EQ(once[999], (227 - 128) * 63);
    // Its last sample fades out over a ramp, then nothing.
    EXPECT_NE(once[999 + RAMP_FRAMES / 2], 0);
    for (size_t i = 999 + RAMP_FRAMES; i < 2000; ++i) ASSERT_EQ(once[i], 0) << "frame " << i;
    EXPECT_EQ(voice(0).command, VOICE_SOUNDING);  // the start was taken once
}

// Energy of a mix without any ramp: each frame the samples interpolated at its position, at the
// voice's volume, until the position reaches the last sample.
double unrampedEnergy(const std::vector<uint8_t>& pcm, double pitch, int volume) {
    const double step = pitch / OUTPUT_RATE;
    double energy = 0;
    for (double p = 0; p < static_cast<double>(pcm.size() - 1); p += step) {
        const size_t i = static_cast<size_t>(p);
        const double v = (pcm[i] - 128.0) + (pcm[i + 1] - pcm[i]) * (p - static_cast<double>(i));
        energy += v * volume * v * volume;
    }
    return energy;
}

double energy(const std::vector<int16_t>& out) {
    double sum = 0;
    for (int16_t v : out) sum += static_cast<double>(v) * v;
    return sum;
}

// A note starts at its full volume: a one-shot shorter than any ramp keeps its energy (with a
// ramp over 64 frames a 2-byte click lost 27 dB).
TEST_F(MixerTest, ShortOneShotsKeepTheirEnergy) {
    const std::vector<uint8_t> clicks[] = {
        {228, 128},
        {28, 228, 128},
        {200, 60, 220, 40, 128},
        {255, 0, 230, 30, 200, 60, 170, 90, 150, 128},
    };
    for (const std::vector<uint8_t>& pcm : clicks) {
        for (const double pitch : {8363.0, 22050.0, 44100.0}) {
            SCOPED_TRACE(testing::Message() << pcm.size() << " bytes at " << pitch << " Hz");
            resetMixer(*mixer_);
            addSample(1, pcm);
            play(0, 1, hz(pitch), 63);
            const double db = 10 * std::log10(energy(render(400)) / unrampedEnergy(pcm, pitch, 63));
            EXPECT_NEAR(db, 0, 1);
        }
    }
}

// On a constant sample, the end of a one-shot is the only change: however far from the centre
// it ends and however fast it plays, the last sample fades out in steps of one ramp.
TEST_F(MixerTest, OneShotEndsWithoutAStep) {
    for (const uint8_t level : {255, 0, 180}) {
        for (const double pitch : {8363.0, 44100.0, 65535.0}) {
            SCOPED_TRACE(testing::Message() << "level " << int(level) << " at " << pitch << " Hz");
            resetMixer(*mixer_);
            addSample(1, constant(300, level));
            play(0, 1, hz(pitch), 63);
            const std::vector<int16_t> out = render(3000);
            const int full = std::abs(level - 128) * 63;
            ASSERT_EQ(std::abs(out[0]), full);
            EXPECT_LE(maxStep(out), full / static_cast<int>(RAMP_FRAMES) + 2);
            EXPECT_EQ(out.back(), 0);
        }
    }
}

// Starts on one voice closer together than a ramp: every note that leaves still fades out.
TEST_F(MixerTest, RetriggersWithinARampKeepEveryFade) {
    // From the centre to full level over 128 frames, then held by the loop.
    constexpr uint32_t RISE = 128;
    std::vector<uint8_t> pcm = {128, 255, 255, 255};
    addSample(1, pcm, true, 1);
    constexpr int FULL = 127 * 63;
    const int allowed = FULL / static_cast<int>(RAMP_FRAMES) + 2 * (FULL / RISE + 1) + 2;
    for (const uint32_t gap : {1u, 20u, 63u}) {
        SCOPED_TRACE(testing::Message() << "starts " << gap << " frames apart");
        resetMixer(*mixer_);
        addSample(1, pcm, true, 1);
        play(0, 1, hz(OUTPUT_RATE / static_cast<double>(RISE)), 63);
        std::vector<int16_t> out = render(1000);
        for (int start = 0; start < 2; ++start) {
            play(0, 1, hz(OUTPUT_RATE / static_cast<double>(RISE)), 63);
            const std::vector<int16_t> part = render(gap);
            out.insert(out.end(), part.begin(), part.end());
        }
        const std::vector<int16_t> rest = render(1000);
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_LE(maxStep(out), allowed);
        EXPECT_EQ(out.back(), FULL);
    }
}

TEST_F(MixerTest, InterpolatesLinearlyBetweenSamples) {
    // Alternating points 100 below and 100 above the middle, played at a quarter sample a frame.
    std::vector<uint8_t> pcm(400);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = i % 2 ? 228 : 28;
    addSample(1, pcm);
    play(0, 1, hz(OUTPUT_RATE / 4.0), 63);
    const std::vector<int16_t> out = render(1200);
    for (int f = RAMP_FRAMES; f < 1200; ++f) {
        const int index = f / 4;
        const double fraction = (f % 4) / 4.0;
        const double s0 = pcm[index] - 128.0, s1 = pcm[index + 1] - 128.0;
        ASSERT_NEAR(out[f], (s0 + (s1 - s0) * fraction) * 63, 1.0) << "frame " << f;
    }
}

// Every change of loudness while a note plays is ramped: on a constant sample, any step in the
// output comes from the gain, and none may be bigger than a ramp's share of the full level.
TEST_F(MixerTest, LoudnessChangesWithoutSteps) {
    constexpr int FULL = 127 * 63;
    struct Case {
        const char* what;
        int volumeBefore;  // of a note on sample 1, playing before the change
        void (*change)(MixerTest&);
        int levelAfter;
    } cases[] = {
        {"stop", 63, [](MixerTest& t) { t.voice(0).command = VOICE_OFF, t.voice(0).volume = 0; },
         0},
        {"volume to 0", 63, [](MixerTest& t) { t.voice(0).volume = 0; }, 0},
        {"volume up from 0", 0, [](MixerTest& t) { t.voice(0).volume = 63; }, FULL},
        {"restart with no sample", 63, [](MixerTest& t) { t.play(0, 77, hz(22050), 63); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetMixer(*mixer_);
        addSample(1, constant(100000, 255), true, 0);
        play(0, 1, hz(22050), static_cast<uint8_t>(c.volumeBefore));
        std::vector<int16_t> out = render(500);
        c.change(*this);
        const std::vector<int16_t> after = render(500);
        out.insert(out.end(), after.begin(), after.end());
        // From frame 0 on: the start itself is the sample's own step.
        EXPECT_LE(maxStep(out), FULL / static_cast<int>(RAMP_FRAMES) + 2);
        EXPECT_EQ(out.back(), c.levelAfter);
    }
}

struct CallbackLog {
    static inline MixerTest* test = nullptr;
    static inline int calls = 0;
};

TEST_F(MixerTest, CallbackFallsEveryIntervalAcrossOddBlocks) {
    // Each call starts or stops voice 0 on a constant sample, so its frame shows in the output.
    addSample(1, constant(100000, 255), true, 0);
    CallbackLog::test = this;
    CallbackLog::calls = 0;
    setCallback(
        *mixer_,
        [] {
            MixerTest& t = *CallbackLog::test;
            if (CallbackLog::calls++ % 2 == 0)
                t.play(0, 1, hz(22050), 63);
            else
                t.voice(0).command = VOICE_OFF;
        },
        100);
    std::vector<int16_t> out;
    const uint32_t blocks[] = {1, 440, 442, 17, 1000, 3, 441, 191, 2205};
    for (int round = 0; round < 4; ++round) {
        for (uint32_t b : blocks) {
            const std::vector<int16_t> part = render(b);
            out.insert(out.end(), part.begin(), part.end());
            ASSERT_EQ(CallbackLog::calls, static_cast<int>(out.size() / 441))
                << out.size() << " frames";
        }
    }
    // Starts at 441, 1323, 2205, ...: silent up to the frame of the call, sounding from it on.
    for (size_t start = 441; start + 2 < out.size(); start += 882) {
        ASSERT_EQ(out[start - 1], 0) << "frame " << start - 1;
        ASSERT_GT(out[start], 0) << "frame " << start;
    }
}

TEST_F(MixerTest, CallbackRatesAreExactOnAverage) {
    const uint32_t rates[] = {100, 128, 1000, 7};
    for (uint32_t rate : rates) {
        SCOPED_TRACE(rate);
        CallbackLog::calls = 0;
        setCallback(
            *mixer_, [] { ++CallbackLog::calls; }, rate);
        for (int i = 0; i < 100; ++i) render(2 * OUTPUT_RATE / 100);
        EXPECT_EQ(CallbackLog::calls, static_cast<int>(2 * rate));
    }
    clearCallback(*mixer_);
    CallbackLog::calls = 0;
    render(OUTPUT_RATE);
    EXPECT_EQ(CallbackLog::calls, 0);
}

TEST_F(MixerTest, MissingSamplesAreSilent) {
    addSample(1, constant(1000, 255), true, 0);
    addSample(2, {}, true, 0);
    struct Case {
        const char* what;
        uint16_t sample;
    } cases[] = {
        {"null entry", 5}, {"zero length", 2}, {"beyond the table", 129}, {"far beyond", 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play(0, c.sample, hz(8363), 63);
        for (int16_t v : render(300)) ASSERT_EQ(v, 0);
    }

    // An entry taken out while the voice plays: silent from the next mix on, and never back.
    play(0, 1, hz(8363), 63);
    EXPECT_NE(render(300).back(), 0);
    const uint32_t block = mixer_->sampleTable[1];
    mixer_->sampleTable[1] = 0;
    for (int16_t v : render(300)) ASSERT_EQ(v, 0);
    mixer_->sampleTable[1] = block;
    for (int16_t v : render(300)) ASSERT_EQ(v, 0);
}

TEST_F(MixerTest, ReplacedBlockIsDroppedNotReadAtTheOldPosition) {
    addSample(1, constant(5000, 255), false);
    play(0, 1, hz(OUTPUT_RATE), 63);
    render(3000);
    // The slot now holds a shorter block: the old sound must not go on inside it.
    addSample(1, constant(10, 0), false);
    forgetChangedSamples(*mixer_);
    for (int16_t v : render(300)) ASSERT_EQ(v, 0);
}

// A block of silence, aligned as the heap gives it, ending less than 16 bytes before a page
// nobody may read: the bytes between are loud, so a read just past the data is heard and one
// further away faults.
class GuardedBlock {
  public:
    GuardedBlock(uint32_t length, uint32_t loopStart, uint8_t loops) {
        const size_t used = (sizeof(SampleBlock) + length + 15) / 16 * 16;
        const size_t data = (used + PAGE - 1) / PAGE * PAGE;
        size_ = data + PAGE;
        base_ = static_cast<uint8_t*>(mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
        if (base_ == MAP_FAILED) throw std::runtime_error("no memory below 4 GiB");
        mprotect(base_ + data, PAGE, PROT_NONE);
        std::memset(base_ + data - 16, 255, 16);
        block_ = reinterpret_cast<SampleBlock*>(base_ + data - used);
        *block_ = SampleBlock{length, loopStart, loops, 0, {}};
        std::memset(block_->data(), 128, length);
    }
    ~GuardedBlock() { munmap(base_, size_); }
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    SampleBlock* block() const { return block_; }

  private:
    static constexpr size_t PAGE = 4096;
    uint8_t* base_;
    size_t size_;
    SampleBlock* block_;
};

TEST_P(MixerKernelTest, NeverReadsOutsideTheSampleData) {
    struct Case {
        uint32_t length, loopStart;
        uint8_t loops;
    } cases[] = {{1, 0, 1},   {1, 0, 0},           {2, 1, 1}, {3, 3, 1},      {17, 16, 1},
                 {17, 40, 1}, {17, 0xFFFFFFFF, 1}, {5, 2, 7}, {1000, 999, 1}, {1000, 0, 0}};
    const uint32_t pitches[] = {0, 1, 65536, hz(OUTPUT_RATE) - 1, hz(OUTPUT_RATE), 0xFFFF0000};
    const uint32_t blocks[] = {1, 3, 192, 441, 500};
    for (const Case& c : cases) {
        for (uint32_t pitch : pitches) {
            SCOPED_TRACE(testing::Message()
                         << "length " << c.length << ", loop start " << c.loopStart << ", loops "
                         << int(c.loops) << ", pitch " << pitch);
            reset();
            GuardedBlock guarded(c.length, c.loopStart, c.loops);
            mixer_->sampleTable[9] = LowMemory::address(guarded.block());
            play(0, 9, pitch, 200);  // an out-of-range volume too
            for (uint32_t b : blocks)
                for (int16_t v : render(b)) ASSERT_EQ(v, 0);
            play(0, 9, pitch, 63);  // a restart, while the old sound fades
            for (uint32_t b : blocks)
                for (int16_t v : render(b)) ASSERT_EQ(v, 0);
        }
    }
}

// The header is read afresh: a block made shorter under a playing voice is not read beyond its
// new length. Past it lie loud bytes; before it silence.
TEST_F(MixerTest, ShortenedBlockIsNotReadBeyondItsNewLength) {
    for (uint8_t loops : {0, 1}) {
        SCOPED_TRACE(int(loops));
        resetMixer(*mixer_);
        SampleBlock* block = addSample(1, constant(4000, 128), loops != 0, 0);
        play(0, 1, hz(OUTPUT_RATE * 1.3), 63);
        render(2000);
        block->length = 100;
        std::memset(block->data() + 100, 255, 3900);
        for (int16_t v : render(3000)) ASSERT_EQ(v, 0);
    }
}

// However the output is cut into blocks, and so into runs, every frame is the same; the callback
// lowers a volume at its exact frame, so a ramp falls across the cuts too.
TEST_F(MixerTest, BlockLengthsDoNotChangeTheOutput) {
    static MixerTest* test;
    test = this;
    const auto playAll = [&](const std::vector<uint32_t>& blocks) {
        resetMixer(*mixer_);
        addSample(1, sineCycle(97), true, 0);
        addSample(2, sineCycle(1000));
        play(0, 1, hz(31234.5), 57);
        play(1, 2, hz(8363), 63);
        setCallback(
            *mixer_,
            [] { test->voice(0).volume = static_cast<uint8_t>(test->voice(0).volume / 2); }, 100);
        std::vector<int16_t> out;
        for (size_t round = 0; out.size() < 20000; ++round) {
            const std::vector<int16_t> part = render(blocks[round % blocks.size()]);
            out.insert(out.end(), part.begin(), part.end());
        }
        out.resize(20000);
        return out;
    };
    const std::vector<int16_t> whole = playAll({512});
    for (const std::vector<uint32_t>& blocks :
         {std::vector<uint32_t>{1, 7, 8, 9}, {192}, {13, 64, 3}, {441}}) {
        const std::vector<int16_t> cut = playAll(blocks);
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(cut[i], whole[i]) << "frame " << i << " with blocks of " << blocks[0];
    }
}

// Each kernel, frame by frame or eight frames at once with the pairs gathered or taken from one
// 16-byte window, gives what the frame rule gives: steps below, at and above one and two samples a
// frame, positions on and between samples, across the loop's end and the chunks' cuts.
TEST_P(MixerKernelTest, EightFramesAtOnceFollowTheFrameRule) {
    std::vector<uint8_t> pcm(3001);
    uint32_t seed = 1;
    for (uint8_t& b : pcm) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 24);
    }
    const uint64_t loopStart = 1000, length = pcm.size();
    const int32_t gain = 45 << 16;
    for (double rate :
         {1234.5, 22050.0, 44099.0, 44100.0, 44101.0, 60417.3, 88199.0, 88200.0, 123456.7}) {
        SCOPED_TRACE(rate);
        reset();
        addSample(1, pcm, true, static_cast<uint32_t>(loopStart));
        play(0, 1, hz(rate), 45);
        const std::vector<int16_t> out = render(20000);
        const uint64_t step = (uint64_t{hz(rate)} << 16) / OUTPUT_RATE;
        uint64_t position = 0;
        for (size_t f = 0; f < out.size(); ++f, position += step) {
            uint64_t index = position >> 32;
            if (index >= length) {
                index = loopStart + (index - loopStart) % (length - loopStart);
                position = index << 32 | (position & 0xFFFFFFFFu);
            }
            const int32_t s0 = pcm[index] - 128;
            const int32_t s1 = pcm[index + 1 < length ? index + 1 : loopStart] - 128;
            const int32_t fraction = static_cast<int32_t>(static_cast<uint32_t>(position) >> 17);
            const int32_t value = (s0 * 32768 + (s1 - s0) * fraction) >> 7;
            ASSERT_EQ(out[f], (value * (gain >> 7)) >> 17) << "frame " << f;
        }
    }
}

// A whole scene, every voice busy, mixed by the kernel under test and frame by frame: loops above
// and below one and two samples a frame, one-shots ending and restarting, volumes ramping and
// pitches changing at the callback's frames, blocks of the driver's, the render's and odd sizes.
TEST_P(MixerKernelTest, AgreesWithFrameByFrameOnABusyScene) {
    static MixerKernelTest* test;
    static int calls;
    test = this;
    std::vector<uint8_t> noise(3001);
    uint32_t seed = 7;
    for (uint8_t& b : noise) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 24);
    }
    const auto playScene = [&](MixKernel kernel) {
        resetMixer(*mixer_);
        mixer_->kernel = kernel;
        addSample(1, noise, true, 1000);
        addSample(2, sineCycle(2000));
        addSample(3, sineCycle(97), true, 0);
        addSample(4, constant(300, 200));
        play(0, 1, hz(60417.3), 50);
        play(1, 2, hz(123456.7), 63);
        play(2, 3, hz(31234.5), 40);
        play(3, 4, hz(8363), 60);
        calls = 0;
        setCallback(
            *mixer_,
            [] {
                const int n = ++calls;
                test->voice(0).volume = static_cast<uint8_t>(n * 17 % 64);
                if (n % 5 == 0) test->voice(1).pitch = hz(20000.0 + n * 997 % 90000);
                if (n % 11 == 0) test->play(1, 2, test->voice(1).pitch, 63);
                if (n % 13 == 0) test->voice(2).command = VOICE_OFF;
                if (n % 13 == 1 && n > 1) test->play(2, 3, hz(31234.5 + n), 40);
                if (n % 7 == 0) test->play(3, 4, hz(8363.0 + 100 * n), 60);
            },
            100);
        std::vector<int16_t> out;
        const uint32_t blocks[] = {64, 441, 13, 2048};
        for (size_t round = 0; out.size() < 3 * OUTPUT_RATE; ++round) {
            const std::vector<int16_t> part = render(blocks[round % 4]);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    const std::vector<int16_t> frames = playScene(MixKernel::Frames);
    const std::vector<int16_t> out = playScene(GetParam());
    ASSERT_EQ(out.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(out[i], frames[i]) << "frame " << i;
    // The scene is not silence: the comparison sees every voice's sound.
    EXPECT_GT(maxStep(frames), 1000);
}

TEST_F(MixerTest, FourVoicesAddUp) {
    for (int i = 0; i < TRACK_COUNT; ++i) {
        addSample(static_cast<uint16_t>(i),
                  constant(10000, static_cast<uint8_t>(128 + 10 * (i + 1))), true, 0);
        play(i, static_cast<uint16_t>(i), hz(11025), static_cast<uint8_t>(16 * i + 10));
    }
    const std::vector<int16_t> out = render(1000);
    int expected = 0;
    for (int i = 0; i < TRACK_COUNT; ++i) expected += 10 * (i + 1) * (16 * i + 10);
    EXPECT_EQ(out.back(), expected);
}

}  // namespace
}  // namespace tb::drv
