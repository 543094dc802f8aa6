#include "sound/sound_engine.h"

namespace tb {

// Silent until the driver loader and the timer set-up exist.
void startSoundEngine() {}
void stopSoundEngine() {}

}  // namespace tb
