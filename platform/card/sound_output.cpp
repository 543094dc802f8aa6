#include "platform/card/sound_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/card/device_queue.h"
#include "platform/card/pipewire_sink.h"
#include "platform/card/sdl_sink.h"
#include "platform/machine/machine.h"

namespace tb {

namespace {
constexpr unsigned long MIN_DEVICE_FRAMES = 32;
constexpr unsigned long MAX_DEVICE_FRAMES = 8192;
}  // namespace

uint16_t deviceBufferFrames(const char* setting, std::string& complaint) {
    complaint.clear();
    if (setting == nullptr || *setting == '\0') return DEFAULT_DEVICE_FRAMES;
    char* end = nullptr;
    const unsigned long frames = std::strtoul(setting, &end, 10);
    if (*end != '\0' || *setting == '-' || frames < MIN_DEVICE_FRAMES ||
        frames > MAX_DEVICE_FRAMES) {
        complaint = std::string(AUDIO_BUFFER_SETTING) + "=" + setting +
                    " is not a number of frames from " + std::to_string(MIN_DEVICE_FRAMES) +
                    " to " + std::to_string(MAX_DEVICE_FRAMES) + "; using " +
                    std::to_string(DEFAULT_DEVICE_FRAMES);
        return DEFAULT_DEVICE_FRAMES;
    }
    return static_cast<uint16_t>(frames);
}

SoundOutput::SoundOutput(Machine& machine, const SoundBlasterSettings& settings,
                         uint16_t savedBufferFrames)
    : machine_(machine) {
    SoundBlasterSettings cardSettings = settings;
    std::string complaint;
    DeviceSinkOptions options;
    options.pieceFrames = DEVICE_PIECE_FRAMES;
    const char* setting = std::getenv(AUDIO_BUFFER_SETTING);
    options.deviceFrames = deviceBufferFrames(setting, complaint);
    if (!complaint.empty()) std::fprintf(stderr, "tonebird: %s.\n", complaint.c_str());
    // A size the user gives is kept, even through shortfalls (a value out of range gives the
    // default, as the complaint says); else the device starts where an earlier run left it.
    bufferFixed_ = setting != nullptr && *setting != '\0';
    if (!bufferFixed_ && savedBufferFrames > DEFAULT_DEVICE_FRAMES &&
        std::find(std::begin(BUFFER_LADDER), std::end(BUFFER_LADDER), savedBufferFrames) !=
            std::end(BUFFER_LADDER))
        options.deviceFrames = savedBufferFrames;
    options.adapt = !bufferFixed_;
    cardSettings.maxFramesPerPiece = DEVICE_PIECE_FRAMES;
    cardSettings.restAfterSilentFrames = REST_AFTER_SILENT_FRAMES;
    // Where PipeWire runs, a stream of our own (filled in the server's cycle, paused at rest);
    // else, or when it cannot be had, SDL's device.
    std::unique_ptr<DeviceSink> device;
    if (wantsPipeWire(std::getenv(AUDIO_OUTPUT_SETTING), std::getenv("SDL_AUDIODRIVER"))) {
        std::string why;
        device = PipeWireSink::open(options, why);
    }
    if (!device) device = SdlSink::open(options, reason_);
    if (device) {
        device_ = device.get();
        sink_ = std::move(device);
        audible_ = true;
    }
    if (!audible_) {
        sink_ = std::make_unique<NullSink>();
        std::fprintf(stderr, "No audio device (%s): Tonebird runs without sound.\n",
                     reason_.c_str());
        std::fflush(stderr);
    }
    // The card's pieces and the driver's mixing run on the clock's thread: ahead of ordinary
    // work where the host allows it, they keep their time on a busy machine.
    machine_.clock().preferThread();
    ProcessorLock hold(machine_);
    card_ = std::make_unique<SoundBlaster16>(machine_, sink_.get(), cardSettings);
}

uint16_t SoundOutput::service() {
    if (device_ == nullptr) return 0;
    ProcessorLock hold(machine_);
    device_->closeIfRested(DEVICE_CLOSES_AFTER_REST);
    const uint32_t growths = device_->growths();
    if (growths == growthsSeen_) return 0;
    growthsSeen_ = growths;
    return device_->deviceFrames();
}

uint16_t SoundOutput::bufferFrames() const {
    return device_ != nullptr ? device_->deviceFrames() : 0;
}

SoundOutput::~SoundOutput() {
    {
        // No clock event of the card may run past this point.
        ProcessorLock hold(machine_);
        card_.reset();
    }
    if (device_ != nullptr &&
        (device_->underruns() != 0 || device_->overruns() != 0 || device_->lateTakes() != 0)) {
        const auto frames = [this](uint64_t samples) {
            return static_cast<unsigned long long>(samples /
                                                   static_cast<uint64_t>(device_->channels()));
        };
        // A sound server that pulls buffers on its own clock goes without when the device's
        // thread is late; our queue never sees that, so it is said apart.
        const std::string late =
            device_->lateTakes() == 0
                ? ""
                : " (and " + std::to_string(device_->lateTakes()) + " times it was served late)";
        std::fprintf(stderr,
                     "tonebird: the audio device ran short of %llu frames%s and %llu were "
                     "dropped; a larger %s (now %u frames) may help.\n",
                     frames(device_->underruns()), late.c_str(), frames(device_->overruns()),
                     AUDIO_BUFFER_SETTING, static_cast<unsigned>(device_->deviceFrames()));
    }
    sink_.reset();
}

}  // namespace tb
