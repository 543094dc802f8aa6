// Samples in the song's slots for tests, as an import leaves them and as NEW releases them.
#pragma once

#include <cstdint>
#include <vector>

#include "song/song.h"

namespace tb::test {

// Fills the slot (named "S<slot>.WAV") with pcm at rate, in a block from the sound engine's
// allocator that is attached for the driver; loopStart < 0 plays it once. Returns the block,
// or null (and fails the test) when the allocator refuses.
SampleBlock* putSample(int slot, const std::vector<uint8_t>& pcm, int32_t loopStart, uint32_t rate);

// Detaches and releases every block of the song, as a new song does.
void releaseSamples();

}  // namespace tb::test
