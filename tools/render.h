// tonebird-render: a song file played through the real sound path (driver loader, sb.drv, the
// card) on the machine's manual clock, as fast as the host allows, into a WAV, FLAC, Ogg Vorbis
// or Ogg Opus file, or one such file per track.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tb {

// By the output's extension.
enum class OutputFormat { Wav, Flac, Ogg, Opus };

constexpr uint8_t ALL_TRACKS = 0x0F;

struct RenderOptions {
    std::string songPath;  // host paths: the tool is no DOS program
    std::string outputPath;
    OutputFormat format = OutputFormat::Wav;
    uint32_t rate = 0;       // of the output; 0 = the driver's own rate (Opus: 48000)
    double seconds = 600.0;  // the longest render
    int sequence = -1;       // one pass of this Sequence instead of the song
    // The driver's DMA block. Each costs the emulated machine an interrupt, port accesses and
    // clock events whatever its length, so a render asks for long ones; the driver mixes the
    // same frames at any length, and the file holds them at the same places.
    uint32_t blockFrames = 2048;
    // Bit t: track t + 1 sounds; the others are switched off as the Sequence page does it.
    uint8_t tracks = ALL_TRACKS;
    // One file per track of tracks, named by stemPath.
    bool stems = false;
    double quality = -1;  // 0-10 for Ogg and Opus; below 0 the default
    bool help = false;
};

// The file of track 1-4 beside path: "song.wav" gives "song-1.wav".
std::string stemPath(const std::string& path, int track);

// The usage text of --help.
std::string renderUsage();

// False with a one-line reason for arguments that make no sense.
bool parseRenderArguments(int argc, const char* const* argv, RenderOptions& options,
                          std::string& error);

// Called now and then while a file is rendered: its path (a stem's own), which of how many
// files it is (from 1), and the part of it done, 0 to 1.
using RenderProgress =
    std::function<void(const std::string& path, int file, int files, double done)>;

struct RenderedFile {
    std::string path;
    uint64_t frames = 0;
    uint32_t rate = 0;
};

struct RenderResult {
    std::vector<RenderedFile> files;  // in the order rendered
    double seconds = 0;               // of the machine's clock, all files together
};

// What a terminal shows of a render: nothing in its first second, then a bar for the file being
// rendered, redrawn in place; at the end the bar is taken back and each file written gets its
// line ("wrote 30.2 s to song-1.flac").
class ProgressLine {
  public:
    // The text to print now, often none; elapsed in seconds since the render began.
    std::string update(double elapsed, const std::string& path, int file, int files, double done);
    // The text that ends the render; result null when it failed.
    std::string end(const RenderResult* result) const;

  private:
    bool shown_ = false;
};

// What a finished render came to, as the checks of its file see it.
struct RenderOutcome {
    bool capped = false;     // --seconds cut it short
    bool ended = false;      // the song was played to its end
    bool audible = false;    // the song plays a note of a sample that is not silence
    bool heard = false;      // a sample of the file is not 0
    double songSeconds = 0;  // how long the song played, by the sequencer's clock
    double wavSeconds = 0;   // how long the file is
};

// Empty when the file is what the song gives, else a one-line reason: silence where the song has
// notes, or a length other than the song's.
std::string renderShortfall(const RenderOutcome& outcome);

// False with a one-line reason: the song unreadable, no TNB or not playable, an output not
// writable, no driver, or a file that fails the checks of renderShortfall. Whatever lay at the
// outputs' paths is left as it was unless the whole render succeeds: every file is complete
// before the first is put in place.
bool renderSong(const RenderOptions& options, const RenderProgress& progress, RenderResult& result,
                std::string& error);

}  // namespace tb
