/*
 * Checks the state setNewSong leaves, how cells lie in memory, how the last used Sequence is found
 * and how note values map to names. The fixture prepares its Song afresh before each test, so
 * edits made through cellAt don't carry over. Within the scan test the edits pile up, and each
 * expectation depends on the cells set above it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "song/song.h"

namespace tb {
namespace {

class SongModel : public ::testing::Test {
  protected:
    void SetUp() override { setNewSong(s); }
    Song s;
};

TEST_F(SongModel, NewSongState) {
    EXPECT_EQ(s.orderList.entries[0], ORDER_END);
    for (int i = 1; i < ORDER_LIST_SIZE; ++i) ASSERT_EQ(s.orderList.entries[i], 0) << i;
    EXPECT_EQ(s.header.tempo, 120);
    EXPECT_STREQ(s.songFileName, "NONAME.TNB");
    for (int i = 0; i < SONG_SLOT_COUNT; ++i) {
        EXPECT_EQ(int32_t{s.sampleTable[i].loopStart}, -1) << i;
        EXPECT_FALSE(slotInUse(s.sampleTable[i])) << i;
    }
    EXPECT_EQ(int32_t{s.sampleTable[PREVIEW_SLOT].loopStart}, 0);
    for (SampleBlock* block : s.sampleBlocks) EXPECT_EQ(block, nullptr);
    for (const Sequence& q : s.sequences) EXPECT_FALSE(sequenceInUse(q));
}

TEST_F(SongModel, CellLayoutIsTheFlatByteArray) {
    cellAt(s, 3, 10, 2).note = 77;
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.sequences);
    EXPECT_EQ(bytes[3 * 1024 + 10 * 16 + 2 * 4], 77);
}

TEST_F(SongModel, LastSequenceScan) {
    EXPECT_EQ(findLastSequence(s), 0) << "empty song";
    cellAt(s, 0, 5, 1).note = 30;
    EXPECT_EQ(findLastSequence(s), 0) << "only Sequence 0";
    // A reserved byte alone does not make a Sequence in use.
    cellAt(s, 90, 63, 3).reserved = 9;
    EXPECT_EQ(findLastSequence(s), 0);
    cellAt(s, 5, 63, 3).sample = 1;
    // Sequence 90 still holds its reserved byte here, so 5 also shows that the scan passes over
    // it.
    EXPECT_EQ(findLastSequence(s), 5);
    cellAt(s, 127, 0, 0).velocity = 1;
    EXPECT_EQ(findLastSequence(s), 127);
}

// Named notes run twelve to an octave from 12: 59 is 12 + 3 * 12 + 11, hence H-3.
TEST(NoteName, Table) {
    struct Case {
        int value;
        const char* name;
    } cases[] = {{0, "---"},  {11, ""},     {12, "C-0"},  {13, "C#0"}, {23, "H-0"},
                 {24, "C-1"}, {59, "H-3"},  {108, "C-8"}, {109, ""},   {200, ""},
                 {253, ""},   {254, "KOF"}, {255, "END"}};
    for (const Case& c : cases) EXPECT_STREQ(noteName[c.value], c.name) << c.value;
}

}  // namespace
}  // namespace tb
