#include "samples/sample_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "samples/pcm_convert.h"
#include "song/tnb_format.h"

namespace tb {

// The numbers of both formats are read as the bytes lie and then put in order by swapping.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t WAV_HEADER_SIZE = 44;
constexpr uint32_t AIFF_HEADER_SIZE = 12;
// Frames that must lie behind an AIFF marker for it to start a loop.
constexpr uint64_t LOOP_TAIL = 32;

uint16_t le16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint32_t le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint16_t be16(const uint8_t* p) {
    return swapBytes16(le16(p));
}
uint32_t be32(const uint8_t* p) {
    return swapBytes32(le32(p));
}
bool hasTag(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

// How a format's frames become stored bytes: bytes per input frame, and the converter (none
// when the data is stored as it is).
struct Conversion {
    uint32_t frameBytes;
    uint32_t (*convert)(uint8_t* buffer, uint32_t n);
};

// The first channel of every 4-byte frame: two halvings, as the stereo converter serves.
uint32_t pcmU8QuadToMono(uint8_t* buffer, uint32_t n) {
    return pcmU8StereoToMono(buffer, pcmU8StereoToMono(buffer, n));
}

// Reads the n declared bytes at position into the buffer, converts what the file holds and puts
// it in a new block of the declared length, the frames the file does not hold as silence.
ImportFailure readSoundData(ByteInput& input, uint64_t position, uint32_t n, uint8_t* buffer,
                            const Conversion& conversion, int32_t loopStart, SampleSlot& slot,
                            SampleBlock*& block, const ImportMemory& memory) {
    const uint32_t got = n == 0 ? 0 : input.readAt(position, buffer, n);
    const uint32_t held = conversion.convert ? conversion.convert(buffer, got) : got;
    const uint32_t length = n / conversion.frameBytes;

    SampleBlock* made = memory.allocateBlock(length);
    if (made == nullptr) return ImportFailure::TooBig;
    const uint32_t copied = std::min(held, length);
    std::memcpy(made->data(), buffer, copied);
    std::memset(made->data() + copied, SAMPLE_SILENCE, length - copied);
    finishSample(*made, length, loopStart, slot);
    block = made;
    return ImportFailure::None;
}

}  // namespace

void finishSample(SampleBlock& block, uint32_t length, int32_t loopStart, SampleSlot& slot) {
    block.length = length;
    block.loopStart = loopStart < 0 ? 0 : static_cast<uint32_t>(loopStart);
    block.loops = loopStart < 0 ? 0 : 1;
    block.reserved = 0;
    slot.length = length;
    slot.loopStart = loopStart;
}

ImportMessage importMessage(ImportFailure failure) {
    switch (failure) {
        case ImportFailure::None:
            break;
        case ImportFailure::NotWav:
            return {"This file is no WAV-file!!!", ""};
        case ImportFailure::WavFormatTag:
        case ImportFailure::Unreadable:
            return {"The format of this file is not", "supported!!!"};
        case ImportFailure::WavBits:
            return {"Format not supported!!!", ""};
        case ImportFailure::NotAiff:
            return {"This file is no AIFF-file!!!", ""};
        case ImportFailure::TooManyChannels:
            return {"Format not supported:", "Too many channels!!!"};
        case ImportFailure::AiffBits:
            return {"Format not supported:", "no 16bit File!!!"};
        case ImportFailure::TooBig:
            return {"This file is too big!!!", "Low on memory!!!"};
    }
    return {"", ""};
}

void clearSampleSlot(SampleSlot& slot) {
    std::memset(slot.name, 0, sizeof slot.name);
    slot.dataOffset = 0;
    slot.length = 0;
    slot.loopStart = -1;
    slot.transpose = 0;
    slot.finetune = 0;
}

uint64_t findChunk(ByteInput& input, const char* id) {
    for (uint64_t position = AIFF_HEADER_SIZE;;) {
        uint8_t header[8];
        if (input.readAt(position, header, sizeof header) != sizeof header) return 0;
        if (hasTag(header, id)) return position;
        const uint32_t size = be32(header + 4);
        // Chunks are padded to an even length.
        position += sizeof header + uint64_t{size} + (size & 1);
    }
}

uint32_t extendedToRate(const uint8_t* extended) {
    const uint16_t signAndExponent = be16(extended);
    const uint64_t mantissa = uint64_t{be32(extended + 2)} << 32 | be32(extended + 6);
    const bool negative = (signAndExponent & 0x8000) != 0;
    const int exponent = signAndExponent & 0x7FFF;
    if (exponent == 0x7FFF) {
        // Infinity has no fraction bits below the integer bit; anything else is NaN.
        const bool infinity = (mantissa << 1) == 0;
        return infinity && !negative ? UINT32_MAX : 0;
    }
    if (negative || mantissa == 0) return 0;
    // value = mantissa * 2^shift
    const int shift = exponent - 16383 - 63;
    if (shift >= 0) {
        if (shift >= 32 || mantissa > (UINT32_MAX >> shift)) return UINT32_MAX;
        return static_cast<uint32_t>(mantissa << shift);
    }
    if (shift <= -64) return 0;
    const uint64_t value = mantissa >> -shift;
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

ImportFailure readWav(ByteInput& input, SampleSlot& slot, SampleBlock*& block,
                      const ImportMemory& memory) {
    block = nullptr;
    uint8_t header[WAV_HEADER_SIZE] = {};
    input.readAt(0, header, sizeof header);
    if (!hasTag(header, "RIFF") || !hasTag(header + 8, "WAVE") || !hasTag(header + 12, "fmt ") ||
        !hasTag(header + 36, "data"))
        return ImportFailure::NotWav;
    if (le16(header + 20) != 1) return ImportFailure::WavFormatTag;
    clearSampleSlot(slot);
    slot.rate = le32(header + 24);

    const uint16_t channels = le16(header + 22);
    const uint16_t bits = le16(header + 34);
    const uint32_t n = le32(header + 40);
    // The buffer is taken before the format is judged, so that a file too big for memory says
    // so whatever its format.
    ImportBuffer buffer(memory, n);
    if (buffer.data() == nullptr) return ImportFailure::TooBig;

    Conversion conversion;
    if (bits == 8) {
        if (channels == 1)
            conversion = {1, nullptr};
        else if (channels == 2)
            conversion = {2, &pcmU8StereoToMono};
        else if (channels == 4)
            conversion = {4, &pcmU8QuadToMono};
        else
            return ImportFailure::TooManyChannels;
    } else if (bits == 12 || bits == 16) {
        // Any other channel count is taken as two.
        conversion = channels == 1 ? Conversion{2, &pcm16ToU8} : Conversion{4, &pcm16StereoToU8};
    } else {
        return ImportFailure::WavBits;
    }
    return readSoundData(input, WAV_HEADER_SIZE, n, buffer.data(), conversion, -1, slot, block,
                         memory);
}

ImportFailure readAiff(ByteInput& input, SampleSlot& slot, SampleBlock*& block,
                       const ImportMemory& memory) {
    block = nullptr;
    uint8_t header[AIFF_HEADER_SIZE] = {};
    input.readAt(0, header, sizeof header);
    const uint64_t comm = findChunk(input, "COMM");
    const uint64_t mark = findChunk(input, "MARK");
    const uint64_t ssnd = findChunk(input, "SSND");
    if (!hasTag(header, "FORM") || !hasTag(header + 8, "AIFF") || comm == 0 || ssnd == 0)
        return ImportFailure::NotAiff;

    // Chunk fields the file does not hold read as zero.
    uint8_t common[26] = {};
    input.readAt(comm, common, sizeof common);
    const uint16_t channels = be16(common + 8);
    const uint16_t bits = be16(common + 14);
    uint8_t sound[16] = {};
    input.readAt(ssnd, sound, sizeof sound);
    // The data starts behind the offset and block size fields; a chunk too short to hold them
    // holds no data.
    const uint32_t ssndSize = be32(sound + 4);
    const uint32_t n = ssndSize < 8 ? 0 : ssndSize - 8;
    clearSampleSlot(slot);
    slot.rate = extendedToRate(common + 16);

    ImportBuffer buffer(memory, n);
    if (buffer.data() == nullptr) return ImportFailure::TooBig;

    Conversion conversion;
    if (bits != 8 && bits != 16) return ImportFailure::AiffBits;
    if (channels != 1 && channels != 2) return ImportFailure::TooManyChannels;
    if (bits == 8)
        conversion = channels == 1 ? Conversion{1, &pcmS8ToU8} : Conversion{2, &pcmS8StereoToU8};
    else
        conversion =
            channels == 1 ? Conversion{2, &pcm16BigToU8} : Conversion{4, &pcm16BigStereoToU8};

    // Only the first marker counts, and only with more than 32 frames behind it; the loop runs
    // from there to the end.
    int32_t loopStart = -1;
    if (mark != 0) {
        uint8_t markers[16] = {};
        input.readAt(mark, markers, sizeof markers);
        const uint64_t position = be32(markers + 12);
        if (be16(markers + 8) >= 1 && position + LOOP_TAIL < n / conversion.frameBytes &&
            position <= INT32_MAX)
            loopStart = static_cast<int32_t>(position);
    }
    return readSoundData(input, ssnd + 16, n, buffer.data(), conversion, loopStart, slot, block,
                         memory);
}

}  // namespace tb
