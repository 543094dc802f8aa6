// The program's card and where its sound goes: the host's audio device when there is one, or
// nowhere (and the user is told so once, on standard error, before the screen is taken).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/card/audio_sink.h"
#include "platform/card/sound_blaster.h"

namespace tb {

class Machine;
class DeviceSink;

// The setting that sizes the audio device's buffer, in frames.
inline constexpr char AUDIO_BUFFER_SETTING[] = "TONEBIRD_AUDIO_BUFFER";
inline constexpr uint16_t DEFAULT_DEVICE_FRAMES = 64;
// Frames the card hands over at once when it plays to the audio device: small bursts let the
// device's ring stay short.
inline constexpr uint32_t DEVICE_PIECE_FRAMES = 64;
// Frames of silence after which the card rests (it then wakes the machine once in as many frames,
// not every piece): longer than the sequencer's callbacks lie apart, and short enough that the
// card rests soon after the last note.
inline constexpr uint32_t REST_AFTER_SILENT_FRAMES = 4096;
// How long the card rests before the audio device is closed (and the sound server's graph
// rests with it): a musician's pause between notes keeps it open, so those notes pay nothing
// for its opening.
inline constexpr std::chrono::milliseconds DEVICE_CLOSES_AFTER_REST{1000};

// The device buffer a value of the setting asks for: unset or empty is the default; a number
// outside 32-8192 or not a number is the default too, with the reason in complaint.
uint16_t deviceBufferFrames(const char* setting, std::string& complaint);

class SoundOutput {
  public:
    // Builds the card on the machine with the settings the driver will be given, and opens the
    // audio device. Build it before the sound engine starts. savedBufferFrames: the buffer the
    // device grew to in an earlier run (0: none), used unless the setting fixes the size.
    SoundOutput(Machine& machine, const SoundBlasterSettings& settings,
                uint16_t savedBufferFrames = 0);
    // Says on standard error, in one line, if the device ran short or dropped frames.
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    bool audible() const { return audible_; }
    // Why there is no sound, when there is none.
    const std::string& reason() const { return reason_; }
    SoundBlaster16& card() { return *card_; }

    // The program thread, now and then (while it waits for input): closes the device once the
    // card has rested for DEVICE_CLOSES_AFTER_REST. Returns the device's new buffer in frames
    // when it grew since the last call (the system was too slow for the old one), else 0.
    uint16_t service();
    // The device's buffer now, and whether the setting fixes it.
    uint16_t bufferFrames() const;
    bool bufferFixed() const { return bufferFixed_; }

  private:
    Machine& machine_;
    std::unique_ptr<AudioSink> sink_;
    DeviceSink* device_ = nullptr;
    bool bufferFixed_ = false;
    uint32_t growthsSeen_ = 0;
    std::unique_ptr<SoundBlaster16> card_;
    bool audible_ = false;
    std::string reason_;
};

}  // namespace tb
