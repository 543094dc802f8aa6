// A frontend shows text page 0 of a console and feeds it host input.
#pragma once

namespace tb {

class Console;

class Frontend {
  public:
    virtual ~Frontend() = default;
    // Takes pending host events into the console (keys, mouse), presents page 0 and the cursor
    // when they changed, and, when mayWait and nothing is pending, waits a few milliseconds for
    // input. Runs on the program thread with the processor released (see platform/machine).
    virtual void pump(Console& console, bool mayWait) = 0;
};

}  // namespace tb
