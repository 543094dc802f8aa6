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
    // Frames the ring holds at most: what the card plays beyond that is dropped. The card
    // follows the real-time clock and the device its own, so the ring may slowly fill; this
    // bounds the latency that adds (46 ms).
    uint32_t ringFrames = 2048;
    // Frames the ring must hold before the device plays from it, at the start and after it ran
    // dry: one device buffer and one of the card's pieces, so that the card's bursts never
    // leave the device short.
    uint32_t primeFrames = 256 + 256;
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

    // Samples the callback had to make up (silence) because the ring ran dry while playing,
    // and samples the card played that found the ring full.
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
    // Whether the device is playing from the ring; the callback's own (and play()'s while the
    // device is closed).
    bool flowing_ = false;
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> overruns_{0};
};

}  // namespace tb
