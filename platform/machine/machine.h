// The PC the program runs on: the port bus with the timer, the interrupt controllers and the
// DMA controllers on it; the interrupt vectors and the interrupt flag; the processor lock; the
// clock; conventional memory and the 32-bit heap. See README.md for its clock and thread rules.
//
// Every test builds its own Machine; the free functions of pc.h act on the current one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/machine/clock.h"
#include "platform/machine/dma.h"
#include "platform/machine/inheriting_mutex.h"
#include "platform/machine/memory.h"
#include "platform/machine/pc.h"
#include "platform/machine/pic.h"
#include "platform/machine/pit.h"
#include "platform/machine/port_bus.h"

namespace tb {

class Machine {
  public:
    // The real-time clock starts its platform thread at once; the manual clock stands still
    // until advance() is called. The timer runs at the BIOS rate (about 18.2 Hz) from the start,
    // into the PC's own vector 8 handler.
    explicit Machine(ClockKind clock = ClockKind::Manual);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Port bus. Port handlers run with the processor held.
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    void claimPorts(uint16_t first, uint16_t last, PortRead read, PortWrite write);
    void releasePorts(uint16_t first, uint16_t last);
    // Sees every port write before the device does (a bus analyser); empty to remove it.
    void setPortWriteTap(PortWrite tap);

    // Interrupts. raiseIrq is an edge on the line: the request waits in the controller until
    // the flag, the masks and the lines in service let it through, then the vector's handler
    // runs on the thread that holds the processor. Any thread may call it.
    void raiseIrq(int irq);
    void cli();
    void sti();
    bool interruptFlag();
    FarAddress vector(uint8_t number);
    void setVector(uint8_t number, FarAddress handler);
    // Vector of an IRQ as the controllers are programmed now (8-15 and 0x70-0x77 by default).
    uint8_t irqVector(int irq);
    uint16_t dataSelector() const { return 0x00A7; }
    // Interrupts the PC's own timer handler has counted (the BIOS tick count).
    uint32_t biosTicks() const { return biosTicks_.load(std::memory_order_relaxed); }
    void countBiosTick() { biosTicks_.fetch_add(1, std::memory_order_relaxed); }

    // Devices.
    Pic& pic() { return pic_; }
    Pit& pit() { return pit_; }
    Dma& dma() { return dma_; }
    // The device side of DMA; see Dma::read and Dma::write. They take the processor.
    DmaTransfer dmaRead(int channel, void* dst, uint32_t bytes);
    DmaTransfer dmaWrite(int channel, const void* src, uint32_t bytes);

    // Clock. Events run with the processor held, on the real-time clock's thread or on the
    // thread that advances the manual clock.
    Clock& clock() { return clock_; }
    uint64_t now() const { return clock_.now(); }
    Clock::EventId schedule(uint64_t atNs, Clock::Event event) {
        return clock_.at(atNs, std::move(event));
    }
    Clock::EventId scheduleTick(uint64_t tick, uint64_t rateHz, Clock::Event event) {
        return clock_.atTick(tick, rateHz, std::move(event));
    }
    // Takes the processor, so once it returns the event has either run to its end or never
    // will: a device may cancel from its destructor on any thread.
    bool cancel(Clock::EventId id);
    void advance(uint64_t ns) { clock_.advance(ns); }

    // The program's hint that sound is about to start, or may start at any interrupt (a song
    // plays): a device that rests while all it plays is silence comes back to its full pace at
    // once. The device sets the handler (empty to remove it); the handler runs with the
    // processor held.
    void setSoundExpectedHandler(std::function<void()> handler);
    void expectSound();
    // A device at rest says that nothing needs the timer on time before untilNs (0: from now on
    // it does again): the timer holds its ticks back until then and raises them in turn, so the
    // machine wakes once a stretch instead of at every tick.
    void restUntil(uint64_t untilNs);
    // True while a device rests: nothing but the user's input will change what the program
    // shows soon, so a host frontend may wait longer for it.
    bool atRest() const { return atRest_.load(std::memory_order_relaxed); }

    // Memory.
    ConventionalMemory& conventionalMemory() { return conventional_; }
    Heap32& heap() { return heap_; }
    // Empty when the driver can have its memory; else the reason, for the user.
    std::string memoryFailure() const;

    // The processor lock. Prefer ProgramThread, ProcessorLock and ProcessorReleased.
    bool holdsProcessor() const { return holder_.load() == std::this_thread::get_id(); }
    void acquireProcessor();
    void releaseProcessor();
    // Releases the processor entirely, whatever the nesting; returns the depth to restore.
    int releaseProcessorFully();
    void reacquireProcessor(int depth);

  private:
    void service();
    void runEvent(const Clock::Event& event);

    InheritingMutex processor_;
    std::atomic<std::thread::id> holder_{};
    std::atomic<bool> atRest_{false};
    int depth_ = 0;                // written only by the holder
    std::atomic<int> waiting_{0};  // threads blocked on processor_
    bool interruptFlag_ = true;
    FarAddress vectors_[256];
    PortWrite writeTap_;
    std::function<void()> soundExpected_;
    std::atomic<uint32_t> biosTicks_{0};

    ConventionalMemory conventional_;
    Heap32 heap_;
    PortBus bus_;
    Pic pic_;
    Dma dma_;
    Clock clock_;
    Pit pit_;
};

// The machine the pc.h functions act on. On a platform thread running an event or a handler,
// that machine; elsewhere the one set last (or none: machine() then stops the program).
Machine& machine();
Machine* currentMachine();
void setCurrentMachine(Machine* machine);

// Holds the processor for the scope; nests on one thread.
class ProcessorLock {
  public:
    explicit ProcessorLock(Machine& machine) : machine_(machine) { machine_.acquireProcessor(); }
    ~ProcessorLock() { machine_.releaseProcessor(); }
    ProcessorLock(const ProcessorLock&) = delete;
    ProcessorLock& operator=(const ProcessorLock&) = delete;

  private:
    Machine& machine_;
};

// The program thread: makes the machine current and holds its processor for the scope, as the
// program does from start to end. Waits for input use ProcessorReleased (pc.h).
class ProgramThread {
  public:
    explicit ProgramThread(Machine& machine);
    ~ProgramThread();
    ProgramThread(const ProgramThread&) = delete;
    ProgramThread& operator=(const ProgramThread&) = delete;

  private:
    Machine& machine_;
    Machine* previous_;
};

}  // namespace tb
