// The window frontend: page 0 in an SDL2 window as a VGA shows it (8 x 16 Unifont glyphs,
// integer scaling), with the PC's keyboard including the difference between the grey cursor
// block and the numeric keypad, and the mouse. The window opens when the program first sets
// the video mode; closing it asks the program to end as Alt+X does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console/frontend.h"

namespace tb {

class WindowFrontend : public Frontend {
  public:
    // With a settingsPath the window opens at the size and fullscreen choice it was closed
    // with (see window_settings.h).
    explicit WindowFrontend(std::string fontPath = defaultFontPath(),
                            std::string settingsPath = {});
    ~WindowFrontend() override;
    WindowFrontend(const WindowFrontend&) = delete;
    WindowFrontend& operator=(const WindowFrontend&) = delete;

    static std::string defaultFontPath();
    // Why no window can be opened (no display, no font), or empty when one can.
    std::string unusableReason();

    // Opens the window the first time, or ends the program with a message when it cannot.
    void videoModeSet(Console& console, uint8_t mode) override;
    void pump(Console& console, bool mayWait) override;
    // Any thread, until the window is closed.
    void wake() override;
    void close();

    bool isOpen() const;
    int scale() const;
    // The frame last presented, FRAME_WIDTH x FRAME_HEIGHT pixels of 0xAARRGGBB.
    const uint32_t* frame() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tb
