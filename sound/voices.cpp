#include "sound/voices.h"

#include <cstring>

#include "platform/machine/pc.h"
#include "sound/driver_interface.h"
#include "sound/pitch.h"

namespace tb {

uint8_t trackMask[TRACK_COUNT] = {TRACK_ON, TRACK_ON, TRACK_ON, TRACK_ON};

namespace {

// The driver reads these from its interrupt: each field is one store, in program order.
volatile Voice& driverVoice(int voice) {
    return voiceAt(voice);
}

bool isVoice(int voice) {
    return voice >= 0 && voice < TRACK_COUNT;
}
bool isSample(int sample) {
    return sample >= 0 && sample < SLOT_COUNT;
}

void silence(volatile Voice& v) {
    v.command = VOICE_OFF;
    v.volume = 0;
}

}  // namespace

void playNote(int voice, int note, int velocity, int sample) {
    if (!isVoice(voice)) return;
    // Before the Voice changes, so that the card catches up on the silence it owes first.
    expectSound();
    volatile Voice& v = driverVoice(voice);
    if (sample < 0 || sample >= SLOT_COUNT) {
        silence(v);
        return;
    }
    const SampleSlot& slot = song.sampleTable[sample];
    // A damaged song may carry velocities above 127; the driver's volume stops at 63.
    const int level = (velocity > 127 ? 127 : velocity < 0 ? 0 : velocity) / 2;
    const uint32_t pitch =
        computePitch(slot.rate, pitchOffset(note, slot.transpose, slot.finetune));
    v.sample = static_cast<uint16_t>(sample);
    v.volume = static_cast<uint8_t>(trackMask[voice] & level);
    v.pitch = pitch;
    v.command = VOICE_START;
}

void enableTrack(int track) {
    if (isVoice(track)) trackMask[track] = TRACK_ON;
}

void disableTrack(int track) {
    if (!isVoice(track)) return;
    trackMask[track] = TRACK_MUTED;
    silence(driverVoice(track));
}

void attachSample(int sample, SampleBlock* block) {
    if (!isSample(sample)) return;
    volatile uint32_t* table = driverSampleTable;
    table[sample] = block ? address32(block) : 0;
}

void detachSample(int sample) {
    attachSample(sample, nullptr);
}

void notifySamplesChanged() {
    callDriver(DRV_SAMPLES_CHANGED);
}

namespace {

// The latest blocks handed out, by their count: a freed block's address comes back for the
// next block of about its size, and then only the count tells the two apart.
constexpr size_t RECENT_BLOCKS = 256;
struct RecentBlock {
    const SampleBlock* block = nullptr;
    uint64_t number = 0;
};
RecentBlock recentBlocks[RECENT_BLOCKS];
uint64_t blocksAllocated = 0;

}  // namespace

SampleBlock* allocateSampleBlock(uint32_t length) {
    if (length > UINT32_MAX - sizeof(SampleBlock)) return nullptr;
    void* memory = heapAllocate(length + static_cast<uint32_t>(sizeof(SampleBlock)));
    if (!memory) return nullptr;
    auto* block = static_cast<SampleBlock*>(memory);
    std::memset(block, 0, sizeof(SampleBlock));
    block->length = length;
    ++blocksAllocated;
    recentBlocks[blocksAllocated % RECENT_BLOCKS] = {block, blocksAllocated};
    return block;
}

uint64_t sampleBlocksAllocated() {
    return blocksAllocated;
}

bool sampleBlockNewSince(const SampleBlock* block, uint64_t allocated) {
    if (allocated >= blocksAllocated) return false;
    if (blocksAllocated - allocated > RECENT_BLOCKS) return true;
    for (uint64_t n = allocated + 1; n <= blocksAllocated; ++n)
        if (recentBlocks[n % RECENT_BLOCKS].block == block) return true;
    return false;
}

void freeSampleBlock(SampleBlock* block) {
    if (block) heapFree(block);
}

const SampleEngine soundSampleEngine = {&allocateSampleBlock, &attachSample, &detachSample,
                                        &notifySamplesChanged, &freeSampleBlock};

}  // namespace tb
