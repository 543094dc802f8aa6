// The TNB byte format: the layout as written, round trips, and files that lie about themselves.
#include "song/tnb_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/song/block_heap.h"

namespace tb {
namespace {

// On the heap because the Sequences alone take 128 * 1024 bytes. setNewSong has to run as well,
// since zeroed memory is not an empty song: unused slots hold loopStart -1 and the order list
// starts with ORDER_END.
std::unique_ptr<Song> newSong() {
    auto s = std::make_unique<Song>();
    setNewSong(*s);
    return s;
}

// The header is prepared first because its offsets and last Sequence are worked out from the
// Song's present content, so any edit has to come before this call. The Song's own header is
// changed by it. A failed write is only recorded, as a fatal assertion cannot be used in a
// function that returns a value.
std::vector<uint8_t> writeSong(Song& s) {
    prepareTnbHeader(s);
    MemoryOutput out;
    EXPECT_TRUE(writeTnbSong(out, s));
    return out.bytes();
}

// Copies the bytes out rather than casting the pointer, so the position needs no alignment.
// Nothing checks the range: position + sizeof(T) must lie within the vector. The value is taken in
// the host's byte order.
template <typename T>
T fieldAt(const std::vector<uint8_t>& bytes, size_t position) {
    T value;
    std::memcpy(&value, bytes.data() + position, sizeof value);
    return value;
}

template <typename T>
void putField(std::vector<uint8_t>& bytes, size_t position, T value) {
    std::memcpy(bytes.data() + position, &value, sizeof value);
}

// Byte positions in the 32-byte header: 12 bytes of magic, a 16-bit version at 12, the tempo at
// 14, this byte at 15, then four 32-bit file offsets. The table's offset comes before the data's,
// although the writer puts the data first in the file.
constexpr size_t HEADER_LAST_SEQUENCE = 15;
constexpr size_t HEADER_ORDER_LIST = 16;
constexpr size_t HEADER_SEQUENCES = 20;
constexpr size_t HEADER_SAMPLE_TABLE = 24;
constexpr size_t HEADER_SAMPLE_DATA = 28;

class TnbFormat : public ::testing::Test {
  protected:
    BlockHeap heap;

    // The header is read and checked before the body, from the same input. A bad header is
    // recorded but does not stop the read. The target must already be a valid Song, because the
    // blocks it holds are released through the heap.
    TnbReadResult load(const std::vector<uint8_t>& bytes, Song& into) {
        MemoryInput input(bytes);
        const SongHeader header = readTnbHeader(input);
        EXPECT_EQ(checkTnbHeader(header), TnbHeaderCheck::Ok);
        return readTnbSong(input, header, into, heap.ops());
    }
};

TEST_F(TnbFormat, EmptySongIsHeaderOrderListOneSequenceAndSlotTable) {
    auto s = newSong();
    const std::vector<uint8_t> bytes = writeSong(*s);
    // 32 header + 1024 order list + 1024 for Sequence 0, which is stored even when empty, + 4096
    // slot table = 6176.
    ASSERT_EQ(bytes.size(), 6176u);
    EXPECT_EQ(std::memcmp(bytes.data(), "TONEBIRD 1.0", 12), 0);
    EXPECT_EQ(fieldAt<uint16_t>(bytes, 12), 1);
    EXPECT_EQ(bytes[14], 120);
    EXPECT_EQ(bytes[HEADER_LAST_SEQUENCE], 0);
    EXPECT_EQ(fieldAt<uint32_t>(bytes, HEADER_ORDER_LIST), 32u);
    EXPECT_EQ(fieldAt<uint32_t>(bytes, HEADER_SEQUENCES), 1056u);
    // With no samples the data section has no bytes, so it and the table share the offset 32 +
    // 1024 + 1024 = 2080.
    EXPECT_EQ(fieldAt<uint32_t>(bytes, HEADER_SAMPLE_DATA), 2080u);
    EXPECT_EQ(fieldAt<uint32_t>(bytes, HEADER_SAMPLE_TABLE), 2080u);
    EXPECT_EQ(bytes[32], ORDER_END);
    // Empty slots go out as they are held: loopStart -1.
    EXPECT_EQ(fieldAt<int32_t>(bytes, 2080 + offsetof(SampleSlot, loopStart)), -1);
    // The header in memory carries what was written.
    EXPECT_EQ(s->header.sampleTableOffset, 2080u);
}

TEST_F(TnbFormat, StoresSequencesUpToTheHighestUsedAndReloadsTheRestEmpty) {
    auto s = newSong();
    cellAt(*s, 5, 63, 3) = {NOTE_BASE, 100, 2, 0};
    cellAt(*s, 2, 0, 0) = {NOTE_KEY_OFF, 10, 0, 7};
    // Only a reserved byte: does not count as use, but is still saved with its Sequence.
    cellAt(*s, 9, 1, 1).reserved = 1;
    const std::vector<uint8_t> bytes = writeSong(*s);
    // Sequences 0 to 5 are stored, six in all, including the empty ones between. Sequence 9 lies
    // above the highest used one, so its reserved byte is not written.
    ASSERT_EQ(bytes.size(), 32u + 1024 + 6 * 1024 + 4096);
    EXPECT_EQ(bytes[HEADER_LAST_SEQUENCE], 5);

    auto back = newSong();
    // Makes every Sequence look used beforehand, so the empty ones found after loading must have
    // been cleared by the reader.
    std::memset(back->sequences, 0xAA, sizeof back->sequences);
    ASSERT_EQ(load(bytes, *back), TnbReadResult::Ok);
    EXPECT_EQ(std::memcmp(back->sequences, s->sequences, 6 * sizeof(Sequence)), 0);
    for (int q = 6; q < SEQUENCE_COUNT; ++q) {
        SCOPED_TRACE(q);
        ASSERT_FALSE(sequenceInUse(back->sequences[q]));
        // sequenceInUse ignores the reserved byte, so the check above would miss a leftover 0xAA
        // here.
        ASSERT_EQ(cellAt(*back, q, 1, 1).reserved, 0);
    }
}

TEST_F(TnbFormat, SampleDataLiesInSlotOrderWhateverOrderTheBlocksCameIn) {
    auto s = newSong();
    heap.fillSlot(*s, 40, {7, 8, 9}, -1);
    heap.fillSlot(*s, 3, {1, 2, 3, 4, 5}, -1);
    const std::vector<uint8_t> bytes = writeSong(*s);
    const uint32_t data = fieldAt<uint32_t>(bytes, HEADER_SAMPLE_DATA);
    const uint32_t table = fieldAt<uint32_t>(bytes, HEADER_SAMPLE_TABLE);
    ASSERT_EQ(table, data + 8);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + data, bytes.begin() + table),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 7, 8, 9}));
    // dataOffset counts from the start of the sample data, not of the file. Slot 3 begins at 0 and
    // its five bytes put slot 40 at 5, although slot 40 was filled first.
    EXPECT_EQ(fieldAt<uint32_t>(bytes, table + 3 * 32 + offsetof(SampleSlot, dataOffset)), 0u);
    EXPECT_EQ(fieldAt<uint32_t>(bytes, table + 40 * 32 + offsetof(SampleSlot, dataOffset)), 5u);
    EXPECT_EQ(bytes.size(), table + 4096u);
}

TEST_F(TnbFormat, LoopingAndOneShotSlotsReloadIntoMatchingBlocks) {
    auto s = newSong();
    std::vector<uint8_t> pcm(2000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7);
    heap.fillSlot(*s, 0, pcm, 1000);
    heap.fillSlot(*s, 1, {10, 20, 30}, -1);
    const std::vector<uint8_t> bytes = writeSong(*s);

    auto back = newSong();
    ASSERT_EQ(load(bytes, *back), TnbReadResult::Ok);
    const SampleBlock* looping = back->sampleBlocks[0];
    ASSERT_NE(looping, nullptr);
    EXPECT_EQ(looping->length, 2000u);
    EXPECT_EQ(looping->loops, 1);
    EXPECT_EQ(looping->loopStart, 1000u);
    EXPECT_EQ(looping->reserved, 0);
    EXPECT_EQ(std::memcmp(looping->data(), pcm.data(), pcm.size()), 0);
    const SampleBlock* oneShot = back->sampleBlocks[1];
    ASSERT_NE(oneShot, nullptr);
    // A one-shot is marked differently in the two places: the block has loops 0 and loopStart 0,
    // while the slot keeps loopStart -1. A loopStart of 0 in a block therefore means nothing
    // without its loops flag.
    EXPECT_EQ(oneShot->loops, 0);
    EXPECT_EQ(oneShot->loopStart, 0u);
    const int32_t noLoop = back->sampleTable[1].loopStart;  // the slot is packed
    EXPECT_EQ(noLoop, -1);
    // Every block is registered under its slot, and nothing else.
    EXPECT_EQ(heap.attached[0], looping);
    EXPECT_EQ(heap.attached[1], oneShot);
    EXPECT_EQ(heap.attachedCount(), 2);
}

TEST_F(TnbFormat, SaveLoadSaveGivesTheSameBytes) {
    auto s = newSong();
    s->header.tempo = 87;
    for (int i = 0; i < 10; ++i) s->orderList.entries[i] = static_cast<uint8_t>(i % 3);
    s->orderList.entries[10] = ORDER_END;
    s->orderList.entries[11] = 42;  // stale bytes behind the terminator are kept
    cellAt(*s, 2, 17, 2) = {60, 127, 5, 0};
    heap.fillSlot(*s, 5, {128, 200, 50, 128}, 2);
    s->sampleTable[5].rate = 22050;
    s->sampleTable[5].transpose = -12;
    s->sampleTable[5].finetune = 37;
    heap.fillSlot(*s, 127, std::vector<uint8_t>(300, 99), -1);
    const std::vector<uint8_t> first = writeSong(*s);

    auto back = newSong();
    ASSERT_EQ(load(first, *back), TnbReadResult::Ok);
    EXPECT_EQ(back->header.tempo, 87);
    EXPECT_EQ(back->orderList.entries[11], 42);
    // The second save prepares the header again from the loaded Song, so the offsets must come out
    // equal too. With Sequence 2 the highest used, the sample data starts at 32 + 1024 + 3 * 1024
    // = 4128 both times.
    EXPECT_EQ(writeSong(*back), first);
}

TEST_F(TnbFormat, LoadReleasesTheOldBlocksFirst) {
    auto s = newSong();
    heap.fillSlot(*s, 9, {1, 2, 3}, -1);
    SampleBlock* old = s->sampleBlocks[9];
    // The new Song is a temporary that lives until the end of this statement; the bytes returned
    // are a copy and outlast it.
    const std::vector<uint8_t> empty = writeSong(*newSong());
    ASSERT_EQ(load(empty, *s), TnbReadResult::Ok);
    EXPECT_EQ(heap.released, std::vector<SampleBlock*>{old});
    EXPECT_EQ(s->sampleBlocks[9], nullptr);
    EXPECT_EQ(heap.liveBlocks(), 0u);
}

TEST_F(TnbFormat, HeaderChecks) {
    auto s = newSong();
    std::vector<uint8_t> bytes = writeSong(*s);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        TnbHeaderCheck expected;
    };
    // Each variant changes one thing in a valid file, so the result can be put down to that
    // change. Reading a header from too short an input does not fail by itself; checkTnbHeader is
    // what reports it.
    std::vector<uint8_t> version2 = bytes;
    putField<uint16_t>(version2, 12, 2);
    std::vector<uint8_t> lowerCase = bytes;
    lowerCase[0] = 't';
    const Case cases[] = {
        {"as written", bytes, TnbHeaderCheck::Ok},
        {"version 2", version2, TnbHeaderCheck::BadVersion},
        {"magic changed", lowerCase, TnbHeaderCheck::NotTnb},
        {"shorter than the magic", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11),
         TnbHeaderCheck::NotTnb},
        {"empty file", {}, TnbHeaderCheck::NotTnb},
    };
    for (const Case& c : cases) {
        MemoryInput input(c.bytes);
        EXPECT_EQ(checkTnbHeader(readTnbHeader(input)), c.expected) << c.what;
    }
}

// A file that is exactly a header followed by nothing, with fields set by the test.
std::vector<uint8_t> headerOnly(uint8_t lastSequence, uint32_t orderList, uint32_t sequences,
                                uint32_t table, uint32_t data) {
    std::vector<uint8_t> bytes(32, 0);
    std::memcpy(bytes.data(), TNB_MAGIC, 12);
    putField<uint16_t>(bytes, 12, 1);
    // Differs from the 120 of a new song, so a test can tell whether the tempo came from the file.
    bytes[14] = 140;
    bytes[HEADER_LAST_SEQUENCE] = lastSequence;
    putField(bytes, HEADER_ORDER_LIST, orderList);
    putField(bytes, HEADER_SEQUENCES, sequences);
    putField(bytes, HEADER_SAMPLE_TABLE, table);
    putField(bytes, HEADER_SAMPLE_DATA, data);
    return bytes;
}

// Zeroed first so that fields not set below hold known values when the slot is copied out as raw
// bytes. A loopStart of -1 makes a one-shot. strncpy adds no terminator to a name that fills the
// field, so names passed here should be shorter.
SampleSlot slotNamed(const char* name, uint32_t length, uint32_t dataOffset, int32_t loopStart) {
    SampleSlot slot;
    std::memset(&slot, 0, sizeof slot);
    std::strncpy(slot.name, name, sizeof slot.name);
    slot.length = length;
    slot.dataOffset = dataOffset;
    slot.loopStart = loopStart;
    slot.rate = 8363;
    return slot;
}

// The source must not lie inside the same vector, since the insertion may move its storage.
void append(std::vector<uint8_t>& bytes, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

TEST_F(TnbFormat, ClaimOfMoreThan128SequencesFillsOnlyThe128) {
    std::vector<uint8_t> bytes = headerOnly(255, 0xFFFFFFF0u, 32, 0xFFFFFFF0u, 0);
    std::vector<uint8_t> sequences(256 * 1024);
    // Fills each Sequence with its own index, so the last cell of Sequence 127 must read 127. Had
    // the claimed 256 been copied in full, later values up to 255 would have run past the array.
    for (size_t i = 0; i < sequences.size(); ++i) sequences[i] = static_cast<uint8_t>(i / 1024);
    append(bytes, sequences.data(), sequences.size());
    auto s = newSong();
    ASSERT_EQ(load(bytes, *s), TnbReadResult::Ok);
    EXPECT_EQ(cellAt(*s, 127, 63, 3).reserved, 127);
    EXPECT_EQ(cellAt(*s, 0, 0, 0).note, 0);
    // The rest of the Song after the Sequences is untouched by them.
    EXPECT_EQ(s->orderList.entries[0], ORDER_END);
    EXPECT_EQ(s->header.lastSequence, 255);
}

TEST_F(TnbFormat, SectionsBeyondTheEndOfTheFileReadAsZero) {
    // Every offset points past the end, one of them so far that adding to it would wrap.
    const std::vector<uint8_t> bytes = headerOnly(3, 5000, 0xFFFFFFFFu, 40000, 0xFFFFFFFFu);
    auto s = newSong();
    // A nonzero pattern, so the zeros expected below cannot be left over from the new Song.
    // Sequence 3 is checked as well because the header claims it.
    std::memset(s->sequences, 0x55, sizeof s->sequences);
    ASSERT_EQ(load(bytes, *s), TnbReadResult::Ok);
    EXPECT_EQ(s->orderList.entries[0], ORDER_END);
    EXPECT_FALSE(sequenceInUse(s->sequences[0]));
    EXPECT_EQ(cellAt(*s, 3, 5, 1).reserved, 0);
    EXPECT_FALSE(slotInUse(s->sampleTable[0]));
    EXPECT_EQ(heap.liveBlocks(), 0u);
    EXPECT_EQ(s->header.tempo, 140);
}

TEST_F(TnbFormat, SampleDataTheFileDoesNotHoldIsSilence) {
    std::vector<uint8_t> bytes = headerOnly(0, 32, 32, 32, 0);
    SampleSlot table[SONG_SLOT_COUNT] = {};
    // Slot 0: 6 bytes of which the file holds the last 2; slot 1: wholly past the end, at an
    // offset whose sum with sampleDataOffset would wrap in 32 bits.
    table[0] = slotNamed("A.WAV", 6, 0, -1);
    table[1] = slotNamed("B.WAV", 4, 0xFFFFFFFFu, -1);
    append(bytes, table, sizeof table);
    bytes.resize(bytes.size() + sizeof(SampleSlot), 0);  // an empty preview slot
    // The data section starts two bytes before the current end, inside the zero tail of the
    // preview slot. With the two bytes added next, the file holds 0, 0, 1, 2 for slot 0, and the
    // remaining two of its six become 128, the midpoint of unsigned 8-bit samples.
    putField<uint32_t>(bytes, HEADER_SAMPLE_DATA, static_cast<uint32_t>(bytes.size() - 2));
    bytes.push_back(1);
    bytes.push_back(2);
    auto s = newSong();
    ASSERT_EQ(load(bytes, *s), TnbReadResult::Ok);
    ASSERT_NE(s->sampleBlocks[0], nullptr);
    const uint8_t* a = s->sampleBlocks[0]->data();
    EXPECT_EQ(std::vector<uint8_t>(a, a + 6), (std::vector<uint8_t>{0, 0, 1, 2, 128, 128}));
    ASSERT_NE(s->sampleBlocks[1], nullptr);
    const uint8_t* b = s->sampleBlocks[1]->data();
    // If the file size before the two added bytes is N, the data starts at N - 2. Adding
    // 0xFFFFFFFF in 32 bits would give N - 3, which is inside the file, and the slot would load 0,
    // 0, 0, 1 instead of silence.
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>(4, 128)));
}

// A copy that stopped part-way once loaded without a word, and a save made the loss final.
TEST_F(TnbFormat, AFileCutShortSaysWhatItLost) {
    auto s = newSong();
    cellAt(*s, 2, 0, 0) = {36, 100, 1, 0};
    heap.fillSlot(*s, 1, std::vector<uint8_t>(100, 7), -1);
    heap.fillSlot(*s, 5, std::vector<uint8_t>(50, 9), -1);
    const std::vector<uint8_t> written = writeSong(*s);
    const uint32_t data = fieldAt<uint32_t>(written, HEADER_SAMPLE_DATA);
    const uint32_t table = fieldAt<uint32_t>(written, HEADER_SAMPLE_TABLE);
    // The same song with its slot table ahead of the sample data, as the reader also takes it.
    std::vector<uint8_t> tableFirst(written.begin(), written.begin() + data);
    // The sections can trade places with only two header fields changed, because each slot's
    // dataOffset is relative to the sample data. This order lets a cut reach the samples while the
    // table stays whole, which the written order cannot show.
    tableFirst.insert(tableFirst.end(), written.begin() + table, written.end());
    tableFirst.insert(tableFirst.end(), written.begin() + data, written.begin() + table);
    putField<uint32_t>(tableFirst, HEADER_SAMPLE_TABLE, data);
    putField<uint32_t>(tableFirst, HEADER_SAMPLE_DATA, data + TNB_SLOT_TABLE_SIZE);
    const uint32_t pcm = data + TNB_SLOT_TABLE_SIZE;

    struct Case {
        const char* what;
        const std::vector<uint8_t>& file;
        size_t keep;
        TnbShortfall expected;
    };
    // Only slots the file still describes are counted. A cut 100 bytes into the table keeps slot
    // 1, whose data lies whole before it, and loses slot 5, so samplesCut is 0. With the table
    // first, 40 bytes of data cut both samples, and 100 bytes complete slot 1 but leave slot 5
    // with nothing.
    const Case cases[] = {
        {"whole", written, written.size(), {}},
        {"whole, table first", tableFirst, tableFirst.size(), {}},
        {"in the table", written, table + 100, {true, true, 0}},
        {"in the Sequences", written, 1056 + 1500, {true, true, 0}},
        {"in the first sample", tableFirst, pcm + 40, {true, false, 2}},
        {"between the samples", tableFirst, pcm + 100, {true, false, 1}},
        {"in the last sample", tableFirst, tableFirst.size() - 1, {true, false, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes(c.file.begin(), c.file.begin() + c.keep);
        auto loaded = newSong();
        MemoryInput input(bytes);
        const SongHeader header = readTnbHeader(input);
        TnbShortfall shortfall;
        // Preset to an impossible count, so a reader that leaves it unset fails even where 0 is
        // expected.
        shortfall.samplesCut = -1;
        ASSERT_EQ(readTnbSong(input, header, *loaded, heap.ops(), &shortfall), TnbReadResult::Ok);
        EXPECT_EQ(shortfall.endedEarly, c.expected.endedEarly);
        EXPECT_EQ(shortfall.tableCut, c.expected.tableCut);
        EXPECT_EQ(shortfall.samplesCut, c.expected.samplesCut);
        // What the file holds is loaded all the same.
        if (c.keep > 1056 + 3 * 1024) {
            EXPECT_EQ(cellAt(*loaded, 2, 0, 0).note, 36);
        }
        releaseSongBlocks(*loaded, heap.ops());
    }
    releaseSongBlocks(*s, heap.ops());
}

TEST_F(TnbFormat, OrderListWithoutTerminatorEndsAtTheLastEntry) {
    std::vector<uint8_t> bytes = headerOnly(0, 32, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    std::vector<uint8_t> orders(1024, 3);
    append(bytes, orders.data(), orders.size());
    auto s = newSong();
    ASSERT_EQ(load(bytes, *s), TnbReadResult::Ok);
    // Only the last entry is given up to make room for the terminator; the one before it keeps its
    // value.
    EXPECT_EQ(s->orderList.entries[1022], 3);
    EXPECT_EQ(s->orderList.entries[1023], ORDER_END);

    // A terminator anywhere is left alone.
    orders[500] = ORDER_END;
    bytes = headerOnly(0, 32, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    append(bytes, orders.data(), orders.size());
    ASSERT_EQ(load(bytes, *s), TnbReadResult::Ok);
    // Loading into the same Song also shows that the ORDER_END placed by the first load is
    // replaced by the file's own byte.
    EXPECT_EQ(s->orderList.entries[1023], 3);
}

TEST_F(TnbFormat, SlotNameWithoutTerminatorIsCutToTwelveCharacters) {
    std::vector<uint8_t> bytes = headerOnly(0, 0xFFFFFFFFu, 0xFFFFFFFFu, 32, 0);
    SampleSlot table[SONG_SLOT_COUNT] = {};
    table[2] = slotNamed("", 0, 0, -1);
    // Leaves no zero byte in the name, so building a string from it is possible only because the
    // reader puts in a terminator. The slot's length is 0, so no sample block is involved.
    std::memset(table[2].name, 'X', sizeof table[2].name);
    append(bytes, table, sizeof table);
    auto s = newSong();
    ASSERT_EQ(load(bytes, *s), TnbReadResult::Ok);
    EXPECT_EQ(std::string(s->sampleTable[2].name), "XXXXXXXXXXXX");
}

TEST_F(TnbFormat, ImpossibleOrUnallocatableLengthLeavesAnEmptySongAtTheDefaultTempo) {
    struct Case {
        const char* what;
        uint32_t length;
        int failAfter;  // blocks the heap gives before it refuses; -1 never refuses
    };
    // In 32 bits, 0xFFFFFFF5 + 16 wraps to 5 and 0xFFFFFFF0 + 16 to 0. Either would turn a huge
    // request into a tiny one that a heap could grant, so these lengths must end in OutOfMemory
    // even though this heap never refuses.
    const Case cases[] = {
        {"length + 16 overflows", 0xFFFFFFF5u, -1},
        {"length + 16 is exactly 2^32", 0xFFFFFFF0u, -1},
        {"the heap refuses the third block", 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A heap for each case, so the failure limit and the counts checked below start afresh.
        BlockHeap local;
        local.failAfter = c.failAfter;
        std::vector<uint8_t> bytes = headerOnly(0, 0xFFFFFFFFu, 32 + 4096, 32, 32 + 4096);
        SampleSlot table[SONG_SLOT_COUNT] = {};
        table[0] = slotNamed("A.WAV", 10, 0, -1);
        table[1] = slotNamed("B.WAV", 10, 0, 3);
        table[2] = slotNamed("C.WAV", c.length, 0, -1);
        append(bytes, table, sizeof table);
        bytes.resize(bytes.size() + 1024, 1);  // Sequence 0

        auto s = newSong();
        // A block held from before the load. It has to be gone as well, so a failed load does not
        // bring the previous song back.
        local.fillSlot(*s, 7, {1, 2}, -1);
        MemoryInput input(bytes);
        const SongHeader header = readTnbHeader(input);
        ASSERT_EQ(readTnbSong(input, header, *s, local.ops()), TnbReadResult::OutOfMemory);
        EXPECT_EQ(local.liveBlocks(), 0u);
        EXPECT_EQ(local.attachedCount(), 0);
        for (SampleBlock* block : s->sampleBlocks) ASSERT_EQ(block, nullptr);
        EXPECT_FALSE(slotInUse(s->sampleTable[0]));
        EXPECT_FALSE(sequenceInUse(s->sequences[0]));
        EXPECT_EQ(s->orderList.entries[0], ORDER_END);
        EXPECT_EQ(s->header.tempo, DEFAULT_TEMPO);
        EXPECT_EQ(s->header.sampleTableOffset, 32u);  // the rest of the header as read
    }
}

// Refuses every write from a given byte on.
class FailingOutput final : public ByteOutput {
  public:
    explicit FailingOutput(size_t limit) : limit_(limit) {}
    // A write is taken whole or not at all, and a refused one leaves the position where it was.
    // Ending exactly at the limit is allowed. The limit is a position in the file, not a total of
    // bytes written, so a seek changes how much still fits.
    bool write(const void*, uint32_t size) override {
        if (position_ + size > limit_) return false;
        position_ += size;
        return true;
    }
    bool seek(uint32_t position) override {
        position_ = position;
        return true;
    }

  private:
    size_t limit_;
    size_t position_ = 0;
};

TEST_F(TnbFormat, WriterReportsAFailedWriteInEverySection) {
    auto s = newSong();
    heap.fillSlot(*s, 0, std::vector<uint8_t>(100, 1), -1);
    prepareTnbHeader(*s);
    // The 100-byte sample gives the sections these ends: header 32, order list 1056, Sequence 0
    // 2080, sample data 2180, slot table 6276. The limits fall in each section in turn, with 2200
    // and 6000 both in the table. Success at exactly 6276 shows that nothing is written beyond it.
    for (size_t limit : {0u, 40u, 1100u, 2100u, 2200u, 6000u}) {
        FailingOutput out(limit);
        EXPECT_FALSE(writeTnbSong(out, *s)) << "limit " << limit;
    }
    FailingOutput enough(6276);
    EXPECT_TRUE(writeTnbSong(enough, *s));
}

}  // namespace
}  // namespace tb
