/*
 * Writes played sound to a 16-bit PCM WAV file. The first block with frames in it fixes the file's
 * rate and channel count and puts down a provisional header; samples then follow it, converted
 * when a block's channel count differs. Finishing rewrites the header with the final length, since
 * the length is unknown until then. Failures are remembered along the way and come out only in the
 * result of finish.
 */
#include <bit>
#include <cstring>
#include <vector>

#include "platform/card/audio_sink.h"

namespace tb {

namespace {

void putU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Relies on putU16 dropping all but the low 16 bits of v.
void putU32(uint8_t* p, uint32_t v) {
    putU16(p, v);
    putU16(p + 2, v >> 16);
}

constexpr size_t HEADER_SIZE = 44;
constexpr size_t WRITE_BLOCK = 1 << 18;
// The RIFF lengths are 32 bits; beyond this the file stops growing.
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - HEADER_SIZE;

}  // namespace

WavSink::WavSink(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    // A render writes megabytes a second: in large blocks, not the library's few kilobytes.
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IOFBF, WRITE_BLOCK);
}

// The result is lost here, so a caller who needs it calls finish first; this second call then
// finds file_ null and does nothing.
WavSink::~WavSink() {
    finish();
}

bool WavSink::writeHeader() {
    const uint64_t dataBytes = frames_ * static_cast<uint64_t>(channels_) * 2;
    uint8_t h[HEADER_SIZE];
    std::memcpy(h, "RIFF", 4);
    // Counts what follows the first 8 bytes: the other 36 of the header plus the samples, so 100
    // stereo frames give 36 + 400 = 436.
    putU32(h + 4, static_cast<uint32_t>(36 + dataBytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putU32(h + 16, 16);
    putU16(h + 20, 1);  // PCM
    putU16(h + 22, static_cast<uint32_t>(channels_));
    putU32(h + 24, rate_);
    putU32(h + 28, rate_ * static_cast<uint32_t>(channels_) * 2);
    putU16(h + 32, static_cast<uint32_t>(channels_) * 2);
    putU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, static_cast<uint32_t>(dataBytes));
    // Leaves the file position at byte 44, where the first samples go.
    return std::fseek(file_, 0, SEEK_SET) == 0 &&
           std::fwrite(h, 1, HEADER_SIZE, file_) == HEADER_SIZE;
}

void WavSink::play(const int16_t* samples, size_t frames, uint32_t rate, int channels) {
    if (file_ == nullptr || frames == 0 || channels < 1 || channels > 2) return;
    if (channels_ == 0) {
        rate_ = rate;
        channels_ = channels;
        failed_ |= !writeHeader();
    }
    // A block that would not fit is refused whole, which keeps both length fields within 32 bits.
    if ((frames_ + frames) * static_cast<uint64_t>(channels_) * 2 > MAX_DATA_BYTES) {
        failed_ = true;
        return;
    }
    if (channels_ == channels && std::endian::native == std::endian::little) {
        // The samples as they are: little-endian 16-bit is what the file holds.
        const size_t count = frames * static_cast<size_t>(channels);
        failed_ |= std::fwrite(samples, sizeof(int16_t), count, file_) != count;
        frames_ += frames;
        return;
    }
    // Little-endian 16-bit samples, in the file's channel count.
    std::vector<uint8_t> bytes(frames * static_cast<size_t>(channels_) * 2);
    uint8_t* out = bytes.data();
    for (size_t f = 0; f < frames; ++f) {
        const int16_t* in = samples + f * static_cast<size_t>(channels);
        if (channels_ == channels) {
            for (int c = 0; c < channels; ++c, out += 2) putU16(out, static_cast<uint16_t>(in[c]));
        } else if (channels_ == 2) {
            putU16(out, static_cast<uint16_t>(in[0]));
            putU16(out + 2, static_cast<uint16_t>(in[0]));
            out += 4;
        } else {
            // The sum is an int, so two full-scale samples cannot overflow it; halves round
            // towards zero, -3 and 0 giving -1.
            putU16(out, static_cast<uint16_t>((in[0] + in[1]) / 2));
            out += 2;
        }
    }
    failed_ |= std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size();
    frames_ += frames;
}

bool WavSink::finish() {
    if (file_ == nullptr) return false;
    if (channels_ == 0) {
        // Nothing was played: still a valid, empty file.
        rate_ = 44100;
        channels_ = 2;
    }
    failed_ |= !writeHeader();
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    failed_ |= std::fclose(file_) != 0;
    file_ = nullptr;
    return !failed_;
}

}  // namespace tb
