// Sound files made by sox for the tests: the real thing, headers and chunk orders as a common
// tool writes them.
#pragma once

#include <gtest/gtest.h>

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

// The first channel of a sound file as 16-bit signed values, through sox's own reader.
inline std::vector<int16_t> firstChannel(const std::filesystem::path& file) {
    const std::filesystem::path raw = file.string() + ".raw";
    std::vector<int16_t> out;
    if (!sox("'" + file.string() + "' -t raw -e signed -b 16 -L '" + raw.string() + "' remix 1"))
        return out;
    std::ifstream in(raw, std::ios::binary);
    int16_t value;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) out.push_back(value);
    std::filesystem::remove(raw);
    return out;
}

}  // namespace tb::test
