// Sound files made by sox for the tests: the real thing, headers and chunk orders as a common
// tool writes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tb::test {

// Runs sox with the arguments; false (with a failure naming the command) when it fails.
inline bool sox(const std::string& arguments) {
    const std::string command = "sox -q " + arguments + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command << " (scripts/setup installs sox)";
    return status == 0;
}

// The first channel of a sound file as sox's own reader decodes it, as signed little-endian
// values of Value's width (no dither: the tests compare exact values).
template <typename Value>
std::vector<Value> decodedFirstChannel(const std::filesystem::path& file) {
    const std::filesystem::path raw = file.string() + ".raw";
    std::vector<Value> out;
    if (!sox("-D '" + file.string() + "' -t raw -e signed -b " + std::to_string(8 * sizeof(Value)) +
             " -L '" + raw.string() + "' remix 1"))
        return out;
    std::ifstream in(raw, std::ios::binary);
    Value value;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) out.push_back(value);
    std::filesystem::remove(raw);
    return out;
}

// The first channel as 16-bit signed values.
inline std::vector<int16_t> firstChannel(const std::filesystem::path& file) {
    return decodedFirstChannel<int16_t>(file);
}

// The first channel reduced to the stored form: each value as a 32-bit integer, its top eight
// bits + 128.
inline std::vector<uint8_t> storedFirstChannel(const std::filesystem::path& file) {
    std::vector<uint8_t> out;
    for (int32_t value : decodedFirstChannel<int32_t>(file))
        out.push_back(static_cast<uint8_t>((value >> 24) + 128));
    return out;
}

// Runs a shell command in the current directory; false (with a failure naming it) when it
// fails.
inline bool shell(const std::string& command) {
    const int status = std::system((command + " 2>&1").c_str());
    EXPECT_EQ(status, 0) << command << " (scripts/setup installs it)";
    return status == 0;
}

// The correlation of a's frames [from, to) with b's frames shifted by lag.
inline double correlation(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int64_t lag,
                          size_t from, size_t to) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    double n = 0;
    for (size_t i = from; i < std::min(to, a.size()); ++i) {
        const int64_t j = static_cast<int64_t>(i) + lag;
        if (j < 0 || j >= static_cast<int64_t>(b.size())) continue;
        const double x = a[i] - 128.0, y = b[static_cast<size_t>(j)] - 128.0;
        sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
        n += 1;
    }
    const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return n > 0 && va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : -1;
}

// The correlation of two stored samples over all of a, with b shifted by the lag (up to maxLag
// frames either way) that fits a window of a best: decoders differ in whether they keep an
// encoder's delay. The sound must not repeat within maxLag, or another lag may fit as well.
inline double alignedCorrelation(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                 int64_t maxLag) {
    const size_t from = a.size() / 4, to = from + 8192;
    int64_t bestLag = 0;
    double best = -2;
    for (int64_t lag = -maxLag; lag <= maxLag; ++lag) {
        const double c = correlation(a, b, lag, from, to);
        if (c > best) best = c, bestLag = lag;
    }
    return correlation(a, b, bestLag, 0, a.size());
}

}  // namespace tb::test
