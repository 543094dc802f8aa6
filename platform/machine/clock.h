// The machine's sense of time. Devices schedule callbacks at machine time (nanoseconds since
// the machine started); the clock runs them in time order. The real-time clock follows the
// wall clock on a platform thread of its own; the manual clock moves only when its owner calls
// advance(), and runs the due events on the owner's thread, so a run repeats exactly.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tb {

enum class ClockKind { Manual, RealTime };

class Clock {
  public:
    using Event = std::function<void()>;
    using EventId = uint64_t;  // 0 is never an event
    // How an event is run: the machine wraps each one with the processor lock.
    using Runner = std::function<void(const Event&)>;

    Clock(ClockKind kind, Runner runner);
    ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    ClockKind kind() const { return kind_; }
    // Machine time in nanoseconds. Inside an event on the manual clock: that event's time.
    uint64_t now() const;

    // Runs event at machine time atNs (at once, on the next run, if that has passed).
    EventId at(uint64_t atNs, Event event);
    // Runs event at tick `tick` of a clock of rateHz ticks a second that started with machine
    // time: computed from the tick number, so a device stepping tick by tick never drifts.
    EventId atTick(uint64_t tick, uint64_t rateHz, Event event) {
        return at(tickTime(tick, rateHz), std::move(event));
    }
    // False when the event has already run or was cancelled. Cancelling under the processor
    // lock guarantees that the event does not run afterwards.
    bool cancel(EventId id);

    // Manual clock only (the real-time clock ignores them): moves time forward, running every
    // event that falls due on the way in time order, on the calling thread.
    void advance(uint64_t ns);
    void advanceTo(uint64_t atNs);

    // The machine time (ns, rounded up) of tick `tick` of a rateHz clock.
    static uint64_t tickTime(uint64_t tick, uint64_t rateHz);
    // Whole ticks of a rateHz clock that have passed by machine time atNs.
    static uint64_t ticksAt(uint64_t atNs, uint64_t rateHz);

    // Stops the real-time thread; no event runs after it returns.
    void stop();
    // Real-time clock: asks the host to run the clock's thread ahead of ordinary work (the
    // lowest real-time priority), so that its events keep their time on a busy machine. False
    // where the host does not allow it, and nothing else changes then.
    bool preferThread();

  private:
    // An event's id carries the slot that holds it in its low bits and a sequence number above
    // them, so ids order as the events were scheduled and a cancel finds its slot without a
    // lookup. A slot is reused once its event has run or been cancelled; the queue then holds
    // no allocation per event (beyond what an Event's captures need).
    static constexpr unsigned SLOT_BITS = 24;
    static constexpr EventId SLOT_MASK = (EventId(1) << SLOT_BITS) - 1;

    struct Slot {
        Event event;
        EventId id = 0;  // 0 while the slot is free
    };
    // A heap entry; stale once its slot holds another id (the event was cancelled).
    struct Pending {
        uint64_t time;
        EventId id;
        // The heap keeps the greatest on top: the latest-scheduled of the earliest time loses.
        bool operator<(const Pending& other) const {
            return time != other.time ? time > other.time : id > other.id;
        }
    };

    void threadMain();
    bool popDue(uint64_t limit, Event& event);
    // The earliest live entry, with stale ones dropped from the top; nullptr when none.
    const Pending* earliest();
    void release(uint32_t slot);
    uint64_t wallNow() const;

    const ClockKind kind_;
    Runner runner_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pending> heap_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    size_t stale_ = 0;  // cancelled entries still in heap_
    EventId nextSequence_ = 1;
    uint64_t manualNow_ = 0;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point start_;
    std::thread thread_;
};

}  // namespace tb
