/*
 * Drives an Sb16Dsp through port reads and writes, as a DOS program would, and checks its answers,
 * the transfer it decodes and its interrupt flags. Command and argument bytes go to WRITE one
 * after another, answers queue up at READ_DATA, and rate(), output() and generation() show the
 * resulting state. No clock runs here: a test calls blockEnded() to say that a block has played,
 * and that call may raise an interrupt. Each test builds its own card and resets it before sending
 * commands.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/card/sb16_dsp.h"

namespace tb {
namespace {

void send(Sb16Dsp& dsp, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) dsp.write(Sb16Dsp::WRITE, b);
}

// The reset takes both writes, 1 and then 0. It leaves 0xAA queued at READ_DATA, so a test that
// reads answers must take that byte first.
void resetDsp(Sb16Dsp& dsp) {
    dsp.write(Sb16Dsp::RESET, 1);
    dsp.write(Sb16Dsp::RESET, 0);
}

TEST(Sb16Dsp, ResetAnswersAAThenVersionIs405) {
    Sb16Dsp dsp(7, 1, 5);
    EXPECT_EQ(dsp.read(Sb16Dsp::READ_STATUS) & 0x80, 0);  // nothing to read yet
    resetDsp(dsp);
    EXPECT_EQ(dsp.read(Sb16Dsp::READ_STATUS) & 0x80, 0x80);
    EXPECT_EQ(dsp.read(Sb16Dsp::READ_DATA), 0xAA);
    EXPECT_EQ(dsp.read(Sb16Dsp::WRITE) & 0x80, 0);  // ready for a command
    send(dsp, {0xE1});
    EXPECT_EQ(dsp.read(Sb16Dsp::READ_DATA), 4);
    // The version comes as two bytes, major first; the status check after it shows that nothing
    // else was queued.
    EXPECT_EQ(dsp.read(Sb16Dsp::READ_DATA), 5);
    EXPECT_EQ(dsp.read(Sb16Dsp::READ_STATUS) & 0x80, 0);
    // 0xE0 answers with its argument inverted: 0x5A comes back as 0xA5.
    send(dsp, {0xE0, 0x5A});
    EXPECT_EQ(dsp.read(Sb16Dsp::READ_DATA), 0xA5);
    // 0xD8 reports the speaker state that 0xD1 switches on and 0xD3 switches off.
    send(dsp, {0xD1, 0xD8});
    EXPECT_EQ(dsp.read(Sb16Dsp::READ_DATA), 0xFF);
    send(dsp, {0xD3, 0xD8});
    EXPECT_EQ(dsp.read(Sb16Dsp::READ_DATA), 0x00);
}

TEST(Sb16Dsp, TransfersTakeTheirFormatRateAndBlockLength) {
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> bytes;
        uint32_t rate;
        DspOutput out;
    };
    // Rates after 0x41 come high byte first (0xAC, 0x44 is 44100), but lengths come low byte first
    // and are one less than the count: 0xFF, 0x03 is 0x03FF, so 1024 samples, not halved for
    // stereo. After 0x40 the rate is 1000000 / (256 - 0xD3) = 1000000 / 45 = 22222. The last case
    // sends no rate, so it expects the 22050 a reset card has; its length comes from 0x48, ahead
    // of the start command 0x1C.
    const Case cases[] = {
        {"16-bit stereo signed auto-init",
         {0x41, 0xAC, 0x44, 0xB6, 0x30, 0xFF, 0x03},
         44100,
         {true, false, true, true, true, true, 1024}},
        {"8-bit mono unsigned auto-init",
         {0x41, 0x56, 0x22, 0xC6, 0x00, 0x7F, 0x00},
         22050,
         {true, false, false, false, false, true, 128}},
        {"8-bit single cycle",
         {0x40, 0xD3, 0x14, 0x0F, 0x00},
         1000000 / (256 - 0xD3),
         {true, false, false, false, false, false, 16}},
        {"legacy auto-init with 0x48",
         {0x48, 0xFF, 0x01, 0x1C},
         22050,
         {true, false, false, false, false, true, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sb16Dsp dsp(5, 1, 5);
        resetDsp(dsp);
        send(dsp, c.bytes);
        EXPECT_EQ(dsp.rate(), c.rate);
        const DspOutput& o = dsp.output();
        EXPECT_EQ(o.active, c.out.active);
        EXPECT_EQ(o.sixteenBit, c.out.sixteenBit);
        EXPECT_EQ(o.stereo, c.out.stereo);
        EXPECT_EQ(o.isSigned, c.out.isSigned);
        EXPECT_EQ(o.autoInit, c.out.autoInit);
        EXPECT_EQ(o.blockSamples, c.out.blockSamples);
    }
}

TEST(Sb16Dsp, BlocksRaiseTheirWidthsInterruptUntilAcknowledged) {
    Sb16Dsp dsp(5, 1, 5);
    resetDsp(dsp);
    send(dsp, {0xB6, 0x30, 0xFF, 0x00});
    EXPECT_TRUE(dsp.blockEnded());
    EXPECT_TRUE(dsp.irqPending16());
    EXPECT_FALSE(dsp.irqPending8());
    // Mixer register 0x82 tells an interrupt handler which width is pending; 2 stands for the
    // 16-bit one.
    dsp.write(Sb16Dsp::MIXER_INDEX, 0x82);
    EXPECT_EQ(dsp.read(Sb16Dsp::MIXER_DATA), 2);
    dsp.read(Sb16Dsp::READ_STATUS);  // the 8-bit acknowledge leaves the 16-bit one pending
    EXPECT_TRUE(dsp.irqPending16());
    dsp.read(Sb16Dsp::ACK_16);
    EXPECT_FALSE(dsp.irqPending16());
    EXPECT_TRUE(dsp.output().active);  // auto-init goes on

    // A new start command replaces the 16-bit transfer that is still running, without a reset
    // between them.
    send(dsp, {0xC6, 0x00, 0xFF, 0x00});
    EXPECT_TRUE(dsp.blockEnded());
    EXPECT_TRUE(dsp.irqPending8());
    dsp.read(Sb16Dsp::READ_STATUS);
    EXPECT_FALSE(dsp.irqPending8());
}

TEST(Sb16Dsp, PauseResumeAndExitAfterTheCurrentBlock) {
    Sb16Dsp dsp(5, 1, 5);
    resetDsp(dsp);
    send(dsp, {0xB6, 0x30, 0xFF, 0x00});
    // Only a change in the generation matters, not its value, hence the comparison with a saved
    // one.
    const uint32_t g = dsp.generation();
    send(dsp, {0xD5});
    EXPECT_TRUE(dsp.output().paused);
    EXPECT_NE(dsp.generation(), g);
    send(dsp, {0xD6});
    EXPECT_FALSE(dsp.output().paused);
    send(dsp, {0xD9});
    EXPECT_TRUE(dsp.output().active);  // the block being played still plays
    EXPECT_TRUE(dsp.blockEnded());
    EXPECT_FALSE(dsp.output().active);
    EXPECT_FALSE(dsp.blockEnded());  // no more blocks, no more interrupts

    // A single-cycle transfer ends with its block.
    send(dsp, {0x14, 0x03, 0x00});
    EXPECT_TRUE(dsp.blockEnded());
    EXPECT_FALSE(dsp.output().active);
    // A reset ends everything.
    send(dsp, {0xB6, 0x30, 0xFF, 0x00});
    resetDsp(dsp);
    EXPECT_FALSE(dsp.output().active);
}

TEST(Sb16Dsp, MixerAnswersHarmlesslyAndReportsItsSettings) {
    Sb16Dsp dsp(10, 3, 7);
    dsp.write(Sb16Dsp::MIXER_INDEX, 0x22);
    dsp.write(Sb16Dsp::MIXER_DATA, 0xCC);
    EXPECT_EQ(dsp.read(Sb16Dsp::MIXER_DATA), 0xCC);
    dsp.write(Sb16Dsp::MIXER_INDEX, 0x80);
    // Register 0x80 reads back as 8, bit 3, which is IRQ 10 from the constructor. Register 0x81
    // has one bit for each of the two DMA channels, 3 and 7.
    dsp.write(Sb16Dsp::MIXER_DATA, 0x01);  // the card keeps its own IRQ
    EXPECT_EQ(dsp.read(Sb16Dsp::MIXER_DATA), 8);
    dsp.write(Sb16Dsp::MIXER_INDEX, 0x81);
    EXPECT_EQ(dsp.read(Sb16Dsp::MIXER_DATA), (1 << 3) | (1 << 7));
    // Recording is not started by a recording command.
    resetDsp(dsp);
    send(dsp, {0xBE, 0x30, 0xFF, 0x00});
    EXPECT_FALSE(dsp.output().active);
    // Unknown commands are passed over; the next command is still understood.
    send(dsp, {0x77, 0xE1});
    dsp.read(Sb16Dsp::READ_DATA);  // 0xAA from the reset
    EXPECT_EQ(dsp.read(Sb16Dsp::READ_DATA), 4);
}

}  // namespace
}  // namespace tb
