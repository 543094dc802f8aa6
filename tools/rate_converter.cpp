/*
 * Resamples interleaved 16-bit sound on its way to the next sink. play() starts a resampler at the
 * first frames that need one and again when their rate or channel count changes; convert() feeds
 * it and hands on what comes out. framesIn_ and framesOut_ count from the last start and fix the
 * output's length. finish() belongs after the last play(): the destructor drops what the filter
 * still holds.
 */
#include "tools/rate_converter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace tb {

RateConverter::RateConverter(AudioSink& next, uint32_t rate) : next_(next), outRate_(rate) {}

RateConverter::~RateConverter() {
    if (resampler_ != nullptr) soxr_delete(resampler_);
}

void RateConverter::start(uint32_t rate, int channels) {
    inRate_ = rate;
    channels_ = channels;
    // Without dither: the same song renders to the same bytes every time.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    resampler_ = soxr_create(rate, outRate_, static_cast<unsigned>(channels), &error, &io, &quality,
                             nullptr);
    // Stays set across later starts, so finish() still reports an early failure.
    failed_ |= error != nullptr || resampler_ == nullptr;
}

void RateConverter::convert(const int16_t* samples, size_t frames) {
    if (resampler_ == nullptr) return;
    // A call with no input drains the filter; the output then stops at the input's length.
    const bool draining = samples == nullptr;
    // Taken from the running total, so rounding does not add up over calls: 44100 frames at 44100
    // Hz make 48000 at 48000 Hz.
    const uint64_t wanted =
        static_cast<uint64_t>(std::llround(static_cast<double>(framesIn_) * outRate_ / inRate_));
    size_t offered = frames;
    for (;;) {
        // 441 frames from 44100 to 48000 Hz get room for 480 + 256 = 736. A drain offers none, so
        // it loops in pieces of 256.
        const size_t room =
            static_cast<size_t>(std::ceil(static_cast<double>(offered) * outRate_ / inRate_)) + 256;
        out_.resize(room * static_cast<size_t>(channels_));
        size_t used = 0, made = 0;
        failed_ |=
            soxr_process(resampler_, samples, offered, &used, out_.data(), room, &made) != nullptr;
        if (draining)
            made = static_cast<size_t>(
                std::min<uint64_t>(made, wanted > framesOut_ ? wanted - framesOut_ : 0));
        if (made > 0) next_.play(out_.data(), made, outRate_, channels_);
        framesOut_ += made;
        if (samples != nullptr) samples += used * static_cast<size_t>(channels_);
        offered -= used;
        // Without the check for no progress, a drain that falls short of wanted would loop for
        // ever.
        if (failed_ || (used == 0 && made == 0) || (draining ? framesOut_ >= wanted : offered == 0))
            break;
    }
}

void RateConverter::play(const int16_t* samples, size_t frames, uint32_t rate, int channels) {
    if (outRate_ == 0 || rate == outRate_) {
        next_.play(samples, frames, rate, channels);
        return;
    }
    if (rate != inRate_ || channels != channels_) {
        // Must come before start() replaces inRate_ and channels_, which the old stream's tail
        // still needs.
        finish();
        if (resampler_ != nullptr) soxr_delete(resampler_);
        resampler_ = nullptr;
        framesIn_ = framesOut_ = 0;
        start(rate, channels);
    }
    framesIn_ += frames;
    convert(samples, frames);
}

bool RateConverter::finish() {
    if (resampler_ != nullptr) {
        convert(nullptr, 0);
        // What the filter could not give: silence, so the length still holds.
        const uint64_t wanted = static_cast<uint64_t>(
            std::llround(static_cast<double>(framesIn_) * outRate_ / inRate_));
        if (framesOut_ < wanted) {
            out_.assign(static_cast<size_t>(wanted - framesOut_) * static_cast<size_t>(channels_),
                        0);
            next_.play(out_.data(), static_cast<size_t>(wanted - framesOut_), outRate_, channels_);
            framesOut_ = wanted;
        }
    }
    return !failed_;
}

}  // namespace tb
