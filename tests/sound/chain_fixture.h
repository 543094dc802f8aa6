// The whole sound chain for tests: a DOS state, a machine, the card on it with a sink, our sb.drv
// in the current directory, and the sound engine started as the program starts it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/card/sound_blaster.h"
#include "platform/machine/machine.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/driver_services.h"
#include "sound/sequencer.h"
#include "sound/sound_engine.h"
#include "sound/voices.h"
#include "tests/platform/dos/test_host.h"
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

}  // namespace tb::test
