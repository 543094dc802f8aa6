/*
 * Keeps scheduled callbacks in a binary heap of times and ids, with the callbacks themselves in
 * reusable slots. at() fills a slot and wakes the waiting thread; popDue() takes out the earliest
 * live event, which then runs with mutex_ released, so it may itself call at() or cancel().
 * Cancelling empties the slot; the heap entry left behind is known by its mismatched id and
 * dropped later. advanceTo() drives the manual clock, threadMain() the real-time one.
 */
#include "platform/machine/clock.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>

namespace tb {

namespace {
constexpr uint64_t NS_PER_SECOND = 1000000000;
}

Clock::Clock(ClockKind kind, Runner runner)
    : kind_(kind), runner_(std::move(runner)), start_(std::chrono::steady_clock::now()) {
    if (kind_ == ClockKind::RealTime) thread_ = std::thread([this] { threadMain(); });
}

Clock::~Clock() {
    stop();
}

// Must not be called by an event on the clock's own thread, which would join itself, nor while
// holding a lock the runner needs.
void Clock::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool Clock::preferThread() {
    if (!thread_.joinable()) return false;
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    return pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &param) == 0;
}

uint64_t Clock::wallNow() const {
    auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

uint64_t Clock::now() const {
    if (kind_ == ClockKind::RealTime) return wallNow();
    std::lock_guard<std::mutex> lock(mutex_);
    return manualNow_;
}

Clock::EventId Clock::at(uint64_t atNs, Event event) {
    EventId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        uint32_t slot;
        if (free_.empty()) {
            slot = static_cast<uint32_t>(slots_.size());
            if (slot > SLOT_MASK) std::abort();  // 16 million pending events: a runaway device
            slots_.emplace_back();
        } else {
            slot = free_.back();
            free_.pop_back();
        }
        // The sequence starts at 1, so no id is 0: the first event, in slot 0, gets 1 << 24. A
        // reused slot gets a new sequence number, which tells an old id from the present one.
        id = (nextSequence_++ << SLOT_BITS) | slot;
        slots_[slot] = Slot{std::move(event), id};
        heap_.push_back(Pending{atNs, id});
        std::push_heap(heap_.begin(), heap_.end());
    }
    changed_.notify_all();
    return id;
}

void Clock::release(uint32_t slot) {
    slots_[slot].event = nullptr;
    slots_[slot].id = 0;
    free_.push_back(slot);
}

bool Clock::cancel(EventId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const EventId slot = id & SLOT_MASK;
    // A free slot 0 has id 0 too, so without the first test cancel(0) would match it and release
    // it twice.
    if (id == 0 || slot >= slots_.size() || slots_[slot].id != id) return false;
    release(static_cast<uint32_t>(slot));
    // Entries of cancelled events far in the future would otherwise pile up: sweep them out
    // once they outnumber the live ones.
    if (++stale_ > 64 && stale_ * 2 > heap_.size()) {
        std::erase_if(heap_,
                      [this](const Pending& p) { return slots_[p.id & SLOT_MASK].id != p.id; });
        std::make_heap(heap_.begin(), heap_.end());
        stale_ = 0;
    }
    return true;
}

const Clock::Pending* Clock::earliest() {
    while (!heap_.empty() && slots_[heap_.front().id & SLOT_MASK].id != heap_.front().id) {
        std::pop_heap(heap_.begin(), heap_.end());
        heap_.pop_back();
        --stale_;
    }
    return heap_.empty() ? nullptr : &heap_.front();
}

// Takes the earliest event due by `limit` off the queue; on the manual clock time moves to it.
bool Clock::popDue(uint64_t limit, Event& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Pending* first = stopping_ ? nullptr : earliest();
    if (first == nullptr || first->time > limit) return false;
    // An event scheduled in the past runs without moving time back.
    if (kind_ == ClockKind::Manual && first->time > manualNow_) manualNow_ = first->time;
    const uint32_t slot = static_cast<uint32_t>(first->id & SLOT_MASK);
    std::pop_heap(heap_.begin(), heap_.end());
    heap_.pop_back();
    event = std::move(slots_[slot].event);
    release(slot);
    return true;
}

void Clock::advance(uint64_t ns) {
    if (kind_ != ClockKind::Manual) return;
    uint64_t target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        target = manualNow_ + ns;
    }
    advanceTo(target);
}

void Clock::advanceTo(uint64_t atNs) {
    if (kind_ != ClockKind::Manual) return;
    Event event;
    // The limit stays fixed while events run, so one that schedules another for a time within it
    // has that one run in this same call.
    while (popDue(atNs, event)) {
        runner_(event);
        event = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (atNs > manualNow_) manualNow_ = atNs;
}

void Clock::threadMain() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const Pending* first = earliest();
        if (first == nullptr) {
            changed_.wait(lock);
            continue;
        }
        uint64_t due = first->time;
        uint64_t now = wallNow();
        if (due > now) {
            // A new event or stop() cuts the wait short through changed_; the loop then looks at
            // the heap afresh.
            changed_.wait_for(lock, std::chrono::nanoseconds(due - now));
            continue;
        }
        lock.unlock();
        // One batch: what is due now. Events that fall due while it runs wait for the next
        // round, so the program gets the processor back between batches.
        runner_([this, now] {
            Event event;
            // Events leave the queue inside the runner, under whatever lock it takes, so a
            // cancel() made under that lock on another thread finds the event still queued or
            // already finished.
            while (popDue(now, event)) {
                event();
                event = nullptr;
            }
        });
        lock.lock();
    }
}

uint64_t Clock::tickTime(uint64_t tick, uint64_t rateHz) {
    if (rateHz == 0) return UINT64_MAX;
    unsigned __int128 scaled = static_cast<unsigned __int128>(tick) * NS_PER_SECOND;
    // Rounding up makes ticksAt() agree: at 3 Hz tick 1 is 333333334 ns, where ticksAt() gives 1;
    // at 333333333 ns it would still give 0.
    unsigned __int128 ns = (scaled + rateHz - 1) / rateHz;
    return ns > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ns);
}

uint64_t Clock::ticksAt(uint64_t atNs, uint64_t rateHz) {
    unsigned __int128 scaled = static_cast<unsigned __int128>(atNs) * rateHz;
    return static_cast<uint64_t>(scaled / NS_PER_SECOND);
}

}  // namespace tb
