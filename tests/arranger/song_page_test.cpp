/*
 * Plays scripted keys, clicks and typed text into the order list page and compares the screen, the
 * stored list and the player with what they should be. A test first writes the list into the song,
 * then queues input and checks; nothing queued takes effect until runPage plays the script, so
 * expectations written after runPage see only the final state. Checks between keys see the page
 * while it is open. The playing tests also step the sequencer by hand and wait for the page to
 * draw the new state before they look at it.
 */
#include "arranger/song_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "menu/page_code.h"
#include "platform/machine/machine.h"
#include "song/song.h"
#include "sound/sequencer.h"
#include "tests/tui/page_test.h"
#include "tui/colours.h"
#include "tui/keys.h"

namespace tb {
namespace {

// A page on a machine and a console of its own, a new song and a stopped player.
class SongPageTest : public PageTest {
  protected:
    // The OrderList becomes these entries and the terminator.
    static void setOrder(const std::vector<int>& entries) {
        // Entries behind the new terminator keep their old values, so the list must hold fewer
        // than ORDER_LIST_SIZE entries and only its own length may be compared.
        for (size_t i = 0; i < entries.size(); ++i)
            song.orderList.entries[i] = static_cast<uint8_t>(entries[i]);
        song.orderList.entries[entries.size()] = ORDER_END;
    }
    // Entry i holds i up to 127, so a value read back also tells which position it came from. The
    // modulo keeps longer lists to numbers that name a Sequence.
    static std::vector<int> countingOrder(int n) {
        std::vector<int> entries;
        for (int i = 0; i < n; ++i) entries.push_back(i % 128);
        return entries;
    }
    // Takes the first n raw bytes; count the terminator in n to prove where the list ends.
    static std::vector<int> order(int n) {
        return {song.orderList.entries, song.orderList.entries + n};
    }

    // Pass false when the script itself queues the key that leaves the page, as the F3 test does.
    PageCode runPage(bool leave = true) { return runPageScript(page, leave); }

    // List row i (0-15): the position and the entry as shown.
    std::string position(int i) const { return at(4, ORDER_FIRST_ROW + i, 4); }
    std::string entry(int i) const { return at(14, ORDER_FIRST_ROW + i, 3); }
    uint8_t entryColour(int i) const { return attributeAt(14, ORDER_FIRST_ROW + i); }
    // The text of a list row whose marker shows, from the position to the entry.
    static std::string markedRow(const char* position, const char* entry) {
        // Matches the screen from column 4: four digits, the rule in column 9, the marker in
        // column 12 and the entry from column 14, the same columns position, entry and markerRows
        // read.
        return std::string(position) + " \xB3  > " + entry;
    }
    // Returns every marked row rather than the first, so a marker left behind on an old row fails
    // the comparison too.
    std::vector<int> markerRows() const {
        std::vector<int> rows;
        for (int i = 0; i < ORDER_ROWS; ++i)
            if (at(12, ORDER_FIRST_ROW + i, 1) == ">") rows.push_back(i);
        return rows;
    }

    // program is built on machine, so machine must be declared before it; members are destroyed in
    // reverse order, which keeps machine alive until program is gone.
    Machine machine;
    ProgramThread program{machine};
    SongPage page;
};

TEST_F(SongPageTest, NewSongShowsTheTerminatorThatDelKeepsAndInsPushesDown) {
    queueCheck([&] {
        EXPECT_EQ(position(0), "0000");
        EXPECT_EQ(attributeAt(4, ORDER_FIRST_ROW), ATTR_NUMBER);
        EXPECT_EQ(entry(0), "END");
        EXPECT_EQ(entryColour(0), ATTR_HIGHLIGHT);
        // Column 9 is left out of the two blank stretches, because the vertical rule stands there
        // even on unused rows.
        EXPECT_EQ(at(1, ORDER_FIRST_ROW + 1, 8), std::string(8, ' '));
        EXPECT_EQ(at(10, ORDER_FIRST_ROW + 1, 10), std::string(10, ' '));
        EXPECT_EQ(at(72, 22, 7), "  PLAY ");
    });
    // The cursor is on the terminator: Del must leave it, and orderCount stays 1 because the count
    // includes the terminator.
    queueKeys({KEY_DELETE});
    queueCheck([&] {
        EXPECT_EQ(page.orderCount, 1);
        EXPECT_EQ(entry(0), "END");
    });
    queueKeys({KEY_INSERT});
    queueCheck([&] {
        EXPECT_EQ(entry(0), "000");
        EXPECT_EQ(entryColour(0), ATTR_HIGHLIGHT);
        EXPECT_EQ(position(1), "0001");
        EXPECT_EQ(entry(1), "END");
        EXPECT_EQ(entryColour(1), ATTR_VALUE);
    });
    EXPECT_EQ(runPage(), PAGE_FILE);
    EXPECT_EQ(order(2), (std::vector<int>{0, ORDER_END}));
}

TEST_F(SongPageTest, InsertStopsAt1023Entries) {
    // The count starts at 1 for the terminator, so 1023 of these 1029 inserts fit and the last six
    // must change nothing. An insert too many would push the terminator out of the list.
    for (int i = 0; i < ORDER_LIST_SIZE + 5; ++i) front.queueKeyCode(KEY_INSERT);
    queueKeys({KEY_END});
    queueCheck([&] {
        EXPECT_EQ(position(15), "1023");
        EXPECT_EQ(entry(15), "END");
    });
    runPage();
    EXPECT_EQ(page.orderCount, ORDER_LIST_SIZE);
    EXPECT_EQ(song.orderList.entries[ORDER_LIST_SIZE - 1], ORDER_END);
    EXPECT_EQ(song.orderList.entries[ORDER_LIST_SIZE - 2], 0);
}

TEST_F(SongPageTest, InsAndDelMoveTheEntriesBehindTheCursor) {
    setOrder({1, 2, 3});
    // With the cursor on position 1, Ins puts a 0 there and moves 2 and 3 back. The two Dels then
    // take the 0 and the 2, leaving 1, 3.
    queueKeys({KEY_DOWN, KEY_INSERT});
    queueCheck([] { EXPECT_EQ(order(5), (std::vector<int>{1, 0, 2, 3, ORDER_END})); });
    queueKeys({KEY_DELETE, KEY_DELETE});
    queueCheck([&] {
        EXPECT_EQ(order(3), (std::vector<int>{1, 3, ORDER_END}));
        EXPECT_EQ(entry(1), "003");
        EXPECT_EQ(entryColour(1), ATTR_HIGHLIGHT);
        EXPECT_EQ(entry(2), "END");
        // The list was five rows long after the insert and is three now, so row 3 must have been
        // wiped.
        EXPECT_EQ(at(3, ORDER_FIRST_ROW + 3, 5), "     ");
        EXPECT_EQ(entry(3), "   ");
    });
    runPage();
    EXPECT_EQ(page.orderCount, 3);
}

// Del in a scrolled list scrolls back by one, so the window stays full.
TEST_F(SongPageTest, DelInAScrolledListScrollsBack) {
    setOrder(countingOrder(40));
    // 41 rows with the terminator put End at window top 25, row 15; Up goes to row 14, position
    // 39. Del leaves 40 rows, so the top falls to 24 while the cursor keeps its row and now stands
    // on position 38.
    queueKeys({KEY_END, KEY_UP, KEY_DELETE});
    runPage();
    EXPECT_EQ(page.windowTop, 24);
    EXPECT_EQ(page.cursorRow, 14);
    EXPECT_EQ(page.orderCount, 40);
    EXPECT_EQ(song.orderList.entries[38], 38);
    EXPECT_EQ(song.orderList.entries[39], ORDER_END);
}

TEST_F(SongPageTest, PlusAndMinusStayWithinTheSequences) {
    struct Case {
        int entry;
        KeyCode key;
        int expected;
    } cases[] = {
        {126, '+', 127}, {127, '+', 127}, {1, '-', 0}, {0, '-', 0}, {200, '-', 199},
    };
    // Plus stops at 127 and minus at 0. An entry of 200 names no Sequence, yet minus still lowers
    // it by one, to 199, rather than jumping into range.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry) + " " + static_cast<char>(c.key));
        setOrder({c.entry});
        front.queueKeyCode(c.key);
        runPage();
        EXPECT_EQ(song.orderList.entries[0], c.expected);
    }
    // The terminator is no number to change.
    setOrder({});
    // Changing the terminator by one would leave the list without its end.
    queueKeys({'+', '-'});
    runPage();
    EXPECT_EQ(song.orderList.entries[0], ORDER_END);
}

TEST_F(SongPageTest, DigitsEditTheEntryInPlace) {
    struct Case {
        const char* name;
        int entry;
        std::vector<const char*> typed;
        int expected;
    } cases[] = {
        {"3 Enter", 0, {"3\r"}, 3},
        {"digits shift in from the right", 0, {"12\r"}, 12},
        {"Esc keeps the entry", 9, {"12\x1b"}, 9},
        {"200 is refused, then 5 is taken", 9, {"200\r", "5\r"}, 5},
        {"Esc after a refusal keeps the entry", 9, {"200\r", "\x1b"}, 9},
    };
    // Digits shift in from the right and the last three stay: 200 typed over 9 reads 200, and 5
    // typed over the refused 200 reads 005. Enter refuses numbers above 127; Esc drops what was
    // typed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOrder({c.entry, 1});
        for (size_t i = 0; i < c.typed.size(); ++i) {
            // Only the cases with a refusal have a second piece of text, so the check for the
            // reopened field goes between the two pieces.
            if (i > 0) {
                // Refused: the field is open again on the number typed, the entry untouched.
                queueCheck([&] {
                    EXPECT_EQ(entry(0), "200");
                    EXPECT_EQ(entryColour(0), ATTR_TEMPLATE);
                    EXPECT_EQ(song.orderList.entries[0], c.entry);
                });
            }
            front.queueText(c.typed[i]);
        }
        queueCheck([&] {
            EXPECT_EQ(entryColour(0), ATTR_HIGHLIGHT);
            EXPECT_EQ(entry(1), "001");
        });
        runPage();
        EXPECT_EQ(song.orderList.entries[0], c.expected);
        EXPECT_EQ(song.orderList.entries[1], 1);
    }
}

// 127 and the terminator take no digits: the key opens no field and the next key is the page's.
TEST_F(SongPageTest, DigitsOpenNoFieldOn127OrTheTerminator) {
    setOrder({127});
    front.queueText("5");
    queueCheck([&] {
        EXPECT_EQ(entry(0), "127");
        EXPECT_EQ(entryColour(0), ATTR_HIGHLIGHT);
    });
    queueKeys({KEY_DOWN});
    front.queueText("5");
    queueCheck([&] { EXPECT_EQ(entry(1), "END"); });
    runPage();
    EXPECT_EQ(order(2), (std::vector<int>{127, ORDER_END}));
}

TEST_F(SongPageTest, CursorKeysScrollTheList) {
    struct Case {
        const char* name;
        int entries;
        std::vector<KeyCode> keys;
        int windowTop, cursorRow;
    } cases[] = {
        {"PgDn with 20 entries", 20, {KEY_PAGE_DOWN}, 0, 0},
        {"PgDn with 40 entries, once", 40, {KEY_PAGE_DOWN, KEY_PAGE_DOWN}, 16, 0},
        {"End with 40 entries", 40, {KEY_END}, 25, 15},
        {"End with 5 entries", 5, {KEY_END}, 0, 5},
        {"Home after End", 40, {KEY_END, KEY_HOME}, 0, 0},
        {"PgUp stops at the top", 40, {KEY_END, KEY_PAGE_UP, KEY_PAGE_UP}, 0, 15},
        {"Down scrolls below row 15", 40, std::vector<KeyCode>(17, KEY_DOWN), 2, 15},
        {"Down stops on the terminator", 3, std::vector<KeyCode>(5, KEY_DOWN), 0, 3},
        {"Up at the top", 40, {KEY_DOWN, KEY_UP, KEY_UP}, 0, 0},
    };
    // Sixteen rows show and the terminator counts as one: 40 entries make 41 rows and a last
    // window top of 25. A page down to 16 fits, but a second to 32 is ignored rather than cut to
    // 25. With 20 entries the last top is 5, so even the first does nothing. Seventeen Downs use
    // 15 to reach the bottom row and 2 to scroll.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOrder(countingOrder(c.entries));
        for (KeyCode key : c.keys) front.queueKeyCode(key);
        queueCheck([&] {
            char first[5];
            std::snprintf(first, sizeof first, "%04d", c.windowTop);
            EXPECT_EQ(position(0), first);
            EXPECT_EQ(entryColour(c.cursorRow), ATTR_HIGHLIGHT);
        });
        runPage();
        // Each run starts again at the first entry: the 17 Downs follow a case that ended on row
        // 15 and would otherwise finish with the window at 17.
        EXPECT_EQ(page.windowTop, c.windowTop);
        EXPECT_EQ(page.cursorRow, c.cursorRow);
    }
    // The last row of a full list is the terminator, highlighted.
    setOrder(countingOrder(40));
    queueKeys({KEY_END});
    queueCheck([&] {
        EXPECT_EQ(position(15), "0040");
        EXPECT_EQ(entry(15), "END");
        EXPECT_EQ(entryColour(15), ATTR_HIGHLIGHT);
    });
    runPage();
}

TEST_F(SongPageTest, UpScrollsTheWindowFromTheFirstRow) {
    setOrder(countingOrder(40));
    // Page down puts the window at 16 with the cursor still on row 0, so Up has no row to move to
    // and must scroll to 15.
    queueKeys({KEY_PAGE_DOWN, KEY_UP});
    runPage();
    EXPECT_EQ(page.windowTop, 15);
    EXPECT_EQ(page.cursorRow, 0);
}

// A one-Step Sequence and a fast tempo: a few callbacks play an entry.
class SongPlayTest : public SongPageTest {
  protected:
    // The base set-up comes first because it makes the new song edited here. NOTE_END on track 0
    // of Step 1 ends Sequence 0 after its first Step. At tempo 255 a Step is 385505 units, and
    // with 65536 added per callback it lasts about six callbacks.
    void SetUp() override {
        SongPageTest::SetUp();
        cellAt(song, 0, 1, 0).note = NOTE_END;
        setTempo(255);
    }
    // Runs the sequencer until it has left the entry it plays.
    void queueNextEntry() {
        // The starting position is read when the script gets here, not when the call is queued.
        // The loop also ends when the song does, and the limit of 1000 keeps a stuck player from
        // hanging the test: even a full 64-Step Sequence needs only about 377 callbacks.
        front.queueCall([](Console&) {
            const int32_t from = playerState.orderPosition;
            for (int i = 0; i < 1000 && playerState.playing && playerState.orderPosition == from;
                 ++i)
                sequencerCallback();
        });
    }
};

TEST_F(SongPlayTest, TheMarkerFollowsTheSongUntilItEndsByItself) {
    setOrder({0, 0, 0, 0, 0, 0, 0});
    // Space plays from the cursor, so five Downs start the song at position 5. Position 6 follows,
    // and the terminator at 7 ends it.
    for (int i = 0; i < 5; ++i) front.queueKeyCode(KEY_DOWN);
    queueKeys({KEY_SPACE});
    front.queueWaitFor(markedRow("0005", "000"));
    queueCheck([&] {
        EXPECT_EQ(at(72, 22, 7), "  STOP ");
        EXPECT_EQ(markerRows(), std::vector<int>{5});
        EXPECT_EQ(page.songPlaying, 1);
    });
    queueNextEntry();
    front.queueWaitFor(markedRow("0006", "000"));
    queueCheck([&] { EXPECT_EQ(markerRows(), std::vector<int>{6}); });
    queueNextEntry();
    front.queueWaitFor("  PLAY ");
    queueCheck([&] {
        EXPECT_EQ(markerRows(), std::vector<int>{});
        EXPECT_EQ(page.songPlaying, 0);
        // advanceSong sets this to -1 itself on meeting the terminator; no key stopped the song.
        EXPECT_EQ(playerState.orderPosition, -1);
    });
    runPage();
}

// The marker scrolls with the list rather than staying behind on its old row.
TEST_F(SongPlayTest, TheMarkerLeavesTheWindowWithItsEntry) {
    setOrder(countingOrder(40));
    queueKeys({KEY_SPACE});
    front.queueWaitFor(markedRow("0000", "000"));
    // No callbacks are run in this test, so the song is expected to stay on entry 0 while only the
    // window moves.
    queueKeys({KEY_PAGE_DOWN});
    front.queueWaitFor("0016");
    queueCheck([&] { EXPECT_EQ(markerRows(), std::vector<int>{}); });
    queueKeys({KEY_PAGE_UP});
    front.queueWaitFor(markedRow("0000", "000"));
    queueCheck([&] { EXPECT_EQ(markerRows(), std::vector<int>{0}); });
    runPage();
}

TEST_F(SongPlayTest, SpaceOnTheTerminatorStartsNothing) {
    setOrder({0});
    queueKeys({KEY_DOWN, KEY_SPACE});
    // The page sees nothing playing at its first poll and stops itself.
    front.queueWaitFor("  PLAY ");
    // startSongPlayback returns before changing anything when the entry names no Sequence, so the
    // player is still in its stopped state.
    queueCheck([&] {
        EXPECT_EQ(page.songPlaying, 0);
        EXPECT_EQ(playerState.playing, 0);
        EXPECT_EQ(playerState.orderPosition, -1);
        EXPECT_EQ(markerRows(), std::vector<int>{});
    });
    runPage();
}

TEST_F(SongPlayTest, WhilePlayingOnlyPlusAndMinusEdit) {
    setOrder({5, 6});
    queueKeys({KEY_SPACE});
    front.queueWaitFor("  STOP ");
    // Ins, Del, Enter and the digit must be ignored, while plus, plus, minus take entry 0 from 5
    // over 7 to 6. The song plays on because the player copied the Sequence number when it
    // started.
    queueKeys({KEY_INSERT, KEY_DELETE, KEY_ENTER, '3', '+', '+', '-'});
    queueCheck([&] {
        EXPECT_EQ(order(3), (std::vector<int>{6, 6, ORDER_END}));
        EXPECT_EQ(page.orderCount, 3);
        EXPECT_FALSE(front.screenContains("Please choose"));
        EXPECT_EQ(entryColour(0), ATTR_HIGHLIGHT);
        EXPECT_EQ(playerState.playing, 1);
    });
    // While the song plays Esc only stops it; the page stays open, as the Del further down shows.
    queueKeys({KEY_ESC});
    front.queueWaitFor("  PLAY ");
    queueCheck([&] {
        EXPECT_EQ(page.songPlaying, 0);
        EXPECT_EQ(playerState.playing, 0);
        EXPECT_EQ(playerState.orderPosition, -1);
    });
    // Stopped, the edits work again.
    queueKeys({KEY_DELETE});
    queueCheck([] { EXPECT_EQ(order(2), (std::vector<int>{6, ORDER_END})); });
    runPage();
}

TEST_F(SongPlayTest, LeavingThePageStopsTheSong) {
    setOrder({0});
    queueKeys({KEY_SPACE});
    front.queueWaitFor("  STOP ");
    // F3 is pressed with the song still playing, so the page has to stop it on its way out;
    // currentStep at -1 is what stopPlayback leaves.
    queueKeys({KEY_F3});
    EXPECT_EQ(runPage(false), PAGE_SEQUENCE);
    EXPECT_EQ(page.songPlaying, 0);
    EXPECT_EQ(playerState.playing, 0);
    EXPECT_EQ(playerState.currentStep, -1);
}

TEST_F(SongPlayTest, ThePlayButtonStartsAndStops) {
    setOrder({0});
    // Column 75 lies inside the button label, columns 72 to 78. Each click is followed by a wait
    // for the new label, so the second one meets a button that already says STOP.
    front.queueClick(75, 22);
    front.queueWaitFor("  STOP ");
    queueCheck([] { EXPECT_EQ(playerState.playing, 1); });
    front.queueClick(75, 22);
    front.queueWaitFor("  PLAY ");
    queueCheck([] { EXPECT_EQ(playerState.playing, 0); });
    runPage();
}

TEST_F(SongPageTest, EnterAsksForTheSequenceUntilItFits) {
    setOrder({4, 1});
    // Declared outside the checks because one fills it and a later one compares with it, both
    // while runPage is running.
    std::string before;
    queueKeys({KEY_ENTER});
    front.queueWaitFor("Please choose sequence to be played.");
    queueCheck([&] {
        EXPECT_EQ(at(22, 13, 21), "SEQUENCE: 4   (0-127)");
        // The number field starts at column 32, right behind the ten characters of the prompt that
        // begins at column 22.
        EXPECT_EQ(attributeAt(32, 13), ATTR_TEMPLATE);
    });
    queueKeys({KEY_DELETE});
    front.queueText("200\r");
    // Refused: the field opens again on what was typed.
    queueCheck([&] {
        EXPECT_EQ(at(32, 13, 3), "200");
        EXPECT_EQ(song.orderList.entries[0], 4);
    });
    // The refused 200 is still in the field, so three Dels clear it before 42 is typed.
    queueKeys({KEY_DELETE, KEY_DELETE, KEY_DELETE});
    front.queueText("42\r");
    queueCheck([&] {
        EXPECT_EQ(song.orderList.entries[0], 42);
        EXPECT_FALSE(front.screenContains("Please choose"));
        EXPECT_EQ(entry(0), "042");
        EXPECT_EQ(entryColour(0), ATTR_HIGHLIGHT);
    });
    // Esc keeps the entry and gives back the screen as it was.
    queueCheck([&] { before = front.screenDump(); });
    queueKeys({KEY_ENTER});
    front.queueWaitFor("Please choose");
    front.queueText("\x1b");
    queueCheck([&] { EXPECT_EQ(front.screenDump(), before); });
    // No question on the terminator.
    queueKeys({KEY_END, KEY_ENTER});
    queueCheck([&] { EXPECT_FALSE(front.screenContains("Please choose")); });
    runPage();
    EXPECT_EQ(order(3), (std::vector<int>{42, 1, ORDER_END}));
}

TEST_F(SongPageTest, AClickOnAnEntryAsksForItsSequence) {
    setOrder({4, 9});
    // Beside the numbers, and on the empty row below the terminator, a click does nothing.
    front.queueClick(18, ORDER_FIRST_ROW + 1);
    // Two entries fill rows 0 and 1 and the terminator row 2, so row 3 is empty. The entry numbers
    // cover columns 14 to 16, which puts column 18 beside them.
    front.queueClick(15, ORDER_FIRST_ROW + 3);
    queueCheck([&] {
        EXPECT_FALSE(front.screenContains("Please choose"));
        EXPECT_EQ(page.cursorRow, 0);
    });
    front.queueClick(15, ORDER_FIRST_ROW + 1);
    front.queueWaitFor("Please choose");
    queueCheck([&] { EXPECT_EQ(page.cursorRow, 1); });
    queueKeys({KEY_DELETE});
    front.queueText("7\r");
    runPage();
    EXPECT_EQ(order(3), (std::vector<int>{4, 7, ORDER_END}));
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// Ins, Del, + and a number typed in place, each undone and redone: the list as it was, counted
// again, with the cursor where the change was made.
TEST_F(SongPageTest, OrderListChangesAreUndoneAndRedone) {
    setOrder({4, 9, 2});
    struct Case {
        const char* word;
        std::vector<KeyCode> keys;
        const char* digits;
        int row;
        std::vector<int> after;
    };
    // Each expected list ends in its terminator, so its size is also the orderCount to expect. In
    // the last case the digit 1 shifts in behind the 9 and gives 91. The array lives outside the
    // loop because the queued checks read it only in runPage, after the loop is done.
    const Case cases[] = {
        {"insert", {KEY_DOWN, KEY_INSERT}, "", 1, {4, 0, 9, 2, ORDER_END}},
        {"delete", {KEY_DOWN, KEY_DELETE}, "", 1, {4, 2, ORDER_END}},
        {"entry", {KEY_DOWN, KEY_DOWN, '+'}, "", 2, {4, 9, 3, ORDER_END}},
        {"entry", {KEY_DOWN}, "1\r", 1, {4, 91, 2, ORDER_END}},
    };
    for (const Case& c : cases) {
        // The Downs of a case are counted from the first row, wherever the case before it left the
        // cursor.
        queueKeys({KEY_HOME});
        for (KeyCode key : c.keys) queueKeys({key});
        if (c.digits[0] != 0) front.queueText(c.digits);
        queueCheck([&] { EXPECT_EQ(order(int(c.after.size())), c.after) << c.word; });
        // From elsewhere on the list: the cursor comes back to the changed entry.
        queueKeys({KEY_END, KEY_ALT_U});
        queueCheck([&] {
            EXPECT_EQ(order(4), (std::vector<int>{4, 9, 2, ORDER_END})) << c.word;
            EXPECT_EQ(page.orderCount, 4) << c.word;
            EXPECT_EQ(entry(3), "END") << c.word;
            // The word is padded to fourteen columns in all, so the shorter "entry" must also have
            // cleared the last letter of "insert" or "delete".
            EXPECT_EQ(at(0, 24, 14), ("  Undo: " + std::string(c.word) + "      ").substr(0, 14));
            EXPECT_EQ(page.cursorRow, c.row) << c.word;
        });
        queueKeys({KEY_ALT_E});
        queueCheck([&] {
            EXPECT_EQ(order(int(c.after.size())), c.after) << c.word;
            EXPECT_EQ(page.orderCount, int(c.after.size())) << c.word;
        });
        // Undoes the redone change, so the next case starts from 4, 9, 2 again.
        queueKeys({KEY_ALT_U});
    }
    runPage();
    EXPECT_EQ(order(4), (std::vector<int>{4, 9, 2, ORDER_END}));
}

}  // namespace
}  // namespace tb
