#include "platform/card/device_queue.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tb {

namespace {
// The pace is a proportional-integral control of the smoothed fill, in time rather than frames
// so that it behaves alike at every rate. 880 millionths per millisecond of error settles a step
// in about a second; the integral, ten times slower, takes the error to zero when the clocks
// differ by a steady amount (as they do). The smoothing spans many device callbacks, whose
// takes make the fill a saw-tooth.
constexpr double PROPORTIONAL_PPM_PER_MS = 880;
constexpr double INTEGRAL_PPM_PER_MS_SECOND = 88;
constexpr double SMOOTHING_SECONDS = 0.05;

// The ring rounds its capacity up to a power of two, and a queue planned for a bound holds as
// much as a ring of that bound would.
size_t roundedBound(uint32_t frames, int channels) {
    size_t samples = 2;
    while (samples < static_cast<size_t>(frames) * static_cast<size_t>(channels)) samples <<= 1;
    return samples;
}
}  // namespace

DeviceQueueOptions deviceQueuePlan(uint32_t rate, int channels, uint32_t deviceFrames,
                                   uint32_t pieceFrames) {
    DeviceQueueOptions options;
    options.rate = rate;
    options.channels = channels;
    options.primeFrames = deviceFrames + pieceFrames;
    options.targetFrames = deviceFrames / 2 + pieceFrames + pieceFrames / 2;
    options.ringFrames = 4 * (deviceFrames + 2 * pieceFrames);
    return options;
}

DeviceQueue::DeviceQueue(const DeviceQueueOptions& options, uint32_t capacityFrames)
    : options_(options),
      ring_(static_cast<size_t>(std::max(options.ringFrames, capacityFrames)) *
            static_cast<size_t>(options.channels)),
      bound_(roundedBound(options.ringFrames, options.channels)),
      smoothedFill_(options.targetFrames) {}

void DeviceQueue::replan(const DeviceQueueOptions& options) {
    const int channels = options_.channels;
    options_ = options;
    options_.channels = channels;
    bound_ = std::min(ring_.capacity(), roundedBound(options.ringFrames, channels));
    smoothedFill_ = static_cast<double>(ring_.size() / static_cast<size_t>(channels));
    integral_ = 0;
    flowing_ = false;
}

void DeviceQueue::rest() {
    resting_.store(true, std::memory_order_release);
}

void DeviceQueue::push(const int16_t* samples, size_t count) {
    const size_t channels = static_cast<size_t>(options_.channels);
    if (resting_.load(std::memory_order_relaxed)) {
        // Back from a rest: the priming in silence, then these; the device may have run dry
        // meanwhile, and that was no underrun.
        const size_t prime = static_cast<size_t>(options_.primeFrames) * channels;
        static constexpr int16_t ZEROS[256] = {};
        for (size_t fill = ring_.size() + count; fill < prime;) {
            const size_t written = ring_.write(ZEROS, std::min(prime - fill, std::size(ZEROS)));
            if (written == 0) break;
            fill += written;
        }
        smoothedFill_ = static_cast<double>(ring_.size() / channels);
        resting_.store(false, std::memory_order_release);
    }
    const size_t fill = ring_.size();
    updatePace(fill / channels, count / channels);
    const size_t room = bound_ > fill ? bound_ - fill : 0;
    const size_t written = ring_.write(samples, std::min(count, room));
    if (written < count) overruns_.fetch_add(count - written, std::memory_order_relaxed);
}

void DeviceQueue::updatePace(size_t fillFrames, size_t frames) {
    const double seconds = static_cast<double>(frames) / options_.rate;
    const double weight = std::min(1.0, seconds / SMOOTHING_SECONDS);
    smoothedFill_ += (static_cast<double>(fillFrames) - smoothedFill_) * weight;
    const double errorMs = (options_.targetFrames - smoothedFill_) * 1000.0 / options_.rate;
    const double limit = MAX_PACE_PPM;
    integral_ =
        std::clamp(integral_ + INTEGRAL_PPM_PER_MS_SECOND * errorMs * seconds, -limit, limit);
    pacePpm_ = static_cast<int32_t>(
        std::clamp(PROPORTIONAL_PPM_PER_MS * errorMs + integral_, -limit, limit));
}

void DeviceQueue::pull(int16_t* samples, size_t count) {
    // The card fills the ring in bursts; playing only from a primed ring keeps those bursts
    // from leaving the device short.
    const size_t prime =
        static_cast<size_t>(options_.primeFrames) * static_cast<size_t>(options_.channels);
    if (!flowing_ && ring_.size() >= prime) flowing_ = true;
    const size_t got = flowing_ ? ring_.read(samples, count) : 0;
    std::memset(samples + got, 0, (count - got) * sizeof(int16_t));
    if (flowing_ && got < count) {
        if (!resting_.load(std::memory_order_acquire))
            underruns_.fetch_add(count - got, std::memory_order_relaxed);
        flowing_ = false;
    }
}

void DeviceQueue::clear() {
    int16_t drain[256];
    while (ring_.read(drain, sizeof drain / sizeof drain[0]) > 0) {
    }
    flowing_ = false;
}

}  // namespace tb
