// The manual and the real-time clock, and the processor lock between the program thread and
// the platform threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/machine/machine.h"
#include "platform/machine/ports.h"

namespace tb {
namespace {

constexpr uint64_t MS = 1000000;

TEST(ManualClock, RunsEventsInTimeOrderOnTheAdvancingThread) {
    Machine machine(ClockKind::Manual);
    std::string trace;
    auto self = std::this_thread::get_id();
    machine.schedule(30 * MS, [&] { trace += "c"; });
    machine.schedule(10 * MS, [&] {
        trace += "a";
        EXPECT_EQ(std::this_thread::get_id(), self);
        EXPECT_TRUE(machine.holdsProcessor());
        EXPECT_EQ(machine.now(), 10 * MS);
        // Falls inside the window being advanced, so it runs in the same call.
        machine.schedule(20 * MS, [&] { trace += "b"; });
    });
    machine.schedule(10 * MS, [&] { trace += "A"; });  // same time: in order of scheduling
    auto cancelled = machine.schedule(15 * MS, [&] { trace += "x"; });
    EXPECT_TRUE(machine.cancel(cancelled));
    EXPECT_FALSE(machine.cancel(cancelled));
    machine.advance(25 * MS);
    EXPECT_EQ(trace, "aAb");
    EXPECT_EQ(machine.now(), 25 * MS);
    machine.advance(5 * MS);
    EXPECT_EQ(trace, "aAbc");
}

TEST(ManualClock, TickTimesDoNotDrift) {
    // A 44100 Hz device stepping frame by frame lands exactly on whole seconds.
    EXPECT_EQ(Clock::tickTime(44100, 44100), 1000000000u);
    EXPECT_EQ(Clock::tickTime(44100 * 3600, 44100), 3600000000000u);
    EXPECT_EQ(Clock::tickTime(1, 44100), 22676u);  // rounded up: never early
    for (uint64_t tick : {1u, 7u, 1193181u, 1193182u, 123456789u})
        EXPECT_EQ(Clock::ticksAt(Clock::tickTime(tick, 1193182), 1193182), tick) << tick;

    Machine machine(ClockKind::Manual);
    uint64_t frames = 0;
    std::function<void()> step = [&] {
        ++frames;
        machine.scheduleTick((frames + 1) * 441, 44100, step);
    };
    machine.scheduleTick(441, 44100, step);
    machine.advance(60 * 1000 * MS);
    EXPECT_EQ(frames, 6000u);  // 100 a second for a minute, not one more or less
}

// Runs on the real-time clock's thread; the program thread must let go of the processor.
std::atomic<int> realTicks{0};
int ticksSeenByHandler = 0;  // plain on purpose: the processor lock must order it

TEST(RealTimeClock, TimerInterruptsReachTheProgramThroughTheProcessorLock) {
    realTicks = 0;
    ticksSeenByHandler = 0;
    Machine machine(ClockKind::RealTime);
    ProgramThread program(machine);
    setProtectedVector(8, farAddressOf(+[] {
                           ++ticksSeenByHandler;
                           realTicks.fetch_add(1);
                           endOfInterrupt(0);
                       }));
    outPort(0x43, 0x34);
    outPort(0x40, 0xA9);  // divisor 1193 = 1000 Hz
    outPort(0x40, 0x04);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (realTicks < 20 && std::chrono::steady_clock::now() < deadline) {
        ProcessorReleased waiting;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(realTicks, 20);
    // Held: nothing runs in between, so the program sees a steady value.
    int seen = ticksSeenByHandler;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticksSeenByHandler, seen);

    // Masked by the program, no tick gets through however long it waits; the timer's request
    // waits at the controller (its request register, read on port 0x20) and is taken, once,
    // when the program lets interrupts in again.
    cli();
    int before = realTicks;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((inPort(0x20) & 1) == 0 && std::chrono::steady_clock::now() < deadline) {
        ProcessorReleased waiting;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(inPort(0x20) & 1, 1) << "no timer request while masked";
    {
        ProcessorReleased waiting;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(realTicks, before);
    sti();
    EXPECT_EQ(realTicks, before + 1);
}

TEST(RealTimeClock, ProgramThatLetsGoOnlyForMomentsStillGetsInterrupted) {
    // Guards against the program taking the processor straight back after each short release
    // (file reads in a loop) and starving the timer.
    realTicks = 0;
    Machine machine(ClockKind::RealTime);
    ProgramThread program(machine);
    setProtectedVector(8, farAddressOf(+[] {
                           realTicks.fetch_add(1);
                           endOfInterrupt(0);
                       }));
    outPort(0x43, 0x34);
    outPort(0x40, 0xA9);  // 1000 Hz
    outPort(0x40, 0x04);
    // 2000 rounds of 200 us of work are 0.4 s at least: 400 ticks when the timer gets its
    // turn, so 20 leaves a wide margin for a slow machine. A starved timer gets a few.
    int rounds = 0;
    for (; rounds < 2000 && realTicks < 20; ++rounds) {
        { ProcessorReleased moment; }
        // Work with the processor held between the releases, as a loader does per block.
        auto busy = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (std::chrono::steady_clock::now() < busy) {
        }
    }
    EXPECT_GE(realTicks, 20) << "after " << rounds << " rounds";
}

TEST(RealTimeClock, EventsOfOtherThreadsAndProcessorReleasedNest) {
    Machine machine(ClockKind::RealTime);
    ProgramThread program(machine);
    std::atomic<bool> ran{false};
    int shared = 0;
    machine.schedule(machine.now() + MS, [&] {
        shared = 1;
        ran = true;
    });
    {
        ProcessorReleased outer;
        ProcessorReleased inner;  // nothing more to release
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ran && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(machine.holdsProcessor());
    EXPECT_EQ(shared, 1);
}

}  // namespace
}  // namespace tb
