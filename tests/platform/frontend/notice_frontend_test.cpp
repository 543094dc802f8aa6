#include "platform/frontend/notice_frontend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/console/console.h"

namespace tb {
namespace {

// Keeps the bottom line as it was shown at each pump.
class ShownFrontend : public Frontend {
  public:
    std::string bottom;
    uint8_t attribute = 0;
    int pumps = 0;
    void pump(Console& console, bool) override {
        bottom.clear();
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            bottom += static_cast<char>(*console.cell(0, column, SCREEN_ROWS - 1));
        attribute = console.cell(0, 0, SCREEN_ROWS - 1)[1];
        ++pumps;
    }
};

TEST(NoticeFrontend, ShowsTheNoticeOverTheBottomLineForItsTimeAndGivesThePageItsLineBack) {
    Console console;
    const std::string page = "  F5=SEQ | F6=BPM";
    for (size_t i = 0; i < page.size(); ++i) {
        console.cell(0, static_cast<int>(i), SCREEN_ROWS - 1)[0] = static_cast<uint8_t>(page[i]);
        console.cell(0, static_cast<int>(i), SCREEN_ROWS - 1)[1] = 0x07;
    }
    ShownFrontend shown;
    NoticeFrontend notices(shown);
    int looks = 0;
    notices.setBeforePump([&] {
        if (++looks == 2)
            notices.show("Sound buffer 128 frames: the system was too slow",
                         std::chrono::milliseconds(300));
    });
    notices.pump(console, false);
    EXPECT_EQ(shown.bottom.substr(0, page.size()), page);
    // The hook runs first, so the notice shows in the same pump.
    notices.pump(console, false);
    EXPECT_EQ(shown.bottom.substr(0, 49), "Sound buffer 128 frames: the system was too slow ");
    EXPECT_EQ(shown.attribute, 0x4F);
    // The program's own text memory still holds the page's line.
    EXPECT_EQ(*console.cell(0, 0, SCREEN_ROWS - 1), ' ');
    EXPECT_EQ(*console.cell(0, 2, SCREEN_ROWS - 1), 'F');
    EXPECT_EQ(console.cell(0, 0, SCREEN_ROWS - 1)[1], 0x07);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown.bottom.rfind("Sound", 0) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        notices.pump(console, false);
    }
    EXPECT_EQ(shown.bottom.substr(0, page.size()), page);
    EXPECT_EQ(shown.attribute, 0x07);
}

// A MIDI note ends the wait of the frontend beneath, which the program reaches only through this
// one.
TEST(NoticeFrontend, PassesAWakeUpOnToTheFrontendBeneath) {
    struct Woken : ShownFrontend {
        int wakes = 0;
        void wake() override { ++wakes; }
    } beneath;
    NoticeFrontend notices(beneath);
    Console console;
    console.setFrontend(&notices);
    console.notes().push({60, 100, std::chrono::steady_clock::now()});
    EXPECT_EQ(beneath.wakes, 1);
    console.setFrontend(nullptr);
}

}  // namespace
}  // namespace tb
