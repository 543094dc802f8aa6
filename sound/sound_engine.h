// Start-up and shut-down of the sound engine: settings, driver, timer and sequencer clock.
#pragma once

#include <string>

#include "sound/blaster.h"

namespace tb {

// With the card where BLASTER says.
void startSoundEngine();
// With the card where the caller has put it (the render tool's card is its own).
void startSoundEngine(const BlasterSettings& settings);
void stopSoundEngine();

// Where start-up looks for "sb.drv", as a DOS path: in the current directory first, then in the
// program's own directory, so that it sounds wherever the user starts it. When neither has it,
// the plain name, for the loader to report.
std::string findDriverFile();

}  // namespace tb
