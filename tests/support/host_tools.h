// The host programs that end-to-end tests drive (tmux, Xvfb, xdotool, setxkbmap). A developer
// without one gets a skipped test; CI (CI=true) must have them all, so there a missing tool
// fails the test instead of leaving the run green.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace tb::test {

bool onPath(const std::string& program);
// The names of the tools not on the PATH, space-separated; empty when all are there.
std::string missingTools(std::initializer_list<const char*> tools);
// Whether this run is CI's, which must run every test it has.
bool onCi();

}  // namespace tb::test

// Skips (off CI) or fails (on CI) the test when one of the tools is missing.
#define TB_REQUIRE_TOOLS(...)                                                        \
    do {                                                                             \
        const std::string tbMissing = ::tb::test::missingTools({__VA_ARGS__});       \
        if (!tbMissing.empty()) {                                                    \
            if (::tb::test::onCi()) FAIL() << "CI must have " << tbMissing;          \
            GTEST_SKIP() << "needs " << tbMissing << " (scripts/setup installs it)"; \
        }                                                                            \
    } while (0)
