#include "platform/frontend/input_queue.h"

#include <gtest/gtest.h>

#include "platform/console/frontend.h"

namespace tb {
namespace {

// A frontend whose host input all arrived at once, before the program looked.
class BurstFrontend : public Frontend {
  public:
    InputQueue queue;
    void pump(Console& console, bool) override { queue.deliver(console, InputQueue::Clock::now()); }
};

TEST(InputQueue, APressAndReleaseInOneReadAreBothSeenByTheClickLoop) {
    Console console;
    BurstFrontend frontend;
    console.setFrontend(&frontend);
    console.setMouseAvailable(true);
    console.mouseReset();
    using E = InputEvent;
    frontend.queue.push({E::Mouse, 0, 7, 3, 1});
    frontend.queue.push({E::Mouse, 0, 9, 3, 1});  // moved while held
    frontend.queue.push({E::Mouse, 0, 9, 3, 0});
    frontend.queue.push({E::Key, 0x1E61, 0, 0, 0});

    EXPECT_FALSE(console.keyWaiting()) << "the key waits behind the click";
    ASSERT_EQ(console.mouseButtons(), 1);
    EXPECT_EQ(console.mouseColumn(), 7) << "the press position, not where it moved to";
    EXPECT_EQ(console.mouseRow(), 3);
    EXPECT_EQ(console.mouseButtons(), 0);
    EXPECT_EQ(console.mouseColumn(), 9);
    EXPECT_TRUE(console.keyWaiting());
    EXPECT_EQ(console.readKeyCode(), 'a');
    EXPECT_TRUE(frontend.queue.empty());
    console.setFrontend(nullptr);
}

// The window and terminal pumps hand input over before and after drawing the screen; a draw
// that takes longer than the hold (a loaded machine) must not let a release overtake its press
// within the same look.
class SlowDrawFrontend : public Frontend {
  public:
    InputQueue queue;
    InputQueue::Clock::time_point now = InputQueue::Clock::now();
    void pump(Console& console, bool) override {
        queue.deliver(console, now);
        now += std::chrono::milliseconds(400);
        queue.deliver(console, now);
    }
};

TEST(InputQueue, APressOutlastsASlowDrawUntilTheProgramLooksAgain) {
    Console console;
    SlowDrawFrontend frontend;
    console.setFrontend(&frontend);
    console.setMouseAvailable(true);
    console.mouseReset();
    frontend.queue.push({InputEvent::Mouse, 0, 12, 5, 1});
    frontend.queue.push({InputEvent::Mouse, 0, 12, 5, 0});
    console.keyWaiting();
    EXPECT_EQ(console.mouseButtons(), 1);
    EXPECT_EQ(console.mouseButtons(), 0);
    // A change the program never reads still passes once the hold is over, at its next look.
    frontend.queue.push({InputEvent::Mouse, 0, 3, 4, 2});
    frontend.queue.push({InputEvent::Mouse, 0, 3, 4, 0});
    for (int look = 0; look < 3; ++look) console.keyWaiting();
    EXPECT_TRUE(frontend.queue.empty());
    EXPECT_EQ(console.mouseButtons(), 0);
    console.setFrontend(nullptr);
}

TEST(InputQueue, KeysPassAtOnceInTheirOrder) {
    Console console;
    InputQueue queue;
    queue.push({InputEvent::Key, 0x3B00, 0, 0, 0});
    queue.push({InputEvent::Key, 0x1C0D, 0, 0, 0});
    EXPECT_TRUE(queue.deliver(console, InputQueue::Clock::now()));
    EXPECT_EQ(console.bufferedKeys(), (std::deque<uint16_t>{0x3B00, 0x1C0D}));
    EXPECT_FALSE(queue.deliver(console, InputQueue::Clock::now()));
}

}  // namespace
}  // namespace tb
