// The render's compressed outputs: FLAC, Ogg Vorbis and Ogg Opus files through libsndfile. The
// WAV file stays the card's own WavSink, byte for byte what it always was.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/card/audio_sink.h"

namespace tb {

enum class Codec { Flac, Vorbis, Opus };

class EncodedSink final : public AudioSink {
  public:
    // Writes to fd, a new regular file open for writing (FLAC seeks back to its header at the
    // end); the descriptor is closed by finish(). quality 0 to 1 for Vorbis and Opus (higher is
    // better and larger), below 0 for the library's default; FLAC is lossless and takes none.
    EncodedSink(int fd, Codec codec, double quality);
    ~EncodedSink() override;
    EncodedSink(const EncodedSink&) = delete;
    EncodedSink& operator=(const EncodedSink&) = delete;

    // Whether this libsndfile writes the codec at all; false without the library.
    static bool offered(Codec codec);
    // Why the library could not be loaded; empty when it was.
    static const std::string& libraryError();
    // Whether it writes it at rate Hz (Opus takes only a few rates).
    static bool takesRate(Codec codec, uint32_t rate);

    // At the rate and channel count of the first frames; frames of the other channel count are
    // converted to it.
    void play(const int16_t* samples, size_t frames, uint32_t rate, int channels) override;
    // Completes and closes the file; false if anything failed, with the library's reason.
    bool finish();
    uint64_t frames() const { return frames_; }
    const std::string& error() const { return error_; }

    // The descriptor, and the first error of a write to it (0 for none).
    struct FileState {
        int fd;
        int error;
    };

  private:
    bool open(uint32_t rate, int channels);
    void fail(const char* what);

    FileState state_;
    Codec codec_;
    double quality_;
    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    uint64_t frames_ = 0;
    uint32_t soundHash_ = 2166136261u;
    bool failed_ = false;
    bool finished_ = false;
    std::string error_;
    std::vector<int16_t> converted_;
};

}  // namespace tb
