/*
 * Backs the machine's two memories with host mappings: low memory at its own PC addresses, and an
 * arena below 4 GiB. Both allocators work alike: an ordered map of free ranges is searched from
 * the lowest address, the first fit is split, and freeing merges a range with the free neighbours
 * it touches. The records live outside the memory they describe, so a program that overruns a
 * block cannot damage them. Each constructor maps once; when that fails the base stays zero or
 * null, and later allocations give nothing. Allocating and freeing hold the object's mutex, while
 * the copies and range checks take none, since the mapping stays put until the destructor.
 */
#include "platform/machine/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TB_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define TB_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
// Without the sanitizer both marks do nothing; the casts keep their arguments used, so no
// unused-variable warnings appear.
#define TB_POISON(address, size) ((void)(address), (void)(size))
#define TB_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace tb {

namespace {

constexpr uint32_t SEGMENT_ALIGN = 0x10000;

// Rounds the host's minimum up to 64 KB: 65536 stays 0x10000, 65537 becomes 0x20000. An unreadable
// setting leaves the default of 65536. The result is never below 0x10000, which frees 0 to mean
// that nothing under END can be mapped.
uint32_t lowestMappable() {
    uint64_t minimum = 65536;
    std::ifstream file("/proc/sys/vm/mmap_min_addr");
    uint64_t value = 0;
    if (file >> value) minimum = value;
    // Segments start on a 64 KB boundary so that the first DMA page is whole.
    uint64_t base = (std::max<uint64_t>(minimum, SEGMENT_ALIGN) + SEGMENT_ALIGN - 1) &
                    ~uint64_t{SEGMENT_ALIGN - 1};
    return base >= ConventionalMemory::END ? 0 : static_cast<uint32_t>(base);
}

// Reads errno, so call it straight after the failed call, before another one can overwrite it.
std::string hostError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

ConventionalMemory::ConventionalMemory() {
    uint32_t base = lowestMappable();
    if (base == 0) {
        failure_ = "the host keeps the first megabyte from programs (vm.mmap_min_addr)";
        return;
    }
    void* want = reinterpret_cast<void*>(static_cast<uintptr_t>(base));
    // MAP_FIXED_NOREPLACE makes the call fail when something already lies in the range; plain
    // MAP_FIXED would silently replace it.
    void* got = mmap(want, END - base, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED) {
        failure_ = hostError("conventional memory could not be mapped at its PC address");
        return;
    }
    if (got != want) {  // an old kernel takes the address only as a hint
        munmap(got, END - base);
        failure_ = "conventional memory could not be mapped at its PC address";
        return;
    }
    // Set only once the mapping is in place, because the destructor unmaps whenever this is not
    // zero.
    base_ = base;
    // Kept in paragraphs of 16 bytes: a base of 0x10000 gives one range at segment 0x1000, 0x9000
    // paragraphs long.
    free_.emplace(base / 16, (END - base) / 16);
}

ConventionalMemory::~ConventionalMemory() {
    if (base_ != 0) munmap(reinterpret_cast<void*>(static_cast<uintptr_t>(base_)), END - base_);
}

// First fit by address. The two outputs are written only on success.
bool ConventionalMemory::allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& selector) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paragraphs == 0 || base_ == 0) return false;
    auto fit = std::find_if(free_.begin(), free_.end(),
                            [&](const auto& range) { return range.second >= paragraphs; });
    if (fit == free_.end()) return false;
    // Selectors look like the LDT selectors a DPMI host gives: index * 8, table bit, ring 3.
    uint16_t chosen = 0;
    // The lowest selector not in use wins, so a freed one is soon handed out again. Index 1 gives
    // 0x000F and index 8191 gives 0xFFFF; no candidate is 0, so 0 can stand for none left.
    for (uint16_t index = 1; index < 8192; ++index) {
        auto candidate = static_cast<uint16_t>(index << 3 | 7);
        if (!blocks_.count(candidate)) {
            chosen = candidate;
            break;
        }
    }
    // Checked before the free map is touched, so a failure here changes nothing.
    if (chosen == 0) return false;
    uint32_t start = fit->first;
    uint32_t left = fit->second - paragraphs;
    free_.erase(fit);
    if (left != 0) free_.emplace(start + paragraphs, left);
    segment = static_cast<uint16_t>(start);
    selector = chosen;
    blocks_.emplace(chosen, Block{segment, paragraphs});
    return true;
}

bool ConventionalMemory::free(uint16_t selector) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = blocks_.find(selector);
    if (found == blocks_.end()) return false;
    uint32_t start = found->second.segment;
    uint32_t length = found->second.paragraphs;
    blocks_.erase(found);
    // The first free range above the block. Joining it before the one below lets all three become
    // one: 0x1000+0x100, the block 0x1100+0x100 and 0x1200+0x8E00 end as 0x1000+0x9000.
    auto next = free_.lower_bound(start);
    if (next != free_.end() && start + length == next->first) {
        length += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == start) {
            previous->second += length;
            return true;
        }
    }
    free_.emplace(start, length);
    return true;
}

uint32_t ConventionalMemory::largestFree() const {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t largest = 0;
    for (const auto& range : free_) largest = std::max(largest, range.second);
    return std::min<uint32_t>(largest, 0xFFFF);
}

// Compares with the room left instead of adding, so a huge count cannot wrap. At 0x9FFF0, 0x10
// bytes fit and 0x11 do not.
bool ConventionalMemory::contains(uint32_t linear, uint32_t bytes) const {
    return base_ != 0 && linear >= base_ && linear <= END && bytes <= END - linear;
}

// Clips the range to real memory in 64 bits, so the end cannot wrap, and zeroes what lies outside.
// With the base at 0x10000, 0x20 bytes from 0xFFF0 give 0x10 zeros, then 0x10 bytes of memory.
// When nothing is mapped the clipped range is empty and all reads as 0.
void ConventionalMemory::copyOut(uint32_t linear, void* dst, uint32_t bytes) const {
    auto* out = static_cast<uint8_t*>(dst);
    uint64_t first = linear, last = uint64_t{linear} + bytes;
    uint64_t from = std::max<uint64_t>(first, base_ ? base_ : END);
    uint64_t to = std::min<uint64_t>(last, END);
    if (from >= to) {
        std::memset(out, 0, bytes);
        return;
    }
    std::memset(out, 0, from - first);
    std::memcpy(out + (from - first), reinterpret_cast<const void*>(from), to - from);
    std::memset(out + (to - first), 0, last - to);
}

void ConventionalMemory::copyIn(uint32_t linear, const void* src, uint32_t bytes) const {
    const auto* in = static_cast<const uint8_t*>(src);
    uint64_t first = linear, last = uint64_t{linear} + bytes;
    uint64_t from = std::max<uint64_t>(first, base_ ? base_ : END);
    uint64_t to = std::min<uint64_t>(last, END);
    if (from >= to) return;
    std::memcpy(reinterpret_cast<void*>(from), in + (from - first), to - from);
}

Heap32::Heap32(size_t reserve) {
    // Below 4 GiB the host has about a gigabyte to give (MAP_32BIT); ask for less when the
    // whole reservation does not fit, down to a size that still holds a song.
    constexpr size_t SMALLEST = size_t{16} << 20;
    // The default 512 MB is halved down to 16 MB at the smallest. The cap of 2 GB keeps offsets
    // and lengths within the 32 bits of the maps.
    for (size_t size = std::min(reserve, size_t{1} << 31);; size /= 2) {
        void* got = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | MAP_NORESERVE, -1, 0);
        if (got != MAP_FAILED && reinterpret_cast<uintptr_t>(got) + size > (uint64_t{1} << 32)) {
            munmap(got, size);
            failure_ = "the host gave memory above 4 GiB for the driver and the samples";
            return;
        }
        if (got != MAP_FAILED) {
            arena_ = static_cast<uint8_t*>(got);
            size_ = size;
            free_.emplace(0, static_cast<uint32_t>(size));
            return;
        }
        failure_ = hostError("no memory below 4 GiB for the driver and the samples");
        if (size / 2 < SMALLEST) return;
    }
}

Heap32::~Heap32() {
    if (arena_ == nullptr) return;
    // The sanitizer's record of this range outlives the mapping; leave it clean for whatever
    // the host maps here next.
    TB_UNPOISON(arena_, highWater_);
    munmap(arena_, size_);
}

// The alignment must be a power of two, for the masks, and at most a page, since offsets are
// aligned and the arena itself starts on a page. Sizes round up to it: 100 bytes at 16 take 112.
// The sums are 64-bit, so a size near 4 GiB finds no fit instead of wrapping to a small one.
void* Heap32::take(uint32_t size, uint32_t alignment, bool pages) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (arena_ == nullptr) return nullptr;
    uint64_t need =
        (uint64_t{std::max<uint32_t>(size, 1)} + alignment - 1) & ~uint64_t{alignment - 1};
    for (auto range = free_.begin(); range != free_.end(); ++range) {
        uint64_t start = range->first, end = start + range->second;
        uint64_t aligned = (start + alignment - 1) & ~uint64_t{alignment - 1};
        if (aligned + need > end) continue;
        free_.erase(range);
        // What alignment skips stays free. From a range at 112, one 4096-byte page is placed at
        // 4096, leaving 112 to 4096 and everything from 8192 on.
        if (aligned > start) free_.emplace(static_cast<uint32_t>(start), aligned - start);
        if (aligned + need < end)
            free_.emplace(static_cast<uint32_t>(aligned + need), end - aligned - need);
        auto offset = static_cast<uint32_t>(aligned);
        used_.emplace(offset, Used{static_cast<uint32_t>(need), pages});
        // Only blocks once handed out get poisoned, so the destructor need clear no further than
        // this.
        highWater_ = std::max<uint32_t>(highWater_, static_cast<uint32_t>(aligned + need));
        TB_UNPOISON(arena_ + offset, need);
        return arena_ + offset;
    }
    return nullptr;
}

void* Heap32::allocate(uint32_t size) {
    return take(size, 16, false);
}

// The size is rounded to whole pages too, so changing the block's protection cannot touch a
// neighbour.
void* Heap32::allocatePages(uint32_t size) {
    auto page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    return take(size, page, true);
}

bool Heap32::protect(void* start, uint32_t length, PageAccess access) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    if (!owns(start) || length == 0 || length % page != 0) return false;
    const auto from = static_cast<uint64_t>(static_cast<uint8_t*>(start) - arena_);
    if (from % page != 0) return false;
    // The range may start in the middle of a block, so the blocks are scanned instead of looked up
    // by offset.
    for (const auto& [offset, used] : used_) {
        if (!used.pages || from < offset || from + length > uint64_t{offset} + used.size) continue;
        const int protection =
            access == PageAccess::ReadExecute ? PROT_READ | PROT_EXEC : PROT_READ | PROT_WRITE;
        return mprotect(start, length, protection) == 0;
    }
    return false;
}

// Tells only whether the address lies in the arena, not whether a block there is in use. It must
// not lock: protect and free call it with the mutex already held.
bool Heap32::owns(const void* pointer) const {
    auto address = reinterpret_cast<uintptr_t>(pointer);
    auto start = reinterpret_cast<uintptr_t>(arena_);
    return arena_ != nullptr && address >= start && address < start + size_;
}

void Heap32::free(void* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!owns(block)) return;
    auto offset = static_cast<uint32_t>(static_cast<uint8_t*>(block) - arena_);
    // Only the exact start of a block matches; a pointer into its middle is ignored.
    auto found = used_.find(offset);
    if (found == used_.end()) return;
    uint32_t length = found->second.size;
    // The range may next serve an ordinary allocation, whose writes would fault on read+execute
    // pages.
    if (found->second.pages) mprotect(arena_ + offset, length, PROT_READ | PROT_WRITE);
    used_.erase(found);
    // Large blocks go back to the host; what is reused later starts as zero pages.
    auto page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    if (length >= 16 * page) {
        // Rounds inward, so an edge page shared with a neighbour keeps its data. With 4096-byte
        // pages, 65536 bytes at 112 drop 4096 to 65536, and the edges keep their old bytes.
        uint32_t from = (offset + page - 1) & ~(page - 1);
        uint32_t to = (offset + length) & ~(page - 1);
        if (to > from) madvise(arena_ + from, to - from, MADV_DONTNEED);
    }
    // Comes before the merge makes length grow: a merged range can reach past highWater_, where
    // the destructor would not clear the poison.
    TB_POISON(arena_ + offset, length);
    auto next = free_.lower_bound(offset);
    if (next != free_.end() && offset + length == next->first) {
        length += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            previous->second += length;
            return;
        }
    }
    free_.emplace(offset, length);
}

}  // namespace tb
