// The host's audio device through SDL2. The card fills a lock-free ring; SDL's callback only
// reads it, so audio never waits on the processor lock and the card never waits on audio.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/card/audio_ring.h"
#include "platform/card/audio_sink.h"

namespace tb {

struct SdlSinkOptions {
    uint32_t rate = 44100;
    int channels = 2;
    // Frames per SDL callback; small for low latency.
    uint16_t deviceFrames = 256;
    // Frames the ring holds: a few of the card's blocks.
    uint32_t ringFrames = 4096;
};

class SdlSink : public AudioSink {
  public:
    // Opens the default audio device; null with the reason in error when there is none. The
    // device keeps its channel count; frames of the other count are converted to it.
    static std::unique_ptr<SdlSink> open(const SdlSinkOptions& options, std::string& error);
    ~SdlSink() override;
    SdlSink(const SdlSink&) = delete;
    SdlSink& operator=(const SdlSink&) = delete;

    void play(const int16_t* samples, size_t frames, uint32_t rate, int channels) override;

    // Samples the callback had to make up (silence) because the ring ran dry after playing
    // began, and samples the card played that found the ring full.
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    uint64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }
    uint32_t rate() const { return rate_; }
    int channels() const { return channels_; }
    // Samples waiting in the ring.
    size_t queued() const { return ring_.size(); }

  private:
    explicit SdlSink(const SdlSinkOptions& options);
    bool openDevice(std::string& error);
    void closeDevice();
    static void callback(void* user, uint8_t* stream, int length);

    SdlSinkOptions options_;
    uint32_t device_ = 0;
    uint32_t rate_ = 0;
    int channels_ = 0;
    AudioRing ring_;
    std::atomic<bool> started_{false};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> overruns_{0};
};

}  // namespace tb
