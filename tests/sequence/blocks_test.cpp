// Block copy and paste, duplicating and clearing Sequences, and the prompts of the Sequence page.
#include <cstring>
#include <string>

#include "sequence_fixture.h"
#include "tui/colours.h"

namespace tb {
namespace {

// Drives the Sequence page with scripted keys, clicks and prompt answers, then checks the song,
// the page's marking state and copy buffer, and the screen. A test first queues its steps with
// calls such as keys, type and waitFor, and run() plays them, so a check inside then sees the page
// in mid-script while one after run() sees the final state. The page keeps its cursor and copy
// buffer from one run() to the next, which lets a test move the cursor by hand and go on with the
// block copied before. The filled tracks hold values that depend on Step and track, so a copied
// Cell shows where it came from.
class SequenceBlocks : public SequencePageTest {
  public:
    // Track t of Sequence 0 holds note 12 + s, velocity t, sample s at every Step s.
    static void fillTrack(int t, int sequence = 0) {
        // Step 5 of track 1, for example, gets note 17, velocity 1 and sample 5.
        for (int s = 0; s < STEP_COUNT; ++s)
            setCell(s, t, static_cast<uint8_t>(12 + s), static_cast<uint8_t>(t),
                    static_cast<uint8_t>(s), sequence);
    }
};

TEST_F(SequenceBlocks, MarkingShowsTheBlockAndF9CopiesIt) {
    fillTrack(1);
    // Three cursor columns belong to each track, so column 5 lies in track index 1.
    page.cursorColumn = 5;
    page.cursorRow = 4;
    keys({KEY_F9}).then([&] {
        // The text is 59 characters long, and the 17 blanks fill the field to 76, so nothing of
        // the usual key line may show behind it.
        EXPECT_EQ(at(0, 24, 76), "  Marking: press up/down to mark and F9 to copy into buffer" +
                                     std::string(17, ' '));
        EXPECT_EQ(front.attributeAt(70, 24), ATTR_KEY_LINE);
        EXPECT_EQ(page.markTrack, 1);
        EXPECT_EQ(page.markStart, 4);
        EXPECT_EQ(page.markEnd, 4);
    });
    // Up at once does nothing: the block never grows above its first Step.
    keys({KEY_UP}).then([&] { EXPECT_EQ(cursorStep(), 4); });
    keys({KEY_DOWN, KEY_DOWN}).then([&] {
        EXPECT_EQ(page.markEnd, 6);
        // Step 4 stands on screen row 11, so the block of Steps 4 to 6 covers rows 11 to 13, and
        // row 14 is the first one outside it.
        for (int row : {11, 12, 13}) {
            EXPECT_EQ(front.attributeAt(26, row), ATTR_MARKED) << row;
            EXPECT_EQ(front.attributeAt(31, row), ATTR_MARKED) << row;
        }
        EXPECT_EQ(front.attributeAt(26, 14), ATTR_VALUE);
        EXPECT_EQ(front.attributeAt(10, 12), ATTR_EMPTY_CELL);  // track 1, empty and not marked
    });
    // Up takes the last Step off the block again, and the cursor goes with the block's end.
    keys({KEY_UP}).then([&] {
        EXPECT_EQ(page.markEnd, 5);
        EXPECT_EQ(cursorStep(), 5);
    });
    keys({KEY_F9}).then([&] {
        EXPECT_EQ(page.markStart, -1);
        EXPECT_EQ(page.markEnd, -1);
        EXPECT_EQ(at(2, 24, 8), "F5=SEQ |");
        EXPECT_EQ(front.attributeAt(26, 11), ATTR_VALUE);
    });
    run();
    EXPECT_EQ(page.bufferValid, 1);
    // Both ends count: Steps 4 to 5 make two Cells.
    ASSERT_EQ(page.bufferLength, 2);
    EXPECT_EQ(page.copyBuffer[0].note, 12 + 4);
    EXPECT_EQ(page.copyBuffer[1].sample, 5);
    EXPECT_EQ(cursorStep(), 5);
}

TEST_F(SequenceBlocks, MarkingLimits) {
    fillTrack(0);
    // F9 twice: one Cell.
    keys({KEY_F9, KEY_F9});
    run();
    EXPECT_EQ(page.bufferLength, 1);
    // From Step 60 five Downs stop at Step 63: 4 Cells.
    page.windowTop = 48;
    // The cursor's Step is windowTop + cursorRow, here 48 + 12 = 60.
    page.cursorRow = 12;
    keys({KEY_F9, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_F9});
    run();
    EXPECT_EQ(page.bufferLength, 4);
    EXPECT_EQ(page.copyBuffer[3].note, 12 + 63);
    EXPECT_EQ(cursorStep(), 63);
    // Any other key leaves marking and keeps the block copied before.
    page.windowTop = page.cursorRow = 0;
    keys({KEY_F9, KEY_DOWN, KEY_DOWN, KEY_LEFT}).then([&] { EXPECT_EQ(page.markEnd, -1); });
    run();
    EXPECT_EQ(page.bufferLength, 4);
    // Note 72 is from Step 60; had the abandoned marking been copied, this would be note 12 from
    // Step 0.
    EXPECT_EQ(page.copyBuffer[0].note, 12 + 60);
    EXPECT_EQ(page.cursorColumn, 0);
    EXPECT_EQ(cursorStep(), 2);
}

TEST_F(SequenceBlocks, PasteOverwritesTheCursorTrackAndStopsAtStep63) {
    fillTrack(0);
    page.cursorRow = 2;
    keys({KEY_F9});
    // Nine Downs from Step 2 end at Step 11, a block of ten Cells.
    for (int i = 0; i < 9; ++i) keys({KEY_DOWN});
    keys({KEY_F9});
    run();
    ASSERT_EQ(page.bufferLength, 10);
    // Into track 3 of Sequence 1 at Step 60: Steps 60-63 only, the fourth byte untouched.
    cell(59, 2, 1) = Cell{99, 9, 9, 0x11};
    cell(60, 2, 1).reserved = 0x22;
    page.currentSequence = 1;
    page.cursorColumn = 7;
    page.windowTop = 48;
    page.cursorRow = 12;
    keys({KEY_SHIFT_F10});
    run();
    // The first buffer Cell came from Step 2, so Step 60 gets note 14 and sample 2, and Step 63
    // gets note 17 and sample 5. The other six Cells would fall past the end and are dropped.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cell(60 + i, 2, 1).note, 12 + 2 + i) << i;
        EXPECT_EQ(cell(60 + i, 2, 1).velocity, 0) << i;
        EXPECT_EQ(cell(60 + i, 2, 1).sample, 2 + i) << i;
    }
    EXPECT_EQ(cell(60, 2, 1).reserved, 0x22);
    // The Step above the cursor and the track to its left must stay as they were.
    EXPECT_EQ(cell(59, 2, 1).note, 99);
    EXPECT_EQ(cell(60, 1, 1).note, NOTE_EMPTY);
    // Pasting moves neither the cursor nor shortens the buffer, even when only part of it fitted,
    // so the whole block can be pasted again.
    EXPECT_EQ(cursorStep(), 60);
    EXPECT_EQ(page.bufferLength, 10);
}

TEST_F(SequenceBlocks, F10AsksFirst) {
    fillTrack(0);
    keys({KEY_F9, KEY_DOWN, KEY_F9});
    run();
    // Column 3 is the first column of track index 1, which is still empty.
    page.cursorColumn = 3;
    page.cursorRow = 0;
    keys({KEY_F10}).waitFor("Do you really want to copy data?").then([&] {
        EXPECT_TRUE(front.screenContains("Old values will be overwritten!!!"));
    });
    text("n").then([&] { EXPECT_EQ(cell(0, 1).note, NOTE_EMPTY); });
    keys({KEY_F10}).waitFor("Do you really want to copy data?");
    // The question takes "j" for yes, just as the delete question below takes "y".
    text("j");
    run();
    EXPECT_EQ(cell(0, 1).note, 12);
    EXPECT_EQ(cell(1, 1).note, 13);
    // Pasting a block onto itself writes the same values.
    page.cursorColumn = 0;
    page.cursorRow = 0;
    keys({KEY_SHIFT_F10});
    run();
    EXPECT_EQ(cell(0, 0).note, 12);
    EXPECT_EQ(cell(1, 0).note, 13);
    // Step 2 lies just behind the two pasted Cells and keeps its own note.
    EXPECT_EQ(cell(2, 0).note, 14);
}

// With nothing copied neither F10 nor Shift+F10 asks or changes anything: the next key is the
// page's own.
TEST_F(SequenceBlocks, AnEmptyBufferPastesNothing) {
    fillTrack(0);
    std::string before;
    // The dump is taken inside the script, once the page has drawn itself, to have a screen to
    // compare with.
    then([&] { before = front.screenDump(); });
    keys({KEY_F10, KEY_SHIFT_F10}).then([&] { EXPECT_EQ(front.screenDump(), before); });
    EXPECT_EQ(run(), PAGE_FILE);
    EXPECT_EQ(cell(0, 0).note, 12);
}

TEST_F(SequenceBlocks, DuplicateCopiesTheWholeSequence) {
    fillTrack(2);
    cell(7, 0).reserved = 0x44;
    // Sequence 5 has content where the source is empty: all of it is overwritten.
    setCell(3, 0, 70, 70, 70, 5);
    setCell(3, 2, 70, 70, 70, 5);
    keys({KEY_ALT_D}).waitFor("duplicating current sequence!").then([&] {
        EXPECT_EQ(at(22, 11, 28), "Please enter destination for");
        EXPECT_EQ(at(22, 14, 5), "SEQ: ");
        EXPECT_EQ(at(27, 14, 3), "0  ");
        EXPECT_EQ(at(31, 14, 7), "(0-127)");
    });
    // 200 is refused, then 5 is taken.
    type("200").then([&] { EXPECT_TRUE(front.screenContains("SEQ:")); });
    type("5");
    run();
    // The comparison covers the fourth byte of the Cells too, which duplicating carries along
    // although pasting a block leaves it alone.
    EXPECT_EQ(std::memcmp(&song.sequences[5], &song.sequences[0], sizeof(Sequence)), 0);
    EXPECT_EQ(cell(7, 0, 5).reserved, 0x44);
    EXPECT_EQ(page.currentSequence, 0);
    // Onto itself nothing changes.
    page.currentSequence = 5;
    keys({KEY_ALT_D}).waitFor("SEQ:");
    type("5");
    run();
    // Source and destination are the same Sequence here, so emptying the destination before
    // copying would lose this note.
    EXPECT_EQ(cell(3, 2, 5).note, 12 + 3);
}

TEST_F(SequenceBlocks, DeleteEmptiesTheSequenceAfterItsQuestion) {
    fillTrack(3);
    cell(9, 3).reserved = 0x33;
    page.windowTop = 30;
    page.cursorRow = 5;
    page.cursorColumn = 10;
    keys({KEY_ALT_C}).waitFor("Do you really want to delete this");
    // Esc counts as No: the notes and the scroll position stay.
    keys({KEY_ESC});
    run();
    EXPECT_EQ(cell(9, 3).note, 12 + 9);
    EXPECT_EQ(page.windowTop, 30);
    keys({KEY_ALT_C}).waitFor("sequence?");
    text("y");
    run();
    const Sequence empty{};
    // The 0x33 set above must be gone as well, since the whole Sequence is compared byte by byte
    // with a fresh one.
    EXPECT_EQ(std::memcmp(&song.sequences[0], &empty, sizeof(Sequence)), 0);
    EXPECT_EQ(page.windowTop, 0);
    EXPECT_EQ(page.cursorRow, 0);
    // Deleting returns to Step 0 but leaves the cursor in its column.
    EXPECT_EQ(page.cursorColumn, 10);
}

struct Prompt {
    const char* name;
    uint16_t key;  // 0: the click
    int clickRow;  // of the right-hand field
    const char* question;
    const char* refused;  // outside the range, confirmed and opened again
    const char* taken;
};

TEST_F(SequenceBlocks, PromptsKeepToTheirRanges) {
    // The order must match that of values and defaults below, which are indexed by a prompt's
    // position here.
    const Prompt prompts[] = {
        {"sequence", KEY_F5, 3, "Please choose a sequence.", "128", "7"},
        {"tempo", KEY_F6, 5, "Please enter new BPM!", "0", "90"},
        {"velocity", KEY_F7, 15, "Please enter new default VELOCITY!", "200", "64"},
        {"sample", KEY_F8, 16, "Please enter new default SAMPLE!", "128", "12"},
        {"octave", 0, 17, "Please enter new default OCTAVE!", "7", "5"},
    };
    for (const Prompt& p : prompts) {
        for (bool byClick : {false, true}) {
            // The octave has no key, so it is tried by click only.
            if (!byClick && p.key == 0) continue;
            SCOPED_TRACE(std::string(p.name) + (byClick ? " by click" : " by key"));
            // Each round starts from fresh state, as the checks at its end expect the other four
            // settings at their defaults.
            test::resetProgramState();
            page = SequencePage{};
            page.windowTop = 20;
            page.cursorRow = 3;
            std::string before;
            then([&] { before = front.screenDump(); });
            if (byClick) {
                click(75, p.clickRow);
            } else {
                keys({p.key});
            }
            waitFor(p.question);
            // Esc on the value shown changes nothing.
            keys({KEY_ESC}).then([&] { EXPECT_EQ(front.screenDump(), before); });
            if (byClick) {
                click(75, p.clickRow);
            } else {
                keys({p.key});
            }
            waitFor(p.question);
            type(p.refused).then([&] { EXPECT_TRUE(front.screenContains(p.question)); });
            // Esc on a refused value does not close the prompt either.
            keys({KEY_ESC}).then([&] { EXPECT_TRUE(front.screenContains(p.question)); });
            type(p.taken);
            run();
            const int taken = std::stoi(p.taken);
            const int values[] = {page.currentSequence, song.header.tempo, page.defaultVelocity,
                                  page.defaultSample, page.octave};
            // This works only because p is a reference into prompts; a copy would have an
            // unrelated address.
            const int index = static_cast<int>(&p - prompts);
            EXPECT_EQ(values[index], taken);
            for (int other = 0; other < 5; ++other) {
                if (other == index) continue;
                const int defaults[] = {0, DEFAULT_TEMPO, 127, 0, 3};
                EXPECT_EQ(values[other], defaults[other]) << other;
            }
            // Choosing a sequence scrolls to the top and keeps the cursor's row, so the cursor
            // goes from Step 23 to Step 3. The other prompts leave the window alone.
            EXPECT_EQ(page.windowTop, index == 0 ? 0 : 20);
            EXPECT_EQ(page.cursorRow, 3);
            if (index == 1) {
                // A new tempo must reach the player at once as a new step length, not only the
                // song header.
                EXPECT_EQ(playerState.stepLength, STEP_TIME / 90);
            }
        }
    }
}

TEST_F(SequenceBlocks, ChoosingWhilePlayingSwitchesPlaybackAndWhileStoppedStartsNothing) {
    keys({KEY_F5}).waitFor("SEQUENCE:");
    type("4").then([&] {
        EXPECT_EQ(page.currentSequence, 4);
        EXPECT_EQ(playerState.playing, 0);
        EXPECT_EQ(at(76, 3, 3), "004");
    });
    // Moving playback to Step 12 makes the later check for Step 0 prove a restart from the top.
    keys({KEY_SPACE}).then([] { playerState.currentStep = 12; });
    keys({KEY_F5}).waitFor("SEQUENCE:");
    type("9").then([&] {
        EXPECT_EQ(playerState.playing, 1);
        EXPECT_EQ(playerState.playingSequence, 9);
        EXPECT_EQ(playerState.currentStep, 0);
    });
    run();
}

}  // namespace
}  // namespace tb
