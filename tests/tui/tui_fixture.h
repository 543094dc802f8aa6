// A console of its own with the headless frontend for every test, made current.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "menu/page_code.h"
#include "platform/console/console.h"
#include "platform/frontend/headless.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace tb {

class TuiTest : public ::testing::Test {
  protected:
    explicit TuiTest(bool mouse = true) : front(screen, mouse) {}

    void SetUp() override {
        setConsole(&screen);
        setTextMode();
        mouseReset();
    }
    void TearDown() override { setConsole(nullptr); }

    std::string at(int column, int row, int length, int page = 0) const {
        return front.text(column, row, length, page);
    }
    uint8_t attributeAt(int column, int row, int page = 0) const {
        return front.attributeAt(column, row, page);
    }
    void queueKeys(std::initializer_list<KeyCode> keys) {
        for (KeyCode key : keys) front.queueKeyCode(key);
    }
    // Runs once the program has read everything queued before.
    void queueCheck(std::function<void()> check) {
        front.queueCall([check = std::move(check)](Console&) { check(); });
    }
    // Runs a page on the queued script, left with F1 unless the script leaves it.
    template <class Page>
    PageCode runPageScript(Page& page, bool leave) {
        if (leave) front.queueKeyCode(KEY_F1);
        const PageCode r = page.run();
        EXPECT_TRUE(front.scriptDone()) << "the page left before the script's end";
        return r;
    }

    // Fills page 0 with a pattern no box draws, so that a restore can be checked exactly.
    void fillPattern() { fillScreenPattern(screen); }
    bool pageEqualsPattern() const { return screenShowsPattern(screen); }

    Console screen;
    HeadlessFrontend front;
};

}  // namespace tb
