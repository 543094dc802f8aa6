/*
 * Fills and empties the sample slots of the global song. A slot's record, its block and the
 * driver's attachment are set up together in putSample, and releaseSamples undoes the last two.
 */
#include "tests/support/sample_slot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "sound/voices.h"

namespace tb::test {

SampleBlock* putSample(int slot, const std::vector<uint8_t>& pcm, int32_t loopStart,
                       uint32_t rate) {
    SampleSlot& s = song.sampleTable[slot];
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.name, sizeof s.name, "S%d.WAV", slot);
    s.length = static_cast<uint32_t>(pcm.size());
    s.loopStart = loopStart;
    s.rate = rate;
    SampleBlock* block = allocateSampleBlock(s.length);
    EXPECT_NE(block, nullptr) << "no block of " << pcm.size() << " bytes";
    if (block == nullptr) return nullptr;
    // A sample that plays once stores 0 here; loops tells it from one that loops from its first
    // byte.
    block->loopStart = loopStart < 0 ? 0 : static_cast<uint32_t>(loopStart);
    block->loops = loopStart >= 0;
    if (!pcm.empty()) std::memcpy(block->data(), pcm.data(), pcm.size());
    song.sampleBlocks[slot] = block;
    attachSample(slot, block);
    notifySamplesChanged();
    return block;
}

void releaseSamples() {
    for (int i = 0; i < SLOT_COUNT; ++i) {
        if (song.sampleBlocks[i] == nullptr) continue;
        // Detaching comes first, while the block still exists.
        detachSample(i);
        freeSampleBlock(song.sampleBlocks[i]);
        song.sampleBlocks[i] = nullptr;
    }
}

}  // namespace tb::test
