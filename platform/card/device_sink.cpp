#include "platform/card/device_sink.h"

#include <algorithm>

namespace tb {

namespace {
// Seconds between two shortfalls that still count as one trouble.
constexpr int64_t SHORTFALL_SPAN_SECONDS = 10;
// A device that would not open again after a rest is tried again at most this often.
constexpr std::chrono::seconds REOPEN_RETRY{1};
// A take counts as late when it comes this many buffers (and a scheduling slack) after the
// last: by then a server that pulls a buffer a cycle has played silence.
constexpr int64_t LATE_BUFFERS = 3;
constexpr int64_t LATE_SLACK_NS = 1000000;
}  // namespace

uint16_t nextBufferFrames(uint16_t frames) {
    for (uint16_t step : BUFFER_LADDER)
        if (step > frames) return step;
    return 0;
}

bool ShortfallWatch::ranShort(int64_t second) {
    if (seen_ && second > last_ && second - last_ <= SHORTFALL_SPAN_SECONDS) {
        seen_ = false;
        return true;
    }
    if (!seen_ || second > last_) {
        seen_ = true;
        last_ = second;
    }
    return false;
}

DeviceSink::DeviceSink(const DeviceSinkOptions& options)
    : options_(options),
      rate_(options.rate),
      // Room for the largest buffer the device may grow to, so that growing never reallocates
      // what the card's thread writes into.
      queue_(deviceQueuePlan(options.rate, options.channels, options.deviceFrames,
                             options.pieceFrames),
             deviceQueuePlan(
                 options.rate, options.channels,
                 std::max(options.deviceFrames, BUFFER_LADDER[std::size(BUFFER_LADDER) - 1]),
                 options.pieceFrames)
                 .ringFrames),
      deviceFrames_(options.deviceFrames) {}

std::chrono::nanoseconds DeviceSink::now() const {
    return std::chrono::steady_clock::now().time_since_epoch();
}

bool DeviceSink::start(std::string& error) {
    if (!openDevice(rate_, deviceFrames(), error)) return false;
    open_ = true;
    return true;
}

void DeviceSink::closeForGood() {
    if (open_ || paused_) closeDevice();
    open_ = false;
    paused_ = false;
}

void DeviceSink::pullFromQueue(int16_t* samples, size_t count) {
    const int64_t at = now().count();
    const int64_t bufferNs = static_cast<int64_t>(count / static_cast<size_t>(options_.channels)) *
                             1000000000 / static_cast<int64_t>(rate_);
    if (options_.lateTakesAreShort && lastTakeNs_ != 0 && !quiet_.load(std::memory_order_relaxed) &&
        at - lastTakeNs_ > LATE_BUFFERS * bufferNs + LATE_SLACK_NS)
        lateTakes_.fetch_add(1, std::memory_order_relaxed);
    lastTakeNs_ = at;
    queue_.pull(samples, count);
}

bool DeviceSink::rest() {
    quiet_ = true;
    queue_.rest();
    resting_ = true;
    restingSince_ = now();
    return true;
}

bool DeviceSink::closeIfRested(std::chrono::nanoseconds after) {
    if (!options_.mayReopen || !resting_ || !open_ || now() - restingSince_ < after) return false;
    // What is queued is the silence before the rest; the device has long played it.
    paused_ = pauseDevice();
    if (!paused_) closeDevice();
    open_ = false;
    lastTakeNs_ = 0;
    queue_.clear();
    restCloses_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool DeviceSink::reopen(uint16_t frames) {
    if (open_ || paused_) closeDevice();
    open_ = false;
    paused_ = false;
    lastTakeNs_ = 0;
    queue_.replan(deviceQueuePlan(rate_, options_.channels, frames, options_.pieceFrames));
    deviceFrames_ = frames;
    std::string error;
    if (!openDevice(rate_, frames, error)) {
        failedOpenAt_ = now();
        openFailed_ = true;
        return false;
    }
    openFailed_ = false;
    open_ = true;
    return true;
}

void DeviceSink::watchShortfalls() {
    const uint64_t shortfalls = queue_.underruns() + lateTakes();
    if (shortfalls == shortfallsSeen_) return;
    shortfallsSeen_ = shortfalls;
    if (!options_.adapt || !options_.mayReopen) return;
    const int64_t second = std::chrono::duration_cast<std::chrono::seconds>(now()).count();
    if (!watch_.ranShort(second)) return;
    const uint16_t larger = nextBufferFrames(deviceFrames());
    if (larger == 0) return;
    // The queue keeps what it holds; the device starts on it once it is primed for the new
    // buffer, a moment of silence instead of a crackle every few seconds.
    reopen(larger);
    growths_.fetch_add(1, std::memory_order_relaxed);
}

void DeviceSink::play(const int16_t* samples, size_t frames, uint32_t rate, int channels) {
    if (rate != rate_) {
        // The card changed its rate: the device follows (rare; the driver keeps one rate).
        if (open_ || paused_) closeDevice();
        open_ = false;
        paused_ = false;
        // What is still queued was for the old rate; the callback is not running now.
        queue_.clear();
        rate_ = rate;
        reopen(deviceFrames());
    }
    resting_ = false;
    quiet_ = false;
    if (!open_) {
        // Woken after a rest: the device wakes (or opens) on the first frames, the key's
        // silence before its note, so the note itself finds it running.
        if (paused_ && resumeDevice()) {
            paused_ = false;
            open_ = true;
        } else {
            if (openFailed_ && now() - failedOpenAt_ < REOPEN_RETRY) return;
            if (!reopen(deviceFrames())) return;
        }
    }
    if (channels < 1 || channels > 2) return;
    watchShortfalls();
    push(samples, frames, channels);
}

void DeviceSink::push(const int16_t* samples, size_t frames, int channels) {
    if (channels == options_.channels) {
        queue_.push(samples, frames * static_cast<size_t>(channels));
        return;
    }
    // Mono to the device's two channels or the other way, a stretch at a time.
    int16_t converted[512];
    const size_t perStretch = std::size(converted) / 2;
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

}  // namespace tb
