#include "tests/support/program_state.h"

#include <cstring>

#include "song/history.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"
#include "tests/support/sample_slot.h"
#include "tui/browser.h"

namespace tb::test {

void resetProgramState() {
    // Its steps point into the pages of the test before.
    songHistory.clear();
    releaseSamples();
    setNewSong(song);
    playerState = PlayerState{};
    resetPlayerState();
    setTempo(DEFAULT_TEMPO);
    driverEntry = nullptr;
    readDriverInfo();
    std::memset(dirEntries, 0, sizeof dirEntries);
}

}  // namespace tb::test
