#include "platform/frontend/input_queue.h"

#include "platform/machine/pc.h"

namespace tb {

int idleWaitMs() {
    return machineAtRest() ? RESTING_WAIT_MS : IDLE_WAIT_MS;
}

namespace {
// A button change that the program has not looked at is passed on after this time anyway.
constexpr auto MOUSE_HOLD = std::chrono::milliseconds(250);
}  // namespace

bool InputQueue::deliver(Console& console, Clock::time_point now) {
    bool delivered = false;
    const ConsolePoll kind = console.pollKind();
    while (!events_.empty()) {
        const InputEvent& event = events_.front();
        if (event.kind == InputEvent::Key) {
            console.pushKey(event.keystroke);
        } else {
            // After a button change nothing more of the mouse passes until the program has read
            // the buttons, and then only at a keyboard or buttons query, so that the position
            // the program reads after seeing a press is still the press position.
            if (kind == ConsolePoll::MousePosition) break;
            // Time lets a change pass only after the program has looked again without reading
            // the buttons: a look slow to draw (a loaded machine), or the look that a buttons
            // read makes first, must not let a release overtake a press not yet read.
            if (console.mouseButtonReads() <= readsAtChange_ &&
                (console.polls() < pollAtChange_ + 2 || now - changeTime_ < MOUSE_HOLD)) {
                break;
            }
            if (event.buttons != appliedButtons_) {
                appliedButtons_ = event.buttons;
                readsAtChange_ = console.mouseButtonReads();
                pollAtChange_ = console.polls();
                changeTime_ = now;
            }
            console.setMouseState(event.column, event.row, event.buttons);
        }
        events_.pop_front();
        delivered = true;
    }
    return delivered;
}

}  // namespace tb
