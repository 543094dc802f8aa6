// The device sink's adaptation and rest on a stand-in device that the test drives by hand: the
// card's side plays pieces, the device takes buffers, both on a clock the test moves, so that
// every stall is deliberate and every run the same.
#include "platform/card/device_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tb {
namespace {

TEST(BufferLadder, GrowsByDoublingUpTo1024) {
    EXPECT_EQ(nextBufferFrames(64), 128);
    EXPECT_EQ(nextBufferFrames(128), 256);
    EXPECT_EQ(nextBufferFrames(512), 1024);
    EXPECT_EQ(nextBufferFrames(1024), 0);
    // A size of the user's own between the steps goes on to the next step.
    EXPECT_EQ(nextBufferFrames(100), 128);
    EXPECT_EQ(nextBufferFrames(32), 64);
}

TEST(ShortfallWatch, GrowsOnlyForShortfallsInTwoSeparateSecondsWithinTen) {
    struct Case {
        std::vector<int64_t> seconds;
        std::vector<bool> grows;
    };
    const Case cases[] = {
        {{5}, {false}},
        // Many in one second are one trouble.
        {{5, 5, 5}, {false, false, false}},
        {{5, 6}, {false, true}},
        {{5, 15}, {false, true}},
        // More than ten seconds apart: each is alone.
        {{5, 16, 30}, {false, false, false}},
        // After growing, the watch starts afresh.
        {{5, 6, 7, 8}, {false, true, false, true}},
    };
    for (const Case& c : cases) {
        ShortfallWatch watch;
        for (size_t i = 0; i < c.seconds.size(); ++i)
            EXPECT_EQ(watch.ranShort(c.seconds[i]), c.grows[i]) << "shortfall " << i;
    }
}

// The device: opening and closing are recorded; take() is its callback, run by the test.
class StandInDevice : public DeviceSink {
  public:
    explicit StandInDevice(const DeviceSinkOptions& options) : DeviceSink(options) {
        std::string error;
        started = start(error);
    }
    ~StandInDevice() override { closeForGood(); }

    // One device buffer taken at the current time.
    std::vector<int16_t> take() {
        std::vector<int16_t> buffer(static_cast<size_t>(frames) * 2);
        if (isOpen) pullFromQueue(buffer.data(), buffer.size());
        return buffer;
    }

    bool started = false;
    bool isOpen = false;
    // A device that can pause its stream (a PipeWire stream) instead of closing at rest.
    bool canPause = false;
    bool resumeFails = false;
    bool isPaused = false;
    int pauses = 0;
    int resumes = 0;
    uint16_t frames = 0;
    std::vector<uint16_t> opened;
    int closes = 0;
    std::chrono::nanoseconds clock{std::chrono::seconds(100)};

  private:
    bool openDevice(uint32_t, uint16_t deviceFrames, std::string&) override {
        isOpen = true;
        frames = deviceFrames;
        opened.push_back(deviceFrames);
        return true;
    }
    void closeDevice() override {
        isOpen = false;
        isPaused = false;
        ++closes;
    }
    bool pauseDevice() override {
        if (!canPause) return false;
        isOpen = false;
        isPaused = true;
        ++pauses;
        return true;
    }
    bool resumeDevice() override {
        if (resumeFails) return false;
        isOpen = true;
        isPaused = false;
        ++resumes;
        return true;
    }
    std::chrono::nanoseconds now() const override { return clock; }
};

constexpr uint32_t RATE = 44100;
constexpr size_t PIECE = 64;

// The card's side: mono pieces of a count that goes up by one a frame, so that a lost or
// repeated frame shows; the device's side takes whole buffers in time.
class Stalls : public ::testing::Test {
  protected:
    Stalls() : device(options()) {}
    static DeviceSinkOptions options() {
        DeviceSinkOptions o;
        o.rate = RATE;
        o.channels = 2;
        o.deviceFrames = 64;
        o.pieceFrames = PIECE;
        return o;
    }
    void playPiece() {
        int16_t piece[PIECE];
        for (size_t i = 0; i < PIECE; ++i) piece[i] = static_cast<int16_t>(1 + next++ % 30000);
        device.play(piece, PIECE, RATE, 1);
    }
    // Runs both sides for a stretch of time, in steps of one frame's worth of time: the card
    // plays a piece whenever one is due (unless it stalls), the device takes a buffer whenever
    // one is due. What the device took that was not silence goes to heard.
    void run(std::chrono::nanoseconds length, bool cardStalls = false) {
        const auto end = device.clock + length;
        while (device.clock < end) {
            device.clock += std::chrono::nanoseconds(1000000000 / RATE);
            ++frame;
            if (!cardStalls && frame % PIECE == 0) playPiece();
            if (device.isOpen && frame % device.frames == 0) {
                const auto buffer = device.take();
                for (size_t s = 0; s < buffer.size(); s += 2)
                    if (buffer[s] != 0) heard.push_back(buffer[s]);
            }
        }
    }
    StandInDevice device;
    uint64_t next = 0;
    uint64_t frame = 0;
    std::vector<int16_t> heard;
};

TEST_F(Stalls, TwoStallsInSeparateSecondsGrowTheBufferAndNoFrameIsLost) {
    ASSERT_TRUE(device.started);
    run(std::chrono::milliseconds(500));
    EXPECT_EQ(device.underruns(), 0u);
    // The card's thread stalls for 20 ms: the device runs short once; that alone keeps the size.
    run(std::chrono::milliseconds(20), true);
    run(std::chrono::milliseconds(1500));
    EXPECT_GT(device.underruns(), 0u);
    EXPECT_EQ(device.deviceFrames(), 64);
    // A second stall in a later second: the device is reopened with the next buffer.
    run(std::chrono::milliseconds(20), true);
    run(std::chrono::milliseconds(500));
    EXPECT_EQ(device.deviceFrames(), 128);
    EXPECT_EQ(device.growths(), 1u);
    EXPECT_EQ(device.opened, (std::vector<uint16_t>{64, 128}));
    // Every frame the card played reached the device once, in order, across the stalls and the
    // reopening (the last few may still be queued).
    ASSERT_GT(heard.size(), 2u * RATE * 8 / 10);
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], static_cast<int16_t>(1 + i % 30000)) << "frame " << i;
    EXPECT_LE(next - heard.size(), 2 * (128 + 2 * PIECE));
}

TEST_F(Stalls, ADeviceThatStopsTakingWhileTheCardPlaysGrowsTheBufferToo) {
    // The device's thread stalls in two seconds, the card playing on into a queue that fills:
    // the take after each stall is late.
    for (int second = 0; second < 2; ++second) {
        run(std::chrono::milliseconds(900));
        const bool open = device.isOpen;
        device.isOpen = false;
        run(std::chrono::milliseconds(60));
        device.isOpen = open;
    }
    run(std::chrono::milliseconds(100));
    EXPECT_GT(device.overruns(), 0u);
    EXPECT_EQ(device.lateTakes(), 2u);
    EXPECT_EQ(device.deviceFrames(), 128);
}

TEST_F(Stalls, AStallEveryFewSecondsClimbsTheLadderToItsTopAndStaysThere) {
    for (int second = 0; second < 30; ++second) {
        run(std::chrono::milliseconds(960));
        // Longer than the largest buffer lasts.
        run(std::chrono::milliseconds(40), true);
    }
    EXPECT_EQ(device.deviceFrames(), 1024);
    EXPECT_EQ(device.growths(), 4u);
    EXPECT_EQ(device.opened, (std::vector<uint16_t>{64, 128, 256, 512, 1024}));
}

TEST_F(Stalls, StallsTwelveSecondsApartAreEachAlone) {
    for (int i = 0; i < 3; ++i) {
        run(std::chrono::seconds(12));
        run(std::chrono::milliseconds(20), true);
    }
    run(std::chrono::seconds(1));
    EXPECT_GT(device.underruns(), 0u);
    EXPECT_EQ(device.deviceFrames(), 64);
}

TEST(StandInDevice, AFixedSizeOrAFileDeviceNeverGrowsNorCloses) {
    // The user's own size; a device that writes a file (which a new opening would start again).
    for (const bool fixed : {true, false}) {
        DeviceSinkOptions options;
        options.deviceFrames = 64;
        (fixed ? options.adapt : options.mayReopen) = false;
        StandInDevice device(options);
        int16_t piece[64] = {1};
        for (int second = 0; second < 5; ++second) {
            device.clock += std::chrono::seconds(1);
            // More takes than pieces: the device runs dry every second.
            for (int i = 0; i < 3; ++i) device.play(piece, 64, options.rate, 1);
            for (int i = 0; i < 20; ++i) device.take();
        }
        EXPECT_GT(device.underruns(), 0u) << fixed;
        EXPECT_EQ(device.growths(), 0u) << fixed;
        device.rest();
        device.clock += std::chrono::seconds(5);
        EXPECT_EQ(device.closeIfRested(std::chrono::seconds(1)), fixed);
        EXPECT_EQ(device.opened, (std::vector<uint16_t>{64})) << fixed;
    }
}

TEST(StandInDevice, TakesLateWhileTheCardPlaysCountAsShortfalls) {
    // A sound server that pulls a buffer a cycle goes without when the device's thread is
    // late, though the queue never runs dry.
    DeviceSinkOptions options;
    options.deviceFrames = 64;
    StandInDevice device(options);
    int16_t piece[64] = {};
    for (int i = 0; i < 64; ++i) piece[i] = 100;
    const auto playAndTake = [&](std::chrono::nanoseconds gap) {
        device.play(piece, 64, options.rate, 1);
        device.clock += gap;
        device.take();
    };
    for (int i = 0; i < 10; ++i) playAndTake(std::chrono::microseconds(1450));
    EXPECT_EQ(device.lateTakes(), 0u);
    device.clock += std::chrono::seconds(1);
    playAndTake(std::chrono::milliseconds(10));
    EXPECT_EQ(device.lateTakes(), 1u);
    device.clock += std::chrono::seconds(1);
    playAndTake(std::chrono::milliseconds(10));
    device.clock += std::chrono::seconds(1);
    playAndTake(std::chrono::microseconds(1450));
    EXPECT_EQ(device.deviceFrames(), 128);
    // At rest the device plays silence of its own, and a late take then is nobody's loss.
    device.rest();
    device.clock += std::chrono::milliseconds(50);
    device.take();
    EXPECT_EQ(device.lateTakes(), 2u);
    // A stream filled in the server's own cycle: a long gap is the server's stall, not ours.
    options.lateTakesAreShort = false;
    StandInDevice inCycle(options);
    for (int i = 0; i < 3; ++i) {
        inCycle.play(piece, 64, options.rate, 1);
        inCycle.clock += std::chrono::seconds(1);
        inCycle.take();
    }
    EXPECT_EQ(inCycle.lateTakes(), 0u);
    EXPECT_EQ(inCycle.deviceFrames(), 64);
}

TEST(StandInDevice, ClosesAfterARestAndOpensAgainOnTheNextSound) {
    DeviceSinkOptions options;
    options.deviceFrames = 128;
    StandInDevice device(options);
    int16_t piece[64] = {};
    device.play(piece, 64, options.rate, 1);
    EXPECT_FALSE(device.closeIfRested(std::chrono::seconds(1)));  // not resting
    device.rest();
    device.clock += std::chrono::milliseconds(999);
    EXPECT_FALSE(device.closeIfRested(std::chrono::seconds(1)));
    device.clock += std::chrono::milliseconds(1);
    EXPECT_TRUE(device.closeIfRested(std::chrono::seconds(1)));
    EXPECT_FALSE(device.isOpen);
    EXPECT_FALSE(device.deviceOpen());
    EXPECT_EQ(device.restCloses(), 1u);
    // The card wakes: its first piece opens the device again, with the same buffer, primed.
    piece[0] = 500;
    device.play(piece, 64, options.rate, 1);
    EXPECT_TRUE(device.isOpen);
    EXPECT_EQ(device.opened, (std::vector<uint16_t>{128, 128}));
    EXPECT_GE(device.queued(), 2u * (128 + 64));
    EXPECT_EQ(device.underruns(), 0u);
}

TEST(StandInDevice, RestsByPausingWhereItCanAndWakesOnTheNextSound) {
    struct Case {
        bool canPause, resumeFails;
        int pauses, resumes, closes;
        std::vector<uint16_t> opened;
    };
    const Case cases[] = {
        {true, false, 1, 1, 0, {128}},
        // A stream the server has let go of cannot be woken: it is opened anew.
        {true, true, 1, 0, 1, {128, 128}},
        {false, false, 0, 0, 1, {128, 128}},
    };
    for (const Case& c : cases) {
        DeviceSinkOptions options;
        options.deviceFrames = 128;
        StandInDevice device(options);
        device.canPause = c.canPause;
        device.resumeFails = c.resumeFails;
        int16_t piece[64] = {};
        device.play(piece, 64, options.rate, 1);
        device.rest();
        device.clock += std::chrono::seconds(1);
        EXPECT_TRUE(device.closeIfRested(std::chrono::seconds(1)));
        EXPECT_FALSE(device.deviceOpen());
        EXPECT_EQ(device.isPaused, c.canPause);
        EXPECT_EQ(device.restCloses(), 1u);
        piece[0] = 500;
        device.play(piece, 64, options.rate, 1);
        EXPECT_TRUE(device.isOpen) << c.canPause << c.resumeFails;
        EXPECT_TRUE(device.deviceOpen());
        EXPECT_EQ(device.pauses, c.pauses);
        EXPECT_EQ(device.resumes, c.resumes);
        EXPECT_EQ(device.closes, c.closes);
        EXPECT_EQ(device.opened, c.opened);
        // Woken or opened, the device starts on a primed queue, the note after the silence.
        EXPECT_GE(device.queued(), 2u * (128 + 64));
        piece[0] = 0;
        for (int i = 0; i < 3; ++i) device.play(piece, 64, options.rate, 1);
        std::vector<int16_t> heard;
        for (int i = 0; i < 2; ++i)
            for (int16_t sample : device.take()) heard.push_back(sample);
        EXPECT_NE(std::find(heard.begin(), heard.end(), 500), heard.end());
        EXPECT_EQ(device.underruns(), 0u);
    }
}

TEST(StandInDevice, APausedDeviceIsClosedBeforeItOpensAtANewRate) {
    DeviceSinkOptions options;
    options.deviceFrames = 64;
    StandInDevice device(options);
    device.canPause = true;
    int16_t piece[64] = {};
    device.play(piece, 64, options.rate, 1);
    device.rest();
    device.clock += std::chrono::seconds(2);
    ASSERT_TRUE(device.closeIfRested(std::chrono::seconds(1)));
    device.play(piece, 64, 22050, 1);
    EXPECT_EQ(device.closes, 1);
    EXPECT_EQ(device.resumes, 0);
    EXPECT_EQ(device.opened, (std::vector<uint16_t>{64, 64}));
    EXPECT_TRUE(device.isOpen);
    EXPECT_EQ(device.rate(), 22050u);
}

}  // namespace
}  // namespace tb
