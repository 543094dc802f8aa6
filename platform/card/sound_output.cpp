#include "platform/card/sound_output.h"

#include <cstdio>
#include <cstdlib>

#include "platform/card/device_queue.h"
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

SoundOutput::SoundOutput(Machine& machine, const SoundBlasterSettings& settings)
    : machine_(machine) {
    SoundBlasterSettings cardSettings = settings;
    std::string complaint;
    SdlSinkOptions options;
    options.deviceFrames = deviceBufferFrames(std::getenv(AUDIO_BUFFER_SETTING), complaint);
    if (!complaint.empty()) std::fprintf(stderr, "tonebird: %s.\n", complaint.c_str());
    const DeviceQueueOptions plan =
        deviceQueuePlan(options.rate, options.channels, options.deviceFrames, DEVICE_PIECE_FRAMES);
    options.primeFrames = plan.primeFrames;
    options.targetFrames = plan.targetFrames;
    options.ringFrames = plan.ringFrames;
    cardSettings.maxFramesPerPiece = DEVICE_PIECE_FRAMES;
    cardSettings.restAfterSilentFrames = REST_AFTER_SILENT_FRAMES;
    std::unique_ptr<SdlSink> device = SdlSink::open(options, reason_);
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

SoundOutput::~SoundOutput() {
    {
        // No clock event of the card may run past this point.
        ProcessorLock hold(machine_);
        card_.reset();
    }
    if (device_ != nullptr && (device_->underruns() != 0 || device_->overruns() != 0)) {
        const auto frames = [this](uint64_t samples) {
            return static_cast<unsigned long long>(samples /
                                                   static_cast<uint64_t>(device_->channels()));
        };
        std::fprintf(stderr,
                     "tonebird: the audio device ran short of %llu frames and %llu were dropped; "
                     "a larger %s (now %u frames) may help.\n",
                     frames(device_->underruns()), frames(device_->overruns()),
                     AUDIO_BUFFER_SETTING, static_cast<unsigned>(device_->deviceFrames()));
    }
    sink_.reset();
}

}  // namespace tb
