/*
 * Checks undo and redo on a Song of the test's own, without a driver or a clock. A change lives in
 * a scope: the history is told what will be touched, the Song is edited while the returned object
 * is alive, and the step counts once that object is gone. Undo and redo reach sample memory
 * through the function table of a fake engine, which logs its calls and remembers the blocks not
 * yet released. That state is static and outlives a test, so the fixture resets the log and the
 * refusal before each one and demands afterwards that no block is left.
 */
#include "song/history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace tb {
namespace {

// The sound engine as the history sees it: blocks from malloc, every call written to a log so
// that the order of detach, notice and release shows.
struct FakeEngine {
    static inline std::vector<std::string> log;
    static inline std::set<void*> live;
    // While set, allocate returns null before it logs or records anything, so a refused request
    // leaves no trace in log or live.
    static inline bool refuse = false;

    static SampleBlock* allocate(uint32_t length) {
        if (refuse) return nullptr;
        // Header and sample bytes share one allocation. malloc leaves both unset, so the caller
        // has to fill in the header before anyone reads its length.
        void* block = std::malloc(sizeof(SampleBlock) + length);
        live.insert(block);
        log.push_back("allocate");
        return static_cast<SampleBlock*>(block);
    }
    static void attach(int slot, SampleBlock*) { log.push_back("attach " + std::to_string(slot)); }
    static void detach(int slot) { log.push_back("detach " + std::to_string(slot)); }
    static void notify() { log.push_back("notify"); }
    static void release(SampleBlock* block) {
        log.push_back("release");
        live.erase(block);
        std::free(block);
    }
    static constexpr SampleEngine engine = {&allocate, &attach, &detach, &notify, &release};
};

class HistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setNewSong(s);
        FakeEngine::log.clear();
        FakeEngine::refuse = false;
    }
    // Releases the blocks the Song still holds; whatever stays in live after that has lost its
    // owner. The history is still alive at this point, so an engine block it had kept for itself
    // would be counted too.
    void TearDown() override {
        for (SampleBlock*& block : s.sampleBlocks)
            if (block) {
                FakeEngine::release(block);
                block = nullptr;
            }
        EXPECT_TRUE(FakeEngine::live.empty());
    }

    // A note entered as the Sequence page enters one: recorded on its Cell.
    void enterNote(int step, uint8_t note) {
        // The object needs a name: a temporary would end on this line, before the Cell is written,
        // and the change would go unrecorded. The place carries the page first and the step as
        // fourth value, which comes back as cursorRow.
        auto change = history.change("note", {3, 0, 0, step, 0}, {field(cellAt(s, 0, step, 0))});
        cellAt(s, 0, step, 0) = {note, 127, 1, 0};
    }
    // A sample in slot as an import leaves it.
    SampleBlock* putSample(int slot, uint32_t length, uint8_t fill) {
        SampleBlock* block = FakeEngine::allocate(length);
        if (block == nullptr) return nullptr;
        // Clears the header only, since the sample bytes behind it get their fill below.
        std::memset(block, 0, sizeof(SampleBlock));
        block->length = length;
        std::memset(block->data(), fill, length);
        SampleSlot& slotFields = s.sampleTable[slot];
        std::strcpy(slotFields.name, "KICK.WAV");
        slotFields.length = length;
        slotFields.rate = 22050;
        s.sampleBlocks[slot] = block;
        return block;
    }
    // The slot emptied as ERASE empties it, inside a sample change.
    void erase(int slot) {
        // Opened while the block is still there, because undo later needs the bytes that the
        // release below frees.
        auto change = history.sampleChange("erase", {4, 0, 0, slot, 0}, slot);
        FakeEngine::detach(slot);
        FakeEngine::notify();
        FakeEngine::release(s.sampleBlocks[slot]);
        s.sampleBlocks[slot] = nullptr;
        std::memset(&s.sampleTable[slot], 0, sizeof(SampleSlot));
        // After the memset loopStart is 0, which is a valid position in a sample; -1 means that
        // there is no loop.
        s.sampleTable[slot].loopStart = -1;
    }

    // Must stay above history, which is constructed with it: members are initialised in the order
    // of their declaration.
    Song s;
    History history{s};
    const SampleEngine& engine = FakeEngine::engine;
};

// Undo runs from the newest step back, so the first one reports row 6 and the second empties
// Sequence 0. Redo runs the other way: it starts with row 5 and leaves the step for row 6 waiting.
TEST_F(HistoryTest, UndoAndRedoPutBackTheBytesAndTellWhereAndWhat) {
    enterNote(5, 48);
    enterNote(6, 50);
    ASSERT_EQ(history.undoSteps(), 2u);

    History::Result r = history.undo(engine);
    EXPECT_EQ(r.outcome, History::Outcome::Done);
    EXPECT_STREQ(r.what, "note");
    EXPECT_EQ(r.place.page, 3);
    EXPECT_EQ(r.place.cursorRow, 6);
    EXPECT_EQ(cellAt(s, 0, 6, 0).note, NOTE_EMPTY);
    EXPECT_EQ(cellAt(s, 0, 5, 0).note, 48);

    history.undo(engine);
    EXPECT_FALSE(sequenceInUse(s.sequences[0]));
    EXPECT_EQ(history.undo(engine).outcome, History::Outcome::Nothing);

    r = history.redo(engine);
    EXPECT_EQ(r.outcome, History::Outcome::Done);
    EXPECT_EQ(r.place.cursorRow, 5);
    EXPECT_EQ(cellAt(s, 0, 5, 0).note, 48);
    EXPECT_EQ(cellAt(s, 0, 6, 0).note, NOTE_EMPTY);
    EXPECT_EQ(history.redoSteps(), 1u);
}

// After the undo only the note at step 0 is left, and the note at step 2 becomes the second step.
// Two undos therefore empty the Sequence; the dropped note at step 1 must not turn up in between.
TEST_F(HistoryTest, ANewChangeAfterUndoDropsWhatCouldBeRedone) {
    enterNote(0, 48);
    enterNote(1, 50);
    history.undo(engine);
    enterNote(2, 52);
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.redo(engine).outcome, History::Outcome::Nothing);
    history.undo(engine);
    history.undo(engine);
    EXPECT_FALSE(sequenceInUse(s.sequences[0]));
}

// What counts is whether the bytes differ when the scope ends, not whether they were written: the
// second change stores 0 over the 0 of a new song.
TEST_F(HistoryTest, AChangeThatChangesNothingMakesNoStep) {
    { auto change = history.change("note", {}, {wholeSequence(s, 0)}); }
    {
        // A value typed in place and confirmed as it was.
        auto change = history.change("velocity", {}, {field(cellAt(s, 0, 0, 0).velocity)});
        cellAt(s, 0, 0, 0).velocity = 0;
    }
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(history.bytes(), 0u);
}

TEST_F(HistoryTest, TrackCellsTouchOneTrackAndStopAtStep63) {
    for (int t = 0; t < TRACK_COUNT; ++t)
        for (int p = 0; p < STEP_COUNT; ++p) cellAt(s, 2, p, t) = {20, 1, 1, 7};
    // Ten steps from step 60 would run to 69; the span is cut to steps 60 to 63, hence a count of
    // 4.
    const Span span = trackCells(s, 2, 60, 1, 10);
    EXPECT_EQ(span.count, 4u);
    {
        auto change = history.change("paste", {}, {span});
        for (int p = 60; p < STEP_COUNT; ++p) cellAt(s, 2, p, 1) = {60, 2, 2, 7};
    }
    // Changed after the paste without a step of their own, the other tracks must keep it.
    cellAt(s, 2, 61, 0).note = 99;
    cellAt(s, 2, 61, 2).note = 98;
    // The Cells of the other tracks lie between those of track 1, so a restore that copied one
    // unbroken range of memory would overwrite the 99 and the 98.
    history.undo(engine);
    for (int p = 0; p < STEP_COUNT; ++p) EXPECT_EQ(cellAt(s, 2, p, 1).note, 20) << p;
    EXPECT_EQ(cellAt(s, 2, 61, 0).note, 99);
    EXPECT_EQ(cellAt(s, 2, 61, 2).note, 98);
    history.redo(engine);
    for (int p = 60; p < STEP_COUNT; ++p) EXPECT_EQ(cellAt(s, 2, p, 1).note, 60) << p;
    EXPECT_EQ(cellAt(s, 2, 59, 1).note, 20);
}

TEST_F(HistoryTest, KeepsTenThousandNotesAndDropsTheOldestPastItsBudget) {
    // A Cell is written again 64 notes later, when the note has moved on by 64 within its cycle of
    // 96. The value thus differs each time and no entry is dropped as a change of nothing.
    for (int i = 0; i < 10000; ++i)
        enterNote(i % STEP_COUNT, static_cast<uint8_t>(NOTE_FIRST + i % 96));
    EXPECT_EQ(history.undoSteps(), 10000u);
    while (history.canUndo()) history.undo(engine);
    EXPECT_FALSE(sequenceInUse(s.sequences[0]));

    // A budget of a few note steps: each new one pushes the oldest out.
    History small(s, 600);
    for (int i = 0; i < 64; ++i) {
        auto change = small.change("note", {}, {field(cellAt(s, 1, i, 0))});
        cellAt(s, 1, i, 0).note = 30;
    }
    EXPECT_LE(small.bytes(), small.budget());
    const size_t kept = small.undoSteps();
    ASSERT_GE(kept, 1u);
    ASSERT_LT(kept, 64u);
    while (small.canUndo()) small.undo(engine);
    // The steps still kept are the newest ones, and undoing them clears the end of the Sequence.
    // With 5 kept, steps 0 to 58 would hold 30 and steps 59 to 63 would be back at 0.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(cellAt(s, 1, i, 0).note, i < 64 - int(kept) ? 30 : 0) << i;

    // One step beyond the whole budget leaves nothing to undo, rather than steps that would
    // skip it.
    History tiny(s, 100);
    {
        // Since fewer than 64 steps were kept above, step 0 still holds its 30. Clearing the
        // Sequence is therefore a real change, and one bigger than 100 bytes.
        auto change = tiny.change("clear", {}, {wholeSequence(s, 1)});
        std::memset(&s.sequences[1], 0, sizeof(Sequence));
    }
    EXPECT_FALSE(tiny.canUndo());
    EXPECT_EQ(tiny.bytes(), 0u);
}

TEST_F(HistoryTest, AnErasedSampleComesBackWithItsBytesAndGoesAgain) {
    putSample(7, 1000, 0x55);
    s.sampleTable[7].transpose = 12;
    erase(7);
    ASSERT_EQ(s.sampleBlocks[7], nullptr);
    FakeEngine::log.clear();

    ASSERT_EQ(history.undo(engine).outcome, History::Outcome::Done);
    // The old block was freed by the erase, so undo has to ask for a new one. It is attached
    // before the notice, so that the driver finds it in the table when it hears of the change.
    EXPECT_EQ(FakeEngine::log, (std::vector<std::string>{"allocate", "attach 7", "notify"}));
    ASSERT_NE(s.sampleBlocks[7], nullptr);
    EXPECT_STREQ(s.sampleTable[7].name, "KICK.WAV");
    EXPECT_EQ(s.sampleTable[7].transpose, 12);
    EXPECT_EQ(s.sampleBlocks[7]->length, 1000u);
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(s.sampleBlocks[7]->data()[i], 0x55) << i;

    FakeEngine::log.clear();
    ASSERT_EQ(history.redo(engine).outcome, History::Outcome::Done);
    // The block leaves the driver's table and the driver hears of it before it is freed.
    EXPECT_EQ(FakeEngine::log, (std::vector<std::string>{"detach 7", "notify", "release"}));
    EXPECT_EQ(s.sampleBlocks[7], nullptr);
    EXPECT_FALSE(slotInUse(s.sampleTable[7]));
}

TEST_F(HistoryTest, ASampleThatGetsNoMemoryStaysAsItIs) {
    putSample(3, 64, 1);
    erase(3);
    enterNote(0, 48);
    history.undo(engine);
    FakeEngine::refuse = true;
    History::Result r = history.undo(engine);
    EXPECT_EQ(r.outcome, History::Outcome::OutOfMemory);
    EXPECT_STREQ(r.what, "erase");
    EXPECT_EQ(s.sampleBlocks[3], nullptr);
    // A refused undo keeps its step, so the same undo succeeds once there is memory again.
    EXPECT_EQ(history.undoSteps(), 1u);
    FakeEngine::refuse = false;
    EXPECT_EQ(history.undo(engine).outcome, History::Outcome::Done);
    EXPECT_NE(s.sampleBlocks[3], nullptr);
}

TEST_F(HistoryTest, AReplacedBlockSwapsBothWays) {
    SampleBlock* old = putSample(9, 100, 0x10);
    {
        // As DNSMP halves a sample: a new block in the slot, the old one freed.
        auto change = history.sampleChange("downsample", {}, 9);
        SampleBlock* halved = FakeEngine::allocate(50);
        ASSERT_NE(halved, nullptr);
        // Takes the header and the first 50 of the 100 bytes. The copied header still says 100
        // until the next line corrects it.
        std::memcpy(halved, old, sizeof(SampleBlock) + 50);
        halved->length = 50;
        std::memset(halved->data(), 0x20, 50);
        FakeEngine::release(old);
        s.sampleBlocks[9] = halved;
        s.sampleTable[9].length = 50;
        s.sampleTable[9].rate /= 2;
    }
    history.undo(engine);
    EXPECT_EQ(s.sampleBlocks[9]->length, 100u);
    EXPECT_EQ(s.sampleBlocks[9]->data()[99], 0x10);
    EXPECT_EQ(uint32_t{s.sampleTable[9].rate}, 22050u);
    history.redo(engine);
    EXPECT_EQ(s.sampleBlocks[9]->length, 50u);
    EXPECT_EQ(s.sampleBlocks[9]->data()[49], 0x20);
    EXPECT_EQ(uint32_t{s.sampleTable[9].length}, 50u);
    // Undo and redo each brought in a block and released the one it replaced, so only the 50-byte
    // block in the slot is left.
    EXPECT_EQ(FakeEngine::live.size(), 1u);
}

// One step can be undone and one redone when clear is called, so both lists have something to
// lose. The Song itself stays as it is: the note at step 0 remains.
TEST_F(HistoryTest, ClearLeavesNothingToUndoOrRedo) {
    enterNote(0, 48);
    enterNote(1, 48);
    history.undo(engine);
    history.clear();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.bytes(), 0u);
    EXPECT_EQ(cellAt(s, 0, 0, 0).note, 48);
}

}  // namespace
}  // namespace tb
