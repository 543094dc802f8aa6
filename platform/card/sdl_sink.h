// The host's audio device through SDL2. The card fills a lock-free ring; SDL's callback only
// reads it, so audio never waits on the processor lock and the card never waits on audio.
#pragma once

#include <memory>
#include <string>

#include "platform/card/device_sink.h"

namespace tb {

class SdlSink : public DeviceSink {
  public:
    // Opens the default audio device; null with the reason in error when there is none. The
    // device keeps its channel count; frames of the other count are converted to it.
    static std::unique_ptr<SdlSink> open(const DeviceSinkOptions& options, std::string& error);
    ~SdlSink() override;

  private:
    explicit SdlSink(const DeviceSinkOptions& options) : DeviceSink(options) {}
    bool openDevice(uint32_t rate, uint16_t frames, std::string& error) override;
    void closeDevice() override;
    static void callback(void* user, uint8_t* stream, int length);

    uint32_t device_ = 0;
};

}  // namespace tb
