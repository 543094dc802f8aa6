// WAV and AIFF files built byte by byte, for the tests of the readers and the fuzz seeds.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tb::test {

using Bytes = std::vector<uint8_t>;

inline void putLe(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void putBe(Bytes& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void putTag(Bytes& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The fixed 44-byte header and the data; declared is the data size the header gives.
inline Bytes wavFile(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data,
                     uint16_t formatTag = 1, int64_t declared = -1) {
    Bytes out;
    putTag(out, "RIFF");
    putLe(out, 36 + data.size(), 4);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putLe(out, 16, 4);
    putLe(out, formatTag, 2);
    putLe(out, channels, 2);
    putLe(out, rate, 4);
    putLe(out, uint64_t{rate} * channels * ((bits + 7) / 8), 4);
    putLe(out, channels * ((bits + 7) / 8), 2);
    putLe(out, bits, 2);
    putTag(out, "data");
    putLe(out, declared < 0 ? data.size() : static_cast<uint64_t>(declared), 4);
    return out + data;
}

// One chunk: id, big-endian size (the body's unless given), body and the pad byte of an odd one.
inline Bytes chunk(const char* id, const Bytes& body, int64_t size = -1) {
    Bytes out;
    putTag(out, id);
    putBe(out, size < 0 ? body.size() : static_cast<uint64_t>(size), 4);
    out = out + body;
    if (body.size() % 2) out.push_back(0);
    return out;
}

// An 80-bit extended float of a positive finite value, big-endian.
inline Bytes extended(double value) {
    Bytes out;
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent
    putBe(out, static_cast<uint64_t>(16383 + exponent - 1), 2);
    putBe(out, static_cast<uint64_t>(std::ldexp(fraction, 64)), 8);
    return out;
}

inline Bytes commChunk(uint16_t channels, uint16_t bits, const Bytes& rate, uint32_t frames = 0) {
    Bytes body;
    putBe(body, channels, 2);
    putBe(body, frames, 4);
    putBe(body, bits, 2);
    return chunk("COMM", body + rate);
}
inline Bytes ssndChunk(const Bytes& data, int64_t size = -1) {
    Bytes body(8, 0);  // offset and block size
    return chunk("SSND", body + data, size);
}
// A MARK chunk whose first marker stands at position.
inline Bytes markChunk(uint16_t markers, uint32_t position) {
    Bytes body;
    putBe(body, markers, 2);
    if (markers > 0) {
        putBe(body, 1, 2);
        putBe(body, position, 4);
        body.push_back(0);  // empty name
        body.push_back(0);
    }
    return chunk("MARK", body);
}
inline Bytes aiffFile(const Bytes& chunks, const char* formType = "AIFF") {
    Bytes out;
    putTag(out, "FORM");
    putBe(out, 4 + chunks.size(), 4);
    putTag(out, formType);
    return out + chunks;
}

}  // namespace tb::test
