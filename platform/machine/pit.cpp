#include "platform/machine/pit.h"

#include <algorithm>

#include "platform/machine/port_bus.h"
#include "platform/machine/ports.h"

namespace tb {

Pit::Pit(Clock& clock, std::function<void()> raiseIrq0)
    : clock_(clock), raiseIrq0_(std::move(raiseIrq0)) {}

void Pit::attach(PortBus& bus) {
    bus.claim(
        PIT_CHANNEL0, PIT_CONTROL, [this](uint16_t port) { return in(port); },
        [this](uint16_t port, uint8_t value) { out(port, value); });
}

void Pit::powerOn() {
    access_ = 3;
    mode_ = 3;
    load(0);
}

void Pit::halt() {
    clock_.cancel(event_);
    event_ = 0;
    counting_ = false;
}

void Pit::holdUntil(uint64_t atNs) {
    holdUntil_ = atNs;
    // A tick due now runs as it is; one still to come moves to the new time.
    if (event_ == 0 || eventAt_ <= clock_.now()) return;
    clock_.cancel(event_);
    scheduleNext();
}

void Pit::load(uint32_t value) {
    ++loads_;
    clock_.cancel(event_);
    held_ = false;
    divisor_ = value == 0 ? 65536 : value;
    startClock_ = Clock::ticksAt(clock_.now(), CLOCK_HZ);
    period_ = 0;
    counting_ = true;
    scheduleNext();
}

void Pit::scheduleNext() {
    const uint64_t due = Clock::tickTime(startClock_ + (period_ + 1) * divisor_, CLOCK_HZ);
    held_ = held_ || holdUntil_ > due;
    eventAt_ = std::max(due, holdUntil_);
    event_ = clock_.at(eventAt_, [this] { tick(); });
}

void Pit::tick() {
    event_ = 0;
    if (held_) {
        held_ = false;
        const uint64_t now = Clock::ticksAt(clock_.now(), CLOCK_HZ);
        const uint64_t loads = loads_;
        while (counting_ && loads_ == loads && startClock_ + (period_ + 1) * divisor_ <= now) {
            ++period_;
            if (!periodic()) counting_ = false;
            ++ticksRaised_;
            raiseIrq0_();
        }
        if (counting_ && loads_ == loads) scheduleNext();
        return;
    }
    ++period_;
    if (periodic()) {
        // On the real-time clock a tick can come late (the program held the processor). Like
        // the PC, whose controller holds one request per line, the missed ticks merge into one.
        uint64_t now = Clock::ticksAt(clock_.now(), CLOCK_HZ);
        uint64_t next = startClock_ + (period_ + 1) * divisor_;
        if (now >= next) period_ = (now - startClock_) / divisor_;
        // Scheduled before the interrupt is raised: its handler may reprogram the timer.
        scheduleNext();
    } else {
        counting_ = false;
    }
    ++ticksRaised_;
    raiseIrq0_();
}

uint16_t Pit::currentCount() const {
    if (!counting_) return 0;
    uint64_t elapsed = Clock::ticksAt(clock_.now(), CLOCK_HZ) - startClock_;
    uint64_t count = divisor_ - elapsed % divisor_;
    return static_cast<uint16_t>(count);  // 65536 reads as 0, as on the chip
}

uint8_t Pit::in(uint16_t port) {
    if (port != 0x40) return 0xFF;
    uint16_t value = latched_ ? latch_ : currentCount();
    uint8_t byte;
    if (access_ == 1) {
        byte = static_cast<uint8_t>(value);
        latched_ = false;
    } else if (access_ == 2) {
        byte = static_cast<uint8_t>(value >> 8);
        latched_ = false;
    } else {
        byte = readHigh_ ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
        if (readHigh_) latched_ = false;
        readHigh_ = !readHigh_;
    }
    return byte;
}

void Pit::out(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        if ((value >> 6) != 0) return;  // channels 1 and 2, and the read-back command
        uint8_t access = (value >> 4) & 3;
        if (access == 0) {  // counter latch
            if (!latched_) {
                latch_ = currentCount();
                latched_ = true;
                readHigh_ = false;
            }
            return;
        }
        // A control word stops the counter until its new count is written.
        ++loads_;
        clock_.cancel(event_);
        event_ = 0;
        held_ = false;
        counting_ = false;
        access_ = access;
        mode_ = (value >> 1) & 7;
        writeHigh_ = false;
        readHigh_ = false;
        latched_ = false;
        return;
    }
    if (port != 0x40) return;
    if (access_ == 1) {
        load(value);
    } else if (access_ == 2) {
        load(static_cast<uint32_t>(value) << 8);
    } else if (!writeHigh_) {
        lowByte_ = value;
        writeHigh_ = true;
    } else {
        writeHigh_ = false;
        load(lowByte_ | static_cast<uint32_t>(value) << 8);
    }
}

}  // namespace tb
