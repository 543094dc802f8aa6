// The driver's mixer: four voices of 8-bit unsigned PCM into 16-bit signed mono frames, with the
// sequencer callback called between frames at its exact rate. Pure code without hardware, so the
// same source is built into the driver image and into a host library for tests and benchmarks.
// Freestanding: nothing beyond <stdint.h> and the shared layouts.
#pragma once

#include <stdint.h>

#include "driver/abi.h"

namespace tb::drv {

constexpr uint32_t OUTPUT_RATE = 44100;
// Every volume change and every note end is spread over this many frames (1.45 ms). A note
// starts at its full volume: its attack is the sample's own, and a short one-shot keeps its
// energy.
constexpr uint32_t RAMP_FRAMES = 64;
// Notes that are still fading out while the voice plays the next one: a start landing within a
// ramp of the one before (a note by hand and a Step in the same block) keeps both fades.
constexpr int LEAVING_SLOTS = 2;
// The driver sets a taken VOICE_START to this, so that each start is taken once.
constexpr uint8_t VOICE_SOUNDING = 1;

// One Voice as the program sees it; the stride DRV_INFO reports is the size of this record.
struct VoiceRecord {
    Voice voice;
    uint8_t spare[16 - sizeof(Voice)];
};
static_assert(sizeof(VoiceRecord) == 16);

// What one voice plays: a block from the sample table and where in it.
struct Sound {
    uint32_t block = 0;  // address of the SampleBlock it plays, 0 when silent
    uint16_t sample = 0;
    uint64_t position = 0;  // in samples, 32.32 fixed point
    uint64_t step = 0;      // per output frame, 32.32
    int32_t gain = 0;       // volume 0-63 in 16.16
    int32_t gainStep = 0;   // added per frame while rampLeft > 0
    uint32_t rampLeft = 0;
    int32_t target = 0;  // the gain the ramp ends at
    // A one-shot past its data: it holds its last sample while it fades out.
    bool ending = false;
};

struct MixVoice {
    Sound sound;
    // The sounds a restart, a stop or their own end replaced, fading out over RAMP_FRAMES.
    Sound leaving[LEAVING_SLOTS];
};

// How runs without a ramp are mixed: frame by frame; eight frames at once with the sample pairs
// gathered one by one (SSE2); or, below two samples a frame, the eight frames' pairs taken from
// one 16-byte window of the data (AVX), gathered where the window would pass its end. All three
// give the same output to the bit. Fastest (a zeroed Mixer's) is the fastest this processor and
// this build run; a kernel they do not run falls back to it.
enum class MixKernel : uint8_t { Fastest, Frames, Gather, Window };

// What Fastest stands for here.
MixKernel fastestKernel();

struct Mixer {
    VoiceRecord voices[TRACK_COUNT];
    uint32_t sampleTable[SLOT_COUNT];  // SampleBlock addresses, 0 = no sample
    MixVoice state[TRACK_COUNT];

    FarRoutine callback;
    uint32_t callbackRate;  // calls a second
    uint32_t framesToCallback;
    uint32_t callbackError;  // OUTPUT_RATE % callbackRate, accumulated
    MixKernel kernel;
};

// Everything silent, no callback, the Voice records and the table cleared, the Fastest kernel.
void resetMixer(Mixer& mixer);
// From now on callback is called after every OUTPUT_RATE / rate frames of output (exactly, on
// average, when rate does not divide OUTPUT_RATE). A rate of 0 clears the callback.
void setCallback(Mixer& mixer, FarRoutine callback, uint32_t rate);
void clearCallback(Mixer& mixer);
// Drops every sound whose table entry no longer holds the block it plays: that block may be freed.
void forgetChangedSamples(Mixer& mixer);
// Writes frames of output, calling the callback where its calls fall.
void mix(Mixer& mixer, int16_t* out, uint32_t frames);

}  // namespace tb::drv
