// WAV and AIFF sound data into a sample of the song, apart from files and dialogs. One reader
// serves the import, the benchmark and the fuzz target, so every check against a malformed
// file lives here.
//
// WAV: one fixed 44-byte header (RIFF, WAVE, a 16-byte fmt chunk, then the data chunk), little-
// endian. AIFF: a FORM/AIFF header and chunks found by name (COMM, SSND, MARK), big-endian.
// Sound data the file does not hold although its header declares it becomes silence.
#pragma once

#include <cstdint>

#include "song/byte_io.h"
#include "song/song.h"

namespace tb {

enum class ImportFailure {
    None,
    NotWav,           // a tag of the fixed header is missing (also: no file)
    WavFormatTag,     // not integer PCM
    WavBits,          // not 8, 12 or 16 bits
    NotAiff,          // not FORM/AIFF, or no COMM or no SSND chunk
    TooManyChannels,  // AIFF: not 1 or 2; 8-bit WAV: not 1, 2 or 4
    AiffBits,         // AIFF: not 8 or 16 bits
    TooBig,           // the read buffer or the block cannot be had
    Unreadable,       // no reader of any kind makes sense of it
};

// The two message lines that tell the user about a failure.
struct ImportMessage {
    const char* line3;
    const char* line4;
};
ImportMessage importMessage(ImportFailure failure);

// Where a reader gets its memory: a read buffer of the declared data size, given back before
// the reader returns, and the block of the converted sample. Each gives nullptr when it
// cannot.
struct ImportMemory {
    void* (*allocateBuffer)(uint32_t size);
    void (*freeBuffer)(void* buffer);
    SampleBlock* (*allocateBlock)(uint32_t length);
};

// A buffer from ImportMemory, given back when it goes out of scope; data() is nullptr when
// the memory could not be had.
class ImportBuffer {
  public:
    ImportBuffer(const ImportMemory& memory, uint32_t size)
        : memory_(memory), data_(static_cast<uint8_t*>(memory.allocateBuffer(size))) {}
    ~ImportBuffer() {
        if (data_ != nullptr) memory_.freeBuffer(data_);
    }
    ImportBuffer(const ImportBuffer&) = delete;
    ImportBuffer& operator=(const ImportBuffer&) = delete;
    uint8_t* data() const { return data_; }

  private:
    const ImportMemory& memory_;
    uint8_t* data_;
};

// The new block's header and the slot's length and loop (-1 for none), once the block's
// frames are in place.
void finishSample(SampleBlock& block, uint32_t length, int32_t loopStart, SampleSlot& slot);

// An empty slot: no name, length 0, no loop, transpose and finetune 0. The rate stays.
void clearSampleSlot(SampleSlot& slot);

// The position of the first chunk with the 4-character id, from position 12 on, or 0 when the
// file has none. The walk ends on every input: positions are 64-bit, so no chunk size carries
// it round to the start, and it stops at the first header the file does not hold whole.
uint64_t findChunk(ByteInput& input, const char* id);

// The integer part of an 80-bit IEEE 754 extended float, big-endian, saturated into a rate:
// negative values and NaN give 0, values above what a rate holds (infinity too) 0xFFFFFFFF.
uint32_t extendedToRate(const uint8_t* extended);

// Read a file into slot and a new block, not yet attached; the slot's name is the caller's.
// On failure block stays nullptr and the slot holds no name, though its rate may have been
// set from the header already.
ImportFailure readWav(ByteInput& input, SampleSlot& slot, SampleBlock*& block,
                      const ImportMemory& memory);
ImportFailure readAiff(ByteInput& input, SampleSlot& slot, SampleBlock*& block,
                       const ImportMemory& memory);

}  // namespace tb
