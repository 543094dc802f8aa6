#include "platform/card/sound_output.h"

#include <cstdio>

#include "platform/machine/machine.h"
#ifdef TONEBIRD_HAVE_SDL2
#include "platform/card/sdl_sink.h"
#endif

namespace tb {

namespace {
// Frames the card hands over at once when it plays to the audio device: small bursts let the
// device's ring stay short.
constexpr uint32_t DEVICE_PIECE_FRAMES = 64;
}  // namespace

SoundOutput::SoundOutput(Machine& machine, const SoundBlasterSettings& settings)
    : machine_(machine) {
    SoundBlasterSettings cardSettings = settings;
#ifdef TONEBIRD_HAVE_SDL2
    SdlSinkOptions options;
    options.primeFrames = options.deviceFrames + DEVICE_PIECE_FRAMES;
    cardSettings.maxFramesPerPiece = DEVICE_PIECE_FRAMES;
    std::unique_ptr<SdlSink> device = SdlSink::open(options, reason_);
    if (device) {
        sink_ = std::move(device);
        audible_ = true;
    }
#else
    reason_ = "built without SDL2";
#endif
    if (!audible_) {
        sink_ = std::make_unique<NullSink>();
        std::fprintf(stderr, "No audio device (%s): Tonebird runs without sound.\n",
                     reason_.c_str());
        std::fflush(stderr);
    }
    ProcessorLock hold(machine_);
    card_ = std::make_unique<SoundBlaster16>(machine_, sink_.get(), cardSettings);
}

SoundOutput::~SoundOutput() {
    {
        // No clock event of the card may run past this point.
        ProcessorLock hold(machine_);
        card_.reset();
    }
    sink_.reset();
}

}  // namespace tb
