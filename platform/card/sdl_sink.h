// The host's audio device through SDL2. The card fills a lock-free ring; SDL's callback only
// reads it, so audio never waits on the processor lock and the card never waits on audio.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/card/audio_sink.h"
#include "platform/card/device_queue.h"

namespace tb {

struct SdlSinkOptions {
    uint32_t rate = 44100;
    int channels = 2;
    // Frames per SDL callback; small for low latency.
    uint16_t deviceFrames = 256;
    // Frames the ring holds at most: what the card plays beyond that is dropped and counted.
    uint32_t ringFrames = 2048;
    // Frames the ring must hold before the device plays from it, at the start and after it ran
    // dry: one device buffer and one of the card's pieces, so that the card's bursts never
    // leave the device short.
    uint32_t primeFrames = 256 + 256;
    // The fill the card's pace keeps the ring at (pacePpm).
    uint32_t targetFrames = 256;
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
    int32_t pacePpm() const override { return queue_.pacePpm(); }
    bool rest() override {
        queue_.rest();
        return true;
    }

    // Samples the callback had to make up (silence) because the ring ran dry while playing,
    // and samples the card played that found the ring full.
    uint64_t underruns() const { return queue_.underruns(); }
    uint64_t overruns() const { return queue_.overruns(); }
    uint32_t rate() const { return rate_; }
    uint16_t deviceFrames() const { return options_.deviceFrames; }
    int channels() const { return channels_; }
    // Samples waiting in the ring.
    size_t queued() const { return queue_.queuedFrames() * static_cast<size_t>(channels_); }

  private:
    explicit SdlSink(const SdlSinkOptions& options);
    bool openDevice(std::string& error);
    void closeDevice();
    static void callback(void* user, uint8_t* stream, int length);

    SdlSinkOptions options_;
    uint32_t device_ = 0;
    uint32_t rate_ = 0;
    int channels_ = 0;
    DeviceQueue queue_;
};

}  // namespace tb
