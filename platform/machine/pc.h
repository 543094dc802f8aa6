// What the program and its driver services see of the PC: ports, the interrupt flag, the
// protected-mode interrupt vectors, DPMI memory and the 32-bit heap. Every call goes to the
// current machine (see machine.h); tests build their own machine and make it current.
#pragma once

#include <cstdint>
#include <string>

namespace tb {

class Machine;

enum class PageAccess { ReadWrite, ReadExecute };

// What an interrupt vector and a far call lead to.
using FarRoutine = void (*)();

// A far address is a 48-bit linear address: offset = its low 32 bits, selector = the next 16.
struct FarAddress {
    uint32_t offset = 0;
    uint16_t selector = 0;

    uint64_t linear() const { return (static_cast<uint64_t>(selector) << 32) | offset; }
    bool operator==(const FarAddress&) const = default;
};

FarAddress farAddressOf(FarRoutine routine);
FarRoutine farRoutineAt(FarAddress address);

uint8_t inPort(uint16_t port);
void outPort(uint16_t port, uint8_t value);

// A hint for the host, before the program starts a sound or a song: the card may rest while it
// plays nothing but silence, and this brings it back to its full pace at once. Without a
// current machine it does nothing.
void expectSound();
// True while the current machine's sound rests (nothing plays); false without a machine.
bool machineAtRest();

// The interrupt flag that delivery honours.
void cli();
void sti();

// DPMI 0x0204 / 0x0205.
FarAddress getProtectedVector(uint8_t vector);
void setProtectedVector(uint8_t vector, FarAddress handler);
// A far call to a handler, as an interrupt handler chains to the one it replaced.
void callFar(FarAddress routine);

// The program's data segment selector, handed to the driver.
uint16_t programDataSelector();

// DPMI 0x0100 / 0x0101: conventional memory whose linear address is segment * 16.
bool dosAllocate(uint16_t paragraphs, uint16_t& segment, uint16_t& selector);
bool dosFree(uint16_t selector);

// The heap below 4 GiB that the driver image, its blocks and the sample blocks come from;
// nullptr when it cannot give the block.
void* heapAllocate(uint32_t size);
// Whole pages, page aligned, for a block whose pages the caller protects with heapProtect (the
// driver image); heapFree makes them read+write again.
void* heapAllocatePages(uint32_t size);
void heapFree(void* block);
// Sets the access of whole pages inside one block from heapAllocatePages; false for a range
// that is not page aligned or not inside such a block, or when the host refuses.
bool heapProtect(void* start, uint32_t length, PageAccess access);
// Empty when the memory the driver needs is there; else the reason, for the user.
std::string memoryFailure();
// A heap or conventional-memory pointer as the 32-bit address the driver interface carries
// (0 for a pointer above 4 GiB, which no such block has).
uint32_t address32(const void* pointer);
void* pointerAt(uint32_t address);

// While one of these lives, the program thread lets go of the processor so that interrupts can
// be delivered: around waits for input and blocking file reads. Nesting is allowed.
class ProcessorReleased {
  public:
    ProcessorReleased();
    ~ProcessorReleased();
    ProcessorReleased(const ProcessorReleased&) = delete;
    ProcessorReleased& operator=(const ProcessorReleased&) = delete;

  private:
    bool released_;
    Machine* machine_ = nullptr;
    int depth_ = 0;
};

}  // namespace tb
