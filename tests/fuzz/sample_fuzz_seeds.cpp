// Writes the seed corpus of the sample fuzz target into the folder it is given: WAV and AIFF
// files of every accepted kind, an AIFF with a marker and a chunk to skip, a file cut short, and
// through libsndfile one file of each kind only the wider reader takes (with an instrument loop
// where the kind keeps one).
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/samples/sample_files.h"

namespace {

// Writes 1200 stereo frames to path, and returns true only if the open, the full write and the
// close all succeed.
bool writeWithLibsndfile(const std::filesystem::path& path, int format, int rate, bool loop) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    // The loop is set before any frames are written, so that the header ahead of them can carry
    // it. Frames 300 to 900 lie within the 1200.
    if (loop) {
        SF_INSTRUMENT instrument = {};
        instrument.basenote = 60;
        instrument.loop_count = 1;
        instrument.loops[0] = {SF_LOOP_FORWARD, 300, 900, 0};
        sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }
    std::vector<float> frames(2 * 1200);
    // i counts samples, not frames, so left and right take alternate points of one sine: frame 1
    // holds 0.8 sin 0.10 and 0.8 sin 0.15.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = 0.8f * std::sin(0.05f * i);
    const bool ok = sf_writef_float(file, frames.data(), 1200) == 1200;
    // sf_close stands first so that the file is closed even after a short write.
    return sf_close(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace tb::test;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    Bytes ramp(256);
    // The cast wraps the ramp: i = 51 gives 255, i = 52 gives 260 - 256 = 4.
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
        // A failed open shows here too; the remaining seeds are still written.
        ok = ok && out.good();
    }
    // A rate must suit its codec: Opus takes 48000 but not 44100.
    const struct {
        const char* name;
        int format;
        int rate;
        bool loop;
    } wider[] = {
        {"loop24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, true},
        {"float.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 22050, false},
        {"loop24.aifc", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, true},
        {"wave64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 8000, false},
        {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_32, 11025, false},
        {"apple.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 48000, false},
        {"lossless.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, false},
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, false},
        {"opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, false},
        {"layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, false},
    };
    // The call stands before ok, since the other way round && would skip every file after a
    // failure.
    for (const auto& seed : wider)
        ok = writeWithLibsndfile(dir / seed.name, seed.format, seed.rate, seed.loop) && ok;
    return ok ? 0 : 1;
}
