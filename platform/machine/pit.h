// The 8254 timer, channel 0 (ports 0x40 and 0x43): the divisor arrives low byte then high byte
// (or one byte, as the access mode says), counting starts when it is complete, and every
// divisor clocks of the 1193182 Hz input it raises IRQ 0 (modes 2 and 3; the other modes once).
// Channels 1 and 2 are not wired to anything here: writes to them are accepted and dropped.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine/clock.h"

namespace tb {

class PortBus;

class Pit {
  public:
    static constexpr uint64_t CLOCK_HZ = 1193182;

    Pit(Clock& clock, std::function<void()> raiseIrq0);
    void attach(PortBus& bus);
    // What the BIOS does at power-on: mode 3, divisor 65536 (about 18.2 Hz).
    void powerOn();
    // Cancels the pending tick; used when the machine shuts down.
    void halt();
    // Holds the ticks that fall due before atNs back until then, when each is raised in turn,
    // as an idle processor would have taken them one by one (0: on time again, the ones held
    // back at once). A late tick that was not held merges with the ones it missed, as ever.
    void holdUntil(uint64_t atNs);

    // 1-65536, the divisor counting runs on; 0 while a new one is being written.
    uint32_t divisor() const { return counting_ ? divisor_ : 0; }
    uint8_t mode() const { return mode_; }
    uint64_t ticks() const { return ticksRaised_; }

    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);

  private:
    void load(uint32_t value);
    void scheduleNext();
    void tick();
    uint16_t currentCount() const;
    bool periodic() const { return (mode_ & 3) == 2 || (mode_ & 3) == 3; }

    Clock& clock_;
    std::function<void()> raiseIrq0_;
    uint8_t access_ = 3;  // 1 low byte, 2 high byte, 3 low then high
    uint8_t mode_ = 3;
    bool writeHigh_ = false;
    uint8_t lowByte_ = 0;
    bool readHigh_ = false;
    bool latched_ = false;
    uint16_t latch_ = 0;
    bool counting_ = false;
    uint32_t divisor_ = 65536;
    uint64_t startClock_ = 0;  // input clocks at load
    uint64_t period_ = 0;      // periods completed since load
    uint64_t ticksRaised_ = 0;
    Clock::EventId event_ = 0;
    uint64_t eventAt_ = 0;
    // Bumped by every control word and load: a handler that reprograms the timer ends a run of
    // held ticks.
    uint64_t loads_ = 0;
    uint64_t holdUntil_ = 0;
    // The pending event carries ticks held back.
    bool held_ = false;
};

}  // namespace tb
