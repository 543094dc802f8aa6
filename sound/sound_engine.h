// Start-up and shut-down of the sound engine: settings, driver, timer and sequencer clock.
#pragma once

namespace tb {

void startSoundEngine();
void stopSoundEngine();

}  // namespace tb
