// Where the card's output goes. The card hands every frame it plays to one sink, in the order it
// plays them, on whatever thread runs the machine's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tb {

class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // frames frames of interleaved signed 16-bit samples, channels 1 or 2, at rate Hz.
    virtual void play(const int16_t* samples, size_t frames, uint32_t rate, int channels) = 0;
    // How much faster (negative: slower) than its rate the sink would have the card play, in
    // millionths: a device on a clock of its own asks the card to follow it. Read on the same
    // thread as play().
    virtual int32_t pacePpm() const { return 0; }
    // The card rests: it plays nothing but silence until its next play(), and would hand that
    // over late, in stretches. A sink that keeps time by itself (a device plays silence of its
    // own) returns true and is handed nothing meanwhile. Called on the same thread as play().
    virtual bool rest() { return false; }
};

// Takes everything and keeps only the count; while the card rests it needs nothing.
class NullSink : public AudioSink {
  public:
    void play(const int16_t*, size_t frames, uint32_t, int) override { frames_ += frames; }
    bool rest() override { return true; }
    uint64_t frames() const { return frames_; }

  private:
    uint64_t frames_ = 0;
};

// A 16-bit PCM WAV file at the rate and channel count of the first frames played; frames of the
// other channel count are converted to it. The header is complete after finish() or destruction.
class WavSink : public AudioSink {
  public:
    explicit WavSink(const std::string& path);
    // Writes to a file already open for writing, and closes it at the end.
    explicit WavSink(std::FILE* file) : file_(file) {}
    ~WavSink() override;
    WavSink(const WavSink&) = delete;
    WavSink& operator=(const WavSink&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    void play(const int16_t* samples, size_t frames, uint32_t rate, int channels) override;
    // Writes the final lengths and closes the file; false if any write failed.
    bool finish();
    uint64_t frames() const { return frames_; }

  private:
    bool writeHeader();

    std::FILE* file_ = nullptr;
    uint32_t rate_ = 0;
    int channels_ = 0;
    uint64_t frames_ = 0;
    bool failed_ = false;
};

}  // namespace tb
