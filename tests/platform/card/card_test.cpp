#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/card/device_queue.h"
#include "platform/card/sound_blaster.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"

namespace tb {
namespace {

// Keeps every frame with the format it came in.
struct CaptureSink : AudioSink {
    std::vector<int16_t> samples;
    uint32_t rate = 0;
    int channels = 0;
    void play(const int16_t* s, size_t frames, uint32_t r, int c) override {
        samples.insert(samples.end(), s, s + frames * static_cast<size_t>(c));
        rate = r;
        channels = c;
    }
};

constexpr uint16_t BASE = 0x220;
constexpr uint64_t NS = 1000000000;

// What the test's interrupt handler saw: one count per interrupt, acknowledged at the card
// and the controller as a driver would.
int handled = 0;
uint16_t ackPort = 0;
uint64_t lastInterruptAt = 0;
std::vector<uint64_t> interruptTimes;
void cardHandler() {
    ++handled;
    lastInterruptAt = machine().now();
    interruptTimes.push_back(lastInterruptAt);
    inPort(ackPort);
    endOfInterrupt(0);
}

class CardTest : public ::testing::Test {
  protected:
    CardTest() : program(m) {
        handled = 0;
        interruptTimes.clear();
    }

    // Conventional memory for a DMA buffer, filled with bytes.
    uint32_t dmaBuffer(const std::vector<uint8_t>& bytes) {
        uint16_t segment = 0, selector = 0;
        EXPECT_TRUE(m.conventionalMemory().allocate(static_cast<uint16_t>(bytes.size() / 16 + 2),
                                                    segment, selector));
        const uint32_t linear = segment * 16u;
        m.conventionalMemory().copyIn(linear, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return linear;
    }

    // An auto-init read on a byte or a word channel, as a driver programs it.
    void startDma(int channel, uint32_t linear, uint32_t bytes) {
        programDmaChannel(channel, linear, bytes, 0x58);
    }

    void hookIrq(int irq, uint16_t ack) {
        ackPort = ack;
        setProtectedVector(m.irqVector(irq), farAddressOf(&cardHandler));
        outPort(PIC_MASTER_DATA, static_cast<uint8_t>(inPort(PIC_MASTER_DATA) & ~(1u << irq)));
    }

    void dsp(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) outPort(BASE + 0xC, b);
    }

    // Releases the processor while the manual clock runs, as the program does while it waits.
    void advanceTo(uint64_t ns) { m.clock().advanceTo(ns); }

    Machine m{ClockKind::Manual};
    ProgramThread program;
    CaptureSink sink;
};

TEST_F(CardTest, SixteenBitStereoAutoInitPlaysTheBufferAndInterruptsEveryBlock) {
    SoundBlasterSettings settings;
    settings.irq = 5;
    settings.dma = 1;
    settings.highDma = 5;
    SoundBlaster16 card(m, &sink, settings);
    // Two blocks of 64 stereo frames: sample i holds i * 3 - 500.
    constexpr uint32_t FRAMES = 128, BLOCK_FRAMES = 64;
    std::vector<uint8_t> bytes(FRAMES * 4);
    for (uint32_t i = 0; i < FRAMES * 2; ++i) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(i * 3 - 500));
        bytes[i * 2] = static_cast<uint8_t>(v);
        bytes[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    startDma(5, dmaBuffer(bytes), static_cast<uint32_t>(bytes.size()));
    hookIrq(5, BASE + 0xF);
    outPort(BASE + 6, 1);
    outPort(BASE + 6, 0);
    EXPECT_EQ(inPort(BASE + 0xA), 0xAA);
    dsp({0xD1, 0x41, 0xAC, 0x44});
    const uint32_t blockSamples = BLOCK_FRAMES * 2;
    dsp({0xB6, 0x30, static_cast<uint8_t>(blockSamples - 1), 0x00});

    const uint64_t blockNs = BLOCK_FRAMES * NS / 44100;
    advanceTo(blockNs - 1000);
    EXPECT_EQ(handled, 0);
    advanceTo(blockNs + 1000);
    EXPECT_EQ(handled, 1);
    // 10 blocks later, to the frame: the interrupt of block k falls at frame 64 k exactly.
    advanceTo(Clock::tickTime(BLOCK_FRAMES * 10, 44100));
    EXPECT_EQ(handled, 10);
    EXPECT_EQ(lastInterruptAt, Clock::tickTime(BLOCK_FRAMES * 10, 44100));
    EXPECT_EQ(sink.rate, 44100u);
    EXPECT_EQ(sink.channels, 2);
    ASSERT_GE(sink.samples.size(), FRAMES * 2 * 3);
    // Auto-init: the buffer again and again.
    for (uint32_t i = 0; i < FRAMES * 2 * 3; ++i)
        ASSERT_EQ(sink.samples[i], static_cast<int16_t>((i % (FRAMES * 2)) * 3 - 500)) << i;
}

TEST_F(CardTest, EightBitMonoIsWidenedAndAcknowledgedAtBasePlusE) {
    SoundBlaster16 card(m, &sink);
    const std::vector<uint8_t> bytes = {0x80, 0xFF, 0x00, 0x81, 0x80, 0x80, 0x80, 0x80};
    startDma(1, dmaBuffer(bytes), static_cast<uint32_t>(bytes.size()));
    hookIrq(7, BASE + 0xE);
    dsp({0x41, 0x1F, 0x40, 0xC6, 0x00, 0x03, 0x00});  // 8000 Hz, blocks of 4
    advanceTo(Clock::tickTime(8, 8000));
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(card.dsp().irqPending8(), false);
    ASSERT_GE(sink.samples.size(), 4u);
    EXPECT_EQ(sink.channels, 1);
    EXPECT_EQ(sink.samples[0], 0);
    EXPECT_EQ(sink.samples[1], 127 * 256);
    EXPECT_EQ(sink.samples[2], -32768);
    EXPECT_EQ(sink.samples[3], 256);
}

TEST_F(CardTest, PauseHoldsTheOutputAndExitEndsItAfterTheBlock) {
    SoundBlaster16 card(m, &sink);
    std::vector<uint8_t> bytes(400, 0x90);
    startDma(1, dmaBuffer(bytes), 400);
    hookIrq(7, BASE + 0xE);
    dsp({0x41, 0x1F, 0x40, 0xC6, 0x00, 99, 0x00});  // blocks of 100 at 8000 Hz
    advanceTo(Clock::tickTime(150, 8000));
    EXPECT_EQ(handled, 1);
    dsp({0xD0});
    const size_t atPause = sink.samples.size();
    advanceTo(Clock::tickTime(2000, 8000));
    EXPECT_EQ(sink.samples.size(), atPause);  // nothing more while paused
    EXPECT_LE(handled, 2);
    const int beforeResume = handled;
    dsp({0xD4});
    advanceTo(Clock::tickTime(2300, 8000));
    EXPECT_GT(sink.samples.size(), atPause);
    EXPECT_GT(handled, beforeResume);
    dsp({0xDA});
    const int atExit = handled;
    advanceTo(Clock::tickTime(5000, 8000));
    EXPECT_EQ(handled, atExit + 1);  // the last block's interrupt, then silence
    const size_t atEnd = sink.samples.size();
    advanceTo(Clock::tickTime(6000, 8000));
    EXPECT_EQ(sink.samples.size(), atEnd);
    EXPECT_FALSE(card.dsp().output().active);
}

TEST_F(CardTest, OneSecondIsExactlyTheRateInFramesAndTheBusIsFreedAfter) {
    {
        SoundBlaster16 card(m, &sink);
        std::vector<uint8_t> bytes(882 * 2, 0x80);
        startDma(1, dmaBuffer(bytes), static_cast<uint32_t>(bytes.size()));
        hookIrq(7, BASE + 0xE);
        dsp({0x41, 0xAC, 0x44, 0xC6, 0x00, 0x71, 0x03});  // 44100 Hz, blocks of 882
        advanceTo(NS);
        // 50 blocks in a second; the card has read ahead into the 51st.
        EXPECT_EQ(handled, 50);
        EXPECT_EQ(card.interrupts(), 50u);
        EXPECT_GT(card.framesPlayed(), 44100u);
        EXPECT_LE(card.framesPlayed(), 44100u + 256u);
    }
    EXPECT_EQ(inPort(BASE + 0xA), 0xFF);  // no card on the bus any more
    advanceTo(2 * NS);                    // and none of its events left to run
    EXPECT_EQ(handled, 50);
}

// A sink that keeps time by itself, as a device does: while the card rests it wants nothing.
struct KeepsTimeSink : CaptureSink {
    int rests = 0;
    bool rest() override {
        ++rests;
        return true;
    }
};

TEST_F(CardTest, AfterSilenceTheCardRestsYetEveryBlockInterruptsAndSoundBringsItBack) {
    constexpr uint32_t BLOCK_FRAMES = 64, REST_FRAMES = 1024;
    SoundBlasterSettings settings;
    settings.irq = 5;
    settings.highDma = 5;
    settings.maxFramesPerPiece = BLOCK_FRAMES;
    settings.restAfterSilentFrames = REST_FRAMES;
    KeepsTimeSink device;
    SoundBlaster16 card(m, &device, settings);
    std::vector<uint8_t> bytes(2 * BLOCK_FRAMES * 2, 0);
    const uint32_t buffer = dmaBuffer(bytes);
    startDma(5, buffer, static_cast<uint32_t>(bytes.size()));
    hookIrq(5, BASE + 0xF);
    dsp({0x41, 0xAC, 0x44, 0xB6, 0x10, BLOCK_FRAMES - 1, 0x00});
    const auto blocksBy = [](uint64_t t) { return Clock::ticksAt(t, 44100) / BLOCK_FRAMES; };

    advanceTo(NS);
    EXPECT_TRUE(card.resting());
    EXPECT_EQ(device.rests, 1);
    // The device was handed the silence until the rest, and nothing after it.
    EXPECT_GE(device.samples.size(), REST_FRAMES);
    EXPECT_LE(device.samples.size(), REST_FRAMES + BLOCK_FRAMES);
    // Every block still interrupted, none early and at most a stretch late, but in bunches:
    // the machine woke once a stretch.
    EXPECT_LE(static_cast<uint64_t>(handled), blocksBy(NS));
    EXPECT_GE(static_cast<uint64_t>(handled), blocksBy(NS) - REST_FRAMES / BLOCK_FRAMES);
    for (size_t i = 0; i < interruptTimes.size(); ++i)
        ASSERT_GE(interruptTimes[i], Clock::tickTime((i + 1) * BLOCK_FRAMES, 44100)) << i;
    std::vector<uint64_t> wakes = interruptTimes;
    wakes.erase(std::unique(wakes.begin(), wakes.end()), wakes.end());
    EXPECT_LT(wakes.size(), 2 * REST_FRAMES / BLOCK_FRAMES + 44100 / REST_FRAMES + 2);

    // The program expects sound: what was due has been played, then block by block on time.
    m.expectSound();
    EXPECT_FALSE(card.resting());
    EXPECT_EQ(static_cast<uint64_t>(handled), blocksBy(NS));
    const size_t atWake = device.samples.size();
    const int before = handled;
    const uint64_t end = Clock::tickTime((blocksBy(NS) + 10) * BLOCK_FRAMES, 44100);
    advanceTo(end);
    EXPECT_EQ(handled, before + 10);
    EXPECT_EQ(lastInterruptAt, end);
    EXPECT_EQ(device.samples.size(), atWake + 10 * BLOCK_FRAMES);

    // Sound that starts by itself ends the rest too, and reaches the device from its first frame.
    advanceTo(end + NS);
    ASSERT_TRUE(card.resting());
    const size_t atSound = device.samples.size();
    std::vector<uint8_t> loud(bytes.size(), 0x10);
    m.conventionalMemory().copyIn(buffer, loud.data(), static_cast<uint32_t>(loud.size()));
    advanceTo(end + 2 * NS);
    EXPECT_FALSE(card.resting());
    ASSERT_GT(device.samples.size(), atSound);
    EXPECT_EQ(device.samples[atSound], 0x1010);
    // And so does a look at the card's ports from the program.
    m.conventionalMemory().copyIn(buffer, bytes.data(), static_cast<uint32_t>(bytes.size()));
    advanceTo(end + 3 * NS);
    ASSERT_TRUE(card.resting());
    inPort(BASE + 0xE);
    EXPECT_FALSE(card.resting());
}

// An audio device on a clock of its own: the card plays into its queue, and it takes a buffer at
// a time at its own rate on the machine's clock.
struct PacedDevice : AudioSink {
    explicit PacedDevice(const DeviceQueueOptions& options) : queue(options) {}
    void play(const int16_t* s, size_t frames, uint32_t, int channels) override {
        queue.push(s, frames * static_cast<size_t>(channels));
    }
    int32_t pacePpm() const override { return queue.pacePpm(); }
    DeviceQueue queue;
};

TEST_F(CardTest, ThePaceKeepsTheRingNearItsTargetForAnHourWhenTheDeviceRunsFastOrSlow) {
    // As the program plays: mono 16-bit at 44100 Hz in pieces of 64 frames, a device buffer of
    // 128 frames.
    constexpr uint32_t RATE = 44100, DEVICE_FRAMES = 128, BLOCK_FRAMES = 64;
    constexpr uint64_t SECONDS = 3600, SETTLE_SECONDS = 10;
    const double msPerFrame = 1000.0 / RATE;
    for (const int devicePerMille : {1003, 997}) {
        SCOPED_TRACE(devicePerMille);
        const DeviceQueueOptions options = deviceQueuePlan(RATE, 1, DEVICE_FRAMES, BLOCK_FRAMES);
        PacedDevice device(options);
        SoundBlasterSettings settings;
        settings.irq = 5;
        settings.highDma = 5;
        settings.maxFramesPerPiece = BLOCK_FRAMES;
        const uint64_t start = m.now();
        SoundBlaster16 card(m, &device, settings);
        std::vector<uint8_t> bytes(2 * BLOCK_FRAMES * 2, 0x11);
        startDma(5, dmaBuffer(bytes), static_cast<uint32_t>(bytes.size()));
        hookIrq(5, BASE + 0xF);
        dsp({0x41, 0xAC, 0x44, 0xB6, 0x10, BLOCK_FRAMES - 1, 0x00});

        // The device's buffer k falls due at tick k of a clock DEVICE_FRAMES / RATE x 1.003 (or
        // 0.997) times a second; before each take the fill is looked at.
        std::vector<int16_t> buffer(DEVICE_FRAMES);
        uint64_t takes = 0;
        double lowestMs = 1e9, highestMs = 0, secondSumMs = 0;
        double worstSecondErrorMs = 0;
        uint64_t takesThisSecond = 0;
        const uint64_t deviceHz =
            static_cast<uint64_t>(RATE) * static_cast<uint64_t>(devicePerMille);
        const uint64_t ticksPerTake = DEVICE_FRAMES * 1000ull;
        const uint64_t takesPerSecond = deviceHz / ticksPerTake;
        Clock::EventId next = 0;
        std::function<void()> take = [&] {
            const double fillMs = static_cast<double>(device.queue.queuedFrames()) * msPerFrame;
            device.queue.pull(buffer.data(), buffer.size());
            ++takes;
            if (m.now() - start >= SETTLE_SECONDS * NS) {
                lowestMs = std::min(lowestMs, fillMs);
                highestMs = std::max(highestMs, fillMs);
                secondSumMs += fillMs;
                if (++takesThisSecond == takesPerSecond) {
                    // Before a take the ring holds the target and half a buffer, on average.
                    const double expectedMs =
                        (options.targetFrames + DEVICE_FRAMES / 2.0) * msPerFrame;
                    worstSecondErrorMs = std::max(
                        worstSecondErrorMs, std::abs(secondSumMs / takesThisSecond - expectedMs));
                    secondSumMs = 0;
                    takesThisSecond = 0;
                }
            }
            next = m.schedule(start + Clock::tickTime(takes * ticksPerTake, deviceHz), take);
        };
        next = m.schedule(start, take);
        for (uint64_t s = 1; s <= SECONDS; ++s) advanceTo(start + s * NS);

        EXPECT_EQ(device.queue.underruns(), 0u);
        EXPECT_EQ(device.queue.overruns(), 0u);
        // Every second's average within a few milliseconds of the aim (the takes and the card's
        // pieces beat against each other), and no take far from it.
        EXPECT_LT(worstSecondErrorMs, 3.0);
        EXPECT_GT(lowestMs, DEVICE_FRAMES * msPerFrame);
        EXPECT_LT(highestMs,
                  (options.targetFrames + DEVICE_FRAMES + 2 * BLOCK_FRAMES) * msPerFrame);
        // The card followed the device: it played what the device took, within the ring.
        EXPECT_NEAR(static_cast<double>(card.framesPlayed()),
                    static_cast<double>(takes * DEVICE_FRAMES), 2.0 * options.ringFrames);
        EXPECT_LE(std::abs(device.pacePpm()), DeviceQueue::MAX_PACE_PPM);
        EXPECT_NEAR(device.pacePpm(), (devicePerMille - 1000) * 1000, 300);
        m.cancel(next);
    }
}

}  // namespace
}  // namespace tb
