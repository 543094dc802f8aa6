#include "platform/machine/pic.h"

#include "platform/machine/port_bus.h"
#include "platform/machine/ports.h"

namespace tb {

Pic::Pic() {
    chips_[0].base = 0x08;
    chips_[1].base = 0x70;
    // As the BIOS leaves them: the timer and the cascade open, every other line masked.
    chips_[0].imr = 0xFA;
    chips_[1].imr = 0xFF;
}

void Pic::attach(PortBus& bus) {
    auto read = [this](uint16_t port) { return in(port); };
    auto write = [this](uint16_t port, uint8_t value) { out(port, value); };
    bus.claim(PIC_MASTER_COMMAND, PIC_MASTER_DATA, read, write);
    bus.claim(PIC_SLAVE_COMMAND, PIC_SLAVE_DATA, read, write);
}

void Pic::raise(int irq) {
    if (irq < 0 || irq > 15) return;
    chips_[irq / 8].irr |= static_cast<uint8_t>(1u << (irq % 8));
}

// The line that would be served next, or -1: a line in service blocks itself and every line
// of lower priority until its end-of-interrupt.
int Pic::best(const Chip& chip, uint8_t extra) {
    if (chip.initStep != 0) return -1;
    uint8_t requested = static_cast<uint8_t>((chip.irr | extra) & ~chip.imr);
    for (int line = 0; line < 8; ++line) {
        if (chip.isr & (1u << line)) return -1;
        if (requested & (1u << line)) return line;
    }
    return -1;
}

bool Pic::deliverable() const {
    return best(chips_[0], slaveBest() >= 0 ? 0x04 : 0) >= 0;
}

int Pic::acknowledge() {
    int slaveLine = slaveBest();
    Chip& master = chips_[0];
    int line = best(master, slaveLine >= 0 ? 0x04 : 0);
    if (line < 0) return -1;
    master.isr |= static_cast<uint8_t>(1u << line);
    if (line == 2 && slaveLine >= 0) {
        Chip& slave = chips_[1];
        slave.irr &= static_cast<uint8_t>(~(1u << slaveLine));
        slave.isr |= static_cast<uint8_t>(1u << slaveLine);
        return slave.base + slaveLine;
    }
    // A device on line 2 itself (as an XT card would be wired) when the slave has nothing.
    master.irr &= static_cast<uint8_t>(~(1u << line));
    return master.base + line;
}

uint8_t Pic::in(uint16_t port) {
    Chip& chip = chips_[port >= 0xA0 ? 1 : 0];
    if ((port & 1) == 0) return chip.readIsr ? chip.isr : chip.irr;
    return chip.imr;
}

void Pic::out(uint16_t port, uint8_t value) {
    Chip& chip = chips_[port >= 0xA0 ? 1 : 0];
    if ((port & 1) == 0)
        command(chip, value);
    else
        data(chip, value);
}

void Pic::command(Chip& chip, uint8_t value) {
    if (value & 0x10) {  // ICW1 starts initialisation
        chip.irr = chip.isr = chip.imr = 0;
        chip.readIsr = false;
        chip.single = value & 0x02;
        chip.needIcw4 = value & 0x01;
        chip.initStep = 1;
        return;
    }
    if (value & 0x08) {  // OCW3
        if (value & 0x02) chip.readIsr = value & 0x01;
        return;
    }
    // OCW2: end-of-interrupt commands; the rotating forms end the interrupt the same way.
    switch (value >> 5) {
        case 1:  // non-specific
        case 5:
            for (int line = 0; line < 8; ++line) {
                if (chip.isr & (1u << line)) {
                    chip.isr &= static_cast<uint8_t>(~(1u << line));
                    break;
                }
            }
            break;
        case 3:  // specific
        case 7:
            chip.isr &= static_cast<uint8_t>(~(1u << (value & 7)));
            break;
        default:
            break;
    }
}

void Pic::data(Chip& chip, uint8_t value) {
    switch (chip.initStep) {
        case 1:
            chip.base = value & 0xF8;
            chip.initStep = !chip.single ? 2 : (chip.needIcw4 ? 3 : 0);
            break;
        case 2:
            chip.initStep = chip.needIcw4 ? 3 : 0;
            break;
        case 3:
            chip.initStep = 0;
            break;
        default:
            chip.imr = value;
            break;
    }
}

}  // namespace tb
