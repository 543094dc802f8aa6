// Conventional memory (DPMI 0x0100 / 0x0101) and the 32-bit heap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/machine/machine.h"

namespace tb {
namespace {

// Allocates, frees and reuses blocks from the two memory areas of a machine: conventional memory,
// counted in 16-byte paragraphs and freed by selector, and the 32-bit heap, freed by pointer. Most
// tests go through the PC-style functions such as dosAllocate and heapAllocate, others call the
// machine's memory objects directly. Several expect an exact address back after a free, so the
// order of allocations and frees within a test is part of what it checks.
class MemoryTest : public ::testing::Test {
  protected:
    Machine machine{ClockKind::Manual};
    ProgramThread program{machine};
};

TEST_F(MemoryTest, DosBlocksLieAtSegmentTimesSixteen) {
    ASSERT_TRUE(machine.conventionalMemory().mapped()) << machine.memoryFailure();
    uint16_t a, aSel, b, bSel;
    ASSERT_TRUE(dosAllocate(504, a, aSel));
    ASSERT_TRUE(dosAllocate(10, b, bSel));
    EXPECT_GE(a, 0x1000);
    EXPECT_EQ(b, a + 504) << "blocks follow one another";
    EXPECT_NE(aSel, bSel);
    // The segment is the address: the memory is there, writable, and stays put.
    auto* pointer = static_cast<uint8_t*>(pointerAt(a * 16u));
    // 504 paragraphs are 8064 bytes; writing them all shows that the whole block is backed by
    // memory.
    std::memset(pointer, 0x5A, 504 * 16);
    EXPECT_EQ(address32(pointer), a * 16u);
    EXPECT_TRUE(machine.conventionalMemory().contains(a * 16u, 504 * 16));
    // Starts 8 bytes below the 640 KB end and runs 8 past it: a range counts as contained only
    // when all of it fits. The next one lies below the area's start.
    EXPECT_FALSE(machine.conventionalMemory().contains(0xA0000 - 8, 16));
    EXPECT_FALSE(machine.conventionalMemory().contains(0x100, 16));

    EXPECT_TRUE(dosFree(aSel));
    EXPECT_FALSE(dosFree(aSel)) << "a selector is freed once";
    uint16_t c, cSel;
    ASSERT_TRUE(dosAllocate(504, c, cSel));
    EXPECT_EQ(c, a) << "the freed room is reused";
    EXPECT_TRUE(dosFree(bSel));
    EXPECT_TRUE(dosFree(cSel));
    // Block c lies directly below b, so the free room is one run again only if neighbouring free
    // blocks are joined.
    EXPECT_EQ(machine.conventionalMemory().largestFree(),
              (0xA0000 - machine.conventionalMemory().base()) / 16);
}

TEST_F(MemoryTest, DosAllocationFailsWhenNothingFits) {
    // Marker values that no refused call may overwrite; they are checked after both the zero-size
    // request and the one made when memory is full.
    uint16_t segment = 0x1234, selector = 0x5678;
    EXPECT_FALSE(dosAllocate(0, segment, selector));
    uint32_t all = machine.conventionalMemory().largestFree();
    ASSERT_GT(all, 0u);
    uint16_t first, firstSel;
    // The cast loses nothing: all memory below 0xA0000 is at most 0xA000 paragraphs.
    ASSERT_TRUE(dosAllocate(static_cast<uint16_t>(all), first, firstSel));
    EXPECT_FALSE(dosAllocate(1, segment, selector));
    EXPECT_EQ(segment, 0x1234) << "a refusal leaves the results alone";
    EXPECT_EQ(selector, 0x5678);
}

TEST_F(MemoryTest, HeapBlocksAreBelow4GiBAlignedAndReused) {
    ASSERT_TRUE(machine.heap().mapped()) << machine.memoryFailure();
    std::vector<void*> blocks;
    // 15, 16 and 17 sit around the 16-byte alignment, where a rounding mistake would show.
    for (uint32_t size : {1u, 15u, 16u, 17u, 4000u, 1u << 20}) {
        void* block = heapAllocate(size);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
        // The address must survive the trip through 32 bits, which holds only for blocks below 4
        // GiB.
        EXPECT_EQ(pointerAt(address32(block)), block) << size;
        std::memset(block, 0xC3, size);
        blocks.push_back(block);
    }
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    void* zero = heapAllocate(0);
    EXPECT_NE(zero, nullptr) << "a zero-size request still gives a distinct block";
    heapFree(zero);
    heapFree(blocks[4]);
    heapFree(blocks[4]);  // a second free is ignored
    int local;
    heapFree(&local);  // so is a pointer from elsewhere
    heapFree(nullptr);
    // The 4000-byte block was freed twice but must come back as an ordinary free block, at the
    // same address.
    void* again = heapAllocate(4000);
    EXPECT_EQ(again, blocks[4]);
    blocks[4] = again;
    for (void* block : blocks) heapFree(block);
}

TEST_F(MemoryTest, HeapRefusesWhatItCannotGive) {
    // Rounding this size up to a multiple of 16 in 32 bits would wrap to 0, so it must not pass
    // for a tiny request.
    EXPECT_EQ(heapAllocate(0xFFFFFFFF), nullptr);
    EXPECT_EQ(heapAllocatePages(0xFFFFF000), nullptr);
    Heap32 small(size_t{16} << 20);
    ASSERT_TRUE(small.mapped()) << small.failure();
    // 12 of 16 MiB leave at most 4, so 8 MiB fit only after this block is freed.
    void* most = small.allocate(12u << 20);
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(small.allocate(8u << 20), nullptr);
    small.free(most);
    EXPECT_NE(small.allocate(8u << 20), nullptr) << "the room comes back when freed";
}

TEST_F(MemoryTest, PageBlocksCanBeProtectedAndComeBackWritable) {
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    void* small = heapAllocate(24);  // so the page block cannot start at the arena's start
    // Rounded up to whole pages: with 4096-byte pages, 12188 bytes become 12288.
    auto* image = static_cast<uint8_t*>(heapAllocatePages(3 * page - 100));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image) % page, 0u);
    EXPECT_NE(address32(image), 0u);
    std::memset(image, 0xC3, 3 * page);  // all three pages are the block's
    // Only whole pages of one page block may change their access.
    const uint32_t p = static_cast<uint32_t>(page);
    struct Refused {
        void* start;
        uint32_t length;
    };
    // In order: start off a page boundary, length not whole pages, past the end of the block, past
    // the end from its third page, a block not allocated as pages, and nothing at all.
    for (const Refused& r : {Refused{image + 1, p}, Refused{image, p - 1}, Refused{image, 4 * p},
                             Refused{image + 2 * p, 2 * p}, Refused{small, p}, Refused{image, 0}})
        EXPECT_FALSE(heapProtect(r.start, r.length, PageAccess::ReadExecute))
            << static_cast<uint8_t*>(r.start) - image << " + " << r.length;
    ASSERT_TRUE(heapProtect(image, p, PageAccess::ReadExecute));
    heapFree(image);
    auto* reused = static_cast<uint8_t*>(heapAllocatePages(page));
    // Without the same address the write below would prove nothing about the protection being
    // lifted by heapFree.
    ASSERT_EQ(reused, image);
    reused[0] = 1;  // would fault if the page were still read+execute
    EXPECT_EQ(reused[0], 1);
    heapFree(reused);
    heapFree(small);
}

TEST_F(MemoryTest, HeapIsSafeFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The fixture's machine is shared by reference, while t is copied because the loop goes on
        // changing it.
        threads.emplace_back([&machine = machine, t] {
            for (int round = 0; round < 500; ++round) {
                auto* block = static_cast<uint8_t*>(machine.heap().allocate(64 + round));
                ASSERT_NE(block, nullptr);
                std::memset(block, t, 64 + round);
                // Each thread writes its own number, so a block handed to two threads at once can
                // show up as a foreign byte.
                for (int i = 0; i < 64 + round; ++i) ASSERT_EQ(block[i], t);
                machine.heap().free(block);
            }
        });
    }
    // Joined before the test ends, since the threads use the fixture's heap.
    for (auto& thread : threads) thread.join();
}

TEST(MemoryWithoutRoom, SecondMachineHasNoConventionalMemoryAndSaysWhy) {
    Machine first;
    // Segments are real addresses, so both machines need the same range, and the first one still
    // holds it.
    Machine second;
    ASSERT_TRUE(first.conventionalMemory().mapped());
    EXPECT_FALSE(second.conventionalMemory().mapped());
    EXPECT_FALSE(second.memoryFailure().empty());
    uint16_t segment, selector;
    EXPECT_FALSE(second.conventionalMemory().allocate(16, segment, selector));
}

}  // namespace
}  // namespace tb
