/*
 * Joins the clock, interrupt controller, timer, DMA, ports and vectors into one machine, and puts
 * the PC-style free functions on top of it. One recursive processor lock covers program code,
 * events and interrupt handlers, so they take turns as on a single processor. raiseIrq(), a port
 * write and sti() end in service(), which calls handlers on that same thread. The free functions
 * find their machine through currentMachine(): the one whose event or handler this thread is
 * running, else the global one.
 */
#include "platform/machine/machine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/machine/ports.h"

namespace tb {

namespace {

std::atomic<Machine*> current{nullptr};
// The machine whose event or handler this platform thread is running.
thread_local Machine* runningOn = nullptr;

// The PC's own handlers, which the vectors hold until the program replaces them.
void biosTimer() {
    machine().countBiosTick();
    endOfInterrupt(0);
}

// A FarRoutine is called without arguments, so each line needs a handler of its own that knows
// which interrupt to end.
template <int IRQ>
void biosUnexpectedIrq() {
    endOfInterrupt(IRQ);
}

void biosIgnore() {}

// IRQ 0-7 get vectors 0x08-0x0F and IRQ 8-15 get 0x70-0x77; IRQ 10, for one, lands at 0x72.
template <int... IRQ>
void installIrqDefaults(FarAddress* vectors, std::integer_sequence<int, IRQ...>) {
    FarRoutine handlers[] = {biosUnexpectedIrq<IRQ>...};
    for (int irq = 0; irq < 16; ++irq)
        vectors[irq < 8 ? 0x08 + irq : 0x70 + irq - 8] = farAddressOf(handlers[irq]);
}

}  // namespace

Machine::Machine(ClockKind clock)
    : dma_(conventional_),
      clock_(clock, [this](const Clock::Event& event) { runEvent(event); }),
      pit_(clock_, [this] { raiseIrq(0); }) {
    // The general handler goes in first, since the next two steps overwrite some of its entries;
    // the timer's, last, replaces the default for IRQ 0.
    for (auto& entry : vectors_) entry = farAddressOf(biosIgnore);
    installIrqDefaults(vectors_, std::make_integer_sequence<int, 16>{});
    vectors_[0x08] = farAddressOf(biosTimer);
    pic_.attach(bus_);
    dma_.attach(bus_);
    pit_.attach(bus_);
    ProcessorLock hold(*this);
    pit_.powerOn();
}

Machine::~Machine() {
    // Nothing of this machine may run after this point, and the clock thread may be waiting
    // for the processor.
    if (holdsProcessor()) releaseProcessorFully();
    clock_.stop();
    Machine* self = this;
    // Clears the global pointer only if it still names this machine; another may have become
    // current since.
    current.compare_exchange_strong(self, nullptr);
}

// Taking the processor again on the thread that holds it just raises depth_, so each call needs
// its own releaseProcessor().
void Machine::acquireProcessor() {
    if (holdsProcessor()) {
        ++depth_;
        return;
    }
    // Uncontended (every event of a render): no need to count this thread among the waiters.
    if (!processor_.try_lock()) {
        waiting_.fetch_add(1);
        processor_.lock();
        waiting_.fetch_sub(1);
    }
    holder_.store(std::this_thread::get_id());
    depth_ = 1;
}

void Machine::releaseProcessor() {
    if (!holdsProcessor()) return;
    if (--depth_ > 0) return;
    // Cleared before the unlock: afterwards it could wipe out the id the next holder has just
    // stored.
    holder_.store(std::thread::id{});
    processor_.unlock();
}

// Returns the nesting depth for reacquireProcessor() to restore, so a thread three levels deep
// lets go once and comes back at 3. 0 means it did not hold the processor.
int Machine::releaseProcessorFully() {
    if (!holdsProcessor()) return 0;
    int depth = depth_;
    depth_ = 0;
    holder_.store(std::thread::id{});
    processor_.unlock();
    return depth;
}

void Machine::reacquireProcessor(int depth) {
    if (depth <= 0) return;
    // A mutex does not queue its waiters: a program that lets go for a moment only (a short
    // file read) would take the processor straight back and starve the interrupts. Let a
    // waiting platform thread in first, for a bounded time.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (waiting_.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // This wait is not counted in waiting_, so threads coming back here do not hold each other up
    // in the loop above.
    processor_.lock();
    holder_.store(std::this_thread::get_id());
    depth_ = depth;
}

void Machine::runEvent(const Clock::Event& event) {
    ProcessorLock hold(*this);
    Machine* outer = runningOn;
    // The former value is put back afterwards, since an event may be run from inside code that
    // already runs on a machine.
    runningOn = this;
    event();
    runningOn = outer;
}

uint8_t Machine::in(uint16_t port) {
    ProcessorLock hold(*this);
    return bus_.in(port);
}

void Machine::out(uint16_t port, uint8_t value) {
    ProcessorLock hold(*this);
    if (writeTap_) writeTap_(port, value);
    bus_.out(port, value);
    // A new mask or an end-of-interrupt may let a waiting request through.
    service();
}

void Machine::claimPorts(uint16_t first, uint16_t last, PortRead read, PortWrite write) {
    ProcessorLock hold(*this);
    bus_.claim(first, last, std::move(read), std::move(write));
}

void Machine::releasePorts(uint16_t first, uint16_t last) {
    ProcessorLock hold(*this);
    bus_.release(first, last);
}

void Machine::setPortWriteTap(PortWrite tap) {
    ProcessorLock hold(*this);
    writeTap_ = std::move(tap);
}

void Machine::setSoundExpectedHandler(std::function<void()> handler) {
    ProcessorLock hold(*this);
    soundExpected_ = std::move(handler);
}

void Machine::expectSound() {
    ProcessorLock hold(*this);
    if (soundExpected_) soundExpected_();
}

void Machine::restUntil(uint64_t untilNs) {
    ProcessorLock hold(*this);
    pit_.holdUntil(untilNs);
    atRest_.store(untilNs != 0, std::memory_order_relaxed);
}

// With the interrupt flag set and the request deliverable, the handler has run on this thread by
// the time this returns; otherwise the request waits for a later service().
void Machine::raiseIrq(int irq) {
    ProcessorLock hold(*this);
    pic_.raise(irq);
    service();
}

void Machine::cli() {
    ProcessorLock hold(*this);
    interruptFlag_ = false;
}

void Machine::sti() {
    ProcessorLock hold(*this);
    interruptFlag_ = true;
    service();
}

bool Machine::interruptFlag() {
    ProcessorLock hold(*this);
    return interruptFlag_;
}

// The processor's side of an interrupt: taken only with the flag set; the handler runs with
// the flag clear, and the flag comes back set as the return from the interrupt restores it.
void Machine::service() {
    // Needs the processor held. A request raised inside a handler finds the flag clear and is
    // picked up by this loop after the return, so handlers nest only when one sets the flag itself
    // with sti().
    while (interruptFlag_ && pic_.deliverable()) {
        int number = pic_.acknowledge();
        if (number < 0) break;
        interruptFlag_ = false;
        Machine* outer = runningOn;
        runningOn = this;
        callFar(vectors_[number]);
        runningOn = outer;
        interruptFlag_ = true;
    }
}

FarAddress Machine::vector(uint8_t number) {
    ProcessorLock hold(*this);
    return vectors_[number];
}

void Machine::setVector(uint8_t number, FarAddress handler) {
    ProcessorLock hold(*this);
    vectors_[number] = handler;
}

uint8_t Machine::irqVector(int irq) {
    ProcessorLock hold(*this);
    // Follows the base the controller holds now: with 0x70 for the second one, IRQ 10 gives 0x72.
    return static_cast<uint8_t>(pic_.vectorBase(irq / 8) + irq % 8);
}

bool Machine::cancel(Clock::EventId id) {
    ProcessorLock hold(*this);
    // On the real-time clock events run with the processor held, so while this thread holds it
    // none is half done on another: the event is still queued or has finished.
    return clock_.cancel(id);
}

DmaTransfer Machine::dmaRead(int channel, void* dst, uint32_t bytes) {
    ProcessorLock hold(*this);
    return dma_.read(channel, dst, bytes);
}

DmaTransfer Machine::dmaWrite(int channel, const void* src, uint32_t bytes) {
    ProcessorLock hold(*this);
    return dma_.write(channel, src, bytes);
}

std::string Machine::memoryFailure() const {
    if (!conventional_.mapped()) return conventional_.failure();
    if (!heap_.mapped()) return heap_.failure();
    return {};
}

Machine* currentMachine() {
    if (runningOn != nullptr) return runningOn;
    return current.load();
}

Machine& machine() {
    Machine* found = currentMachine();
    if (found == nullptr) {
        std::fprintf(stderr,
                     "tonebird: no machine is current (build a tb::Machine and make it "
                     "current with setCurrentMachine or ProgramThread)\n");
        std::abort();
    }
    return *found;
}

void setCurrentMachine(Machine* machine) {
    current.store(machine);
}

ProgramThread::ProgramThread(Machine& machine) : machine_(machine), previous_(current.load()) {
    setCurrentMachine(&machine_);
    machine_.acquireProcessor();
}

ProgramThread::~ProgramThread() {
    machine_.releaseProcessor();
    setCurrentMachine(previous_);
}

// pc.h

FarAddress farAddressOf(FarRoutine routine) {
    auto linear = reinterpret_cast<uintptr_t>(routine);
    // Splits the address into its low 32 bits and bits 32-47: 0x555512345678 becomes 0x12345678
    // and 0x5555. Higher bits are lost.
    return {static_cast<uint32_t>(linear), static_cast<uint16_t>(linear >> 32)};
}

FarRoutine farRoutineAt(FarAddress address) {
    return reinterpret_cast<FarRoutine>(static_cast<uintptr_t>(address.linear()));
}

uint8_t inPort(uint16_t port) {
    return machine().in(port);
}
void outPort(uint16_t port, uint8_t value) {
    machine().out(port, value);
}
void expectSound() {
    // Does nothing without a machine, where machine() would abort; machineAtRest() likewise
    // answers false.
    if (Machine* m = currentMachine()) m->expectSound();
}
bool machineAtRest() {
    const Machine* m = currentMachine();
    return m != nullptr && m->atRest();
}
void cli() {
    machine().cli();
}
void sti() {
    machine().sti();
}

FarAddress getProtectedVector(uint8_t vector) {
    return machine().vector(vector);
}
void setProtectedVector(uint8_t vector, FarAddress handler) {
    machine().setVector(vector, handler);
}

void callFar(FarAddress routine) {
    // A null vector is a jump to address 0; here it is nothing at all.
    if (FarRoutine target = farRoutineAt(routine)) target();
}

uint16_t programDataSelector() {
    return machine().dataSelector();
}

bool dosAllocate(uint16_t paragraphs, uint16_t& segment, uint16_t& selector) {
    return machine().conventionalMemory().allocate(paragraphs, segment, selector);
}

bool dosFree(uint16_t selector) {
    return machine().conventionalMemory().free(selector);
}

void* heapAllocate(uint32_t size) {
    return machine().heap().allocate(size);
}
void* heapAllocatePages(uint32_t size) {
    return machine().heap().allocatePages(size);
}
void heapFree(void* block) {
    machine().heap().free(block);
}
bool heapProtect(void* start, uint32_t length, PageAccess access) {
    return machine().heap().protect(start, length, access);
}
std::string memoryFailure() {
    return machine().memoryFailure();
}

uint32_t address32(const void* pointer) {
    auto linear = reinterpret_cast<uintptr_t>(pointer);
    // An address past 4 GB gives 0 instead of its low half, which would name some other place:
    // 0x100001000 gives 0, not 0x1000.
    return linear >> 32 ? 0 : static_cast<uint32_t>(linear);
}

void* pointerAt(uint32_t address) {
    return reinterpret_cast<void*>(uintptr_t{address});
}

ProcessorReleased::ProcessorReleased() : released_(false) {
    machine_ = currentMachine();
    // A thread that does not hold the processor, or has no machine, is left alone, and the
    // destructor then takes nothing back.
    if (machine_ != nullptr && machine_->holdsProcessor()) {
        depth_ = machine_->releaseProcessorFully();
        released_ = true;
    }
}

ProcessorReleased::~ProcessorReleased() {
    if (released_) machine_->reacquireProcessor(depth_);
}

}  // namespace tb
