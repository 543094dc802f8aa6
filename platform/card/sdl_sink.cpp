#include "platform/card/sdl_sink.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace tb {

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

std::unique_ptr<SdlSink> SdlSink::open(const DeviceSinkOptions& options, std::string& error) {
    QuietStandardError quiet;
    // SDL's own SIGINT and SIGTERM handlers only post a quit event that nothing reads: a signal
    // from outside must end the program, as it does without SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    DeviceSinkOptions deviceOptions = options;
    // SDL's disk driver writes the sound into a file, which a new opening would start again.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && std::string_view(driver) == "disk") deviceOptions.mayReopen = false;
    std::unique_ptr<SdlSink> sink(new SdlSink(deviceOptions));
    if (!sink->start(error)) {
        sink.reset();
        return nullptr;
    }
    return sink;
}

SdlSink::~SdlSink() {
    closeForGood();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSink::openDevice(uint32_t rate, uint16_t frames, std::string& error) {
    // Opened again while the program runs (after a rest, or with a larger buffer): what the
    // libraries print would land on the program's screen.
    QuietStandardError quiet;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels());
    want.samples = frames;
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
    static_cast<SdlSink*>(user)->pullFromQueue(reinterpret_cast<int16_t*>(stream),
                                               static_cast<size_t>(length) / sizeof(int16_t));
}

}  // namespace tb
