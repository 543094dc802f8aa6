// Memory below 4 GiB for the tests: sample blocks and driver images are reached through 32-bit
// addresses, as in the program.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tb::drv::test {

class LowMemory {
  public:
    explicit LowMemory(size_t size) : size_(size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("no memory below 4 GiB");
        base_ = static_cast<uint8_t*>(p);
    }
    ~LowMemory() { munmap(base_, size_); }
    LowMemory(const LowMemory&) = delete;
    LowMemory& operator=(const LowMemory&) = delete;

    uint8_t* base() const { return base_; }
    size_t size() const { return size_; }

    // Bump allocation, 16-byte aligned; the whole arena goes with the object.
    void* allocate(size_t bytes) {
        used_ = (used_ + 15) & ~size_t{15};
        if (bytes > size_ - used_) throw std::runtime_error("arena full");
        void* p = base_ + used_;
        used_ += bytes;
        return p;
    }

    static uint32_t address(const void* p) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    }

  private:
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    size_t used_ = 0;
};

}  // namespace tb::drv::test
