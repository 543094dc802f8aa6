/*
 * Models the registers of both controllers and moves blocks between a device's buffer and
 * conventional memory. Port writes set up a channel through writeRegister(); a device then calls
 * read() or write(), which share transfer(), and this steps the same current address and count
 * that port reads report. Address and count bytes pass in pairs, low then high, through one
 * flip-flop per controller, so a program has to reset it or keep the pairs whole. Terminal counts
 * collect in the status until it is read or cleared.
 */
#include "platform/machine/dma.h"

#include <algorithm>

#include "platform/machine/memory.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/ports.h"

namespace tb {

Dma::Dma(const ConventionalMemory& memory) : memory_(memory) {
    // The BIOS opens the cascade so that the first controller reaches the bus.
    controllers_[1].channels[0].masked = false;
    controllers_[1].channels[0].mode = 0xC0;
}

void Dma::attach(PortBus& bus) {
    bus.claim(
        0x00, 0x0F, [this](uint16_t port) { return readRegister(controllers_[0], port); },
        [this](uint16_t port, uint8_t value) { writeRegister(controllers_[0], port, value); });
    bus.claim(
        0xC0, 0xDF,
        [this](uint16_t port) -> uint8_t {
            if (port & 1) return 0xFF;
            // The second controller's registers lie two ports apart: port 0xD4 becomes register
            // 10, the single-channel mask.
            return readRegister(controllers_[1], (port - 0xC0) / 2);
        },
        [this](uint16_t port, uint8_t value) {
            if ((port & 1) == 0) writeRegister(controllers_[1], (port - 0xC0) / 2, value);
        });
    for (uint16_t port : DMA_PAGE_PORTS) {
        bus.claim(
            port, port, [this](uint16_t p) { return in(p); },
            [this](uint16_t p, uint8_t value) { out(p, value); });
    }
}

int Dma::pageChannel(uint16_t port) {
    for (int channel = 0; channel < 8; ++channel)
        if (DMA_PAGE_PORTS[channel] == port) return channel;
    return -1;
}

uint8_t Dma::in(uint16_t port) {
    int channel = pageChannel(port);
    if (channel < 0) return 0xFF;
    return controllers_[channel / 4].channels[channel % 4].page;
}

void Dma::out(uint16_t port, uint8_t value) {
    int channel = pageChannel(port);
    if (channel >= 0) controllers_[channel / 4].channels[channel % 4].page = value;
}

DmaChannel Dma::channel(int number) const {
    if (number < 0 || number > 7) return {};
    return controllers_[number / 4].channels[number % 4];
}

uint8_t Dma::readRegister(Controller& controller, int reg) {
    if (reg < 8) {
        // Even registers are addresses and odd ones counts, so register 5 is the count of channel
        // 2.
        DmaChannel& channel = controller.channels[reg / 2];
        uint16_t value = (reg & 1) ? channel.currentCount : channel.currentAddress;
        uint8_t byte =
            controller.flipFlop ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
        controller.flipFlop = !controller.flipFlop;
        return byte;
    }
    switch (reg) {
        case 8: {  // status: reading clears the terminal-count bits
            uint8_t status = controller.status;
            controller.status = 0;
            return status;
        }
        case 15: {
            uint8_t masks = 0xF0;
            for (int i = 0; i < 4; ++i)
                if (controller.channels[i].masked) masks |= static_cast<uint8_t>(1u << i);
            return masks;
        }
        default:
            return 0xFF;
    }
}

void Dma::writeRegister(Controller& controller, int reg, uint8_t value) {
    if (reg < 8) {
        DmaChannel& channel = controller.channels[reg / 2];
        uint16_t& base = (reg & 1) ? channel.baseCount : channel.baseAddress;
        uint16_t& current = (reg & 1) ? channel.currentCount : channel.currentAddress;
        if (controller.flipFlop)
            base = static_cast<uint16_t>((base & 0x00FF) | value << 8);
        else
            base = static_cast<uint16_t>((base & 0xFF00) | value);
        // The current value follows after either byte, not just the second: writing 0x34 then 0x12
        // over 0xFFFF gives 0xFF34, then 0x1234.
        current = base;
        controller.flipFlop = !controller.flipFlop;
        return;
    }
    switch (reg) {
        case 8:
            controller.command = value;
            break;
        case 10:
            // Bits 0-1 pick the channel and bit 2 is its new mask: 5 masks channel 1, 1 unmasks
            // it.
            controller.channels[value & 3].masked = value & 4;
            break;
        case 11:
            controller.channels[value & 3].mode = value;
            break;
        case 12:
            controller.flipFlop = false;
            break;
        case 13:  // master clear
            controller.flipFlop = false;
            controller.status = 0;
            controller.command = 0;
            // Addresses, counts and modes stay as they were.
            for (auto& channel : controller.channels) channel.masked = true;
            break;
        case 14:
            for (auto& channel : controller.channels) channel.masked = false;
            break;
        case 15:
            for (int i = 0; i < 4; ++i) controller.channels[i].masked = value & (1u << i);
            break;
        default:  // 9, the request register: software requests have no device to serve
            break;
    }
}

DmaTransfer Dma::read(int number, void* dst, uint32_t bytes) {
    return transfer(number, static_cast<uint8_t*>(dst), bytes, false);
}

DmaTransfer Dma::write(int number, const void* src, uint32_t bytes) {
    // The const can be cast away because transfer() just reads from the buffer when toMemory is
    // true.
    return transfer(number, const_cast<uint8_t*>(static_cast<const uint8_t*>(src)), bytes, true);
}

DmaTransfer Dma::transfer(int number, uint8_t* buffer, uint32_t bytes, bool toMemory) {
    DmaTransfer result;
    if (number < 0 || number > 7 || number == 4) return result;
    Controller& controller = controllers_[number / 4];
    DmaChannel& channel = controller.channels[number % 4];
    if (channel.masked || (number < 4 && controllers_[1].channels[0].masked)) return result;
    if (channel.transferType() != (toMemory ? DMA_TO_MEMORY : DMA_FROM_MEMORY)) return result;

    const bool words = number >= 4;
    const uint32_t unit = words ? 2 : 1;
    // An odd last byte on a word channel is left out: 5 bytes make 2 units.
    uint32_t units = bytes / unit;
    uint32_t moved = 0;
    while (moved < units) {
        // The count register holds one less than the units left, so 0 means one and 0xFFFF means
        // 65536.
        uint32_t remaining = uint32_t{channel.currentCount} + 1;
        uint32_t address = channel.currentAddress;
        // Incrementing runs go as far as the address can before it wraps inside its page;
        // decrementing ones go unit by unit.
        uint32_t run =
            channel.decrement() ? 1 : std::min({units - moved, remaining, 0x10000 - address});
        // On word channels the address counts words and supplies bits 1-16, so bit 0 of the page
        // is ignored: page 3 with address 0x8000 is 0x30000.
        uint32_t linear = words ? (uint32_t{channel.page} & 0xFE) << 16 | address << 1
                                : uint32_t{channel.page} << 16 | address;
        uint8_t* at = buffer + moved * unit;
        if (toMemory)
            memory_.copyIn(linear, at, run * unit);
        else
            memory_.copyOut(linear, at, run * unit);
        moved += run;
        // The cast wraps the address inside the page, which a transfer does not change: from
        // 0xFFF0 a run of 16 ends at 0, and decrementing from 0 gives 0xFFFF.
        channel.currentAddress =
            static_cast<uint16_t>(channel.decrement() ? address - run : address + run);
        if (run < remaining) {
            channel.currentCount = static_cast<uint16_t>(channel.currentCount - run);
            continue;
        }
        result.terminalCount = true;
        controller.status |= static_cast<uint8_t>(1u << (number % 4));
        if (channel.autoInit()) {
            // The loop goes on after a reload, so one request can pass the terminal count several
            // times: with a base count of 3, 10 units move as 4, 4 and 2 and leave a current count
            // of 1.
            channel.currentAddress = channel.baseAddress;
            channel.currentCount = channel.baseCount;
            continue;
        }
        // 0xFFFF is the count stepped once below 0. When the request was longer, result.bytes
        // tells how much of it moved.
        channel.currentCount = 0xFFFF;
        channel.masked = true;
        break;
    }
    result.bytes = moved * unit;
    return result;
}

}  // namespace tb
