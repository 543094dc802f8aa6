// tonebird-render: a song file played through the real sound path (driver loader, sb.drv, the
// card) on the machine's manual clock, as fast as the host allows, into a WAV file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tb {

struct RenderOptions {
    std::string songPath;  // host paths: the tool is no DOS program
    std::string wavPath;
    uint32_t rate = 0;       // of the WAV; 0 = the driver's own rate
    double seconds = 600.0;  // the longest render
    int sequence = -1;       // one pass of this Sequence instead of the song
    // The driver's DMA block. Each costs the emulated machine an interrupt, port accesses and
    // clock events whatever its length, so a render asks for long ones; the driver mixes the
    // same frames at any length, and the WAV holds them at the same places.
    uint32_t blockFrames = 2048;
    bool help = false;
};

// The usage text of --help.
std::string renderUsage();

// False with a one-line reason for arguments that make no sense.
bool parseRenderArguments(int argc, const char* const* argv, RenderOptions& options,
                          std::string& error);

// Called now and then with the part done, 0 to 1.
using RenderProgress = std::function<void(double done)>;

struct RenderResult {
    uint64_t frames = 0;  // written to the WAV
    uint32_t rate = 0;
    double seconds = 0;
};

// What a finished render came to, as the checks of its WAV see it.
struct RenderOutcome {
    bool capped = false;     // --seconds cut it short
    bool ended = false;      // the song was played to its end
    bool audible = false;    // the song plays a note of a sample that is not silence
    bool heard = false;      // a sample of the WAV is not 0
    double songSeconds = 0;  // how long the song played, by the sequencer's clock
    double wavSeconds = 0;   // how long the WAV is
};

// Empty when the WAV is what the song gives, else a one-line reason: silence where the song has
// notes, or a length other than the song's.
std::string renderShortfall(const RenderOutcome& outcome);

// False with a one-line reason: the song unreadable, no TNB or not playable, the WAV not
// writable, no driver, or a WAV that fails the checks of renderShortfall. Whatever lay at the WAV's
// path is left as it was unless the render succeeds.
bool renderSong(const RenderOptions& options, const RenderProgress& progress, RenderResult& result,
                std::string& error);

}  // namespace tb
