// Writes the seed corpus of the sample fuzz target into the folder it is given: WAV and AIFF
// files of every accepted kind, an AIFF with a marker and a chunk to skip, and a file cut short.
#include <filesystem>
#include <fstream>

#include "tests/samples/sample_files.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace tb::test;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    Bytes ramp(256);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 5);
    const Bytes some(ramp.begin(), ramp.begin() + 64);
    const struct {
        const char* name;
        Bytes file;
    } seeds[] = {
        {"mono8.wav", wavFile(1, 11025, 8, some)},
        {"quad8.wav", wavFile(4, 22050, 8, some)},
        {"stereo16.wav", wavFile(2, 44100, 16, some)},
        {"short16.wav", wavFile(1, 22050, 16, Bytes(10, 3), 1, 200)},
        {"mono8.aif", aiffFile(commChunk(1, 8, extended(11025)) + ssndChunk(some))},
        {"loop16.aif", aiffFile(chunk("NAME", {'s', 'e', 'e'}) + commChunk(2, 16, extended(22050)) +
                                markChunk(1, 4) + ssndChunk(ramp))},
    };
    bool ok = true;
    for (const auto& seed : seeds) {
        std::ofstream out(dir / seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.file.data()),
                  static_cast<std::streamsize>(seed.file.size()));
        ok = ok && out.good();
    }
    return ok ? 0 : 1;
}
