// The program's card and where its sound goes: the host's audio device when there is one, or
// nowhere (and the user is told so once, on standard error, before the screen is taken).
#pragma once

#include <memory>
#include <string>

#include "platform/card/audio_sink.h"
#include "platform/card/sound_blaster.h"

namespace tb {

class Machine;

class SoundOutput {
  public:
    // Builds the card on the machine with the settings the driver will be given, and opens the
    // audio device. Build it before the sound engine starts.
    SoundOutput(Machine& machine, const SoundBlasterSettings& settings);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    bool audible() const { return audible_; }
    // Why there is no sound, when there is none.
    const std::string& reason() const { return reason_; }
    SoundBlaster16& card() { return *card_; }

  private:
    Machine& machine_;
    std::unique_ptr<AudioSink> sink_;
    std::unique_ptr<SoundBlaster16> card_;
    bool audible_ = false;
    std::string reason_;
};

}  // namespace tb
