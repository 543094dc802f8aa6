// The port bus, the interrupt controllers, the timer and delivery through the vectors.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/ports.h"

namespace tb {
namespace {

constexpr uint64_t SECOND = 1000000000;

// Handlers are plain far routines, as on the PC, so what they see lives in globals.
std::atomic<int> timerCalls{0};
std::vector<int> order;

void countingTimer() {
    timerCalls.fetch_add(1);
    endOfInterrupt(0);
}

void programTimer(uint16_t divisor) {
    outPort(0x43, 0x34);
    outPort(0x40, static_cast<uint8_t>(divisor));
    outPort(0x40, static_cast<uint8_t>(divisor >> 8));
}

class InterruptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        timerCalls = 0;
        order.clear();
    }
    Machine machine{ClockKind::Manual};
    ProgramThread program{machine};
};

TEST_F(InterruptTest, UnclaimedPortsReadFFAndIgnoreWrites) {
    outPort(0x300, 0x12);
    EXPECT_EQ(inPort(0x300), 0xFF);
    uint8_t latch = 0;
    machine.claimPorts(
        0x300, 0x301, [&](uint16_t port) { return static_cast<uint8_t>(latch + port - 0x300); },
        [&](uint16_t, uint8_t value) { latch = value; });
    outPort(0x301, 0x40);
    EXPECT_EQ(inPort(0x300), 0x40);
    EXPECT_EQ(inPort(0x301), 0x41);
    machine.releasePorts(0x300, 0x301);
    EXPECT_EQ(inPort(0x300), 0xFF);
}

TEST_F(InterruptTest, PowerOnStateAsTheBiosLeavesIt) {
    EXPECT_EQ(inPort(0x21), 0xFA);
    EXPECT_EQ(inPort(0xA1), 0xFF);
    EXPECT_EQ(machine.pit().divisor(), 65536u);
    EXPECT_TRUE(machine.interruptFlag());
    for (int irq = 0; irq < 16; ++irq)
        EXPECT_EQ(machine.irqVector(irq), irq < 8 ? 8 + irq : 0x70 + irq - 8) << "IRQ " << irq;
    // The BIOS timer at 65536 runs at 18.2 Hz: 18 ticks in a second.
    machine.advance(SECOND);
    EXPECT_EQ(machine.biosTicks(), 18u);
    EXPECT_EQ(machine.pic().inService(0), 0) << "the BIOS handler ends its interrupt";
    // Unexpected IRQs end at the BIOS's default handlers, which end them on both controllers.
    outPort(0x21, 0x00);
    outPort(0xA1, 0x00);
    for (int irq : {3, 5, 7, 9, 10, 15}) {
        machine.raiseIrq(irq);
        EXPECT_EQ(machine.pic().inService(0), 0) << "IRQ " << irq;
        EXPECT_EQ(machine.pic().inService(1), 0) << "IRQ " << irq;
        EXPECT_EQ(machine.pic().requests(irq / 8), 0) << "IRQ " << irq;
    }
}

TEST_F(InterruptTest, TimerAtDivisor17045Delivers70ASecondToTheInstalledVector) {
    setProtectedVector(8, farAddressOf(countingTimer));
    programTimer(17045);
    EXPECT_EQ(machine.pit().divisor(), 17045u);
    machine.advance(SECOND);
    EXPECT_EQ(timerCalls, 70);
    machine.advance(9 * SECOND);
    EXPECT_EQ(timerCalls, 700);  // no drift over ten seconds
    EXPECT_EQ(machine.biosTicks(), 0u);
}

TEST_F(InterruptTest, TicksHeldBackForARestComeOneByOneWhenItEnds) {
    setProtectedVector(8, farAddressOf(countingTimer));
    programTimer(17045);
    const auto ticksBy = [](uint64_t t) {
        return static_cast<int>(Clock::ticksAt(t, Pit::CLOCK_HZ) / 17045);
    };
    machine.advance(SECOND);
    ASSERT_EQ(timerCalls, 70);
    // Held to a moment: nothing before it, then every tick in turn, none merged.
    machine.restUntil(SECOND + SECOND / 2);
    machine.clock().advanceTo(SECOND + SECOND / 2 - 1);
    EXPECT_EQ(timerCalls, 70);
    machine.clock().advanceTo(SECOND + SECOND / 2);
    EXPECT_EQ(timerCalls, ticksBy(SECOND + SECOND / 2));
    // A hold ended early brings the ticks held so far at once, then they run on time again.
    machine.restUntil(3 * SECOND);
    machine.clock().advanceTo(2 * SECOND);
    EXPECT_EQ(timerCalls, ticksBy(SECOND + SECOND / 2));
    machine.restUntil(0);
    machine.advance(0);
    EXPECT_EQ(timerCalls, ticksBy(2 * SECOND));
    machine.clock().advanceTo(10 * SECOND);
    EXPECT_EQ(timerCalls, 700);
}

TEST_F(InterruptTest, NoTimerInterruptWhileTheFlagIsClearOrTheLineMasked) {
    setProtectedVector(8, farAddressOf(countingTimer));
    programTimer(17045);
    cli();
    machine.advance(SECOND);
    EXPECT_EQ(timerCalls, 0);
    EXPECT_EQ(machine.pic().requests(0) & 1, 1) << "the request waits in the controller";
    sti();  // missed ticks merge into the one waiting request
    EXPECT_EQ(timerCalls, 1);

    outPort(0x21, inPort(0x21) | 0x01);
    machine.advance(SECOND);
    EXPECT_EQ(timerCalls, 1);
    outPort(0x21, inPort(0x21) & 0xFE);
    EXPECT_EQ(timerCalls, 2);
    machine.advance(SECOND);
    EXPECT_EQ(timerCalls, 72);
}

TEST_F(InterruptTest, RequestRaisedWhileTheProgramHoldsTheProcessorWaitsForSti) {
    // Delivered at sti on the program's own thread, as the processor takes it after STI.
    setProtectedVector(0x0F, farAddressOf(+[] {
                           order.push_back(7);
                           endOfInterrupt(7);
                       }));
    outPort(0x21, inPort(0x21) & 0x7F);
    cli();
    machine.raiseIrq(7);
    EXPECT_TRUE(order.empty());
    sti();
    EXPECT_EQ(order, std::vector<int>{7});
}

TEST_F(InterruptTest, InServiceLineBlocksItselfAndLowerPrioritiesUntilEndOfInterrupt) {
    // A handler that forgets its end-of-interrupt: IRQ 5 stays in service.
    setProtectedVector(0x0D, farAddressOf(+[] { order.push_back(5); }));
    setProtectedVector(0x0F, farAddressOf(+[] {
                           order.push_back(7);
                           endOfInterrupt(7);
                       }));
    setProtectedVector(0x72, farAddressOf(+[] {
                           order.push_back(10);
                           endOfInterrupt(10);
                       }));
    outPort(0x21, 0x5B);  // 2, 5, 7 open
    outPort(0xA1, 0xFB);  // 10 open
    machine.raiseIrq(5);
    machine.raiseIrq(5);
    machine.raiseIrq(7);
    EXPECT_EQ(order, std::vector<int>{5});
    EXPECT_EQ(machine.pic().inService(0), 0x20);
    outPort(0x20, 0x0B);  // OCW3: read the in-service register
    EXPECT_EQ(inPort(0x20), 0x20);
    machine.raiseIrq(10);  // through the cascade on line 2, above 5 in priority
    EXPECT_EQ(order, (std::vector<int>{5, 10}));
    outPort(0x20, 0x20);  // ends 5; the second 5 and then 7 follow
    EXPECT_EQ(order, (std::vector<int>{5, 10, 5}));
    outPort(0x20, 0x20);
    EXPECT_EQ(order, (std::vector<int>{5, 10, 5, 7}));
    EXPECT_EQ(machine.pic().inService(0), 0);
    EXPECT_EQ(machine.pic().inService(1), 0);
}

TEST_F(InterruptTest, HandlerRunsWithTheFlagClearAndChainsToTheBiosHandler) {
    static FarAddress bios;
    bios = getProtectedVector(8);
    setProtectedVector(8, farAddressOf(+[] {
                           EXPECT_FALSE(tb::machine().interruptFlag());
                           timerCalls.fetch_add(1);
                           callFar(bios);
                       }));
    machine.advance(SECOND);
    EXPECT_EQ(timerCalls, 18);
    EXPECT_EQ(machine.biosTicks(), 18u);
    EXPECT_TRUE(machine.interruptFlag());
}

TEST_F(InterruptTest, ReinitialisedControllerDeliversAtItsNewBase) {
    setProtectedVector(0x50, farAddressOf(countingTimer));
    outPort(0x20, 0x11);  // ICW1: cascade, ICW4 follows
    outPort(0x21, 0x50);  // ICW2: vector base
    outPort(0x21, 0x04);  // ICW3
    outPort(0x21, 0x01);  // ICW4
    outPort(0x21, 0xFA);
    EXPECT_EQ(machine.irqVector(0), 0x50);
    machine.advance(SECOND);
    EXPECT_EQ(timerCalls, 18);
}

TEST_F(InterruptTest, TimerCounterReadsBackAndControlWordStopsCounting) {
    programTimer(1000);
    machine.advance(Clock::tickTime(250, Pit::CLOCK_HZ));
    outPort(0x43, 0x00);  // latch channel 0
    uint16_t count = inPort(0x40);
    count |= static_cast<uint16_t>(inPort(0x40) << 8);
    EXPECT_EQ(count, 750);
    uint64_t before = machine.pit().ticks();
    outPort(0x43, 0x34);  // counting stops until the new divisor is complete
    machine.advance(SECOND);
    EXPECT_EQ(machine.pit().ticks(), before);
    outPort(0x40, 0x00);
    outPort(0x40, 0x00);  // 0 counts as 65536
    EXPECT_EQ(machine.pit().divisor(), 65536u);
}

TEST(InterruptNoProgram, PcFunctionsActOnTheCurrentMachine) {
    Machine first, second;
    setCurrentMachine(&first);
    outPort(0x21, 0x12);
    setCurrentMachine(&second);
    outPort(0x21, 0x34);
    EXPECT_EQ(first.in(0x21), 0x12);
    EXPECT_EQ(second.in(0x21), 0x34);
    setCurrentMachine(nullptr);
}

}  // namespace
}  // namespace tb
