// Host input on its way into the console. Keys go straight into the keyboard buffer; mouse
// changes are paced to the program, which samples the buttons rather than receiving events:
// a press and its release that arrive together would otherwise pass unseen.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

#include "platform/console/console.h"

namespace tb {

// How long an idle poll waits for host input (it ends at once when some comes): short enough
// for the play markers to move within a frame, long enough for an idle program to cost next
// to nothing.
constexpr int IDLE_WAIT_MS = 15;
// While the sound rests nothing moves on the screen without input, and a wait this long costs
// the user nothing: input ends it at once.
constexpr int RESTING_WAIT_MS = 100;
// How long an idle poll may wait now.
int idleWaitMs();

// One piece of host input as the PC knows it.
struct InputEvent {
    enum Kind : uint8_t { Key, Mouse } kind = Key;
    uint16_t keystroke = 0;  // Key: the BIOS keystroke
    int column = 0;          // Mouse: the cell, 0-based
    int row = 0;
    uint16_t buttons = 0;  // Mouse: PC button state after the event (1 left, 2 right, 4 middle)
    bool operator==(const InputEvent&) const = default;
};

class InputQueue {
  public:
    using Clock = std::chrono::steady_clock;

    void push(const InputEvent& event) { events_.push_back(event); }
    bool empty() const { return events_.empty(); }
    // Hands the console what it may take now; true when anything was handed over.
    bool deliver(Console& console, Clock::time_point now);

  private:
    std::deque<InputEvent> events_;
    uint16_t appliedButtons_ = 0;
    uint64_t readsAtChange_ = 0;
    uint64_t pollAtChange_ = 0;
    Clock::time_point changeTime_{};
};

}  // namespace tb
