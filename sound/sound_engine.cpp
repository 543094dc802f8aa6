#include "sound/sound_engine.h"

#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/pc.h"
#include "platform/machine/ports.h"
#include "sound/blaster.h"
#include "sound/driver_interface.h"
#include "sound/driver_loader.h"
#include "sound/sequencer.h"

namespace tb {

namespace {

constexpr uint8_t TIMER_VECTOR = 8;
constexpr char DRIVER_FILE[] = "SB.DRV";

// Set while the driver runs with our callback and our timer handler installed.
bool engineRunning = false;

bool isFile(const std::string& dosPath) {
    uint8_t attributes = 0;
    return dos::getAttributes(dosPath.c_str(), attributes) &&
           (attributes & dos::ATTR_DIRECTORY) == 0;
}

}  // namespace

std::string findDriverFile() {
    if (isFile(DRIVER_FILE)) return DRIVER_FILE;
    std::string folder;
    if (dos::programDirectory(folder)) {
        if (folder.back() != '\\') folder += '\\';
        if (isFile(folder + DRIVER_FILE)) return folder + DRIVER_FILE;
    }
    return DRIVER_FILE;
}

void startSoundEngine() {
    startSoundEngine(parseBlaster(dos::getEnvironment("BLASTER")));
}

void startSoundEngine(const BlasterSettings& settings) {
    resetPlayerState();
    driverEntry = loadDriver(findDriverFile().c_str(), settings.port, settings.irq, settings.dma);
    if (!readDriverInfo() && driverEntry != nullptr) {
        // A driver that names no voices cannot be played through; run without it.
        std::fputs("The sound driver gave no voices; running without sound.\n", stdout);
        std::fflush(stdout);
        driverEntry = nullptr;
    }
    // Without a driver there is nothing to start, no callback and no reason to speed up the
    // timer: the program runs silently.
    if (driverEntry == nullptr) return;
    callDriver(DRV_START);

    cli();
    setDriverCallback(&sequencerCallback, CALLBACK_RATE);
    // Channel 0, low then high byte, mode 2: divisor 0x4295 = 17045, about 70.0 Hz.
    outPort(PIT_CONTROL, 0x34);
    outPort(PIT_CHANNEL0, 0x95);
    outPort(PIT_CHANNEL0, 0x42);
    previousTimerHandler = getProtectedVector(TIMER_VECTOR);
    setProtectedVector(TIMER_VECTOR, farAddressOf(&timerInterrupt));
    engineRunning = true;
    sti();
}

void stopSoundEngine() {
    if (!engineRunning) return;
    cli();
    callDriver(DRV_CLEAR_CALLBACK);
    callDriver(DRV_STOP);
    // Back to what the BIOS set up: mode 3 with divisor 65536 (written as 0), the 18.2 Hz the
    // time of day counts on. A divisor of 65535 would make that clock gain a second a day.
    outPort(PIT_CONTROL, 0x36);
    outPort(PIT_CHANNEL0, 0x00);
    outPort(PIT_CHANNEL0, 0x00);
    setProtectedVector(TIMER_VECTOR, previousTimerHandler);
    engineRunning = false;
    sti();
}

}  // namespace tb
