#include "sound/driver_services.h"

#include "platform/machine/machine.h"
#include "platform/machine/ports.h"

namespace tb {

namespace {

DriverServicesState state;

uint8_t irqVector(int irq) {
    return static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8);
}
uint16_t maskPort(int irq) {
    return irq < 8 ? PIC_MASTER_DATA : PIC_SLAVE_DATA;
}
uint8_t maskBit(int irq) {
    return static_cast<uint8_t>(1u << (irq % 8));
}

uint16_t inWord(uint16_t port) {
    uint16_t low = inPort(port);
    return static_cast<uint16_t>(low | inPort(port) << 8);
}

void hookIrq(int irq, FarAddress handler) {
    FarAddress old = getProtectedVector(irqVector(irq));
    setProtectedVector(irqVector(irq), handler);
    state.savedVectors[irq] = old;
    outPort(maskPort(irq), inPort(maskPort(irq)) & static_cast<uint8_t>(~maskBit(irq)));
}

void unhookIrq(int irq) {
    setProtectedVector(irqVector(irq), state.savedVectors[irq]);
    outPort(maskPort(irq), inPort(maskPort(irq)) | maskBit(irq));
}

// The block is twice the buffer so that an area of p paragraphs that does not cross a 64 KB
// page (DMA cannot) fits in it; the block's selector sits in the area's first paragraph.
uint32_t allocateDmaBuffer(uint32_t size) {
    // In 64 bits: a size near 4 GiB must not wrap round to a tiny block.
    uint64_t paragraphs = (uint64_t{size} + 16) / 16 + 1;
    if (paragraphs * 2 > 0xFFFF) return 0;
    uint16_t segment = 0, selector = 0;
    if (!dosAllocate(static_cast<uint16_t>(paragraphs * 2), segment, selector)) return 0;
    uint32_t area = segment;
    if ((area >> 12) != ((area + static_cast<uint32_t>(paragraphs)) >> 12))
        area = (area + 0x1000) & ~uint32_t{0xFFF};
    auto* header = static_cast<uint8_t*>(pointerAt(area * 16));
    header[0] = static_cast<uint8_t>(selector);
    header[1] = static_cast<uint8_t>(selector >> 8);
    return area * 16 + 16;
}

void freeDmaBuffer(uint32_t address) {
    // Only an address 0x0300 could have given: a failed allocation's 0 is not followed.
    if (address < 16 || !machine().conventionalMemory().contains(address - 16, 2)) return;
    const auto* header = static_cast<const uint8_t*>(pointerAt(address - 16));
    dosFree(static_cast<uint16_t>(header[0] | header[1] << 8));
}

void startDma(uint32_t address, uint32_t length, int channel, uint8_t mode) {
    programDmaChannel(channel, address & ~uint32_t{1}, length & ~uint32_t{1}, mode);
}

// Read twice until two readings agree within 16, so that a byte pair torn by the moving
// address is never returned.
uint16_t dmaPosition(int channel, uint16_t subtract) {
    const uint16_t port = dmaAddressPort(channel);
    for (;;) {
        uint16_t first = inWord(port);
        uint16_t second = inWord(port);
        auto difference = static_cast<int16_t>(static_cast<uint16_t>(second - first));
        if (difference >= -16 && difference <= 16) return static_cast<uint16_t>(first - subtract);
    }
}

}  // namespace

DriverServicesState& driverServicesState() {
    return state;
}

void resetDriverServices() {
    state = DriverServicesState{};
}

void driverServices(DriverRegs* regs) {
    const auto dl = static_cast<uint8_t>(regs->edx);
    const auto dh = static_cast<uint8_t>(regs->edx >> 8);
    switch (static_cast<uint16_t>(regs->eax)) {
        case SVC_SET_DATA_SELECTOR:
            state.dataSelector = static_cast<uint16_t>(regs->edx);
            break;
        case SVC_ALLOCATE:
            regs->edx = address32(heapAllocate(regs->edx));
            break;
        case SVC_FREE:
            heapFree(pointerAt(regs->edx));
            break;
        case SVC_HOOK_IRQ:
            // The IRQ indexes the saved vectors: anything past 15 is refused, not stored.
            if (dl <= 15) hookIrq(dl, FarAddress{regs->ebx, static_cast<uint16_t>(regs->ecx)});
            break;
        case SVC_UNHOOK_IRQ:
            if (dl <= 15) unhookIrq(dl);
            break;
        case SVC_END_OF_INTERRUPT:
            endOfInterrupt(dl);
            break;
        case SVC_DMA_ALLOCATE:
            regs->edx = regs->ebx = allocateDmaBuffer(regs->edx);
            break;
        case SVC_DMA_FREE:
            freeDmaBuffer(regs->ebx);
            break;
        case SVC_DMA_START:
            // Channel 4 carries the first controller; reprogramming it would cut channels 0-3.
            if (dl <= 7 && dl != 4) startDma(regs->ebx, regs->ecx, dl, dh);
            break;
        case SVC_DMA_MASK:
            if (dl <= 7) maskDmaChannel(dl);
            break;
        case SVC_DMA_POSITION:
            if (dl <= 7) regs->edx = dmaPosition(dl, static_cast<uint16_t>(regs->ebx));
            break;
        case SVC_PORT_OUT:
            outPort(static_cast<uint16_t>(regs->edx), static_cast<uint8_t>(regs->ebx));
            break;
        case SVC_PORT_IN:
            regs->ebx = inPort(static_cast<uint16_t>(regs->edx));
            break;
        default:
            break;
    }
}

}  // namespace tb
