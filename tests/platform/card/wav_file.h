// Reads back what a WavSink wrote, checking the header on the way.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tb::test {

// The contents of a 16-bit PCM WAV file. Look at valid first: when a late header check fails, rate
// and channels may be filled in although valid is still false.
struct WavFile {
    bool valid = false;
    uint32_t rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved

    // A file that was not read has 0 channels; the test avoids dividing by that.
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
    // Neither index is checked, so the caller must stay below frames() and channels.
    int16_t at(size_t frame, int channel) const {
        return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    }
    // One channel's samples, frame by frame.
    std::vector<int16_t> channel(int c) const {
        std::vector<int16_t> out(frames());
        for (size_t f = 0; f < out.size(); ++f) out[f] = at(f, c);
        return out;
    }
};

// Reads n bytes, at most 4, with the lowest first: 0x22, 0x56 gives 0x5622, which is 22050.
inline uint32_t le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

inline WavFile readWav(const std::string& path) {
    WavFile wav;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test must come first, because the comparisons read up to byte 40. A missing file
    // gives no bytes and ends here too.
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(b.data() + 36, "data", 4) != 0)
        return wav;
    const uint32_t dataBytes = le(&b[40], 4);
    // The sizes in the header must match the file exactly, so a header not updated after the last
    // sample is caught.
    if (le(&b[4], 4) != 36 + dataBytes || le(&b[16], 4) != 16 || le(&b[20], 2) != 1 ||
        le(&b[34], 2) != 16 || b.size() != 44 + dataBytes)
        return wav;
    wav.channels = static_cast<int>(le(&b[22], 2));
    wav.rate = le(&b[24], 4);
    if (le(&b[28], 4) != wav.rate * static_cast<uint32_t>(wav.channels) * 2 ||
        le(&b[32], 2) != static_cast<uint32_t>(wav.channels) * 2)
        return wav;
    wav.samples.resize(dataBytes / 2);
    for (size_t i = 0; i < wav.samples.size(); ++i)
        wav.samples[i] = static_cast<int16_t>(le(&b[44 + i * 2], 2));
    wav.valid = true;
    return wav;
}

}  // namespace tb::test
