// The render's rate conversion: the card plays at the driver's rate, the WAV is written at the
// rate asked for. A band-limited resampler (libsoxr, high quality): nothing above the lower
// Nyquist frequency folds back, and the pass band stays flat.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/card/audio_sink.h"

struct soxr;

namespace tb {

class RateConverter final : public AudioSink {
  public:
    // rate 0: frames pass through at the card's rate, as they do when the rates are equal.
    RateConverter(AudioSink& next, uint32_t rate);
    ~RateConverter() override;
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    void play(const int16_t* samples, size_t frames, uint32_t rate, int channels) override;
    // Hands on what the filter still holds: the output then lasts as long as the input, to the
    // frame. False when the resampler failed (it says nothing more).
    bool finish();

  private:
    void start(uint32_t rate, int channels);
    void convert(const int16_t* samples, size_t frames);

    AudioSink& next_;
    uint32_t outRate_;
    uint32_t inRate_ = 0;
    int channels_ = 0;
    soxr* resampler_ = nullptr;
    bool failed_ = false;
    uint64_t framesIn_ = 0;
    uint64_t framesOut_ = 0;
    std::vector<int16_t> out_;
};

}  // namespace tb
