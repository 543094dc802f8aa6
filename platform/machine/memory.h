// The machine's memory as the driver interface sees it.
//
// ConventionalMemory: the first megabyte's usable part, mapped at the host addresses it has on
// a PC, so that a real-mode segment * 16 is the linear address and the pointer at once. DOS
// blocks are handed out in paragraphs with a selector each (DPMI 0x0100 / 0x0101).
//
// Heap32: one arena below 4 GiB, so that 32-bit fields of the driver interface hold real
// addresses: the driver image, the driver's blocks and the song's sample blocks.
//
// When the host refuses a mapping, every allocation fails and failure() says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/machine/pc.h"

namespace tb {

class ConventionalMemory {
  public:
    static constexpr uint32_t END = 0xA0000;  // 640 KB: video memory begins there

    ConventionalMemory();
    ~ConventionalMemory();
    ConventionalMemory(const ConventionalMemory&) = delete;
    ConventionalMemory& operator=(const ConventionalMemory&) = delete;

    bool mapped() const { return base_ != 0; }
    const std::string& failure() const { return failure_; }
    // First linear address that exists (a multiple of 64 KB), 0 when nothing is mapped.
    uint32_t base() const { return base_; }

    bool allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& selector);
    bool free(uint16_t selector);
    // Paragraphs of the largest block that could be allocated now.
    uint32_t largestFree() const;

    // Whether [linear, linear + bytes) is all memory that exists.
    bool contains(uint32_t linear, uint32_t bytes) const;
    // Copies between memory and a buffer; addresses without memory read 0 and drop writes.
    void copyOut(uint32_t linear, void* dst, uint32_t bytes) const;
    void copyIn(uint32_t linear, const void* src, uint32_t bytes) const;

  private:
    struct Block {
        uint16_t segment;
        uint16_t paragraphs;
    };
    uint32_t base_ = 0;
    std::string failure_;
    mutable std::mutex mutex_;
    std::map<uint32_t, uint32_t> free_;  // segment -> paragraphs
    std::map<uint16_t, Block> blocks_;   // selector -> block
};

class Heap32 {
  public:
    // Reserves up to `reserve` bytes (less when the host has no room); nothing is committed
    // until it is used.
    explicit Heap32(size_t reserve = size_t{512} << 20);
    ~Heap32();
    Heap32(const Heap32&) = delete;
    Heap32& operator=(const Heap32&) = delete;

    bool mapped() const { return arena_ != nullptr; }
    const std::string& failure() const { return failure_; }
    size_t capacity() const { return size_; }

    // 16-byte aligned; nullptr when the block cannot be given (size 0 gives a minimal block).
    void* allocate(uint32_t size);
    // Whole pages, page aligned, for a block whose pages the caller may protect; they are
    // made read+write again when freed.
    void* allocatePages(uint32_t size);
    // Sets the access of whole pages inside one block from allocatePages; false for any other
    // range, or when the host refuses.
    bool protect(void* start, uint32_t length, PageAccess access);
    // Anything not from this heap (nullptr included) is ignored, so is a second free.
    void free(void* block);
    bool owns(const void* pointer) const;

  private:
    struct Used {
        uint32_t size;
        bool pages;
    };
    void* take(uint32_t size, uint32_t alignment, bool pages);

    uint8_t* arena_ = nullptr;
    size_t size_ = 0;
    std::string failure_;
    mutable std::mutex mutex_;
    std::map<uint32_t, uint32_t> free_;  // offset -> bytes
    std::unordered_map<uint32_t, Used> used_;
    uint32_t highWater_ = 0;  // end of the highest block ever handed out
};

}  // namespace tb
