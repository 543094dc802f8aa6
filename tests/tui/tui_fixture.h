// A console of its own with the headless frontend for every test, made current.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/console/console.h"
#include "platform/frontend/headless.h"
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
    // Fills page 0 with a pattern no box draws, so that a restore can be checked exactly.
    void fillPattern() { fillScreenPattern(screen); }
    bool pageEqualsPattern() const { return screenShowsPattern(screen); }

    Console screen;
    HeadlessFrontend front;
};

}  // namespace tb
