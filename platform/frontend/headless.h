// A frontend without a display, for tests and tools: input is injected (at once, or as a
// script that the program's own polls consume), and the cells of any page are read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/frontend.h"
#include "platform/console/keystroke.h"

namespace tb {

class HeadlessFrontend : public Frontend {
  public:
    // Attaches itself to the console, with a mouse unless told otherwise.
    explicit HeadlessFrontend(Console& console, bool mouse = true);
    ~HeadlessFrontend() override;
    HeadlessFrontend(const HeadlessFrontend&) = delete;
    HeadlessFrontend& operator=(const HeadlessFrontend&) = delete;

    void pump(Console& console, bool mayWait) override;
    void videoModeSet(Console& console, uint8_t mode) override;

    // Input now, into the keyboard buffer and the mouse state.
    void pushKeyCode(uint16_t keyCode);  // a KeyCode as readKeyCode returns it
    void pushKeystroke(uint16_t keystroke);
    void pushKey(PcKey key, uint8_t modifiers = 0);
    void pushText(std::string_view cp437);  // one keystroke per character
    void moveMouse(int column, int row);
    void pressMouse(int column, int row, uint16_t buttons = 1);
    void releaseMouse(int column, int row);

    // Scripted input, taken in order, one input item per poll of the program. A press is held
    // until the program has read the buttons and polls them again, and a release until it looks
    // at the keyboard again, so a click is seen as the program's click loop expects. waitFor holds
    // the script until a page shows a text (and aborts the run with the screen after the timeout);
    // call runs code in the program's loop once it has read the keys given before.
    HeadlessFrontend& queueKeyCode(uint16_t keyCode);
    HeadlessFrontend& queueKeystroke(uint16_t keystroke);
    HeadlessFrontend& queueKey(PcKey key, uint8_t modifiers = 0);
    HeadlessFrontend& queueText(std::string_view cp437);
    HeadlessFrontend& queuePress(int column, int row, uint16_t buttons = 1);
    HeadlessFrontend& queueRelease(int column, int row);
    HeadlessFrontend& queueClick(int column, int row);
    HeadlessFrontend& queueWaitFor(std::string_view cp437, int page = 0);
    HeadlessFrontend& queueCall(std::function<void(Console&)> action);
    // A MIDI note-on into the console's note queue, arriving `later` after it is handed over (a
    // test's way of spacing notes without waiting). A call waits until the program has read it.
    HeadlessFrontend& queueNote(uint8_t note, uint8_t velocity,
                                std::chrono::milliseconds later = std::chrono::milliseconds(0));
    bool scriptDone() const { return script_.empty(); }

    // How long waitFor waits, and how long the program may wait for input after the script
    // has run out before the run is aborted with the screen (instead of hanging the test).
    void setWaitTimeout(std::chrono::milliseconds timeout) { waitTimeout_ = timeout; }
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }

    // The screen: characters are code page 437 bytes.
    uint8_t charAt(int column, int row, int page = 0) const;
    uint8_t attributeAt(int column, int row, int page = 0) const;
    std::string text(int column, int row, int length, int page = 0) const;
    std::string rowText(int row, int page = 0) const;  // all 80 characters
    bool screenContains(std::string_view cp437, int page = 0) const;
    std::string screenDump(int page = 0) const;  // 25 lines of UTF-8, for failure messages

    int pumps() const { return pumps_; }
    int videoModeSets() const { return videoModeSets_; }

  private:
    struct Item {
        enum Kind { Keystroke, Press, Release, WaitFor, Call, Note } kind = Keystroke;
        uint16_t keystroke = 0;
        NoteOn note;
        std::chrono::milliseconds later{0};
        int column = 0;
        int row = 0;
        uint16_t buttons = 0;
        int page = 0;
        std::string text;
        std::function<void(Console&)> action;
    };
    using Clock = std::chrono::steady_clock;

    HeadlessFrontend& queue(Item item);
    [[noreturn]] void fail(const std::string& why) const;

    Console& console_;
    std::deque<Item> script_;
    bool holdingPress_ = false;
    bool holdingRelease_ = false;
    uint64_t pressReads_ = 0;
    bool waiting_ = false;
    Clock::time_point waitStart_{};
    bool idle_ = false;
    Clock::time_point idleStart_{};
    std::chrono::milliseconds waitTimeout_{10000};
    std::chrono::milliseconds idleTimeout_{10000};
    int pumps_ = 0;
    int videoModeSets_ = 0;
};

// Fills page 0 with a pattern that nothing the program draws makes, so that a test can check
// that a box or dialog gives back exactly the screen it covered.
void fillScreenPattern(Console& console);
bool screenShowsPattern(const Console& console);

}  // namespace tb
