// The four driver voices as the program sees them: starting notes, muting tracks, and keeping the
// driver's sample table in step with the Song's SampleBlocks.
#pragma once

#include <cstdint>

#include "song/history.h"
#include "song/song.h"

namespace tb {

constexpr uint8_t TRACK_ON = 255;
constexpr uint8_t TRACK_MUTED = 0;

// Per track 0-3: TRACK_ON or TRACK_MUTED; ANDed into every volume playNote writes.
extern uint8_t trackMask[TRACK_COUNT];

// Starts note (1-249) on voice 0-3 with velocity 0-127 and SampleSlot sample (0-128). The Voice is
// written field by field with command last, so a driver interrupt in between never starts half
// a note. From a damaged song, a velocity above 127 plays as 127 and a sample number beyond the
// slots silences the voice instead.
void playNote(int voice, int note, int velocity, int sample);

// The track sounds again from its next note on.
void enableTrack(int track);
// Mutes the track and silences what it is playing.
void disableTrack(int track);

// Registers or unregisters sample 0-128 in the driver's sample table.
void attachSample(int sample, SampleBlock* block);
void detachSample(int sample);
// DRV_SAMPLES_CHANGED, once the table is as it should be.
void notifySamplesChanged();

// A heap block for length bytes of PCM behind the 16-byte header; the header is zeroed but for
// length, the PCM is left to the caller. Null when length + 16 does not fit in 32 bits or the heap
// refuses.
SampleBlock* allocateSampleBlock(uint32_t length);
// Back to the heap; nothing for null. Detach the block first.
void freeSampleBlock(SampleBlock* block);

// Blocks handed out so far. Sample data is never changed inside a block (every edit makes a
// new one), so a block that was not handed out since a count holds what it held then:
// sampleBlockNewSince says whether it was (true also when too many came since to tell).
uint64_t sampleBlocksAllocated();
bool sampleBlockNewSince(const SampleBlock* block, uint64_t allocated);

// The calls above, as the song's history puts samples back with them.
extern const SampleEngine soundSampleEngine;

}  // namespace tb
