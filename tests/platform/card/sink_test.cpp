/*
 * Tests the path of sound from the sample ring to a WAV file or an SDL device. AudioRing is
 * checked for order and for partial reads and writes, first on one thread and then between two.
 * WavSink output is read back with test::readWav, and DeviceQueue is pulled by hand, so its
 * priming and underrun counts are exact. The SdlSink tests run SDL's real callback against its
 * disk driver; since that runs at its own pace, they poll for a result with a deadline instead of
 * expecting it at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/card/audio_ring.h"
#include "platform/card/audio_sink.h"
#include "platform/card/device_queue.h"
#include "platform/card/sdl_sink.h"
#include "platform/card/sound_output.h"
#include "tests/platform/card/wav_file.h"
#include "tests/support/temp_folder.h"

namespace tb {
namespace {

TEST(AudioRing, KeepsOrderAcrossTheWrapAndNeverOverfills) {
    AudioRing ring(6);  // rounded up to 8
    ASSERT_EQ(ring.capacity(), 8u);
    const int16_t in[] = {1, 2, 3, 4, 5};
    int16_t out[8] = {};
    EXPECT_EQ(ring.write(in, 5), 5u);
    EXPECT_EQ(ring.read(out, 3), 3u);
    // Two samples, 4 and 5, are still unread, so these five fill places 5, 6, 7, 0 and 1 and bring
    // the ring to seven of eight.
    EXPECT_EQ(ring.write(in, 5), 5u);  // crosses the end of the buffer
    EXPECT_EQ(ring.write(in, 5), 1u);  // only one place left
    EXPECT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring.read(out, 8), 8u);
    // The 4 and 5 left from the first write, the whole second write, then the single sample that
    // the third one got in.
    const int16_t expected[] = {4, 5, 1, 2, 3, 4, 5, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(ring.read(out, 8), 0u);
}

TEST(AudioRing, OneProducerOneConsumerSeeEverySampleOnce) {
    AudioRing ring(256);
    constexpr int TOTAL = 200000;
    std::thread producer([&] {
        // 37 here and 53 in the consumer share no factor with the ring's 256, so the chunk edges
        // keep moving and cross the wrap at many different places.
        int16_t chunk[37];
        int next = 0;
        while (next < TOTAL) {
            int n = 0;
            // The count runs past 65535, so the cast wraps it. The consumer casts its own count in
            // the same way, and the two still match.
            for (; n < 37 && next + n < TOTAL; ++n) chunk[n] = static_cast<int16_t>(next + n);
            size_t done = 0;
            while (done < static_cast<size_t>(n)) {
                // A nearly full ring takes only part of the chunk, so the rest is offered again
                // from where it stopped.
                done += ring.write(chunk + done, static_cast<size_t>(n) - done);
                if (done < static_cast<size_t>(n)) std::this_thread::yield();
            }
            next += n;
        }
    });
    int expected = 0;
    bool inOrder = true;
    int16_t chunk[53];
    // The loop ends only when TOTAL samples have arrived, so a lost sample shows as a test that
    // hangs, not as a failed check.
    while (expected < TOTAL) {
        const size_t n = ring.read(chunk, 53);
        // One flag gathers the result, because a check per sample would print thousands of
        // failures after a single slip.
        for (size_t i = 0; i < n; ++i, ++expected)
            inOrder &= chunk[i] == static_cast<int16_t>(expected);
        if (n == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.size(), 0u);
}

TEST(DeviceBufferSetting, TakesFramesInRangeAndSaysWhyItIgnoresTheRest) {
    struct Case {
        const char* setting;
        uint16_t frames;
        bool complains;
    };
    // Both ends of the range, 32 and 8192, are accepted and their neighbours 31 and 8193 are not.
    // An unset or empty setting is no mistake and draws no complaint. The last value is too large
    // even for 64 bits, so it tests that overflow is noticed.
    const Case cases[] = {{nullptr, DEFAULT_DEVICE_FRAMES, false},
                          {"", DEFAULT_DEVICE_FRAMES, false},
                          {"32", 32, false},
                          {"256", 256, false},
                          {"8192", 8192, false},
                          {"31", DEFAULT_DEVICE_FRAMES, true},
                          {"8193", DEFAULT_DEVICE_FRAMES, true},
                          {"-64", DEFAULT_DEVICE_FRAMES, true},
                          {"128x", DEFAULT_DEVICE_FRAMES, true},
                          {"lots", DEFAULT_DEVICE_FRAMES, true},
                          {"99999999999999999999", DEFAULT_DEVICE_FRAMES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
        // Starts with text in it, so a call that accepts the setting must also clear the
        // complaint.
        std::string complaint = "left over";
        EXPECT_EQ(deviceBufferFrames(c.setting, complaint), c.frames);
        EXPECT_EQ(!complaint.empty(), c.complains) << complaint;
        if (c.complains) {
            // The message has to name the setting, or the user could not tell what to correct.
            EXPECT_NE(complaint.find(AUDIO_BUFFER_SETTING), std::string::npos);
        }
    }
}

TEST(WavSink, WritesAStandardHeaderAtTheFirstFormatAndConvertsChannels) {
    test::TempFolder folder;
    const std::string path = (folder / "out.wav").string();
    {
        WavSink sink(path);
        ASSERT_TRUE(sink.isOpen());
        const int16_t stereo[] = {100, -100, 32767, -32768};
        const int16_t mono[] = {7};
        // The first play() fixes rate and channels for the whole file, here 22050 Hz stereo. The
        // mono 7 that follows is therefore written to both channels, as 7, 7.
        sink.play(stereo, 2, 22050, 2);
        sink.play(mono, 1, 22050, 1);
        const int16_t pair[] = {10, 20};
        sink.play(pair, 1, 22050, 2);
        EXPECT_TRUE(sink.finish());
    }
    const test::WavFile wav = test::readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 22050u);
    EXPECT_EQ(wav.channels, 2);
    const std::vector<int16_t> expected = {100, -100, 32767, -32768, 7, 7, 10, 20};
    EXPECT_EQ(wav.samples, expected);
}

TEST(WavSink, MonoStreamAndEmptyFileAreValid) {
    test::TempFolder folder;
    const std::string path = (folder / "out.wav").string();
    {
        WavSink sink(path);
        const int16_t pair[] = {10, 30};
        // There is no finish() in this block; the file must become valid through the destructor
        // alone.
        sink.play(pair, 1, 8000, 2);  // first format stereo...
    }
    {
        // ...a second, unplayed file is still a complete WAV file.
        WavSink empty(path + ".empty");
        EXPECT_TRUE(empty.finish());
        // Only the first finish() reports success. The destructor still runs after it and must
        // leave the finished file valid.
        EXPECT_FALSE(empty.finish());
    }
    EXPECT_TRUE(test::readWav(path).valid);
    const test::WavFile empty = test::readWav(path + ".empty");
    EXPECT_TRUE(empty.valid);
    EXPECT_EQ(empty.frames(), 0u);
    {
        // Opening the same path again must discard the earlier stereo file, since exactly four
        // samples are expected below.
        WavSink sink(path);
        const int16_t mono[] = {1, 2, 3};
        sink.play(mono, 3, 11025, 1);
        const int16_t pair[] = {10, 30};
        // (10 + 30) / 2 gives the 20 at the end of the expected samples.
        sink.play(pair, 1, 11025, 2);  // averaged into the mono file
    }
    const test::WavFile wav = test::readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.samples, (std::vector<int16_t>{1, 2, 3, 20}));
}

TEST(WavSink, UnwritablePathIsReportedNotCrashed) {
    WavSink sink("/nonexistent-folder/out.wav");
    EXPECT_FALSE(sink.isOpen());
    const int16_t s[] = {1, 2};
    // Playing into a sink that never opened must do nothing harmful; the failure is reported by
    // isOpen() and finish().
    sink.play(s, 1, 44100, 2);
    EXPECT_FALSE(sink.finish());
}

TEST(DeviceQueue, AtRestTheDeviceRunsDryUncountedAndTheNextPushPrimesItAgain) {
    DeviceQueue queue(DeviceQueueOptions{
        .rate = 8000, .channels = 1, .ringFrames = 1024, .primeFrames = 200, .targetFrames = 150});
    std::vector<int16_t> out(300);
    // 300 frames are more than the 200 needed for priming, so the pull that follows gets sound: it
    // takes 100 and leaves 200.
    queue.push(std::vector<int16_t>(300, 7).data(), 300);
    queue.pull(out.data(), 100);
    queue.rest();
    // What was queued plays out, then the device's own silence, which is no underrun.
    queue.pull(out.data(), 300);
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), 200);
    EXPECT_EQ(out[299], 0);
    queue.pull(out.data(), 100);
    EXPECT_EQ(queue.underruns(), 0u);
    // Back from the rest: silence up to the priming, then the new frames, at once.
    queue.push(std::vector<int16_t>(50, 9).data(), 50);
    // 150 frames of silence and the 50 new ones make up primeFrames, which is why the nines start
    // at index 150.
    EXPECT_EQ(queue.queuedFrames(), 200u);
    queue.pull(out.data(), 200);
    EXPECT_EQ(out[149], 0);
    EXPECT_EQ(out[150], 9);
    EXPECT_EQ(out[199], 9);
    EXPECT_EQ(queue.underruns(), 0u);
    // Running dry now is an underrun again.
    queue.pull(out.data(), 10);
    // Underruns count the missing frames, not the pulls that came up short: one pull of 10 gives
    // 10.
    EXPECT_EQ(queue.underruns(), 10u);
}

// SDL reads its driver choice from the environment; each test sets what it needs.
struct ScopedEnv {
    // Sets the variable for the life of the object, replacing any value it had. The destructor
    // removes it and does not bring an earlier value back. Only the pointer to the name is kept,
    // so the name must outlive the object, as a literal does.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(name_); }
    const char* name_;
};

TEST(SdlSink, WithoutAnAudioDeviceOpenFailsWithAReason) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-audio-driver");
    std::string error;
    EXPECT_EQ(SdlSink::open(DeviceSinkOptions{}, error), nullptr);
    EXPECT_FALSE(error.empty());
}

// SDL's disk driver writes what the callback gives into a file, at the device's pace.
class SdlDisk : public ::testing::Test {
  protected:
    SdlDisk() : driver("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", path) {}
    std::unique_ptr<SdlSink> open(const DeviceSinkOptions& options) {
        std::string error;
        auto sink = SdlSink::open(options, error);
        // A failed expectation does not stop the test, so callers still assert that the sink is
        // not null before using it.
        EXPECT_NE(sink, nullptr) << error;
        return sink;
    }
    uintmax_t fileSize() const {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        // The file may not exist yet when a test starts polling; that counts as size 0 and the
        // polling goes on.
        return error ? 0 : size;
    }
    // Polls every 5 ms for up to 20 seconds. The condition is tested before the deadline, so one
    // that already holds returns at once, and the long limit costs time only when a test fails.
    template <typename Condition>
    static bool waitUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    test::TempFolder folder;
    const std::string path = (folder / "device.raw").string();
    ScopedEnv driver;
    ScopedEnv file;
};
TEST_F(SdlDisk, AnUnprimedRingIsNotPlayedSoBurstsNeverLeaveTheDeviceShort) {
    DeviceSinkOptions options;
    options.rate = 8000;
    options.channels = 1;
    // Primed on one buffer and one piece.
    options.deviceFrames = 900;
    options.pieceFrames = 100;
    options.adapt = false;
    auto sink = open(options);
    ASSERT_NE(sink, nullptr);
    // Priming needs 900 + 100 = 1000 frames, so 500 must stay in the ring. The 600 that follow
    // make 1100 and let the device start.
    std::vector<int16_t> first(500, 1234);
    sink->play(first.data(), first.size(), 8000, 1);
    // The device keeps asking (the file grows with silence) but leaves the ring alone.
    ASSERT_TRUE(waitUntil([&] { return fileSize() > 8000; }));
    EXPECT_EQ(sink->queued(), 500u);
    EXPECT_EQ(sink->underruns(), 0u);
    std::vector<int16_t> second(600, 1234);
    sink->play(second.data(), second.size(), 8000, 1);
    ASSERT_TRUE(waitUntil([&] { return sink->queued() < 1100; }));
}

TEST_F(SdlDisk, FramesReachTheDeviceInOrderAndDryRingsCountUnderruns) {
    DeviceSinkOptions options;
    options.rate = 8000;
    options.channels = 2;
    options.adapt = false;
    auto sink = open(options);
    ASSERT_NE(sink, nullptr);
    // Mono frames, as the driver plays them, reach the two channels of the device.
    std::vector<int16_t> mono(1500), pattern;
    // Each mono value is expected twice, once per channel. The values run from 1000 to 2499, so
    // none can be mistaken for silence.
    for (size_t i = 0; i < mono.size(); ++i) {
        mono[i] = static_cast<int16_t>(1000 + i);
        pattern.insert(pattern.end(), {mono[i], mono[i]});
    }
    sink->play(mono.data(), mono.size(), 8000, 1);
    EXPECT_EQ(sink->overruns(), 0u);

    // The disk driver writes what the callback gave; wait until the pattern has gone through.
    EXPECT_TRUE(waitUntil([&] {
        const std::string bytes = test::readFile(path);
        const auto* first = reinterpret_cast<const int16_t*>(bytes.data());
        const auto* last = first + bytes.size() / 2;
        // The silence before the sound has no fixed length, so the pattern is searched for
        // anywhere in the file. It must be found in one piece: a gap or a changed sample inside it
        // would fail.
        return std::search(first, last, pattern.begin(), pattern.end()) != last;
    }));
    // Once the ring ran dry after the pattern, made-up silence is counted.
    EXPECT_TRUE(waitUntil([&] { return sink->underruns() > 0; }));
}

TEST_F(SdlDisk, AFullRingDropsAndCountsWithoutWaiting) {
    DeviceSinkOptions options;
    options.rate = 8000;
    options.channels = 2;
    // A bound of four times a buffer and two pieces: 1024 frames.
    options.deviceFrames = 128;
    options.pieceFrames = 64;
    options.adapt = false;
    auto sink = open(options);
    ASSERT_NE(sink, nullptr);
    // 4 * (128 + 2 * 64) = 1024 frames fit, against 100000 offered, or 12.5 seconds at 8000 Hz. If
    // play() waited for room, nothing would be dropped and the overrun count would stay 0.
    std::vector<int16_t> lots(2 * 100000, 5);
    sink->play(lots.data(), 100000, 8000, 2);
    EXPECT_GT(sink->overruns(), 0u);
    // 1024 stereo frames are 2048 samples, so this limit holds whichever of the two is counted.
    EXPECT_LE(sink->queued(), 2048u);
}

}  // namespace
}  // namespace tb
