// The terminal frontend: shows page 0 in a text terminal through ncursesw and reads keys and
// the xterm mouse from it. The terminal is taken when the program first sets the video mode,
// and given back as it was found on every way out: normal end, SIGINT, SIGTERM, SIGHUP, and
// a crash.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/console/frontend.h"

namespace tb {

class TerminalFrontend : public Frontend {
  public:
    TerminalFrontend();
    ~TerminalFrontend() override;  // gives the terminal back
    TerminalFrontend(const TerminalFrontend&) = delete;
    TerminalFrontend& operator=(const TerminalFrontend&) = delete;

    // Why this process cannot show the screen in a terminal, or empty when it can.
    static std::string unusableReason();

    // Takes the terminal the first time (and ends the program with a message when there is
    // none to take); later mode sets only redraw.
    void videoModeSet(Console& console, uint8_t mode) override;
    void pump(Console& console, bool mayWait) override;
    // Any thread, until the terminal is given back.
    void wake() override;
    // Gives the terminal back now; the destructor does it otherwise.
    void release();
    bool taken() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tb
