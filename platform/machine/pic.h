// The two 8259 interrupt controllers of an AT: the master at 0x20/0x21 (IRQ 0-7), the slave at
// 0xA0/0xA1 (IRQ 8-15) cascaded on the master's line 2. Fully nested priority (IRQ 0 highest,
// the slave's lines in place of line 2), edge-triggered requests, non-specific and specific
// end-of-interrupt, OCW3 register reads, and the ICW initialisation sequence.
#pragma once

#include <cstdint>

namespace tb {

class PortBus;

class Pic {
  public:
    Pic();
    void attach(PortBus& bus);

    // A rising edge on line irq (0-15). A request on line 2 itself is served when the slave
    // has none (the vector of IRQ 2 is then 8 + 2, as the driver interface reckons it).
    void raise(int irq);
    // True when a request is waiting that the controllers would pass to the processor now.
    bool deliverable() const;
    // The processor's acknowledge: moves the best deliverable request into service and gives
    // its vector, or -1 when there is none.
    int acknowledge();

    // 0 = master, 1 = slave.
    uint8_t mask(int controller) const { return chips_[controller].imr; }
    uint8_t inService(int controller) const { return chips_[controller].isr; }
    uint8_t requests(int controller) const { return chips_[controller].irr; }
    uint8_t vectorBase(int controller) const { return chips_[controller].base; }

    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);

  private:
    struct Chip {
        uint8_t irr = 0;
        uint8_t isr = 0;
        uint8_t imr = 0xFF;
        uint8_t base = 0;
        bool readIsr = false;
        int initStep = 0;  // 0 = operating; 1-3 = expecting ICW2-ICW4
        bool single = false;
        bool needIcw4 = false;
    };
    static int best(const Chip& chip, uint8_t extra);
    int slaveBest() const { return best(chips_[1], 0); }
    void command(Chip& chip, uint8_t value);
    void data(Chip& chip, uint8_t value);

    Chip chips_[2];
};

}  // namespace tb
