// The Samples page through the headless console: the table and its fields, the cursor and
// every key and click, TEST, ERASE and DNSMP with their questions, and what leaving does to
// the sound.
#include "tests/samples/page_fixture.h"
#include "tui/colours.h"

namespace tb {
namespace {

using test::SamplesPageTest;

// The values wrap at 256: index 85 gives 255 and index 86 gives 2. Neighbours differ, so a frame
// taken from the wrong place shows.
std::vector<uint8_t> ramp(size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 3);
    return out;
}

TEST_F(SamplesPageTest, TableShowsUsedAndEmptySlotsWithTheCursorCell) {
    putSample(0, "KICK.WAV", ramp(1234), 22050);
    song.sampleTable[0].transpose = -64;
    song.sampleTable[0].finetune = 7;
    putSample(2, "LONG.AIF", {}, 44100);
    // The field has six digits, so 1000000 is the first value that does not fit and shows as
    // "bigger".
    song.sampleTable[2].length = 1000000;  // the block stays empty: only the field is shown
    song.sampleTable[2].rate = 1000000;
    queueCheck([&] {
        EXPECT_EQ(at(5, 7, 3), "000");
        EXPECT_EQ(front.attributeAt(5, 7), ATTR_NUMBER);
        EXPECT_EQ(at(11, 7, 12), "KICK.WAV    ");
        EXPECT_EQ(front.attributeAt(11, 7), ATTR_HIGHLIGHT) << "the cursor is on NAME of slot 0";
        EXPECT_EQ(at(26, 7, 6), "001234");
        EXPECT_EQ(at(35, 7, 4), "-064");
        EXPECT_EQ(front.attributeAt(35, 7), ATTR_VALUE);
        EXPECT_EQ(at(47, 7, 4), "+007");
        EXPECT_EQ(at(58, 7, 6), "022050");
        EXPECT_EQ(at(5, 8, 3), "001");
        EXPECT_EQ(at(11, 8, 12), "-.-         ");
        EXPECT_EQ(at(26, 8, 6), "      ");
        EXPECT_EQ(at(35, 8, 4), "    ");
        EXPECT_EQ(at(58, 8, 6), "      ");
        EXPECT_EQ(at(26, 9, 6), "bigger");
        EXPECT_EQ(at(58, 9, 6), "bigger") << "no 6-digit rate that is not the rate";
        EXPECT_EQ(at(5, 22, 3), "015");
    });
    queueKeys({KEY_RIGHT});
    queueCheck([&] {
        EXPECT_EQ(front.attributeAt(35, 7), ATTR_HIGHLIGHT);
        EXPECT_EQ(front.attributeAt(11, 7), ATTR_VALUE);
    });
    // A page is 16 slots, so the first row goes from 000 to 016.
    queueKeys({KEY_PAGE_DOWN});
    queueCheck([&] { EXPECT_EQ(at(5, 7, 3), "016"); });
    runPage();
}

TEST_F(SamplesPageTest, CursorKeysKeepTheWindowInTheTable) {
    // The slot under the cursor is windowTop + cursorRow. With 128 slots and 16 rows the window's
    // top ends at 112. PgDn from 96 lands on 112 exactly and keeps row 3; from 100 it would reach
    // 116, so the top stops at 112 and the cursor goes to the last row. PgUp from 10 stops at 0
    // with the cursor on row 0 in the same way.
    const struct {
        const char* name;
        int32_t column, row, top;
        std::vector<KeyCode> keys;
        int32_t wantColumn, wantRow, wantTop;
    } cases[] = {
        {"Down from slot 127 stays", 0, 15, 112, {KEY_DOWN}, 0, 15, 112},
        {"Down on the last row scrolls", 0, 15, 10, {KEY_DOWN}, 0, 15, 11},
        {"Up from slot 0 stays", 0, 0, 0, {KEY_UP}, 0, 0, 0},
        {"Up on the first row scrolls", 0, 0, 5, {KEY_UP}, 0, 0, 4},
        {"PgDn from 100", 0, 3, 100, {KEY_PAGE_DOWN}, 0, 15, 112},
        {"PgDn from 96", 0, 3, 96, {KEY_PAGE_DOWN}, 0, 3, 112},
        {"PgUp from 10", 0, 5, 10, {KEY_PAGE_UP}, 0, 0, 0},
        {"PgUp from 40", 0, 5, 40, {KEY_PAGE_UP}, 0, 5, 24},
        {"Home", 2, 9, 50, {KEY_HOME}, 2, 0, 0},
        {"End", 1, 2, 3, {KEY_END}, 1, 15, 112},
        {"Left and Right stop at the ends",
         0,
         0,
         0,
         {KEY_LEFT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT},
         2,
         0,
         0},
        {"Tab through the columns", 0, 4, 0, {KEY_TAB, KEY_TAB}, 2, 4, 0},
        {"Tab from FINETUNE of slot 20", 2, 4, 16, {KEY_TAB}, 0, 5, 16},
        {"Tab from FINETUNE of row 15 scrolls", 2, 15, 0, {KEY_TAB}, 0, 15, 1},
        {"Tab from FINETUNE of slot 127", 2, 15, 112, {KEY_TAB}, 2, 15, 112},
        {"keypad Down does nothing", 0, 0, 0, {0x5000}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page object is shared by the cases and keeps its cursor between runs, so each case
        // sets all three values first.
        page->cursorColumn = c.column;
        page->cursorRow = c.row;
        page->windowTop = c.top;
        for (KeyCode key : c.keys) front.queueKeyCode(key);
        EXPECT_EQ(runPage(), PAGE_FILE);
        EXPECT_EQ(page->cursorColumn, c.wantColumn);
        EXPECT_EQ(page->cursorRow, c.wantRow);
        EXPECT_EQ(page->windowTop, c.wantTop);
    }
}

TEST_F(SamplesPageTest, PlusAndMinusStopAtTheirLimits) {
    putSample(0, "A.WAV", ramp(10), 8000);
    SampleSlot& s = song.sampleTable[0];
    // Both fields start one step inside a limit: the first key reaches it, and the further ones
    // must change nothing.
    s.transpose = 63;
    s.finetune = -99;
    // Had these keys changed TRANSPOSE, it would have gone from 63 to 64 and down to 61, and the
    // two + that follow would end at 63 instead of 64.
    queueKeys({'+', '+', '+', '-', '-', '-'});  // NAME column: nothing
    queueKeys({KEY_RIGHT, '+', '+'});
    queueKeys({KEY_RIGHT, '-', '-', '-'});
    runPage();
    EXPECT_EQ(s.transpose, 64);
    EXPECT_EQ(s.finetune, -100);
    s.transpose = -63;
    s.finetune = 99;
    // The first run left the cursor on FINETUNE, and the second starts from there, so Left comes
    // before the keys for TRANSPOSE.
    queueKeys({KEY_LEFT, '-', '-', KEY_RIGHT, '+', '+'});
    runPage();
    EXPECT_EQ(s.transpose, -64);
    EXPECT_EQ(s.finetune, 100);
}

TEST_F(SamplesPageTest, ClicksSelectCellsAndPressButtons) {
    // Slot 3 is the one selected when TEST is clicked at the end; an empty slot would play
    // nothing.
    putSample(3, "A.WAV", ramp(10), 8000);
    front.queueClick(36, 10);
    queueCheck([&] {
        EXPECT_EQ(page->cursorColumn, 1);
        EXPECT_EQ(page->cursorRow, 3);
    });
    front.queueClick(50, 22);
    queueCheck([&] {
        EXPECT_EQ(page->cursorColumn, 2);
        EXPECT_EQ(page->cursorRow, 15);
    });
    // Back to NAME of slot 3, so that a wrongly taken press or release, on rows 5 and 6, would
    // show in the check.
    front.queueClick(11, 10);
    // A press on one cell and a release on another does nothing.
    front.queuePress(11, 12).queueRelease(11, 13);
    queueCheck([&] {
        EXPECT_EQ(page->cursorColumn, 0);
        EXPECT_EQ(page->cursorRow, 3);
    });
    front.queueClick(75, 22);  // TEST
    queueCheck([&] { EXPECT_EQ(driver.voice(0).command, VOICE_START); });
    EXPECT_EQ(runPage(), PAGE_FILE);
}

TEST_F(SamplesPageTest, TestPlaysTheSlotAsANoteAndLeavingStopsItUnlessForSequence) {
    putSample(4, "A.WAV", ramp(100), 8363);
    song.sampleTable[4].transpose = 12;
    page->cursorRow = 4;
    page->cursorColumn = 2;  // TEST plays from any column
    front.queueKeyCode(KEY_SPACE);
    queueCheck([&] {
        const Voice& v = driver.voice(0);
        EXPECT_EQ(v.command, VOICE_START);
        EXPECT_EQ(+v.sample, 4);
        EXPECT_EQ(v.volume, 63);
        // The pitch is the rate in 16.16 fixed point, so 8363 Hz untransposed would be 8363 *
        // 65536.
        EXPECT_EQ(+v.pitch, 2u * 8363 * 65536) << "transpose 12 is an octave up";
    });
    front.queueKeyCode(KEY_F3);
    // The test queues its own way out here, F3, and passes false to runPage.
    EXPECT_EQ(runPage(false), PAGE_SEQUENCE);
    EXPECT_EQ(driver.voice(0).command, VOICE_START) << "the test sounds on into the Sequence page";

    // The voice still sounds from the run before, which gives Esc something to stop. The Space
    // behind it starts the test again, so that leaving for the File page has something to stop
    // too.
    front.queueKeyCode(KEY_ESC);
    queueCheck([&] { EXPECT_EQ(driver.voice(0).command, VOICE_OFF); });
    front.queueKeyCode(KEY_SPACE);
    EXPECT_EQ(runPage(), PAGE_FILE);
    EXPECT_EQ(driver.voice(0).command, VOICE_OFF) << "leaving for the File page stops it";

    // An empty slot plays nothing.
    page->cursorRow = 5;
    // The voice is already off, so checking for VOICE_OFF would not show whether the page had
    // written to it. The planted value shows any command written.
    driver.voice(0).command = 0xAA;
    front.queueKeyCode(KEY_SPACE);
    queueCheck([&] { EXPECT_EQ(driver.voice(0).command, 0xAA); });
    front.queueKeyCode(KEY_F3);
    EXPECT_EQ(runPage(false), PAGE_SEQUENCE);
}

// A MIDI key plays TEST at its own pitch: C-3 (MIDI 60) two octaves above the C-1 of TEST, with
// the key's velocity; a chord's notes sound together, the next key stops them.
TEST_F(SamplesPageTest, AMidiKeyPlaysTheSlotAtItsPitch) {
    using namespace std::chrono_literals;
    putSample(4, "A.WAV", ramp(100), 8363);
    page->cursorRow = 4;
    // Times of 0, 10 and 20 ms make one chord, each note on a voice of its own. TEST plays C-1,
    // MIDI 36, so 60 is 24 semitones up and four times the rate, and 48 is 12 up and twice the
    // rate. C-8 is MIDI 120, so 121 gets no voice.
    front.queueNote(60, 100).queueNote(48, 64, 10ms).queueNote(121, 127, 20ms);
    queueCheck([&] {
        EXPECT_EQ(driver.voice(0).command, VOICE_START);
        EXPECT_EQ(+driver.voice(0).sample, 4);
        EXPECT_EQ(+driver.voice(0).pitch, 4u * 8363 * 65536);
        EXPECT_EQ(driver.voice(0).volume, 50);
        EXPECT_EQ(driver.voice(1).command, VOICE_START);
        EXPECT_EQ(+driver.voice(1).pitch, 2u * 8363 * 65536);
        EXPECT_EQ(driver.voice(2).command, VOICE_OFF) << "MIDI 121 is above C-8";
    });
    // At 100 ms this is a new key, not a part of the chord: it takes voice 0 again, and voice 1
    // falls silent.
    front.queueNote(36, 127, 100ms);
    queueCheck([&] {
        EXPECT_EQ(+driver.voice(0).pitch, 8363u * 65536) << "C-1, as TEST plays it";
        EXPECT_EQ(driver.voice(0).volume, 63);
        EXPECT_EQ(driver.voice(1).command, VOICE_OFF);
    });
    // An empty slot plays nothing.
    front.queueKeyCode(KEY_DOWN).queueNote(60, 100, 200ms);
    // Velocity 100 gave volume 50 above, so a note played here would have changed the 63 left by
    // the key before.
    queueCheck([&] { EXPECT_EQ(driver.voice(0).volume, 63); });
    EXPECT_EQ(runPage(), PAGE_FILE);
}

TEST_F(SamplesPageTest, EraseAsksThenReleasesTheBlockAndClearsTheSlot) {
    putSample(1, "SNARE.WAV", ramp(50), 22050, 10);
    song.sampleTable[1].transpose = 5;
    page->cursorRow = 1;
    // Outside the NAME column nothing is asked.
    queueKeys({KEY_RIGHT, KEY_F6, KEY_DELETE, KEY_LEFT});
    queueCheck([&] { EXPECT_FALSE(front.screenContains("ATTENTION")); });
    front.queueKeyCode(KEY_F6).queueWaitFor("ATTENTION !!!");
    queueCheck([&] {
        EXPECT_EQ(at(22, 10, 9), "SNARE.WAV");
        EXPECT_EQ(at(22, 12, 32), "Do you really want to erase this");
        EXPECT_EQ(at(22, 13, 7), "sample?");
    });
    front.queueText("n");
    queueCheck([&] { EXPECT_NE(song.sampleBlocks[1], nullptr); });
    // Delete asks the same question as F6, and j answers yes as y does.
    front.queueKeyCode(KEY_DELETE).queueWaitFor("ATTENTION !!!").queueText("j");
    queueCheck([&] { EXPECT_EQ(at(11, 8, 12), "-.-         "); });
    runPage();
    const SampleSlot& s = song.sampleTable[1];
    EXPECT_EQ(s.name[0], 0);
    EXPECT_EQ(+s.length, 0u);
    EXPECT_EQ(+s.rate, 0u);
    // An empty slot has -1 here, not 0, which would be a loop from the first frame.
    EXPECT_EQ(+s.loopStart, -1);
    EXPECT_EQ(s.transpose, 0);
    EXPECT_EQ(song.sampleBlocks[1], nullptr);
    EXPECT_EQ(driver.table()[1], 0u);
    // The question answered with n must not reach the driver; only the erase itself counts.
    EXPECT_EQ(driver.count(DRV_SAMPLES_CHANGED), 1);
}

TEST_F(SamplesPageTest, DownsampleHalvesRateLengthAndLoop) {
    // An odd length: 1001 frames make 500 pairs, and the last frame is dropped. The odd loop start
    // 201 rounds down to 100 in the same way.
    std::vector<uint8_t> pcm = ramp(1001);
    pcm[0] = 255, pcm[1] = 0;  // (255 + 0) / 2 rounds down
    SampleBlock* old = putSample(0, "LOOP.AIF", pcm, 44100, 201);
    old->reserved = 0;
    front.queueKeyCode(KEY_F7).queueWaitFor("ATTENTION !!!");
    queueCheck([&] {
        EXPECT_EQ(at(22, 12, 32), "Do you really want to downsample");
        EXPECT_EQ(at(22, 13, 12), "this sample?");
    });
    front.queueText("y");
    queueCheck([&] {
        EXPECT_EQ(at(26, 7, 6), "000500");
        EXPECT_EQ(at(58, 7, 6), "022050");
    });
    runPage();
    const SampleSlot& s = song.sampleTable[0];
    EXPECT_EQ(+s.rate, 22050u);
    EXPECT_EQ(+s.length, 500u);
    EXPECT_EQ(+s.loopStart, 100);
    const SampleBlock* block = song.sampleBlocks[0];
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->length, 500u);
    EXPECT_EQ(block->loopStart, 100u);
    EXPECT_EQ(block->loops, 1);
    EXPECT_EQ(block->data()[0], 127);
    // Each new frame is the mean of two old ones. The sum is formed as int, so it does not wrap at
    // 256: 255 + 252 gives 507, and half of it 253.
    for (uint32_t i = 1; i < 500; ++i)
        ASSERT_EQ(block->data()[i], (pcm[2 * i] + pcm[2 * i + 1]) / 2) << "frame " << i;
    EXPECT_EQ(driver.table()[0], address32(block));
    EXPECT_EQ(driver.count(DRV_SAMPLES_CHANGED), 1);

    // Halving goes on down to 5512 Hz and no further, without a word.
    queueKeys({KEY_F7, 'y', KEY_F7, 'y'});
    queueCheck([&] { EXPECT_EQ(+song.sampleTable[0].rate, 5512u); });
    front.queueKeyCode(KEY_F7);
    queueCheck([&] { EXPECT_FALSE(front.screenContains("ATTENTION")); });
    runPage();
    // Still 125, so the third F7 left the length alone as well; another halving would have made it
    // 62.
    EXPECT_EQ(+song.sampleTable[0].length, 125u);
}

TEST_F(SamplesPageTest, DownsampleWithoutMemoryChangesNothing) {
    // A long sample (only its header is written), then the heap taken up to small pieces, so
    // that half of the sample no longer fits.
    const uint32_t length = 64u << 20;
    SampleBlock* big = putSample(0, "BIG.WAV", {}, 44100);
    // The small block is exchanged for one of 64 MiB. The song's pointer, the driver's table and
    // the slot's length must all follow, or the page would work with a freed block or a wrong
    // size.
    freeSampleBlock(big);
    big = allocateSampleBlock(length);
    ASSERT_NE(big, nullptr);
    song.sampleBlocks[0] = big;
    attachSample(0, big);
    song.sampleTable[0].length = length;
    std::vector<void*> filler;
    // Takes blocks of 1 GiB until none is left, then of half that size, and so on down to 64 KiB.
    // The 32 MiB for the halved sample cannot be had afterwards, while pieces below 64 KiB may
    // still be free.
    for (uint32_t size = 1u << 30; size >= (1u << 16); size /= 2)
        while (void* p = heapAllocate(size)) filler.push_back(p);
    front.queueKeyCode(KEY_F7).queueWaitFor("ATTENTION !!!").queueText("j");
    front.queueWaitFor("Downsample impossible");
    queueCheck([&] {
        EXPECT_EQ(at(22, 12, 25), "Error while processing!!!");
        EXPECT_EQ(at(22, 13, 16), "Low on memory!!!");
    });
    front.queueKeyCode(KEY_ENTER);
    runPage();
    // Given back only after runPage, since the heap has to stay full while the page tries to
    // downsample.
    for (void* p : filler) heapFree(p);
    // The same pointer as before: the old block must not be released until the new one has been
    // obtained.
    EXPECT_EQ(song.sampleBlocks[0], big);
    EXPECT_EQ(+song.sampleTable[0].rate, 44100u);
    EXPECT_EQ(+song.sampleTable[0].length, length);
    EXPECT_EQ(driver.table()[0], address32(big));
}

TEST_F(SamplesPageTest, LoadOpensTheLoadingPageOnlyOnAnEmptySlotsName) {
    putSample(0, "A.WAV", ramp(10), 8000);
    // A used slot, and the TRANSPOSE column of an empty one: nothing.
    queueKeys({KEY_F5, KEY_ENTER, KEY_DOWN, KEY_RIGHT, KEY_F5, KEY_ENTER, KEY_LEFT});
    queueCheck([&] { EXPECT_FALSE(front.screenContains("LOADING SAMPLE")); });
    front.queueClick(75, 3).queueWaitFor("LOADING SAMPLE").queueKeyCode(KEY_ESC);
    queueCheck([&] {
        EXPECT_EQ(at(35, 5, 9), "TRANSPOSE") << "the page is drawn again";
        EXPECT_FALSE(front.screenContains("LOADING SAMPLE"));
    });
    runPage();
}

// +, DNSMP and ERASE, undone from elsewhere in the table and redone: each slot as it was, fields
// and PCM, its block in the driver's table, the cursor back on it.
TEST_F(SamplesPageTest, SampleChangesAreUndoneAndRedone) {
    const std::vector<uint8_t> pcm = ramp(300);
    putSample(2, "KICK.WAV", pcm, 22050, 10);
    song.sampleTable[2].transpose = 3;
    // The slot as it stands: fields, and the PCM its registered block holds.
    auto shows = [&](uint32_t rate, uint32_t length, int8_t transpose, const char* why) {
        const SampleSlot& s = song.sampleTable[2];
        EXPECT_EQ(+s.rate, rate) << why;
        EXPECT_EQ(+s.length, length) << why;
        EXPECT_EQ(s.transpose, transpose) << why;
        const SampleBlock* block = song.sampleBlocks[2];
        ASSERT_NE(block, nullptr) << why;
        EXPECT_EQ(driver.table()[2], address32(block)) << why;
        EXPECT_EQ(block->length, length) << why;
        // Only the full-length states can be compared with the original PCM; for the downsampled
        // one the block's length is checked.
        if (length == pcm.size()) {
            EXPECT_EQ(std::vector<uint8_t>(block->data(), block->data() + length), pcm) << why;
        }
    };
    // Three changes to slot 2: transpose 3 to 4, then the downsample to 11025 Hz and 150 frames,
    // then the erase. Undo takes them back in reverse order.
    queueKeys({KEY_DOWN, KEY_DOWN, KEY_RIGHT, '+', KEY_LEFT, KEY_F7, 'y', KEY_F6, 'y'});
    queueCheck([&] { EXPECT_EQ(song.sampleBlocks[2], nullptr); });
    // Home moves the cursor to slot 0, so the check proves that undo itself brings it back to row
    // 2.
    queueKeys({KEY_HOME, KEY_ALT_U});
    queueCheck([&] {
        shows(11025, 150, 4, "erase undone");
        EXPECT_EQ(page->cursorRow, 2);
        EXPECT_EQ(page->cursorColumn, 0);
        EXPECT_EQ(at(0, 24, 13), "  Undo: erase");
    });
    queueKeys({KEY_ALT_U});
    queueCheck([&] { shows(22050, 300, 4, "downsample undone"); });
    queueKeys({KEY_ALT_U});
    queueCheck([&] {
        shows(22050, 300, 3, "transpose undone");
        // The cursor returns to the column where the change was made: TRANSPOSE for this one, NAME
        // for the erase.
        EXPECT_EQ(page->cursorColumn, 1);
    });
    // The first redo brings back transpose 4, the second the downsample; the erase is left for the
    // third, below.
    queueKeys({KEY_ALT_E, KEY_ALT_E});
    queueCheck([&] { shows(11025, 150, 4, "downsample redone"); });
    queueKeys({KEY_ALT_E});
    runPage();
    EXPECT_EQ(song.sampleBlocks[2], nullptr);
    EXPECT_EQ(driver.table()[2], 0u);
    EXPECT_FALSE(slotInUse(song.sampleTable[2]));
}

}  // namespace
}  // namespace tb
