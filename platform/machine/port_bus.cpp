/*
 * Sends each port access to a handler pair by way of a per-port owner number, where 0 means
 * unclaimed.
 */
#include "platform/machine/port_bus.h"

namespace tb {

void PortBus::claim(uint16_t first, uint16_t last, PortRead read, PortWrite write) {
    handlers_.push_back({std::move(read), std::move(write)});
    auto index = static_cast<uint32_t>(handlers_.size());
    // A 32-bit counter lets a range ending at 0xFFFF finish; a 16-bit one would wrap to 0.
    for (uint32_t port = first; port <= last; ++port) owner_[port] = index;
}

void PortBus::release(uint16_t first, uint16_t last) {
    // The handlers stay stored, as erasing them would shift the indexes other ports hold.
    for (uint32_t port = first; port <= last; ++port) owner_[port] = 0;
}

uint8_t PortBus::in(uint16_t port) const {
    uint32_t index = owner_[port];
    if (index == 0 || !handlers_[index - 1].read) return 0xFF;
    return handlers_[index - 1].read(port);
}

void PortBus::out(uint16_t port, uint8_t value) const {
    uint32_t index = owner_[port];
    if (index == 0 || !handlers_[index - 1].write) return;
    handlers_[index - 1].write(port, value);
}

}  // namespace tb
