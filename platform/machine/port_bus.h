// The I/O port bus: a device claims a port or a range of ports with its handlers; a port no
// device claims reads 0xFF and ignores writes, as an empty ISA slot does.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tb {

using PortRead = std::function<uint8_t(uint16_t port)>;
using PortWrite = std::function<void(uint16_t port, uint8_t value)>;

class PortBus {
  public:
    PortBus() { owner_.fill(0); }
    // The last claim of a port wins; either handler may be empty (reads 0xFF, writes ignored).
    void claim(uint16_t first, uint16_t last, PortRead read, PortWrite write);
    void release(uint16_t first, uint16_t last);

    uint8_t in(uint16_t port) const;
    void out(uint16_t port, uint8_t value) const;

  private:
    struct Handlers {
        PortRead read;
        PortWrite write;
    };
    std::vector<Handlers> handlers_;
    std::array<uint32_t, 65536> owner_;  // index into handlers_ + 1; 0 = unclaimed
};

}  // namespace tb
