// The driver services routine on a machine of its own: what it writes to the ports, what it
// leaves in the devices, and the registers it hands back.
#include "sound/driver_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/machine/machine.h"

namespace tb {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

// A global, because driverIrqHandler is a plain function and cannot reach the fixture; SetUp
// empties it so that no test sees another's deliveries.
std::vector<int> delivered;

// Each test gets a new machine and a log of its port writes in order. The services keep their
// state outside the fixture, so SetUp resets it before the tap goes in.
class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(machine.conventionalMemory().mapped()) << machine.memoryFailure();
        resetDriverServices();
        delivered.clear();
        machine.setPortWriteTap(
            [this](uint16_t port, uint8_t value) { writes.emplace_back(port, value); });
    }

    // The code travels in EAX and the registers come back as the routine left them, so a test can
    // check the ones it must not touch as well as its results.
    DriverRegs call(uint16_t code, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
        DriverRegs regs{code, ebx, ecx, edx};
        driverServices(&regs);
        return regs;
    }

    // The routine keeps the block's selector in the paragraph just below the address it hands out.
    // Read it while the block is still allocated.
    uint16_t dmaStartSelector(uint32_t address) {
        uint16_t selector;
        std::memcpy(&selector, pointerAt(address - 16), 2);
        return selector;
    }

    Machine machine{ClockKind::Manual};
    // Declared after machine, which it refers to, so it is built later and destroyed earlier.
    ProgramThread program{machine};
    Writes writes;
};

TEST_F(ServicesTest, DmaBufferOf4000BytesAsksFor504ParagraphsAndStarts16BytesIn) {
    ConventionalMemory& memory = machine.conventionalMemory();
    const uint32_t start = memory.largestFree();
    DriverRegs regs = call(SVC_DMA_ALLOCATE, 0, 0, 4000);
    // largestFree counts paragraphs. 4000 bytes are 250 of them; with two more that makes 252, and
    // 504 is twice that, which leaves room to move past a 64 KB boundary.
    EXPECT_EQ(memory.largestFree(), start - 504);
    const uint32_t base = memory.base();  // the first block begins here, on a 64 KB boundary
    EXPECT_EQ(regs.edx, base + 16);
    EXPECT_EQ(regs.ebx, regs.edx);
    EXPECT_EQ(regs.eax, SVC_DMA_ALLOCATE);
    uint16_t selector = dmaStartSelector(regs.edx);
    EXPECT_NE(selector, 0);

    call(SVC_DMA_FREE, regs.ebx);
    EXPECT_EQ(memory.largestFree(), start);
    // dosFree refuses a selector that is no longer allocated, so false here shows that
    // SVC_DMA_FREE released it.
    EXPECT_FALSE(dosFree(selector)) << "the block's own selector was freed";
}

TEST_F(ServicesTest, DmaBufferThatWouldCrossA64KBPageMovesToTheNextPage) {
    // Fill conventional memory up to 0x1F80:0 so that 252 paragraphs from there cross 0x20000.
    ConventionalMemory& memory = machine.conventionalMemory();
    uint16_t padSegment, padSelector;
    const uint32_t firstSegment = memory.base() / 16;
    // Keeps the subtraction below from going under zero.
    ASSERT_LT(firstSegment, 0x1F80u);
    // The pad ends at segment 0x1F80, where the next block starts. 252 paragraphs (0xFC) from
    // there would end at 0x207C, past 0x2000.
    ASSERT_TRUE(dosAllocate(static_cast<uint16_t>(0x1F80 - firstSegment), padSegment, padSelector));
    const uint32_t start = memory.largestFree();
    DriverRegs regs = call(SVC_DMA_ALLOCATE, 0, 0, 4000);
    EXPECT_EQ(memory.largestFree(), start - 504);
    // The start moves up to the boundary at 0x20000, and the 16 bytes for the selector are added
    // after that.
    EXPECT_EQ(regs.edx, 0x20010u);
    EXPECT_EQ(regs.ebx, 0x20010u);
    // The whole buffer lies in one DMA page and inside the block.
    EXPECT_EQ((regs.edx >> 16), (regs.edx + 4000 - 1) >> 16);
    // The buffer ends at 0x20FB0 and the block at 0x21780, so the move stays within the doubled
    // request.
    EXPECT_LE(regs.edx + 4000, (0x1F80u + 504) * 16);
    uint16_t selector = dmaStartSelector(regs.edx);
    call(SVC_DMA_FREE, regs.ebx);
    EXPECT_FALSE(dosFree(selector));
    // The pad's selector is still good: freeing the buffer released that block alone.
    EXPECT_TRUE(dosFree(padSelector));
}

TEST_F(ServicesTest, FailedDmaBufferGivesZeroAndWritesNothing) {
    ConventionalMemory& memory = machine.conventionalMemory();
    // 0x100000 bytes are 65536 paragraphs, one more than 16 bits hold. 0xFFFFFFF0 plus 16 is 0 in
    // 32 bits, so an unchecked sum would look like a tiny request.
    struct Case {
        const char* name;
        uint32_t size;
    } cases[] = {
        {"more than the host has", 300000},
        {"more paragraphs than a DOS request can carry", 0x100000},
        {"a size whose paragraph count wraps", 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        const uint32_t free = memory.largestFree();
        DriverRegs regs = call(SVC_DMA_ALLOCATE, 0x11111111, 0x22222222, c.size);
        // EBX went in as 0x11111111, so the zeros are the routine's own answer, while ECX must
        // keep its marker.
        EXPECT_EQ(regs.edx, 0u) << c.name;
        EXPECT_EQ(regs.ebx, 0u) << c.name;
        EXPECT_EQ(regs.ecx, 0x22222222u) << c.name;
        EXPECT_EQ(memory.largestFree(), free) << c.name;
    }
    // Nothing was written at the start of conventional memory, where a block would have begun.
    const auto* first = static_cast<const uint8_t*>(pointerAt(memory.base()));
    // These two bytes are where the selector of a first block would be stored.
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 0);
    // A driver that frees the 0 it got does no harm.
    call(SVC_DMA_FREE, 0);
    EXPECT_EQ(memory.largestFree(), (ConventionalMemory::END - memory.base()) / 16);
}

TEST_F(ServicesTest, HookAndUnhookSetTheVectorAndTheMaskBit) {
    struct Case {
        uint8_t irq;
        uint8_t vector;
        uint16_t maskPort;
        uint8_t bit;
    } cases[] = {{7, 0x0F, 0x21, 0x80}, {10, 0x72, 0xA1, 0x04}, {0, 0x08, 0x21, 0x01}};
    const FarAddress handler = farAddressOf(+[] {});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "IRQ " << int(c.irq));
        const FarAddress before = getProtectedVector(c.vector);
        // Masked first, so that the hook has a bit to clear; other is the mask expected while the
        // IRQ is hooked.
        outPort(c.maskPort, inPort(c.maskPort) | c.bit);
        const uint8_t other = inPort(c.maskPort) & ~c.bit;
        call(SVC_HOOK_IRQ, handler.offset, handler.selector, c.irq);
        EXPECT_EQ(getProtectedVector(c.vector), handler);
        EXPECT_EQ(inPort(c.maskPort), other) << "only the IRQ's bit clears";
        EXPECT_EQ(driverServicesState().savedVectors[c.irq], before);
        call(SVC_UNHOOK_IRQ, 0, 0, c.irq);
        EXPECT_EQ(getProtectedVector(c.vector), before);
        EXPECT_EQ(inPort(c.maskPort), other | c.bit);
    }
    // An IRQ past 15 would index past the saved vectors: refused.
    writes.clear();
    call(SVC_HOOK_IRQ, handler.offset, handler.selector, 16);
    call(SVC_UNHOOK_IRQ, 0, 0, 0xFF);
    EXPECT_TRUE(writes.empty());
}

TEST_F(ServicesTest, EndOfInterruptGoesToTheControllersOfTheIrq) {
    call(SVC_END_OF_INTERRUPT, 0, 0, 5);
    // IRQ 5 belongs to the first controller, so one command is enough. IRQ 10 arrives through the
    // second, which is cascaded into the first, and both must be told.
    EXPECT_EQ(writes, (Writes{{0x20, 0x20}}));
    writes.clear();
    call(SVC_END_OF_INTERRUPT, 0, 0, 10);
    EXPECT_EQ(writes, (Writes{{0xA0, 0x20}, {0x20, 0x20}}));
}

// The driver's handler as the driver writes it: ends its interrupt through the services.
void driverIrqHandler() {
    // One handler serves both IRQs and tells them apart by the second controller's in-service
    // bits. It must look before the end of interrupt, which clears them.
    delivered.push_back(machine().pic().inService(1) ? 10 : 5);
    DriverRegs regs{SVC_END_OF_INTERRUPT, 0, 0, delivered.back() == 10 ? 10u : 5u};
    driverServices(&regs);
}

TEST_F(ServicesTest, HookedIrqIsDeliveredAndEndsItsInterrupt) {
    const FarAddress handler = farAddressOf(driverIrqHandler);
    for (uint8_t irq : {5, 10}) call(SVC_HOOK_IRQ, handler.offset, handler.selector, irq);
    // The second round gets through only if the first ended its interrupts: a bit left in service
    // holds back further requests of its own or lower priority.
    for (int round = 0; round < 2; ++round) {
        machine.raiseIrq(5);
        machine.raiseIrq(10);
    }
    EXPECT_EQ(delivered, (std::vector<int>{5, 10, 5, 10}));
    EXPECT_EQ(machine.pic().inService(0), 0);
    EXPECT_EQ(machine.pic().inService(1), 0);
    for (uint8_t irq : {5, 10}) call(SVC_UNHOOK_IRQ, 0, 0, irq);
    machine.raiseIrq(5);
    EXPECT_EQ(delivered.size(), 4u) << "masked again after unhooking";
}

// A byte channel counts in bytes, a word channel (5-7) in words from a word address; both get
// mask, flip-flop, mode, address, page, count and unmask in that order.
TEST_F(ServicesTest, DmaStartLandsPageOffsetAndCount) {
    struct Case {
        const char* what;
        uint32_t address;
        uint32_t edx;  // DL = channel, DH = mode (0x58 auto-init read)
        int channel;
        Writes writes;
        uint16_t baseAddress;
        uint16_t baseCount;
    };
    // Channel 1: 0x23450 splits into page 2 and offset 0x3450, and 8192 bytes count as 8191
    // (0x1FFF). Channel 5: 0x34560 halves to 0x1A2B0, whose low 16 bits are 0xA2B0; page 3 loses
    // its low bit, which the word address already carries, and 4096 words count as 4095. Each
    // 16-bit value goes out low byte first. The mode's low two bits are the channel's number
    // within its controller, 1 in both cases.
    const Case cases[] = {
        {"8-bit channel 1",
         0x23450,
         0x5801,
         1,
         {{0x0A, 0x05},
          {0x0C, 0x00},
          {0x0B, 0x59},
          {0x02, 0x50},
          {0x02, 0x34},
          {0x83, 0x02},
          {0x03, 0xFF},
          {0x03, 0x1F},
          {0x0A, 0x01}},
         0x3450,
         8191},
        {"16-bit channel 5, in words",
         0x34560,
         0x5805,
         5,
         {{0xD4, 0x05},
          {0xD8, 0x00},
          {0xD6, 0x59},
          {0xC4, 0xB0},
          {0xC4, 0xA2},
          {0x8B, 0x02},
          {0xC6, 0xFF},
          {0xC6, 0x0F},
          {0xD4, 0x01}},
         0xA2B0,
         4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writes.clear();
        call(SVC_DMA_START, c.address, 8192, c.edx);
        EXPECT_EQ(writes, c.writes);
        DmaChannel channel = machine.dma().channel(c.channel);
        EXPECT_EQ(channel.page, 0x02);
        EXPECT_EQ(channel.baseAddress, c.baseAddress);
        EXPECT_EQ(channel.baseCount, c.baseCount);
        EXPECT_EQ(channel.mode, 0x59);
        EXPECT_FALSE(channel.masked);
    }
}

TEST_F(ServicesTest, DmaStartMakesAddressAndLengthEvenAndLeavesTheCascadeAlone) {
    // Channel 3 is a byte channel, so the rounding is not just for word channels: 0x23451 becomes
    // 0x23450, and 8193 becomes 8192, a count of 8191.
    call(SVC_DMA_START, 0x23451, 8193, 0x4803);
    DmaChannel channel = machine.dma().channel(3);
    EXPECT_EQ(channel.baseAddress, 0x3450);
    EXPECT_EQ(channel.baseCount, 8191);
    writes.clear();
    // Channel 4 links the two DMA controllers, and masking it would stop channels 0-3; 8 is past
    // the last channel. Neither request may reach a port.
    call(SVC_DMA_START, 0x23450, 8192, 0x5804);
    call(SVC_DMA_START, 0x23450, 8192, 0x5808);
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(machine.dma().channel(4).masked);
}

TEST_F(ServicesTest, MaskDmaChannel) {
    call(SVC_DMA_MASK, 0, 0, 1);
    call(SVC_DMA_MASK, 0, 0, 6);
    // Bit 2 sets the mask and the low two bits pick the channel within its controller: 4 + 1 for
    // channel 1, 4 + 2 for channel 6.
    EXPECT_EQ(writes, (Writes{{0x0A, 0x05}, {0xD4, 0x06}}));
    EXPECT_TRUE(machine.dma().channel(6).masked);
}

TEST_F(ServicesTest, DmaPositionIsTheCurrentAddressLessBx) {
    DriverRegs buffer = call(SVC_DMA_ALLOCATE, 0, 0, 4096);
    ASSERT_NE(buffer.edx, 0u);
    call(SVC_DMA_START, buffer.ebx, 4096, 0x5801);
    uint8_t sink[1000];
    ASSERT_EQ(machine.dmaRead(1, sink, 1000).bytes, 1000u);
    // The upper half of EBX and DH hold junk: the routine must work from BX and DL, and hand EBX
    // back whole.
    DriverRegs regs = call(SVC_DMA_POSITION, 0xABCD0000 | (buffer.ebx & 0xFFFF), 0x33, 0xFF01);
    EXPECT_EQ(regs.edx, 1000u);
    EXPECT_EQ(regs.ebx, 0xABCD0000 | (buffer.ebx & 0xFFFF));
    EXPECT_EQ(regs.ecx, 0x33u);
    // Subtracting more than has passed wraps in 16 bits; the upper half stays 0.
    regs = call(SVC_DMA_POSITION, (buffer.ebx & 0xFFFF) + 1001, 0, 1);
    EXPECT_EQ(regs.edx, 0xFFFFu);
    // Two-byte readings leave the flip-flop where it was: the next read is a low byte.
    EXPECT_EQ(inPort(0x02), static_cast<uint8_t>(buffer.ebx + 1000));

    // Channel 5 reads its word address.
    call(SVC_DMA_START, 0x34560, 8192, 0x5805);
    ASSERT_EQ(machine.dmaRead(5, sink, 200).bytes, 200u);
    regs = call(SVC_DMA_POSITION, 0xA2B0, 0, 5);
    // 200 bytes are 100 words, and BX held the word offset 0xA2B0 instead of a byte address.
    EXPECT_EQ(regs.edx, 100u);
}

TEST_F(ServicesTest, HeapMemoryForTheDriver) {
    DriverRegs regs = call(SVC_ALLOCATE, 0, 0, 1000);
    ASSERT_NE(regs.edx, 0u);
    // This memory comes from the machine's heap, unlike the DMA buffers in conventional memory.
    EXPECT_TRUE(machine.heap().owns(pointerAt(regs.edx)));
    std::memset(pointerAt(regs.edx), 0x77, 1000);
    call(SVC_FREE, 0, 0, regs.edx);
    EXPECT_EQ(call(SVC_ALLOCATE, 0, 0, 1000).edx, regs.edx) << "the freed block comes back";
    EXPECT_EQ(call(SVC_ALLOCATE, 0, 0, 0xFFFFFFFF).edx, 0u);
    call(SVC_FREE, 0, 0, 0);  // freeing the 0 of a failed request is harmless
}

TEST_F(ServicesTest, PortCodesStandInForInAndOut) {
    // Only BL goes out. Port 0x21 is the interrupt mask, which reads back what was written, so the
    // read below can check it.
    call(SVC_PORT_OUT, 0xFFFFFF12, 0, 0x0021);
    EXPECT_EQ(writes, (Writes{{0x21, 0x12}}));
    DriverRegs regs = call(SVC_PORT_IN, 0xDEADBEEF, 0, 0xABCD0021);
    // The byte read fills all of EBX, clearing the junk above it, while EDX keeps its upper half.
    EXPECT_EQ(regs.ebx, 0x12u);
    EXPECT_EQ(regs.edx, 0xABCD0021u);
    EXPECT_EQ(call(SVC_PORT_IN, 0xDEADBEEF, 0, 0x0300).ebx, 0xFFu) << "an empty port";
}

TEST_F(ServicesTest, DataSelectorAndCodesThatDoNothing) {
    call(SVC_SET_DATA_SELECTOR, 0, 0, 0x12340177);
    // The low 16 bits of EDX are kept.
    EXPECT_EQ(driverServicesState().dataSelector, 0x0177);
    for (uint32_t code : {0x0100u, 0x0103u, 0x0203u, 0x0305u, 0x0402u, 0xFFFFu}) {
        DriverRegs regs = call(static_cast<uint16_t>(code), 0x11111111, 0x22222222, 0x33333333);
        EXPECT_EQ(regs.eax, code);
        EXPECT_EQ(regs.ebx, 0x11111111u) << std::hex << code;
        EXPECT_EQ(regs.ecx, 0x22222222u) << std::hex << code;
        EXPECT_EQ(regs.edx, 0x33333333u) << std::hex << code;
    }
    EXPECT_TRUE(writes.empty());
    // The upper half of EAX is not part of the code.
    DriverRegs regs{0xFFFF0000u | SVC_PORT_OUT, 0x44, 0, 0x21};
    driverServices(&regs);
    EXPECT_EQ(inPort(0x21), 0x44);
}

}  // namespace
}  // namespace tb
