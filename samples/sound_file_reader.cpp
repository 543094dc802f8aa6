#include "samples/sound_file_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

namespace tb {

namespace {

// Values decoded per call into the scratch buffer: large enough that the calls cost nothing
// beside the decoding, small enough to stay in the cache.
constexpr uint32_t SCRATCH_VALUES = 1 << 14;
// Frames that must lie behind a loop start for the loop to count, as for AIFF markers.
constexpr uint64_t LOOP_TAIL = 32;
// The first guess of the frame count for a file that does not tell it.
constexpr uint32_t UNKNOWN_LENGTH_GUESS = 1 << 20;

// libsndfile reads the file through the input, so that it reaches the host only as the other
// readers do.
struct VirtualFile {
    ByteInput& input;
    uint64_t size;
    uint64_t position;
};

sf_count_t fileLength(void* user) {
    return static_cast<sf_count_t>(static_cast<VirtualFile*>(user)->size);
}
sf_count_t fileSeek(sf_count_t offset, int whence, void* user) {
    auto& file = *static_cast<VirtualFile*>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? static_cast<sf_count_t>(file.position)
                                                 : static_cast<sf_count_t>(file.size);
    if (offset < -base || offset > INT64_MAX - base) return -1;
    file.position = static_cast<uint64_t>(base + offset);
    return base + offset;
}
sf_count_t fileRead(void* buffer, sf_count_t count, void* user) {
    auto& file = *static_cast<VirtualFile*>(user);
    if (count <= 0 || file.position >= file.size) return 0;
    const uint64_t wanted =
        std::min({static_cast<uint64_t>(count), file.size - file.position, uint64_t{UINT32_MAX}});
    const uint32_t got = file.input.readAt(file.position, buffer, static_cast<uint32_t>(wanted));
    file.position += got;
    return got;
}
sf_count_t fileWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t fileTell(void* user) {
    return static_cast<sf_count_t>(static_cast<VirtualFile*>(user)->position);
}

struct CloseSoundFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Data libsndfile hands over as floating point: float and double files and the lossy codecs.
// Everything else comes as integers, where the top eight bits are exact.
bool decodesToFloat(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return true;
        default:
            return false;
    }
}

// The first usable instrument loop as [start, end) in frames, or start -1.
struct Loop {
    int64_t start = -1;
    int64_t end = 0;
};
Loop instrumentLoop(SNDFILE* file) {
    SF_INSTRUMENT instrument = {};
    Loop loop;
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE)
        return loop;
    const int count = std::clamp(instrument.loop_count, 0, 16);
    for (int i = 0; i < count; ++i) {
        const auto& l = instrument.loops[i];
        // Backward and alternating loops play forward: the driver knows no other kind.
        if (l.mode == SF_LOOP_NONE || l.end <= l.start) continue;
        loop.start = l.start;
        loop.end = l.end;
        break;
    }
    return loop;
}

// Decodes every frame's first channel into out (capacity bytes, grown through memory as the
// file turns out longer); the frames held, or -1 when memory ran out.
template <typename Value>
int64_t decodeFirstChannel(SNDFILE* file, int channels, ImportBuffer& scratchBuffer,
                           std::unique_ptr<ImportBuffer>& out, uint32_t& capacity,
                           const ImportMemory& memory) {
    const uint32_t framesPerCall = std::max<uint32_t>(1, SCRATCH_VALUES / channels);
    auto* scratch = reinterpret_cast<Value*>(scratchBuffer.data());
    uint32_t held = 0;
    for (;;) {
        sf_count_t got;
        if constexpr (std::is_same_v<Value, int32_t>)
            got = sf_readf_int(file, scratch, framesPerCall);
        else
            got = sf_readf_double(file, scratch, framesPerCall);
        if (got <= 0) return held;
        if (uint64_t{held} + static_cast<uint64_t>(got) > capacity) {
            const uint64_t needed = uint64_t{held} + static_cast<uint64_t>(got);
            if (needed > UINT32_MAX) return -1;
            const auto grown = static_cast<uint32_t>(
                std::min<uint64_t>(std::max<uint64_t>(uint64_t{capacity} * 2, needed), UINT32_MAX));
            auto bigger = std::make_unique<ImportBuffer>(memory, grown);
            if (bigger->data() == nullptr) return -1;
            std::memcpy(bigger->data(), out->data(), held);
            out = std::move(bigger);
            capacity = grown;
        }
        uint8_t* to = out->data() + held;
        for (sf_count_t i = 0; i < got; ++i) {
            if constexpr (std::is_same_v<Value, int32_t>)
                to[i] = storedByteOfInt(scratch[i * channels]);
            else
                to[i] = storedByteOfFloat(scratch[i * channels]);
        }
        held += static_cast<uint32_t>(got);
    }
}

}  // namespace

uint8_t storedByteOfInt(int32_t value) {
    return static_cast<uint8_t>((static_cast<uint32_t>(value) >> 24) ^ 0x80);
}

uint8_t storedByteOfFloat(double value) {
    const double scaled = value * 2147483648.0;
    int32_t whole;
    if (std::isnan(scaled))
        whole = 0;
    else if (scaled >= INT32_MAX)
        whole = INT32_MAX;
    else if (scaled <= INT32_MIN)
        whole = INT32_MIN;
    else
        whole = static_cast<int32_t>(std::lround(scaled));
    return storedByteOfInt(whole);
}

ImportFailure readSoundFile(ByteInput& input, uint64_t size, SampleSlot& slot, SampleBlock*& block,
                            const ImportMemory& memory) {
    block = nullptr;
    if (size > static_cast<uint64_t>(INT64_MAX)) return ImportFailure::Unreadable;
    VirtualFile virtualFile{input, size, 0};
    SF_VIRTUAL_IO io = {&fileLength, &fileSeek, &fileRead, &fileWrite, &fileTell};
    SF_INFO info = {};
    const std::unique_ptr<SNDFILE, CloseSoundFile> file(
        sf_open_virtual(&io, SFM_READ, &info, &virtualFile));
    if (!file || info.channels < 1 || info.samplerate < 1) return ImportFailure::Unreadable;

    const bool known = info.frames > 0 && info.frames < SF_COUNT_MAX;
    if (known && info.frames > UINT32_MAX) return ImportFailure::TooBig;
    uint32_t capacity = known ? static_cast<uint32_t>(info.frames) : UNKNOWN_LENGTH_GUESS;
    const bool floats = decodesToFloat(info.format);
    const uint32_t framesPerCall = std::max<uint32_t>(1, SCRATCH_VALUES / info.channels);
    ImportBuffer scratch(memory,
                         framesPerCall * static_cast<uint32_t>(info.channels) *
                             static_cast<uint32_t>(floats ? sizeof(double) : sizeof(int32_t)));
    auto out = std::make_unique<ImportBuffer>(memory, capacity);
    if (scratch.data() == nullptr || out->data() == nullptr) return ImportFailure::TooBig;

    const int64_t held = floats ? decodeFirstChannel<double>(file.get(), info.channels, scratch,
                                                             out, capacity, memory)
                                : decodeFirstChannel<int32_t>(file.get(), info.channels, scratch,
                                                              out, capacity, memory);
    if (held < 0) return ImportFailure::TooBig;
    // A file that promised frames and gave none could not be decoded.
    if (held == 0 && info.frames > 0 && sf_error(file.get()) != SF_ERR_NO_ERROR)
        return ImportFailure::Unreadable;

    uint32_t length = static_cast<uint32_t>(held);
    int32_t loopStart = -1;
    const Loop loop = instrumentLoop(file.get());
    if (loop.start >= 0) {
        const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(loop.end), length);
        if (static_cast<uint64_t>(loop.start) + LOOP_TAIL < end && loop.start <= INT32_MAX) {
            length = static_cast<uint32_t>(end);
            loopStart = static_cast<int32_t>(loop.start);
        }
    }

    SampleBlock* made = memory.allocateBlock(length);
    if (made == nullptr) return ImportFailure::TooBig;
    std::memcpy(made->data(), out->data(), length);
    clearSampleSlot(slot);
    slot.rate = static_cast<uint32_t>(info.samplerate);
    finishSample(*made, length, loopStart, slot);
    block = made;
    return ImportFailure::None;
}

}  // namespace tb
