// The host's sound through a PipeWire stream of our own, for desktops that run PipeWire. SDL's
// pipewire backend fills its buffers on a thread of ordinary priority and keeps its stream
// running while paused; ours fills them in the server's cycle on PipeWire's real-time thread,
// and at rest it pauses the stream, so the server's graph stops with it, and wakes it within a
// cycle or two instead of connecting anew.
//
// libpipewire is loaded at the first opening, so a machine without it (a server reached over
// SSH) runs the program as before, on SDL.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/card/device_sink.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

namespace tb {

// The setting that keeps the program on SDL's devices even where PipeWire runs.
inline constexpr char AUDIO_OUTPUT_SETTING[] = "TONEBIRD_AUDIO_OUTPUT";

// Whether the program should try its own PipeWire stream before SDL: not when the setting says
// "sdl", nor when SDL_AUDIODRIVER names another of SDL's drivers.
bool wantsPipeWire(const char* outputSetting, const char* sdlDriver);

class PipeWireSink : public DeviceSink {
  public:
    // Connects to the user's PipeWire server and opens a playback stream on its default sink;
    // null with the reason in error when there is no library, no server or no stream.
    static std::unique_ptr<PipeWireSink> open(const DeviceSinkOptions& options, std::string& error);
    ~PipeWireSink() override;

    struct Handles;

  private:
    explicit PipeWireSink(const DeviceSinkOptions& options);
    bool connect(std::string& error);
    bool openDevice(uint32_t rate, uint16_t frames, std::string& error) override;
    void closeDevice() override;
    bool pauseDevice() override;
    bool resumeDevice() override;
    friend struct Handles;
    // The data thread, once a cycle.
    void process();
    // The data thread's pulls pass a gate: closing it waits for a pull under way, so that the
    // queue is the card's thread's alone afterwards, whatever the server still sends.
    void closeGate();

    std::unique_ptr<Handles> handles_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    // Written by the loop's thread, read under the loop's lock.
    int state_ = 0;
    std::string streamError_;
    uint16_t frames_ = 0;
    std::atomic<bool> gateOpen_{false};
    std::atomic<bool> pulling_{false};
};

}  // namespace tb
