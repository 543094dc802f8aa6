// The DMA controllers through their ports, and the device side that moves the data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/ports.h"

namespace tb {
namespace {

// Programs DMA channels through ports or programDmaChannel, then plays the device with dmaRead
// (memory to device) and dmaWrite (device to memory), and checks the bytes moved and the registers
// left behind. Each test gets a fresh machine on the manual clock, so transfers happen only inside
// those calls. Tests that need real memory first take a DOS block and fill it with a known
// pattern. The channel state carries over from one call to the next, so the order of calls within
// a test matters.
class DmaTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test writes through pointerAt
    // into memory that was never mapped.
    void SetUp() override {
        ASSERT_TRUE(machine.conventionalMemory().mapped()) << machine.memoryFailure();
    }

    // A DOS block whose first byte lies at `linear`, filled with a counting pattern.
    uint8_t* fill(uint32_t linear, uint32_t bytes) {
        // The range must already lie in mapped memory. As 7 is odd, the pattern repeats only after
        // 256 bytes, so a copy from a wrong offset shows up in the buffers used here.
        auto* at = static_cast<uint8_t*>(pointerAt(linear));
        for (uint32_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(i * 7 + 1);
        return at;
    }

    // Declared before the program thread, which refers to it, so it is built first and destroyed
    // last.
    Machine machine{ClockKind::Manual};
    ProgramThread program{machine};
};

TEST_F(DmaTest, RegistersReadBackThroughTheFlipFlop) {
    programDmaChannel(1, 0x23450, 8192, 0x58);
    DmaChannel channel = machine.dma().channel(1);
    EXPECT_EQ(channel.baseAddress, 0x3450);
    EXPECT_EQ(channel.currentAddress, 0x3450);
    // The count register holds the length less one: 8192 bytes give 8191, or 0x1FFF, read below as
    // 0xFF and then 0x1F.
    EXPECT_EQ(channel.baseCount, 8191);
    EXPECT_EQ(channel.page, 0x02);
    // The channel number goes into the low two bits of the mode: 0x58 | 1.
    EXPECT_EQ(channel.mode, 0x59);
    EXPECT_TRUE(channel.autoInit());
    EXPECT_EQ(channel.transferType(), DMA_FROM_MEMORY);
    EXPECT_FALSE(channel.masked);
    EXPECT_EQ(inPort(0x83), 0x02);
    // Resets the flip-flop, so the next read of a 16-bit register yields its low byte; otherwise
    // the halves could come out swapped.
    outPort(0x0C, 0);
    EXPECT_EQ(inPort(0x02), 0x50);
    EXPECT_EQ(inPort(0x02), 0x34);
    EXPECT_EQ(inPort(0x03), 0xFF);
    EXPECT_EQ(inPort(0x03), 0x1F);
    EXPECT_EQ(inPort(0x0F) & 0x0F, 0x0D) << "all but channel 1 masked";
    outPort(0x0F, 0x0F);
    EXPECT_TRUE(machine.dma().channel(1).masked);
    outPort(0x0E, 0);
    EXPECT_FALSE(machine.dma().channel(3).masked);
}

TEST_F(DmaTest, SingleCycleReadStopsAtTerminalCountAndMasks) {
    uint16_t segment, selector;
    ASSERT_TRUE(dosAllocate(0x100, segment, selector));
    uint32_t linear = segment * 16u;
    const uint8_t* memory = fill(linear, 100);
    programDmaChannel(1, linear, 100, 0x48);  // single, read, no auto-init
    std::vector<uint8_t> got(150, 0xAA);
    DmaTransfer first = machine.dmaRead(1, got.data(), 60);
    EXPECT_EQ(first.bytes, 60u);
    EXPECT_FALSE(first.terminalCount);
    // 99 was programmed and 60 bytes have gone, leaving 39, which stands for 40 bytes still to
    // come.
    EXPECT_EQ(machine.dma().channel(1).currentCount, 39);
    EXPECT_EQ(machine.dma().channel(1).currentAddress, static_cast<uint16_t>(linear + 60));
    DmaTransfer second = machine.dmaRead(1, got.data() + 60, 90);
    EXPECT_EQ(second.bytes, 40u);
    EXPECT_TRUE(second.terminalCount);
    EXPECT_EQ(std::memcmp(got.data(), memory, 100), 0);
    EXPECT_EQ(got[100], 0xAA) << "nothing written past the transfer";
    EXPECT_TRUE(machine.dma().channel(1).masked);
    EXPECT_EQ(inPort(0x08) & 0x0F, 0x02) << "terminal count of channel 1";
    EXPECT_EQ(inPort(0x08) & 0x0F, 0x00) << "cleared by the read";
    // The channel masked itself at terminal count, so a further request moves nothing until it is
    // programmed again.
    EXPECT_EQ(machine.dmaRead(1, got.data(), 10).bytes, 0u);
}

TEST_F(DmaTest, AutoInitWrapsToTheBase) {
    uint16_t segment, selector;
    ASSERT_TRUE(dosAllocate(0x100, segment, selector));
    uint32_t linear = segment * 16u;
    const uint8_t* memory = fill(linear, 64);
    programDmaChannel(3, linear, 64, 0x58);
    std::vector<uint8_t> got(160);
    DmaTransfer transfer = machine.dmaRead(3, got.data(), 160);
    EXPECT_EQ(transfer.bytes, 160u);
    EXPECT_TRUE(transfer.terminalCount);
    for (int i = 0; i < 160; ++i) ASSERT_EQ(got[i], memory[i % 64]) << "byte " << i;
    // 160 bytes are two full rounds of 64 and 32 more; the count was reloaded to 63 at each wrap.
    EXPECT_EQ(machine.dma().channel(3).currentCount, 63 - 32);
    EXPECT_FALSE(machine.dma().channel(3).masked);
}

TEST_F(DmaTest, SixteenBitChannelMovesWordsWithinItsPage) {
    // Channel 5, buffer at 0x34560: page 0x02 (bit 0 dropped), word address 0xA2B0.
    uint16_t segment, selector;
    // 0x3000 paragraphs are 192 KB, enough to span the fixed address 0x34560; the two checks below
    // confirm it before anything is written there.
    ASSERT_TRUE(dosAllocate(0x3000, segment, selector));
    ASSERT_LE(segment * 16u, 0x34560u);
    ASSERT_GE(segment * 16u + 0x30000, 0x34560u + 64);
    const uint8_t* memory = fill(0x34560, 64);
    outPort(0xD4, 0x05);
    outPort(0xD8, 0);
    outPort(0xD6, 0x59);
    outPort(0x8B, 0x02);
    // Low byte first. The controller doubles the word address: 0x20000 + 2 * 0xA2B0 = 0x34560.
    outPort(0xC4, 0xB0);
    outPort(0xC4, 0xA2);
    // Counted in words, less one: 32 words are the 64 bytes of the buffer.
    outPort(0xC6, 31);
    outPort(0xC6, 0);
    outPort(0xD4, 0x01);
    std::vector<uint8_t> got(64);
    DmaTransfer transfer = machine.dmaRead(5, got.data(), 65);  // the odd byte stays
    EXPECT_EQ(transfer.bytes, 64u);
    EXPECT_TRUE(transfer.terminalCount);
    EXPECT_EQ(std::memcmp(got.data(), memory, 64), 0);
}

TEST_F(DmaTest, MemoryThatDoesNotExistReadsZeroAndTakesNoWrites) {
    // Page 0x0F lies above the 640 KB of conventional memory.
    programDmaChannel(1, 0xF0000, 16, 0x58);
    std::vector<uint8_t> got(16, 0xAA);
    EXPECT_EQ(machine.dmaRead(1, got.data(), 16).bytes, 16u);
    EXPECT_EQ(got, std::vector<uint8_t>(16, 0));
    programDmaChannel(1, 0xF0000, 16, 0x54);  // towards memory: dropped, no fault
    // The full count is still reported, as the channel runs on although no memory takes the bytes.
    EXPECT_EQ(machine.dmaWrite(1, got.data(), 16).bytes, 16u);
}

TEST_F(DmaTest, DirectionAndMasksDecideWhetherAnythingMoves) {
    uint16_t segment, selector;
    ASSERT_TRUE(dosAllocate(0x100, segment, selector));
    uint32_t linear = segment * 16u;
    uint8_t* memory = fill(linear, 16);
    uint8_t got[16];
    programDmaChannel(1, linear, 16, 0x54);  // a transfer towards memory
    EXPECT_EQ(machine.dmaRead(1, got, 16).bytes, 0u);
    const uint8_t recorded[4] = {9, 8, 7, 6};
    EXPECT_EQ(machine.dmaWrite(1, recorded, 4).bytes, 4u);
    EXPECT_EQ(std::memcmp(memory, recorded, 4), 0);

    programDmaChannel(1, linear, 16, 0x78);  // decrementing: reads walk downward from the address
    programDmaChannel(1, linear + 15, 16, 0x78);
    // Bytes 15, 14 and 13 arrive in that order. The four bytes recorded above touched only offsets
    // 0 to 3, so the pattern still stands here.
    EXPECT_EQ(machine.dmaRead(1, got, 3).bytes, 3u);
    EXPECT_EQ(got[0], memory[15]);
    EXPECT_EQ(got[2], memory[13]);

    outPort(0xD4, 0x04);  // masking the cascade cuts channels 0-3 off the bus
    EXPECT_EQ(machine.dmaRead(1, got, 1).bytes, 0u);
    outPort(0xD4, 0x00);
    EXPECT_EQ(machine.dmaRead(1, got, 1).bytes, 1u);
    // Bit 2 sets the mask and the low bits pick channel 1, so this time the channel itself is cut
    // off, with the cascade open.
    outPort(0x0A, 0x05);
    EXPECT_EQ(machine.dmaRead(1, got, 1).bytes, 0u);
}

}  // namespace
}  // namespace tb
