#include <gtest/gtest.h>

#include "core_fixture.h"

namespace tb {
namespace {

using TimerInterruptTest = SoundCoreTest;

constexpr uint64_t SECOND_NS = 1000000000;

// As start-up does it: the PIT at divisor 17045 (about 70 Hz) and timerInterrupt at vector 8.
void installTimer(Machine& machine, FarAddress previous) {
    previousTimerHandler = previous;
    machine.setVector(8, farAddressOf(timerInterrupt));
    outPort(0x43, 0x34);
    outPort(0x40, 0x95);
    outPort(0x40, 0x42);
}

TEST_F(TimerInterruptTest, DriverTicksOnFourOfFiveAndThePreviousHandlerGetsTheFifth) {
    installTimer(machine, machine.vector(8));
    const uint32_t biosBefore = machine.biosTicks();
    // Tick by tick: the first four go to the driver, the fifth to the PC's own handler.
    const uint64_t tickNs = Clock::tickTime(17045, Pit::CLOCK_HZ);
    std::vector<int> pattern;
    for (int i = 0; i < 10; ++i) {
        const int ticks = driver.count(DRV_TICK);
        const uint32_t bios = machine.biosTicks();
        machine.advance(tickNs);
        pattern.push_back(driver.count(DRV_TICK) > ticks ? 1 : machine.biosTicks() > bios ? 5 : 0);
    }
    EXPECT_EQ(pattern, (std::vector<int>{1, 1, 1, 1, 5, 1, 1, 1, 1, 5}));
    machine.advance(SECOND_NS - 10 * tickNs);
    // 70 interrupts in the first second: 56 for the driver, 14 chained, every one acknowledged.
    EXPECT_EQ(driver.count(DRV_TICK), 56);
    EXPECT_EQ(machine.biosTicks() - biosBefore, 14u);
    EXPECT_EQ(driver.calls.size(), 56u);
    EXPECT_EQ(machine.pic().inService(0), 0);
    EXPECT_LE(playerState.tickCounter, 4);
}

// Should start-up have kept no previous handler, the fifth tick is still acknowledged, or the
// timer would stay in service and stop.
TEST_F(TimerInterruptTest, WithoutAPreviousHandlerTheTimerKeepsRunning) {
    installTimer(machine, FarAddress{});
    machine.advance(SECOND_NS);
    EXPECT_EQ(driver.count(DRV_TICK), 56);
    machine.advance(SECOND_NS);
    EXPECT_EQ(driver.count(DRV_TICK), 112);
}

}  // namespace
}  // namespace tb
