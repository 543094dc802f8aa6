#include "sound/pitch.h"

#include "song/song.h"

namespace tb {

// Stored rather than computed: every entry is round-to-nearest of its power of two, and none lies
// closer than 0.001 to a rounding boundary, so the values do not depend on a host's libm.
const uint32_t semitoneTable[12] = {
    0x1000000, 0x10F38F9, 0x11F59AC, 0x1306FE1, 0x1428A30, 0x155B811,
    0x16A09E6, 0x17F910D, 0x1965FEA, 0x1AE89FA, 0x1C823E0, 0x1E3437E,
};

const uint16_t coarseFineTable[64] = {
    16384, 16399, 16414, 16428, 16443, 16458, 16473, 16488, 16503, 16518, 16533, 16547, 16562,
    16577, 16592, 16607, 16622, 16637, 16652, 16667, 16682, 16697, 16713, 16728, 16743, 16758,
    16773, 16788, 16803, 16818, 16834, 16849, 16864, 16879, 16895, 16910, 16925, 16940, 16956,
    16971, 16986, 17002, 17017, 17032, 17048, 17063, 17079, 17094, 17109, 17125, 17140, 17156,
    17171, 17187, 17202, 17218, 17233, 17249, 17264, 17280, 17296, 17311, 17327, 17343,
};

const uint16_t fineFineTable[64] = {
    16384, 16384, 16384, 16385, 16385, 16385, 16385, 16386, 16386, 16386, 16386, 16387, 16387,
    16387, 16387, 16387, 16388, 16388, 16388, 16388, 16389, 16389, 16389, 16389, 16390, 16390,
    16390, 16390, 16390, 16391, 16391, 16391, 16391, 16392, 16392, 16392, 16392, 16393, 16393,
    16393, 16393, 16393, 16394, 16394, 16394, 16394, 16395, 16395, 16395, 16395, 16396, 16396,
    16396, 16396, 16396, 16397, 16397, 16397, 16397, 16398, 16398, 16398, 16398, 16399,
};

int32_t pitchOffset(int note, int transpose, int finetune) {
    // C++ division truncates toward zero, which is what the finetune part asks for.
    return (note + transpose - NOTE_BASE) * 4096 + (finetune * 4096) / 100;
}

uint32_t computePitch(uint32_t rate, int32_t offset) {
    constexpr uint64_t LIMIT = 0xFFFFFFFF;
    // Counted from 120 semitones below NOTE_BASE, so that the octave of NOTE_BASE is 10. Offsets
    // the editor produces never go below that; a damaged song's transpose can, and those notes
    // take the octave below (floor division) and keep falling in pitch instead of wrapping round
    // to the top.
    const int64_t s = static_cast<int64_t>(offset) + 491520;
    const int64_t semitones = s >= 0 ? s / 4096 : -((-s + 4095) / 4096);
    const uint32_t frac = static_cast<uint32_t>(s - semitones * 4096);
    const int64_t octave = semitones >= 0 ? semitones / 12 : -((-semitones + 11) / 12);
    const uint32_t k = static_cast<uint32_t>(semitones - octave * 12);
    if (octave > 18) return PITCH_MAX;
    const int64_t shift = 18 - octave;
    // rate * table < 2^32 * 2^25 fits in 64 bits.
    uint64_t x = shift >= 64 ? 0 : (static_cast<uint64_t>(rate) * semitoneTable[k]) >> shift;
    if (x > LIMIT) return PITCH_MAX;
    if (frac != 0) {
        x = (x * coarseFineTable[frac / 64]) >> 14;
        if (x > LIMIT) return PITCH_MAX;
        x = (x * fineFineTable[frac % 64]) >> 14;
        if (x > LIMIT) return PITCH_MAX;
    }
    return x > PITCH_MAX ? PITCH_MAX : static_cast<uint32_t>(x);
}

}  // namespace tb
