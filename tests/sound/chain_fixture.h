// The whole sound chain for tests: a DOS state, a machine, the card on it with a sink, our sb.drv
// in the current directory, and the sound engine started as the program starts it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/card/audio_sink.h"
#include "platform/card/sound_blaster.h"
#include "platform/machine/machine.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/driver_services.h"
#include "sound/sequencer.h"
#include "sound/sound_engine.h"
#include "sound/voices.h"
#include "tests/platform/card/wav_file.h"
#include "tests/platform/dos/test_host.h"
#include "tests/support/frequency.h"
#include "tests/support/sample_slot.h"
#include "tests/support/temp_folder.h"

namespace tb::test {

// A folder of the test's own that becomes the current directory, with or without sb.drv in it,
// and a DOS state of the test's own: an empty environment, and a program file in a directory of
// the folder ("program", not made) so that the real program's sb.drv is never found.
class DriverFolder {
  public:
    explicit DriverFolder(bool withDriver) {
        if (withDriver) std::filesystem::copy_file(TONEBIRD_SB_DRV, folder_ / "sb.drv");
        folder_.enter();
        dos.host.program = (folder_ / "program" / "tonebird").string();
    }
    const std::filesystem::path& path() const { return folder_.path(); }

    TestDos dos;

  private:
    TempFolder folder_;
};

// Starts the sound engine as the program does and gives what it printed: a driver it refused
// says why there. driverEntry stays null unless a driver started.
inline std::string startSoundEngineCapturing() {
    ::testing::internal::CaptureStdout();
    startSoundEngine();
    return ::testing::internal::GetCapturedStdout();
}

// One cycle of a sine, period samples long, amplitude around 128, repeated cycles times.
inline std::vector<uint8_t> sine(int period, int cycles, int amplitude) {
    std::vector<uint8_t> pcm(static_cast<size_t>(period * cycles));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<uint8_t>(
            128 +
            std::lround(amplitude * std::sin(2 * M_PI * static_cast<double>(i % period) / period)));
    return pcm;
}

inline double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

constexpr uint64_t NS = 1000000000;

// The chain into a WAV file on the manual clock, so that every run is the same to the frame: a
// machine, our sb.drv in a folder of the test's own and the card playing into out.wav there, on
// a new song and fresh driver services. The test starts the engine; the end stops it, releases
// the samples and leaves a new song.
class WavChain {
  public:
    WavChain() : program(m), folder(true) {
        wavPath = (folder.path() / "out.wav").string();
        sink = std::make_unique<WavSink>(wavPath);
        card = std::make_unique<SoundBlaster16>(m, sink.get());
        setNewSong(song);
        resetDriverServices();
    }
    ~WavChain() {
        stopEngine();
        releaseSamples();
        card.reset();
        setNewSong(song);
    }
    WavChain(const WavChain&) = delete;
    WavChain& operator=(const WavChain&) = delete;

    // Starts the engine; what it printed lands in printed, and the test fails without a driver.
    void startEngine() {
        printed = startSoundEngineCapturing();
        started = true;
        ASSERT_NE(driverEntry, nullptr) << printed;
    }
    void stopEngine() {
        if (!started) return;
        stopSoundEngine();
        started = false;
    }
    // Moves the manual clock to t (ns since the machine started); the driver mixes on the way.
    void runTo(uint64_t t) { m.clock().advanceTo(t); }
    // Stops the engine and reads what the card played.
    WavFile finish() {
        stopEngine();
        EXPECT_TRUE(sink->finish());
        WavFile wav = readWav(wavPath);
        EXPECT_TRUE(wav.valid);
        return wav;
    }

    Machine m{ClockKind::Manual};
    ProgramThread program;
    DriverFolder folder;
    std::string wavPath;
    std::unique_ptr<WavSink> sink;
    std::unique_ptr<SoundBlaster16> card;
    std::string printed;

  private:
    bool started = false;
};

// The chain on the real-time clock, as in the program: the timer, the card and the driver's
// interrupts come from the clock's thread whenever the program thread lets go of the processor.
// The card plays into the test's sink, on a new song and fresh driver services; the end stops
// the engine, releases the samples and leaves a new song.
class RealTimeChain {
  public:
    explicit RealTimeChain(AudioSink& sink)
        : program(m), folder(true), card(std::make_unique<SoundBlaster16>(m, &sink)) {
        setNewSong(song);
        resetDriverServices();
    }
    ~RealTimeChain() {
        stopPlayback();
        if (started) stopSoundEngine();
        card.reset();
        releaseSamples();
        setNewSong(song);
    }
    RealTimeChain(const RealTimeChain&) = delete;
    RealTimeChain& operator=(const RealTimeChain&) = delete;

    // Starts the engine; the test fails without a driver.
    void startEngine() {
        printed = startSoundEngineCapturing();
        started = true;
        ASSERT_NE(driverEntry, nullptr) << printed;
    }
    // The processor let go of for a moment, as the program's wait for input does.
    static void waitAMoment(std::chrono::milliseconds moment) {
        ProcessorReleased waiting;
        std::this_thread::sleep_for(moment);
    }

    Machine m{ClockKind::RealTime};
    ProgramThread program;
    DriverFolder folder;
    std::unique_ptr<SoundBlaster16> card;
    std::string printed;

  private:
    bool started = false;
};

// A note of a sine of this amplitude at volume 63 of 64 (velocity 127), started 0.1 s into
// channel s at rate frames a second: at expectedHz and its loudness from 0.3 s to 1.0 s, well
// inside the note, and silent in the first 50 ms.
inline void expectSineNote(const std::vector<int16_t>& s, uint32_t rate, double expectedHz,
                           int amplitude) {
    ASSERT_GT(s.size(), size_t{rate});
    const size_t from = rate * 3 / 10, to = rate;
    EXPECT_NEAR(frequencyOf(std::span(s).subspan(from, to - from), rate), expectedHz,
                expectedHz * 0.002);
    const double loud = amplitude * 63 / std::sqrt(2.0);
    EXPECT_NEAR(rms(s, from, to), loud, loud * 0.05);
    EXPECT_EQ(rms(s, 0, rate / 20), 0.0);
}

}  // namespace tb::test
