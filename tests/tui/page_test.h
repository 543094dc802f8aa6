// The fixture of every page test: a console of its own with the headless frontend, and the
// program's global state as start-up leaves it, before the test and again after it.
#pragma once

#include "tests/support/program_state.h"
#include "tests/tui/tui_fixture.h"

namespace tb {

class PageTest : public TuiTest {
  protected:
    using TuiTest::TuiTest;

    void SetUp() override {
        TuiTest::SetUp();
        test::resetProgramState();
    }
    void TearDown() override {
        test::resetProgramState();
        TuiTest::TearDown();
    }
};

}  // namespace tb
