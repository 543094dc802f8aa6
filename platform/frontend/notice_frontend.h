// A frontend in front of another that shows a notice of the program's own over the screen's
// bottom line for a few seconds, whatever the page beneath has drawn there: things that happen
// behind the pages (the sound device needing a larger buffer) are said where the user looks,
// without a box to close. The page's own line is back once the notice has gone.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/console/frontend.h"

namespace tb {

class NoticeFrontend : public Frontend {
  public:
    using Clock = std::chrono::steady_clock;
    explicit NoticeFrontend(Frontend& inner) : inner_(inner) {}

    // Runs at the start of every pump (the program thread, the processor released): where the
    // program looks now and then at what happens behind the pages.
    void setBeforePump(std::function<void()> hook) { beforePump_ = std::move(hook); }
    // The text, cut to the screen's width, over the bottom line from the next pump on for as
    // long as given; a newer notice replaces an older one.
    void show(const std::string& text, Clock::duration lasting);
    bool showing(Clock::time_point now) const { return !text_.empty() && now < until_; }

    void pump(Console& console, bool mayWait) override;
    void videoModeSet(Console& console, uint8_t mode) override {
        inner_.videoModeSet(console, mode);
    }
    void wake() override { inner_.wake(); }

  private:
    Frontend& inner_;
    std::function<void()> beforePump_;
    std::string text_;
    Clock::time_point until_{};
};

}  // namespace tb
