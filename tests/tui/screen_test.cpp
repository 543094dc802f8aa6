/*
 * Checks the layer beneath the pages and dialogs: number and text output, copying of screen pages,
 * the cursor, and key and mouse input. Output is checked by reading cells and attributes back from
 * the console, often beside marker bytes that must survive. Input is either pushed, to be there at
 * once, or queued as a script that runs while the program waits. The last tests cover the click
 * logic, which needs press and release in the same span of one row.
 */
#include <cstring>
#include <functional>

#include "tests/tui/tui_fixture.h"
#include "tui/click.h"
#include "tui/keys.h"

namespace tb {
namespace {

struct NumberCase {
    const char* name;
    std::function<void()> print;
    // Its length is also the field width the test expects.
    const char* shown;
};

// A printer writes its full width whatever the value. For printNum3(1000) the first division gives
// 10, and '0' + 10 is the colon.
TEST_F(TuiTest, NumberPrintersWriteFixedWidthsWithLeadingZeros) {
    const NumberCase cases[] = {
        {"printNum3 0", [] { printNum3(0); }, "000"},
        {"printNum3 7", [] { printNum3(7); }, "007"},
        {"printNum3 255", [] { printNum3(255); }, "255"},
        {"printNum4 42", [] { printNum4(42); }, "0042"},
        {"printNum5 23", [] { printNum5(23); }, "00023"},
        {"printNum5 1000", [] { printNum5(1000); }, "01000"},
        {"printNum5 65535", [] { printNum5(65535); }, "65535"},
        {"printNum6 999999", [] { printNum6(999999); }, "999999"},
        {"printNum6 5", [] { printNum6(5); }, "000005"},
        {"printSigned3 0", [] { printSigned3(0); }, "+000"},
        {"printSigned3 -1", [] { printSigned3(-1); }, "-001"},
        {"printSigned3 -128", [] { printSigned3(-128); }, "-128"},
        {"printSigned3 127", [] { printSigned3(127); }, "+127"},
        {"printSigned3 -64", [] { printSigned3(-64); }, "-064"},
        // Out of range: the first cell gets the character past "9" that the division gives.
        {"printNum3 1000", [] { printNum3(1000); }, ":00"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        setColor(7, 0);
        gotoXY(0, 5);
        // Ten marks in another attribute lie under the field, which starts at column 2. The cell
        // behind a field of six is column 8 and still a mark; a printer wider than seven would
        // need a longer row.
        printText("##########");
        setColor(14, 1);
        gotoXY(2, 5);
        c.print();
        size_t width = std::strlen(c.shown);
        EXPECT_EQ(at(2, 5, static_cast<int>(width)), c.shown);
        // Background 1 in the high four bits and foreground 14 in the low four give 0x1E.
        EXPECT_EQ(attributeAt(2, 5), 0x1E);
        EXPECT_EQ(attributeAt(2 + static_cast<int>(width) - 1, 5), 0x1E);
        // Nothing beyond the field is touched.
        EXPECT_EQ(at(2 + static_cast<int>(width), 5, 1), "#");
        EXPECT_EQ(attributeAt(2 + static_cast<int>(width), 5), 0x07);
    }
}

TEST_F(TuiTest, PrintingNeverMovesTheOutputPosition) {
    setColor(15, 1);
    gotoXY(10, 3);
    printText("first");
    printText("AB");
    printNum3(9);
    // All three calls start at column 10: AB makes "ABrst" of "first", and 009 then covers the A,
    // the B and the r.
    EXPECT_EQ(at(10, 3, 5), "009st");
    // Not clipped at column 79: the text goes on in the next row.
    gotoXY(78, 3);
    printText("wrap");
    // Two letters fit into columns 78 and 79, the other two start row 4.
    EXPECT_EQ(at(78, 3, 2), "wr");
    EXPECT_EQ(at(0, 4, 2), "ap");
}

TEST_F(TuiTest, ClearScreenFillsPageZeroWithCodeZeroInTheCurrentAttribute) {
    fillPattern();
    // Marks page 1, to show that clearing stops at the end of page 0.
    std::memset(screen.textMemory + SCREEN_PAGE_SIZE, 0x55, SCREEN_PAGE_SIZE);
    setColor(3, 4);
    clearScreen();
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            // Asserted, so that a failure stops at the first wrong cell and doesn't report up to
            // 2000 of them.
            ASSERT_EQ(front.charAt(column, row), 0) << column << "," << row;
            ASSERT_EQ(attributeAt(column, row), 0x43) << column << "," << row;
        }
    EXPECT_EQ(screen.textMemory[SCREEN_PAGE_SIZE], 0x55);
}

TEST_F(TuiTest, SavedPageBringsTheScreenBackExactly) {
    fillPattern();
    screen.textMemory[SCREEN_PAGE_SIZE] = 0xA1;
    // The first byte behind the cells of page 3. A copy of the whole page size would overwrite it.
    screen.textMemory[3 * SCREEN_PAGE_SIZE + SCREEN_CELL_BYTES] = 0xA3;
    copyScreenPage(0, 3);
    // Page 0 has to be spoiled between the two copies, or the comparison would pass even if
    // nothing were copied back.
    setColor(0, 0);
    clearScreen();
    gotoXY(0, 0);
    printText("something else");
    copyScreenPage(3, 0);
    EXPECT_TRUE(pageEqualsPattern());
    // Only the 4000 cell bytes are copied, the other save pages stay as they were.
    EXPECT_EQ(screen.textMemory[SCREEN_PAGE_SIZE], 0xA1);
    EXPECT_EQ(screen.textMemory[3 * SCREEN_PAGE_SIZE + SCREEN_CELL_BYTES], 0xA3);
}

TEST_F(TuiTest, CursorShapesAndTextMode) {
    setCursorPos(12, 7);
    showCursor();
    EXPECT_EQ(screen.cursorStart(), 0x10);
    EXPECT_EQ(screen.cursorEnd(), 0x0E);
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(screen.cursorColumn(), 12);
    EXPECT_EQ(screen.cursorRow(), 7);
    hideCursor();
    // Bit 5 of the VGA cursor start register turns the cursor off.
    EXPECT_EQ(screen.cursorStart(), 0x20);
    EXPECT_FALSE(screen.cursorVisible());
    fillPattern();
    setTextMode();
    EXPECT_EQ(screen.videoMode(), 0x03);
    // Setting the mode wipes the page, even when the mode is already active.
    EXPECT_FALSE(pageEqualsPattern());
}

TEST_F(TuiTest, KeysReadAsTheProgramSeesThem) {
    struct KeyCase {
        const char* name;
        uint16_t keystroke;
        KeyCode code;
    };
    // The keypad's Up and the grey Up are different codes to the program, while a plain letter is
    // its character with a high byte of 0.
    const KeyCase cases[] = {
        {"keypad Up", pcKeystroke(PcKey::PadUp), 0x4800},
        {"grey Up", pcKeystroke(PcKey::Up), KEY_UP},
        {"Enter", pcKeystroke(PcKey::Enter), KEY_ENTER},
        {"Esc", pcKeystroke(PcKey::Escape), KEY_ESC},
        {"Alt+X", altCharKeystroke('x'), KEY_ALT_X},
        {"F12", pcKeystroke(PcKey::F12), KEY_F12},
        {"Ctrl+grey PgUp", pcKeystroke(PcKey::PageUp, MOD_CTRL), KEY_CTRL_PAGE_UP},
        {"a", charKeystroke('a'), 0x0061},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Pushed, not queued, because keyWaiting() has to see the key at once.
        front.pushKeystroke(c.keystroke);
        ASSERT_TRUE(keyWaiting());
        EXPECT_TRUE(keyWaiting()) << "keyWaiting consumed the key";
        EXPECT_EQ(readKeyCode(), c.code);
        EXPECT_FALSE(keyWaiting());
    }
    // readChar hands out a key without a character in two bytes: 0, then its scan code.
    front.pushKey(PcKey::F5);
    front.pushKey(PcKey::Up);
    front.pushText("q");
    // Three keys give five bytes: F5 and Up take two each, q takes one.
    const uint8_t bytes[] = {0, 0x3F, 0, 0x48, 'q'};
    for (uint8_t expected : bytes) EXPECT_EQ(readChar(), expected);
}

TEST_F(TuiTest, MouseQueriesAnswerInCells) {
    // The reset answers -1 with a mouse and 1 without one, so testing for nonzero can't tell them
    // apart; mousePresent() gives 1 or 0.
    EXPECT_EQ(mouseReset(), -1);
    EXPECT_EQ(mousePresent(), 1);
    front.pressMouse(33, 11, 1);
    EXPECT_EQ(mouseColumn(), 33);
    EXPECT_EQ(mouseRow(), 11);
    EXPECT_EQ(mouseButtons(), 1);
    mouseShow();
    EXPECT_TRUE(screen.mousePointerShown());
    mouseHide();
    EXPECT_FALSE(screen.mousePointerShown());
}

class NoMouseTest : public TuiTest {
  protected:
    NoMouseTest() : TuiTest(false) {}
};

TEST_F(NoMouseTest, WithoutAMouseDriverEveryQueryIsZero) {
    EXPECT_EQ(mouseReset(), 1);
    EXPECT_EQ(mousePresent(), 0);
    // Put straight into the console, so there is a position and a held button for the queries to
    // hide.
    screen.setMouseState(40, 12, 1);
    EXPECT_EQ(mouseButtons(), 0);
    EXPECT_EQ(mouseColumn(), 0);
    EXPECT_EQ(mouseRow(), 0);
    mouseShow();
    EXPECT_FALSE(screen.mousePointerShown());
    // So the click wait only ever ends on a key.
    front.pushText("k");
    Click click;
    // True means a key ended the wait. The button still set above must not start a click.
    EXPECT_TRUE(waitKeyOrClick(click));
}

TEST(SpanHit, BothColumnsInsideTheSpanComparedAsBytes) {
    struct SpanCase {
        int low, high, press, release;
        bool hit;
    };
    // Compared as bytes, -1 is 255 and misses 0 to 5, while 256 is 0 and hits. Press and release
    // may come in either order, and a span whose low end is above its high end is never hit.
    const SpanCase cases[] = {
        {35, 44, 35, 44, true},  {35, 44, 40, 40, true}, {35, 44, 34, 40, false},
        {35, 44, 40, 45, false}, {0, 5, -1, 3, false},   {0, 5, 3, 256, true},
        {72, 78, 78, 72, true},  {10, 9, 10, 10, false},
    };
    for (const SpanCase& c : cases)
        EXPECT_EQ(spanHit(c.low, c.high, c.press, c.release), c.hit)
            << c.low << "-" << c.high << " " << c.press << "/" << c.release;
}

TEST_F(TuiTest, TheClickWaitNotesPressAndReleaseOrEndsOnAKey) {
    struct ClickCase {
        const char* name;
        std::function<void(HeadlessFrontend&)> script;
        ReleaseWait wait;
        bool endsOnKey;
        Click click;  // where it was pressed and released, when it ends on a click
    };
    // The third argument of queuePress() is the set of buttons held, 3 being two at once. After
    // the press at column 5 the first wait goes on until no button is down, at column 12; the
    // second ends at column 9, as soon as the state is no longer the left button alone.
    const ClickCase cases[] = {
        {"released where all buttons are let go",
         [](HeadlessFrontend& f) { f.queuePress(5, 1).queuePress(9, 1, 3).queueRelease(12, 2); },
         ReleaseWait::WhileAnyButton, false, Click{5, 1, 12, 2}},
        {"the help box's wait ends when the left button is no longer alone",
         [](HeadlessFrontend& f) { f.queuePress(5, 1).queuePress(9, 1, 3).queueRelease(12, 1); },
         ReleaseWait::WhileLeftOnly, false, Click{5, 1, 9, 1}},
        {"other buttons do not start a click",
         [](HeadlessFrontend& f) { f.queuePress(5, 1, 2).queueRelease(5, 1).queueText("k"); },
         ReleaseWait::WhileAnyButton, true, Click{}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.script(front);
        Click click;
        ASSERT_EQ(waitKeyOrClick(click, c.wait), c.endsOnKey);
        if (c.endsOnKey) {
            // The wait only notices the key and leaves it to be read by the caller.
            EXPECT_EQ(readKeyCode(), 'k');
            continue;
        }
        EXPECT_EQ(click.pressColumn, c.click.pressColumn);
        EXPECT_EQ(click.pressRow, c.click.pressRow);
        EXPECT_EQ(click.releaseColumn, c.click.releaseColumn);
        EXPECT_EQ(click.releaseRow, c.click.releaseRow);
    }
}

TEST(Click, HitsOnlyWhenPressAndReleaseAreInTheSpanOnItsRow) {
    const Click acrossRows{5, 1, 12, 2};
    // Both columns are inside 0 to 20, but the press was on row 1 and the release on row 2, so
    // neither row is hit.
    EXPECT_FALSE(acrossRows.hits(1, 0, 20));
    EXPECT_FALSE(acrossRows.hits(2, 0, 20));
    // The ends of the span count as inside.
    EXPECT_TRUE((Click{5, 1, 12, 1}.hits(1, 5, 12)));
}

}  // namespace
}  // namespace tb
