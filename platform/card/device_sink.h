// A sink that plays to a device of the host which takes a buffer at a time on a clock of its
// own (SDL's device, a PipeWire stream, the benchmarks' stand-in): the queue between the card
// and the device, the conversion to the device's channel count, and two things a desktop needs
// of it. It never crackles for long: when the device runs short in two separate seconds within
// ten, the device is reopened with the next larger buffer, while the card and the queue keep
// running, so no note that plays is lost and the song keeps its time. And it is quiet at rest:
// once the card has rested for a while the device is paused where it can be (its stream stays
// connected) or else closed, and the sound server's graph rests too; the first frames the card
// plays after that wake it again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/card/audio_sink.h"
#include "platform/card/device_queue.h"

namespace tb {

// The buffers a device grows through, in frames: each doubles the latency and halves the
// wake-ups of the device's thread and the server's graph.
inline constexpr uint16_t BUFFER_LADDER[] = {64, 128, 256, 512, 1024};

// The next buffer of the ladder above frames, or 0 at its top.
uint16_t nextBufferFrames(uint16_t frames);

// Says when to grow: after a shortfall in one second and another in a later second no more than
// ten seconds after it.
class ShortfallWatch {
  public:
    // A shortfall in this second (whole seconds of any clock); true when the buffer should grow,
    // after which the watch starts afresh.
    bool ranShort(int64_t second);

  private:
    bool seen_ = false;
    int64_t last_ = 0;
};

struct DeviceSinkOptions {
    uint32_t rate = 44100;
    int channels = 2;
    // Frames per device buffer to start with.
    uint16_t deviceFrames = 256;
    // Frames the card hands over at once (plans the queue).
    uint32_t pieceFrames = 64;
    // Whether shortfalls grow the buffer (the user did not fix its size).
    bool adapt = true;
    // Whether the device may be closed and opened again (at rest, to grow); not for a device
    // that writes a file, which would start again.
    bool mayReopen = true;
    // Whether a take long after the last is a shortfall: for a device whose callback runs
    // apart from the server's cycle (SDL's thread), the server has played silence by then; for
    // a stream filled in the cycle itself, a long gap is the server's own stall, not a buffer
    // it went without.
    bool lateTakesAreShort = true;
};

class DeviceSink : public AudioSink {
  public:
    ~DeviceSink() override = default;
    DeviceSink(const DeviceSink&) = delete;
    DeviceSink& operator=(const DeviceSink&) = delete;

    // The card's thread (processor held).
    void play(const int16_t* samples, size_t frames, uint32_t rate, int channels) override;
    int32_t pacePpm() const override { return queue_.pacePpm(); }
    bool rest() override;

    // The processor held (no play meanwhile): pauses or closes the device when the card has
    // rested for at least `after`. True when it did.
    bool closeIfRested(std::chrono::nanoseconds after);

    // Any thread.
    uint16_t deviceFrames() const { return deviceFrames_.load(std::memory_order_relaxed); }
    // How often the buffer grew, and how often the device was closed at rest.
    uint32_t growths() const { return growths_.load(std::memory_order_relaxed); }
    uint32_t restCloses() const { return restCloses_.load(std::memory_order_relaxed); }
    // Open and not paused.
    bool deviceOpen() const { return open_.load(std::memory_order_relaxed); }
    // Samples the device had to be given as silence while playing, and samples dropped.
    uint64_t underruns() const { return queue_.underruns(); }
    // Times the device asked for sound much later than its buffer lasts while the card played:
    // a sound server that pulls a buffer a cycle went without (its own shortfall, which the
    // queue never sees).
    uint64_t lateTakes() const { return lateTakes_.load(std::memory_order_relaxed); }
    uint64_t overruns() const { return queue_.overruns(); }
    uint32_t rate() const { return rate_; }
    int channels() const { return options_.channels; }
    // Samples waiting in the queue.
    size_t queued() const { return queue_.queuedFrames() * static_cast<size_t>(options_.channels); }

  protected:
    explicit DeviceSink(const DeviceSinkOptions& options);
    // The first opening; false with the reason in error.
    bool start(std::string& error);
    // Opens the device at rate with a buffer of frames; from then on its callback calls
    // pullFromQueue. Closing stops the callback before it returns.
    virtual bool openDevice(uint32_t rate, uint16_t frames, std::string& error) = 0;
    virtual void closeDevice() = 0;
    // At rest: a device that can stop its stream without closing it, and start it again sooner
    // than it opens, pauses it (the callback stopped before it returns) and says true; the
    // others are closed. A paused device is woken by resumeDevice, or closed.
    virtual bool pauseDevice() { return false; }
    // False when the device could not be woken; it is then opened anew.
    virtual bool resumeDevice() { return false; }
    // The device's callback: count samples of the device's channel count.
    void pullFromQueue(int16_t* samples, size_t count);
    // The clock the shortfalls and the rests are timed on.
    virtual std::chrono::nanoseconds now() const;
    // Subclasses close the device in their destructor (the callback uses the queue).
    void closeForGood();

  private:
    void push(const int16_t* samples, size_t frames, int channels);
    bool reopen(uint16_t frames);
    void watchShortfalls();

    DeviceSinkOptions options_;
    uint32_t rate_;
    DeviceQueue queue_;
    std::atomic<uint16_t> deviceFrames_;
    std::atomic<bool> open_{false};
    // Paused at rest (open_ is false meanwhile): the card's thread's own.
    bool paused_ = false;
    std::atomic<uint32_t> growths_{0};
    std::atomic<uint32_t> restCloses_{0};
    std::atomic<uint64_t> lateTakes_{0};
    // The callback's own: when it last took (0: not since the device opened).
    int64_t lastTakeNs_ = 0;
    // Set by the card's thread while it rests: takes are not late then.
    std::atomic<bool> quiet_{true};
    // The card's thread's own (or the processor holder's).
    bool resting_ = false;
    std::chrono::nanoseconds restingSince_{0};
    bool openFailed_ = false;
    std::chrono::nanoseconds failedOpenAt_{0};
    uint64_t shortfallsSeen_ = 0;
    ShortfallWatch watch_;
};

}  // namespace tb
