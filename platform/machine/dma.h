// The two 8237 DMA controllers of an AT with their page registers: channels 0-3 move bytes
// (ports 0x00-0x0F), channels 4-7 move words (ports 0xC0-0xDE, even ports), channel 4 is the
// cascade that carries the first controller. A device moves data through dmaRead/dmaWrite,
// which advance the current address and count as the hardware would.
#pragma once

#include <cstdint>

namespace tb {

class PortBus;
class ConventionalMemory;

struct DmaChannel {
    uint16_t baseAddress = 0;
    uint16_t currentAddress = 0;
    uint16_t baseCount = 0;
    uint16_t currentCount = 0;
    uint8_t page = 0;
    uint8_t mode = 0;  // as written to the mode register, channel bits included
    bool masked = true;

    int transferType() const { return (mode >> 2) & 3; }  // 1 = to memory, 2 = from memory
    bool autoInit() const { return mode & 0x10; }
    bool decrement() const { return mode & 0x20; }
};

enum : int {
    DMA_VERIFY = 0,
    DMA_TO_MEMORY = 1,    // a device writes memory (recording)
    DMA_FROM_MEMORY = 2,  // a device reads memory (playback)
};

struct DmaTransfer {
    uint32_t bytes = 0;          // moved
    bool terminalCount = false;  // the count ran out (and reloaded, with auto-init) on the way
};

class Dma {
  public:
    explicit Dma(const ConventionalMemory& memory);
    void attach(PortBus& bus);

    DmaChannel channel(int number) const;
    // Status register bits: terminal count reached (0-3) per channel of a controller, as the
    // next status read would report them.
    uint8_t terminalCounts(int controller) const { return controllers_[controller].status; }

    // Moves up to `bytes` from memory to dst (channels 4-7: whole words). Nothing moves when
    // the channel is masked (or, for 0-3, the cascade channel 4 is), or its mode is not a
    // transfer from memory. Addresses where no memory exists read as 0. Without auto-init
    // the transfer stops at terminal count and the channel masks itself.
    DmaTransfer read(int number, void* dst, uint32_t bytes);
    // The same towards memory; bytes for addresses without memory are dropped.
    DmaTransfer write(int number, const void* src, uint32_t bytes);

    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);

  private:
    struct Controller {
        DmaChannel channels[4];
        bool flipFlop = false;  // false: the next byte is the low one
        uint8_t status = 0;
        uint8_t command = 0;
    };

    DmaTransfer transfer(int number, uint8_t* buffer, uint32_t bytes, bool toMemory);
    uint8_t readRegister(Controller& controller, int reg);
    void writeRegister(Controller& controller, int reg, uint8_t value);
    static int pageChannel(uint16_t port);

    const ConventionalMemory& memory_;
    Controller controllers_[2];
};

}  // namespace tb
