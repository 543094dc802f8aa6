#include "platform/card/sdl_sink.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace tb {

SdlSink::SdlSink(const SdlSinkOptions& options)
    : options_(options),
      rate_(options.rate),
      channels_(options.channels),
      queue_(DeviceQueueOptions{options.rate, options.channels, options.ringFrames,
                                options.primeFrames, options.targetFrames}) {}

namespace {

// The audio libraries under SDL print their own complaints (a machine without a sound card
// gets a screenful from ALSA) before SDL reports the failure. The user gets our one line
// with SDL's reason instead, so standard error is quiet while the device is looked for.
class QuietStandardError {
  public:
    QuietStandardError() : saved_(dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_;
};

}  // namespace

std::unique_ptr<SdlSink> SdlSink::open(const SdlSinkOptions& options, std::string& error) {
    QuietStandardError quiet;
    // SDL's own SIGINT and SIGTERM handlers only post a quit event that nothing reads: a signal
    // from outside must end the program, as it does without SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlSink> sink(new SdlSink(options));
    if (!sink->openDevice(error)) {
        sink.reset();
        return nullptr;
    }
    return sink;
}

SdlSink::~SdlSink() {
    closeDevice();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSink::openDevice(std::string& error) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate_);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels_);
    want.samples = options_.deviceFrames;
    want.callback = &SdlSink::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to the device's own format behind the callback.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlSink::closeDevice() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void SdlSink::callback(void* user, uint8_t* stream, int length) {
    static_cast<SdlSink*>(user)->queue_.pull(reinterpret_cast<int16_t*>(stream),
                                             static_cast<size_t>(length) / sizeof(int16_t));
}

void SdlSink::play(const int16_t* samples, size_t frames, uint32_t rate, int channels) {
    if (rate != rate_) {
        // The card changed its rate: the device follows (rare; the driver keeps one rate).
        closeDevice();
        // What is still queued was for the old rate; the callback is not running now.
        queue_.clear();
        rate_ = rate;
        std::string error;
        if (!openDevice(error)) return;
    }
    if (device_ == 0 || channels < 1 || channels > 2) return;
    if (channels == channels_) {
        queue_.push(samples, frames * static_cast<size_t>(channels));
    } else {
        // Mono to the device's two channels or the other way, a stretch at a time.
        int16_t converted[512];
        const size_t perStretch = sizeof converted / sizeof converted[0] / 2;
        for (size_t done = 0; done < frames; done += perStretch) {
            const size_t n = std::min(perStretch, frames - done);
            const int16_t* in = samples + done * static_cast<size_t>(channels);
            size_t count = 0;
            for (size_t f = 0; f < n; ++f) {
                if (channels == 1) {
                    converted[count++] = in[f];
                    converted[count++] = in[f];
                } else {
                    converted[count++] = static_cast<int16_t>((in[2 * f] + in[2 * f + 1]) / 2);
                }
            }
            queue_.push(converted, count);
        }
    }
}

}  // namespace tb
