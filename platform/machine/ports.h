// The PC's port numbers by name, and the port sequences every user of the chips writes the same
// way: the end of an interrupt, and programming or masking a DMA channel. The program, its driver
// services, the device models and the tests all say them through here.
#pragma once

#include <cstdint>

namespace tb {

// The two 8259 interrupt controllers: IRQ 0-7 on the master, 8-15 on the slave.
constexpr uint16_t PIC_MASTER_COMMAND = 0x20;
constexpr uint16_t PIC_MASTER_DATA = 0x21;  // the mask register
constexpr uint16_t PIC_SLAVE_COMMAND = 0xA0;
constexpr uint16_t PIC_SLAVE_DATA = 0xA1;
constexpr uint8_t PIC_END_OF_INTERRUPT = 0x20;  // OCW2, non-specific

// The 8253/8254 timer: channel 0 drives IRQ 0.
constexpr uint16_t PIT_CHANNEL0 = 0x40;
constexpr uint16_t PIT_CONTROL = 0x43;

// The two 8237 DMA controllers: channels 0-3 move bytes, 4-7 words (4 is the cascade).
constexpr uint16_t DMA1_MASK = 0x0A;
constexpr uint16_t DMA1_MODE = 0x0B;
constexpr uint16_t DMA1_CLEAR_FLIP_FLOP = 0x0C;
constexpr uint16_t DMA2_MASK = 0xD4;
constexpr uint16_t DMA2_MODE = 0xD6;
constexpr uint16_t DMA2_CLEAR_FLIP_FLOP = 0xD8;
// Page register of each channel 0-7; channel 4 (the cascade) has one too on an AT.
constexpr uint16_t DMA_PAGE_PORTS[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

// The current address register of channel 0-7 (the count register follows it).
constexpr uint16_t dmaAddressPort(int channel) {
    return static_cast<uint16_t>(channel < 4 ? channel * 2 : 0xC0 + (channel - 4) * 4);
}
constexpr uint16_t dmaCountPort(int channel) {
    return static_cast<uint16_t>(channel < 4 ? channel * 2 + 1 : 0xC2 + (channel - 4) * 4);
}

// Ends the interrupt of IRQ 0-15 at its controller, the slave first for IRQ 8-15.
void endOfInterrupt(int irq);

// Programs DMA channel 0-7 (not 4) for `bytes` bytes at `linear` with a mode byte whose channel
// bits are 0, and unmasks it. For a word channel the address and length are taken in words and
// the page's lowest bit is dropped, as the 8237 pair of a PC wants it.
void programDmaChannel(int channel, uint32_t linear, uint32_t bytes, uint8_t mode);
void maskDmaChannel(int channel);

}  // namespace tb
