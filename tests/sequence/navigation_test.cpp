// The Sequence page's screen, cursor and window, the play marker and follow mode, the clicks and
// the help box.
#include <cstring>
#include <string>
#include <utility>

#include "sequence_fixture.h"
#include "tui/colours.h"

namespace tb {
namespace {

using SequenceDisplay = SequencePageTest;

constexpr const char* START_SCREEN =
    R"(┌──────────────┬───────┬───────────────┬───────────────┬───────────────┬───────┐
│ Tonebird 1.0 │ File  │ Song          │ Sequence      │ Samples       │  Help │
╞══════╤═══════╧═══════╪═══════════════╪═══════════════╪═══════════════╪═══════╡
│ EXIT │ Track 1 ON    │ Track 2 ON    │ Track 3 ON    │ Track 4 ON    │SEQ 002│
├──────┼───────────────┼───────────────┼───────────────┼───────────────┼───────┤
│ STEP │  NOTE VEL SMP │  NOTE VEL SMP │  NOTE VEL SMP │  NOTE VEL SMP │BPM 093│
├──────┼───────────────┼───────────────┼───────────────┼───────────────┼───────┤
│  000 │  KOF  010 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 │       │
│  001 │  ---  000 000 │  ---  000 000 │  ---  000 000 │       127 001 │       │
│  002 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 │       │
│  003 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 │       │
│  004 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 │       │
│  005 │  ---  000 000 │  C-3  100 003 │  ---  000 000 │  ---  000 000 ├───────┤
│  006 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 │DEFAULT│
│  007 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 ├───────┤
│  008 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 │VEL 127│
│  009 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 │SMP 000│
│  010 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 │OCT 003│
│  011 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 ├───────┤
│  012 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 │       │
│  013 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 │       │
│  014 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  ---  000 000 ├───────┤
│  015 │  ---  000 000 │  ---  000 000 │  ---  000 000 │  END  000 000 │  PLAY │
└──────┴───────────────┴───────────────┴───────────────┴───────────────┴───────┘
  F5=SEQ | F6=BPM | F7=def VEL | F8=def SMP | F12=HELP                      EDIT
)";

// Sequence 2 at tempo 93: a key-off, a note of track 2 at Step 5, a note value without a name
// (its columns keep the template's blanks), and the cursor on the velocity of track 4 at Step 15.
TEST_F(SequenceDisplay, TheWholePageAsDrawnOnEntry) {
    page.currentSequence = 2;
    song.header.tempo = 93;
    setCell(0, 0, NOTE_KEY_OFF, 10, 0, 2);
    setCell(5, 1, 48, 100, 3, 2);
    setCell(1, 3, 200, 127, 1, 2);
    setCell(15, 3, NOTE_END, 0, 0, 2);
    page.cursorColumn = 10;
    page.cursorRow = 15;
    std::string shown;
    then([&] { shown = front.screenDump(); });
    run();
    EXPECT_EQ(shown, START_SCREEN);

    struct Colour {
        const char* what;
        int column, row;
        uint8_t attribute;
    };
    const Colour colours[] = {
        {"title", 1, 1, ATTR_TITLE},
        {"own menu cell", 40, 1, ATTR_MENU_CURRENT},
        {"SEQ label", 72, 3, ATTR_MENU},
        {"SEQ value", 76, 3, ATTR_VALUE},
        {"track label", 17, 3, ATTR_VALUE},
        {"Step 0, a multiple of 4", 3, 7, ATTR_BEAT},
        {"Step 1", 3, 8, ATTR_NUMBER},
        {"empty note", 26, 7, ATTR_EMPTY_CELL},
        {"empty velocity", 31, 7, ATTR_EMPTY_CELL},
        {"note", 26, 12, ATTR_VALUE},
        {"its sample", 35, 12, ATTR_VALUE},
        {"key-off", 10, 7, ATTR_VALUE},
        {"cursor field", 63, 22, ATTR_HIGHLIGHT},
        {"beside the cursor", 58, 22, ATTR_VALUE},
        {"EDIT", 76, 24, ATTR_VALUE},
        {"key line", 0, 24, ATTR_KEY_LINE},
    };
    for (const Colour& c : colours)
        EXPECT_EQ(front.attributeAt(c.column, c.row), c.attribute) << c.what;
}

struct Move {
    int windowTop, cursorRow, cursorColumn;
    uint16_t key;
    int expectWindowTop, expectCursorRow, expectCursorColumn;
};

TEST_F(SequenceDisplay, CursorAndWindowKeys) {
    const Move moves[] = {
        {48, 15, 0, KEY_DOWN, 48, 15, 0},      // Step 63 is the last
        {0, 0, 0, KEY_UP, 0, 0, 0},            // Step 0 the first
        {0, 15, 0, KEY_DOWN, 1, 15, 0},        // the window scrolls at the bottom row
        {5, 0, 0, KEY_UP, 4, 0, 0},            // and at the top row
        {0, 3, 11, KEY_RIGHT, 0, 3, 11},       //
        {0, 3, 0, KEY_LEFT, 0, 3, 0},          //
        {0, 3, 4, KEY_RIGHT, 0, 3, 5},         //
        {0, 3, 11, KEY_TAB, 0, 3, 2},          // the sample of track 4 to that of track 1
        {0, 3, 9, KEY_TAB, 0, 3, 0},           //
        {0, 3, 4, KEY_TAB, 0, 3, 7},           //
        {30, 4, 0, KEY_PAGE_DOWN, 46, 4, 0},   //
        {31, 4, 0, KEY_PAGE_DOWN, 48, 4, 0},   //
        {47, 4, 0, KEY_PAGE_DOWN, 48, 4, 0},   //
        {48, 4, 0, KEY_PAGE_DOWN, 48, 15, 0},  // again at 48: Step 63
        {18, 4, 0, KEY_PAGE_UP, 2, 4, 0},      //
        {15, 4, 0, KEY_PAGE_UP, 0, 4, 0},      //
        {0, 4, 0, KEY_PAGE_UP, 0, 0, 0},       // again at 0: Step 0
        {20, 4, 6, KEY_HOME, 0, 0, 6},         //
        {20, 4, 6, KEY_END, 48, 15, 6},        //
        {5, 5, 0, 0x4800, 5, 5, 0},            // the keypad's Up moves nothing
        {5, 5, 0, 0x5000, 5, 5, 0},            // nor its Down
    };
    for (const Move& m : moves) {
        SCOPED_TRACE("from window " + std::to_string(m.windowTop) + " row " +
                     std::to_string(m.cursorRow) + " column " + std::to_string(m.cursorColumn) +
                     " key " + std::to_string(m.key));
        page.windowTop = m.windowTop;
        page.cursorRow = m.cursorRow;
        page.cursorColumn = m.cursorColumn;
        keys({m.key});
        run();
        EXPECT_EQ(page.windowTop, m.expectWindowTop);
        EXPECT_EQ(page.cursorRow, m.expectCursorRow);
        EXPECT_EQ(page.cursorColumn, m.expectCursorColumn);
    }
}

TEST_F(SequenceDisplay, CtrlPageKeysChangeTheSequenceWithinItsRange) {
    struct Change {
        int from;
        uint16_t key;
        int to;
        bool cursorHome;
    };
    const Change changes[] = {{127, KEY_CTRL_PAGE_UP, 127, false},
                              {0, KEY_CTRL_PAGE_DOWN, 0, false},
                              {126, KEY_CTRL_PAGE_UP, 127, true},
                              {1, KEY_CTRL_PAGE_DOWN, 0, true}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.from);
        page.currentSequence = static_cast<uint8_t>(c.from);
        page.windowTop = 20;
        page.cursorRow = 7;
        keys({c.key});
        run();
        EXPECT_EQ(page.currentSequence, c.to);
        EXPECT_EQ(page.windowTop, c.cursorHome ? 0 : 20);
        EXPECT_EQ(page.cursorRow, c.cursorHome ? 0 : 7);
    }
    // While playing, the new Sequence plays from its start.
    page.currentSequence = 10;
    keys({KEY_SPACE}).then([] { playerState.currentStep = 9; });
    keys({KEY_CTRL_PAGE_UP}).then([] {
        EXPECT_EQ(playerState.playingSequence, 11);
        EXPECT_EQ(playerState.currentStep, 0);
        EXPECT_EQ(playerState.playing, 1);
    });
    run();
}

TEST_F(SequenceDisplay, SpacePlaysAndStopsAndTheMarkerShowsThePlayStep) {
    keys({KEY_SPACE}).then([&] {
        EXPECT_EQ(playerState.playing, 1);
        EXPECT_EQ(playerState.songMode, 0);
        EXPECT_EQ(at(72, 22, 7), "  STOP ");
        playerState.currentStep = 3;
    });
    // The marker of Step 3 on its row, one column before each track's note.
    waitFor("003 \xB3 >").then([&] {
        for (int column : {9, 25, 41, 57}) {
            EXPECT_EQ(front.charAt(column, 10), '>') << column;
            EXPECT_EQ(front.attributeAt(column, 10), ATTR_VALUE) << column;
        }
        EXPECT_EQ(front.charAt(9, 7), ' ');
        // Without follow mode and without input only the marker moves: a mark in the grid stays.
        screen.cell(0, 26, 20)[0] = '@';
        playerState.currentStep = 13;
    });
    waitFor("013 \xB3 >").then([&] {
        EXPECT_EQ(front.charAt(9, 10), ' ');
        EXPECT_EQ(front.attributeAt(9, 10), ATTR_TEMPLATE);
        EXPECT_EQ(front.charAt(26, 20), '@');
        // A play Step below the window shows no marker.
        playerState.currentStep = 40;
    });
    keys({KEY_F3}).then([&] {
        EXPECT_EQ(front.charAt(9, 20), ' ');
        EXPECT_EQ(page.shownPlayStep, 40);
        EXPECT_EQ(page.windowTop, 0);
    });
    keys({KEY_SPACE}).then([&] {
        EXPECT_EQ(playerState.playing, 0);
        EXPECT_EQ(playerState.currentStep, -1);
        EXPECT_EQ(at(72, 22, 7), "  PLAY ");
    });
    // Esc stops too, and the click on PLAY starts.
    click(75, 22).then([] { EXPECT_EQ(playerState.playing, 1); });
    keys({KEY_ESC}).then([&] {
        EXPECT_EQ(playerState.playing, 0);
        EXPECT_EQ(page.sequencePlaying, 0);
    });
    run();
}

// The window follows the play Step: at the top row until the window reaches Step 48.
TEST_F(SequenceDisplay, FollowModeKeepsTheCursorOnThePlayStep) {
    text(":").then([&] {
        EXPECT_EQ(page.followPlay, 1);
        EXPECT_EQ(playerState.playing, 1);
        playerState.currentStep = 20;
    });
    waitFor("  020 ").then([&] {
        EXPECT_EQ(page.windowTop, 20);
        EXPECT_EQ(page.cursorRow, 0);
        playerState.currentStep = 50;
    });
    waitFor("  063 ").then([&] {
        EXPECT_EQ(page.windowTop, 48);
        EXPECT_EQ(page.cursorRow, 2);
        EXPECT_EQ(front.charAt(9, 9), '>');
        EXPECT_EQ(front.attributeAt(10, 9), ATTR_HIGHLIGHT);
        quietVoices();
    });
    // A note goes into the play Step, silently, and the cursor stays there.
    text("y").then([&] {
        EXPECT_EQ(cell(50, 0).note, 48);
        EXPECT_EQ(voiceAt(0).command, VOICE_OFF);
        EXPECT_EQ(cursorStep(), 50);
    });
    text(":").then([&] {
        EXPECT_EQ(page.followPlay, 0);
        EXPECT_EQ(playerState.playing, 0);
    });
    run();
}

TEST_F(SequenceDisplay, PlaybackGoesOnOnlyOnTheSamplesPage) {
    keys({KEY_SPACE});
    EXPECT_EQ(run(KEY_F4), PAGE_SAMPLES);
    EXPECT_EQ(playerState.playing, 1);
    EXPECT_EQ(page.sequencePlaying, 1);
    // Coming back stops it.
    then([] { EXPECT_EQ(playerState.playing, 0); });
    EXPECT_EQ(run(KEY_F2), PAGE_SONG);
    for (uint16_t leave : {KEY_F1, KEY_F2, KEY_ALT_X}) {
        SCOPED_TRACE(leave);
        text(":");
        run(leave);
        EXPECT_EQ(playerState.playing, 0);
        EXPECT_EQ(page.sequencePlaying, 0);
        EXPECT_EQ(page.followPlay, 0);
    }
    // Follow mode never outlives the page, not even on the Samples page.
    text(":");
    run(KEY_F4);
    EXPECT_EQ(playerState.playing, 1);
    EXPECT_EQ(page.followPlay, 0);
}

// The EXIT cell asks for the end of the program wherever it is clicked.
TEST_F(SequenceDisplay, ClicksOnTheExitCell) {
    for (int column : {1, 6}) {
        SCOPED_TRACE(column);
        front.queueClick(column, 3);
        EXPECT_EQ(page.run(), PAGE_EXIT);
        EXPECT_TRUE(front.scriptDone());
    }
}

TEST_F(SequenceDisplay, GridClicksOpenTheFieldDialogAndTrackClicksMute) {
    page.windowTop = 10;
    click(33, 10).waitFor("Please enter VELOCITY!").then([&] {
        EXPECT_EQ(page.cursorColumn, 4);
        EXPECT_EQ(page.cursorRow, 3);
        EXPECT_EQ(page.windowTop, 10);
        EXPECT_TRUE(front.screenContains("TRACK 2"));
    });
    keys({KEY_ESC});
    click(67, 22).waitFor("Please enter SAMPLE-number!");
    keys({KEY_ESC}).then([&] {
        EXPECT_EQ(page.cursorColumn, 11);
        EXPECT_EQ(page.cursorRow, 15);
    });
    // Pressed on one field and released on the next, or on another row: nothing.
    front.queuePress(10, 7).queueRelease(15, 7);
    front.queuePress(10, 7).queueRelease(10, 8);
    then([&] { EXPECT_EQ(page.cursorColumn, 11); });
    // The track cells toggle their track.
    click(8, 3).then([&] {
        EXPECT_EQ(page.trackOn[0], 0);
        EXPECT_EQ(trackMask[0], TRACK_MUTED);
        EXPECT_EQ(at(9, 3, 11), "Track 1 OFF");
    });
    click(70, 3).then([&] { EXPECT_EQ(page.trackOn[3], 0); });
    click(22, 3).then([&] {
        EXPECT_EQ(page.trackOn[0], 1);
        EXPECT_EQ(trackMask[0], TRACK_ON);
        EXPECT_EQ(at(9, 3, 11), "Track 1 ON ");
    });
    run();
}

}  // namespace
}  // namespace tb
