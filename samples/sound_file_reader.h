// Sound files of the kinds the WAV and AIFF readers refuse (WAV with other chunks or headers,
// 24-bit, 32-bit and float data, W64, RF64, AIFF-C, CAF, FLAC, Ogg Vorbis, Opus, MP3), read
// through libsndfile from the same input and brought into the stored form by the rule the WAV
// reader applies to 16-bit stereo data: the first channel, its top eight bits rounded down
// (each value first taken as a 32-bit integer, a float one scaled by 2^31 and rounded to
// nearest), + 128. The file's rate is kept; the loop is the first of its instrument loops (a
// WAV smpl chunk, AIFF markers and INST chunk) and runs from its start to the sample's end, so
// the frames behind the loop's end, which a forward loop never reaches, are not kept.
#pragma once

#include <cstdint>

#include "samples/sample_reader.h"

namespace tb {

// size is the file's length in bytes. None, TooBig (memory, or more frames than a sample
// holds) or Unreadable (libsndfile makes nothing of it). The slot's name is the caller's.
ImportFailure readSoundFile(ByteInput& input, uint64_t size, SampleSlot& slot, SampleBlock*& block,
                            const ImportMemory& memory);

// The stored byte of one value, as readSoundFile makes it.
uint8_t storedByteOfInt(int32_t value);
uint8_t storedByteOfFloat(double value);

}  // namespace tb
