/*
 * Checks that playing, muting and stopping act by writing straight into the driver's voice
 * records, and that sample blocks reach the driver through a table of 32-bit addresses. The tests
 * on the fixture use its test driver, whose record bytes hold 0xAA until something writes them, so
 * an untouched byte can be told from a written one. The last two tests build their own Machine and
 * ProgramThread and set driverEntry themselves, to show that the same calls then land in records
 * the program owns.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core_fixture.h"
#include "sound/pitch.h"

namespace tb {
namespace {

using VoicesTest = SoundCoreTest;

TEST_F(VoicesTest, VoiceAtFollowsTheBaseAndStrideOfDrvInfo) {
    // Compares addresses, not contents: a wrong stride would still match at voice 0 and show from
    // voice 1 on.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(&voiceAt(i), &driver.voice(i)) << "voice " << i;
    EXPECT_EQ(driverSampleTable, driver.table());
}

TEST_F(VoicesTest, PlayNoteWritesSampleVolumePitchAndStart) {
    setSlot(3, 22050, -12, -1);
    playNote(2, 48, 100, 3);
    const Voice& v = driver.voice(2);
    EXPECT_EQ(uint16_t{v.sample}, 3);
    EXPECT_EQ(v.volume, 50);
    EXPECT_EQ(uint32_t{v.pitch}, computePitch(22050, pitchOffset(48, -12, -1)));
    // Note 24 plays a sample at its own rate, so 48 - 12 - 24 leaves 12 semitones of 4096 units
    // each, and the -1 takes off another 40.
    EXPECT_EQ(uint32_t{v.pitch}, computePitch(22050, 12 * 4096 - 40));
    EXPECT_EQ(v.command, VOICE_START);
    // Byte 7 belongs to the driver, and so do the bytes of the stride beyond the record.
    EXPECT_EQ(driver.voiceBytes(2)[7], 0xAA);
    for (uint32_t b = sizeof(Voice); b < TestDriver::STRIDE; ++b)
        EXPECT_EQ(driver.voiceBytes(2)[b], 0xAA) << "byte " << b;
    for (int other : {0, 1, 3}) EXPECT_EQ(driver.voiceBytes(other)[8], 0xAA) << "voice " << other;
    // Starting a note is only a write to the record; it makes no call into the driver.
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(VoicesTest, VolumeIsHalfTheVelocityAndTheTrackMask) {
    setSlot(0, 8363);
    struct Case {
        int velocity;
        bool muted;
        uint8_t volume;
    };
    // Halving rounds down, so 127 gives 63 and 1 gives 0. Velocity 200 would give 100 and is held
    // at 63.
    const Case cases[] = {
        {127, false, 63}, {1, false, 0}, {0, false, 0},    {64, false, 32},
        {127, true, 0},   {33, true, 0}, {200, false, 63},  // only a damaged song goes above 127
    };
    for (const Case& c : cases) {
        trackMask[1] = c.muted ? TRACK_MUTED : TRACK_ON;
        playNote(1, 24, c.velocity, 0);
        EXPECT_EQ(driver.voice(1).volume, c.volume)
            << "velocity " << c.velocity << (c.muted ? " muted" : "");
        // A muted or inaudible note still starts its voice; only the volume is zero.
        EXPECT_EQ(driver.voice(1).command, VOICE_START);
    }
}

TEST_F(VoicesTest, PreviewSlotPlaysAndASampleBeyondTheSlotsSilences) {
    setSlot(PREVIEW_SLOT, 11025);
    playNote(0, NOTE_BASE, 127, PREVIEW_SLOT);
    EXPECT_EQ(uint16_t{driver.voice(0).sample}, PREVIEW_SLOT);
    // At the base note the pitch is the sample rate in 16.16 fixed point, with no fraction.
    EXPECT_EQ(uint32_t{driver.voice(0).pitch}, 11025u << 16);
    EXPECT_EQ(driver.voice(0).command, VOICE_START);
    // A Cell of a damaged song naming sample 200: no slot to read, nothing for the driver.
    playNote(0, NOTE_BASE, 127, 200);
    EXPECT_EQ(driver.voice(0).command, VOICE_OFF);
    EXPECT_EQ(driver.voice(0).volume, 0);
    // The record keeps the sample number of the note before, so 200 was not written even for a
    // moment that lasts.
    EXPECT_EQ(uint16_t{driver.voice(0).sample}, PREVIEW_SLOT);
}

TEST_F(VoicesTest, DisableSilencesAtOnceAndEnableDoesNotBringItBack) {
    setSlot(0, 8363);
    playNote(3, 24, 127, 0);
    disableTrack(3);
    EXPECT_EQ(trackMask[3], TRACK_MUTED);
    EXPECT_EQ(driver.voice(3).command, VOICE_OFF);
    EXPECT_EQ(driver.voice(3).volume, 0);
    playNote(3, 24, 127, 0);
    EXPECT_EQ(driver.voice(3).volume, 0);
    enableTrack(3);
    EXPECT_EQ(trackMask[3], TRACK_ON);
    // Enabling changes the mask alone. The volume was fixed at 0 when the note was played, so it
    // takes a new note to be heard.
    EXPECT_EQ(driver.voice(3).volume, 0);
    playNote(3, 24, 127, 0);
    EXPECT_EQ(driver.voice(3).volume, 63);
}

TEST_F(VoicesTest, SampleBlocksRegisterInTheDriverTable) {
    SampleBlock* block = allocateSampleBlock(1000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->length, 1000u);
    EXPECT_EQ(block->loopStart, 0u);
    EXPECT_EQ(block->loops, 0);
    attachSample(5, block);
    attachSample(PREVIEW_SLOT, block);
    EXPECT_EQ(driver.table()[5], address32(block));
    EXPECT_EQ(pointerAt(driver.table()[5]), block);
    EXPECT_EQ(driver.table()[PREVIEW_SLOT], address32(block));
    // Attaching only fills in table entries; the driver hears of them through the single call that
    // notifySamplesChanged makes.
    EXPECT_TRUE(driver.calls.empty());
    notifySamplesChanged();
    EXPECT_EQ(driver.calls, std::vector<uint16_t>{DRV_SAMPLES_CHANGED});
    // Both entries are cleared before the block is freed, so the table does not keep the address
    // of released memory.
    detachSample(5);
    detachSample(PREVIEW_SLOT);
    EXPECT_EQ(driver.table()[5], 0u);
    EXPECT_EQ(driver.table()[PREVIEW_SLOT], 0u);
    freeSampleBlock(block);
    freeSampleBlock(nullptr);
}

TEST_F(VoicesTest, AllocationRefusesLengthsThatCannotBeHeld) {
    // length + 16 wraps round to a tiny block.
    EXPECT_EQ(allocateSampleBlock(UINT32_MAX), nullptr);
    // The smallest length that wraps: 4294967280 + 16 is exactly 2^32, which leaves 0 in 32 bits.
    EXPECT_EQ(allocateSampleBlock(UINT32_MAX - 15), nullptr);
    // Fits in 32 bits but not in the heap.
    EXPECT_EQ(allocateSampleBlock(UINT32_MAX - 16), nullptr);
    // Length 0 is a valid request and yields a real block, so nullptr means failure and not
    // emptiness.
    SampleBlock* empty = allocateSampleBlock(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0u);
    freeSampleBlock(empty);
}

// Without a driver the program's own records take the writes and nothing is called.
TEST(VoicesWithoutDriver, EveryOperationIsHarmless) {
    Machine machine;
    ProgramThread program{machine};
    driverEntry = nullptr;
    // False reports that there is no driver, yet voiceAt and driverSampleTable must be usable
    // afterwards, as the calls below rely on them.
    EXPECT_FALSE(readDriverInfo());
    setNewSong(song);
    song.sampleTable[0].rate = 8363;
    playNote(0, 24, 127, 0);
    EXPECT_EQ(uint32_t{voiceAt(0).pitch}, 8363u << 16);
    EXPECT_EQ(voiceAt(0).command, VOICE_START);
    disableTrack(0);
    enableTrack(0);
    SampleBlock* block = allocateSampleBlock(16);
    ASSERT_NE(block, nullptr);
    attachSample(0, block);
    EXPECT_EQ(driverSampleTable[0], address32(block));
    notifySamplesChanged();
    detachSample(0);
    freeSampleBlock(block);
    // With nothing to call, the registers come back as zero.
    EXPECT_EQ(callDriver(DRV_INFO).ebx, 0u);
    stopPlayback();
    EXPECT_EQ(voiceAt(3).command, VOICE_OFF);
}

// A driver that gives no usable addresses is not followed.
TEST(VoicesWithoutDriver, ADriverWithoutRecordsIsNotFollowed) {
    Machine machine;
    ProgramThread program{machine};
    // This driver answers, but with zero for each address, so a non-null driverEntry is not enough
    // for readDriverInfo to succeed.
    driverEntry = [](DriverRegs* regs) { regs->ebx = regs->ecx = regs->edx = 0; };
    EXPECT_FALSE(readDriverInfo());
    playNote(1, 24, 127, 0);
    EXPECT_EQ(voiceAt(1).command, VOICE_START);
    // driverEntry is global and outlives the test; clearing it and reading again leaves the state
    // of a program without a driver.
    driverEntry = nullptr;
    readDriverInfo();
}

}  // namespace
}  // namespace tb
