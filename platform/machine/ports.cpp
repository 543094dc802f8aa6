/*
 * Carries out interrupt and DMA requests as ordered byte writes through outPort, words going low
 * byte first.
 */
#include "platform/machine/ports.h"

#include "platform/machine/pc.h"

namespace tb {

namespace {

void outWord(uint16_t port, uint16_t value) {
    outPort(port, static_cast<uint8_t>(value));
    outPort(port, static_cast<uint8_t>(value >> 8));
}

}  // namespace

void endOfInterrupt(int irq) {
    // A slave interrupt is in service on both chips, so each needs its own command.
    if (irq >= 8 && irq <= 15) outPort(PIC_SLAVE_COMMAND, PIC_END_OF_INTERRUPT);
    outPort(PIC_MASTER_COMMAND, PIC_END_OF_INTERRUPT);
}

void programDmaChannel(int channel, uint32_t linear, uint32_t bytes, uint8_t mode) {
    const bool words = channel >= 4;
    const auto low = static_cast<uint8_t>(channel & 3);
    const uint16_t maskPort = words ? DMA2_MASK : DMA1_MASK;
    auto page = static_cast<uint8_t>(linear >> 16);
    if (words) page &= 0xFE;
    // Bit 2 keeps the channel masked while its registers are half written; the last write unmasks
    // it.
    outPort(maskPort, static_cast<uint8_t>(low | 4));
    outPort(words ? DMA2_CLEAR_FLIP_FLOP : DMA1_CLEAR_FLIP_FLOP, 0);
    outPort(words ? DMA2_MODE : DMA1_MODE, static_cast<uint8_t>(mode | low));
    // Channel 5 at 0x34560: half is 0x1A2B0, cut to 0xA2B0, whose top bit carries the page bit
    // dropped above.
    outWord(dmaAddressPort(channel), static_cast<uint16_t>(words ? linear / 2 : linear));
    outPort(DMA_PAGE_PORTS[channel], page);
    // The chip counts down past zero, so 512 bytes are written as 511, or 255 in words.
    outWord(dmaCountPort(channel), static_cast<uint16_t>((words ? bytes / 2 : bytes) - 1));
    outPort(maskPort, low);
}

void maskDmaChannel(int channel) {
    outPort(channel < 4 ? DMA1_MASK : DMA2_MASK, static_cast<uint8_t>((channel & 3) | 4));
}

}  // namespace tb
