// Playback frequency of a note: a fixed-point computation over three constant tables, exact to
// 1/4096 of a semitone, so that sample rate, note, transpose and finetune combine without floating
// point in interrupt context.
#pragma once

#include <cstdint>

namespace tb {

// 2^(k/12) with 24 fraction bits, k = 0-11.
extern const uint32_t semitoneTable[12];
// 2^(i/768) with 14 fraction bits: steps of 1/64 semitone.
extern const uint16_t coarseFineTable[64];
// 2^(j/49152) with 14 fraction bits: steps of 1/4096 semitone.
extern const uint16_t fineFineTable[64];

// The highest pitch a voice is given: 65535 Hz in 16.16.
constexpr uint32_t PITCH_MAX = 0xFFFF0000;

// Pitch offset in 1/4096 semitones relative to NOTE_BASE; the finetune part truncates toward
// zero, so finetune -1 is -40, not -41.
int32_t pitchOffset(int note, int transpose, int finetune);

// rate * 2^(offset / 49152) in Hz, 16.16 fixed point, saturated at PITCH_MAX.
uint32_t computePitch(uint32_t rate, int32_t offset);

}  // namespace tb
