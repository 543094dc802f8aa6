// What lies between the card and an audio device that runs on a clock of its own: a lock-free
// ring (the card writes, the device's callback reads), the priming that keeps the card's
// bursts from leaving the device short, the counts of dropped and made-up samples, and the
// pace: how much faster or slower the card should play to keep the ring near its target fill.
// Two clocks never agree exactly; a card that follows the ring's fill by a fraction of a
// percent keeps the latency small and steady for good, and nobody hears the change of pitch.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/card/audio_ring.h"

namespace tb {

struct DeviceQueueOptions {
    uint32_t rate = 44100;
    int channels = 2;
    // Frames the ring holds at most; what finds it full is dropped and counted.
    uint32_t ringFrames = 2048;
    // Frames the ring must hold before the device plays from it, at the start and after it
    // ran dry.
    uint32_t primeFrames = 256;
    // The fill, in frames, that the pace keeps the ring at on average.
    uint32_t targetFrames = 128;
};

// The queue the program plays through to a device that takes deviceFrames at a time from a card
// that plays pieceFrames at a time: the device starts on one buffer and one piece; the pace then
// keeps the ring at half a buffer (its average over the device's takes) and two pieces for the
// card's thread being late; the ring's bound leaves room for a long stall.
DeviceQueueOptions deviceQueuePlan(uint32_t rate, int channels, uint32_t deviceFrames,
                                   uint32_t pieceFrames);

class DeviceQueue {
  public:
    // The pace never asks for more than this, in millionths of the rate (0.5%).
    static constexpr int32_t MAX_PACE_PPM = 5000;

    // capacityFrames: the largest ringFrames a later replan may ask for (0: this one's).
    explicit DeviceQueue(const DeviceQueueOptions& options, uint32_t capacityFrames = 0);

    // Producer side (the card's thread): count samples of the device's channel count.
    void push(const int16_t* samples, size_t count);
    // Producer side: nothing but silence comes until the next push. The device plays what is
    // queued, then silence of its own, which is no underrun; the next push first gives the ring
    // its priming again in silence, so the device is as far ahead as ever.
    void rest();
    // How much faster than its nominal rate (negative: slower) the card should play, in
    // millionths; read on the producer side.
    int32_t pacePpm() const { return pacePpm_; }

    // Consumer side (the device's callback): fills count samples, with silence where the ring
    // has none.
    void pull(int16_t* samples, size_t count);

    // Only while neither side runs (the device is closed): empties the ring.
    void clear();
    // Only while neither side runs: new priming, target and bound (within the capacity) for a
    // device of another buffer. What is queued stays and is played first.
    void replan(const DeviceQueueOptions& options);

    size_t queuedFrames() const { return ring_.size() / static_cast<size_t>(options_.channels); }
    // Samples the device had to be given as silence because the ring ran dry while playing,
    // and samples that found the ring full.
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    uint64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }
    const DeviceQueueOptions& options() const { return options_; }

  private:
    void updatePace(size_t fillFrames, size_t frames);

    DeviceQueueOptions options_;
    AudioRing ring_;
    // Samples the ring may hold at most (options_.ringFrames, within the ring's capacity).
    size_t bound_;
    // The consumer's own: whether the device plays from the ring.
    bool flowing_ = false;
    // Set by the producer while it rests.
    std::atomic<bool> resting_{false};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> overruns_{0};
    // The producer's own: the smoothed fill, the integral of its error and the pace.
    double smoothedFill_;
    double integral_ = 0;
    int32_t pacePpm_ = 0;
};

}  // namespace tb
