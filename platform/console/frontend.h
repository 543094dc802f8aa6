// A frontend shows text page 0 of a console and feeds it host input.
#pragma once

#include <cstdint>

namespace tb {

class Console;

class Frontend {
  public:
    virtual ~Frontend() = default;
    // Takes pending host events into the console (keys, mouse), presents page 0 and the cursor
    // when they changed, and, when mayWait and nothing is pending, waits a few milliseconds for
    // input. Runs on the program thread with the processor released (see platform/machine).
    virtual void pump(Console& console, bool mayWait) = 0;
    // The program has selected a video mode. A frontend that shares a host terminal takes it
    // only now, so that what the program printed to standard output before stays readable on
    // the normal screen once the program has ended.
    virtual void videoModeSet(Console& console, uint8_t mode) {
        (void)console;
        (void)mode;
    }
    // Any thread, never blocking: input that is not the frontend's own (a note from a musical
    // keyboard) is waiting. The wait for input in progress, or else the next one, ends at once;
    // a pump that does not wait leaves the request for the next that would.
    virtual void wake() {}
};

}  // namespace tb
