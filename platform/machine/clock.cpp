#include "platform/machine/clock.h"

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

void Clock::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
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
        id = nextId_++;
        queue_.emplace(Key{atNs, id}, std::move(event));
        times_.emplace(id, atNs);
    }
    changed_.notify_all();
    return id;
}

bool Clock::cancel(EventId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = times_.find(id);
    if (found == times_.end()) return false;
    queue_.erase(Key{found->second, id});
    times_.erase(found);
    return true;
}

// Takes the earliest event due by `limit` off the queue; on the manual clock time moves to it.
bool Clock::popDue(uint64_t limit, Event& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || queue_.empty() || queue_.begin()->first.time > limit) return false;
    auto first = queue_.begin();
    if (kind_ == ClockKind::Manual && first->first.time > manualNow_)
        manualNow_ = first->first.time;
    event = std::move(first->second);
    times_.erase(first->first.id);
    queue_.erase(first);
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
        if (queue_.empty()) {
            changed_.wait(lock);
            continue;
        }
        uint64_t due = queue_.begin()->first.time;
        uint64_t now = wallNow();
        if (due > now) {
            changed_.wait_for(lock, std::chrono::nanoseconds(due - now));
            continue;
        }
        lock.unlock();
        // One batch: what is due now. Events that fall due while it runs wait for the next
        // round, so the program gets the processor back between batches.
        runner_([this, now] {
            Event event;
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
    unsigned __int128 ns = (scaled + rateHz - 1) / rateHz;
    return ns > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ns);
}

uint64_t Clock::ticksAt(uint64_t atNs, uint64_t rateHz) {
    unsigned __int128 scaled = static_cast<unsigned __int128>(atNs) * rateHz;
    return static_cast<uint64_t>(scaled / NS_PER_SECOND);
}

}  // namespace tb
