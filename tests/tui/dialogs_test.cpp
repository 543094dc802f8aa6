/*
 * Drives the modal boxes of the text interface from a script and checks what they draw, which
 * input closes them and what they leave on the page. A dialog call blocks until it gets its key or
 * click, so a test queues its input on front first and makes the call afterwards. Checks of an
 * open box sit in queued callbacks, because a closing box normally puts the old page back before
 * the call returns. Afterwards scriptDone() shows that the box did not close ahead of the last
 * queued step, and pageEqualsPattern() that the page was restored.
 */
#include "tui/dialogs.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/tui/tui_fixture.h"
#include "tui/colours.h"
#include "tui/cp437.h"

namespace tb {
namespace {

using DialogsTest = TuiTest;

TEST_F(DialogsTest, DrawBoxIsAGreyPanelWithAMagentaFrame) {
    setColor(ATTR_BLACK);
    clearScreen();
    // Width and height include the frame: 40 columns from 20 end at 59, and 10 rows from 7 end at
    // 16. The cleared page holds code 0 while the inside of the box holds blanks, so a 0 just
    // outside proves where the box stops.
    drawBox(20, 7, 40, 10);
    EXPECT_EQ(front.charAt(20, 7), FULL_BLOCK);
    EXPECT_EQ(front.charAt(59, 7), FULL_BLOCK);
    EXPECT_EQ(front.charAt(21, 7), UPPER_HALF_BLOCK);
    EXPECT_EQ(front.charAt(58, 7), UPPER_HALF_BLOCK);
    EXPECT_EQ(front.charAt(20, 12), FULL_BLOCK);
    EXPECT_EQ(front.charAt(40, 12), ' ');
    EXPECT_EQ(front.charAt(59, 16), FULL_BLOCK);
    EXPECT_EQ(front.charAt(30, 16), LOWER_HALF_BLOCK);
    EXPECT_EQ(attributeAt(40, 12), ATTR_BOX_FRAME);
    EXPECT_EQ(attributeAt(20, 7), ATTR_BOX_FRAME);
    // Nothing outside it.
    EXPECT_EQ(front.charAt(60, 7), 0);
    EXPECT_EQ(front.charAt(20, 17), 0);
}

TEST_F(DialogsTest, MessageShowsItsLinesAndClosesOnEnterOrEsc) {
    for (uint16_t closing : {pcKeystroke(PcKey::Enter), pcKeystroke(PcKey::Escape)}) {
        fillPattern();
        // Set by the callback, to show that the checks on the open box really ran.
        bool checked = false;
        front.queueWaitFor("ATTENTION !!!")
            .queueCall([&](Console&) {
                EXPECT_EQ(at(22, 8, 13), "ATTENTION !!!");
                EXPECT_EQ(attributeAt(22, 8), ATTR_DIALOG);
                EXPECT_EQ(at(22, 10, 8), "SONG.TNB");
                EXPECT_EQ(front.charAt(22, 11), ' ');  // an empty line prints nothing
                EXPECT_EQ(at(22, 12, 10), "Cannot be ");
                EXPECT_EQ(at(22, 13, 6), "opened");
                EXPECT_EQ(at(35, 15, 10), "    Ok    ");
                EXPECT_EQ(attributeAt(35, 15), ATTR_DIALOG_BUTTON);
                // The page behind the box is gone.
                EXPECT_EQ(front.charAt(0, 0), 0);
                EXPECT_EQ(attributeAt(0, 0), ATTR_BLACK);
                EXPECT_TRUE(screen.mousePointerShown());
                checked = true;
            })
            .queueText("x ")
            .queueKey(PcKey::F1)
            .queueKeystroke(closing);
        // The four lines take rows 10 to 13, the empty one included. The x, the blank and F1 must
        // be read and ignored; had one of them closed the box, scriptDone() would be false.
        showMessage("SONG.TNB", "", "Cannot be ", "opened");
        EXPECT_TRUE(checked);
        EXPECT_TRUE(front.scriptDone()) << "the box closed before its closing key";
        EXPECT_FALSE(keyWaiting());
        EXPECT_TRUE(pageEqualsPattern());
        EXPECT_FALSE(screen.mousePointerShown());
    }
}

TEST_F(DialogsTest, MessageClosesOnAClickOnOk) {
    fillPattern();
    // The first click is on the button's row but left of its label, which covers columns 35 to 44,
    // so only the second may close the box.
    front.queueClick(20, 15).queueClick(36, 15);
    showMessage("", "", "", "");
    EXPECT_TRUE(front.scriptDone());
    EXPECT_TRUE(pageEqualsPattern());
}

struct YesNoCase {
    const char* name;
    std::string keys;  // code page 437 characters
    // The value askYesNo() has to return: 1 for yes, 0 for no.
    int answer;
};

TEST_F(DialogsTest, YesNoAnswersOnlyToItsKeys) {
    const YesNoCase cases[] = {
        {"y", "y", 1},
        {"Y", "Y", 1},
        {"j", "j", 1},
        {"J", "J", 1},
        {"n", "n", 0},
        {"N", "N", 0},
        {"Esc", "\x1b", 0},
        // Enter and Space answer nothing: the next key decides.
        {"Enter Space then y", "\r y", 1},
        {"Enter Space then n", "\r n", 0},
        {"other letters", "xaq y", 1},
    };
    for (const YesNoCase& c : cases) {
        SCOPED_TRACE(c.name);
        fillPattern();
        front.queueText(c.keys);
        EXPECT_EQ(
            askYesNo("NEW SONG", "", "Do you really want to erase all", "existing data in memory?"),
            c.answer);
        // Catches an answer given too early: in "xaq y" the first four keys must be swallowed, and
        // if one of them answered, the rest would still be queued.
        EXPECT_TRUE(front.scriptDone());
        EXPECT_TRUE(pageEqualsPattern());
    }
}

// Alt+2 comes as 0 and the scan code 0x79, which is "y": it must not answer yes.
TEST_F(DialogsTest, YesNoTakesBothBytesOfAKeyWithoutACharacter) {
    // The scan code 0x1B equals the Esc character. Taken for a key it would also answer 0, so the
    // result alone can't tell; the n still being queued would make scriptDone() fail.
    front.queueKeystroke(0x7900).queueKeystroke(0x1B00).queueText("n");
    EXPECT_EQ(askYesNo("", "", "", ""), 0);
    EXPECT_TRUE(front.scriptDone());
    front.queueKeystroke(0x7900).queueText("y");
    EXPECT_EQ(askYesNo("", "", "", ""), 1);
}

TEST_F(DialogsTest, YesNoClicksCountOnlyOnOneButton) {
    // Pressed on Yes, released on No; then on the row below; then a real click on No.
    front.queuePress(30, 15)
        .queueRelease(45, 15)
        .queuePress(30, 15)
        .queueRelease(30, 16)
        .queueClick(43, 15);
    // Deciding on the press alone would return 1 here. Deciding on the release alone would return
    // 0 at column 45, with the later clicks left in the script.
    EXPECT_EQ(askYesNo("", "", "", ""), 0);
    EXPECT_TRUE(front.scriptDone());
    front.queueClick(36, 15);
    EXPECT_EQ(askYesNo("", "", "", ""), 1);
}

TEST_F(DialogsTest, ConfirmExitLeavesTheBoxOnScreenOnlyForYes) {
    fillPattern();
    front.queueWaitFor("Exit Program")
        .queueCall([&](Console&) {
            EXPECT_EQ(at(17, 8, 12), "Exit Program");
            EXPECT_EQ(at(17, 10, 46), "Do  You  really  want  to  end  this  session?");
            EXPECT_EQ(at(17, 11, 46), "All  changes since last saving will be erased!");
            EXPECT_EQ(at(27, 13, 10), "   Yes    ");
            EXPECT_EQ(at(43, 13, 10), "    No    ");
            EXPECT_EQ(front.charAt(15, 7), FULL_BLOCK);
            EXPECT_EQ(front.charAt(64, 14), FULL_BLOCK);
        })
        .queueText("N");
    // After No the old page is back, so the box found on the page after the second call can only
    // come from that call.
    EXPECT_EQ(confirmExit(), 0);
    EXPECT_TRUE(pageEqualsPattern());

    front.queueClick(27, 13);
    EXPECT_EQ(confirmExit(), 1);
    EXPECT_EQ(at(17, 8, 12), "Exit Program");
    EXPECT_EQ(at(27, 13, 10), "   Yes    ");
}

TEST_F(DialogsTest, AboutBoxLinesAreAlignedInsideTheFrame) {
    fillPattern();
    std::vector<std::string> rows;
    front.queueWaitFor("Information about Tonebird")
        .queueCall([&](Console&) {
            // The rows are copied while the box is open, since the page is restored before they
            // are compared. Each copy runs from column 22 to 58, 37 cells.
            for (int row = 8; row <= 16; ++row) rows.push_back(at(22, row, 37));
            EXPECT_EQ(at(22, 6, 26), "Information about Tonebird");
            EXPECT_EQ(at(35, 18, 10), "    Ok    ");
        })
        .queueKey(PcKey::F5);
    showAbout();
    // A key without a character goes with both of its bytes.
    EXPECT_FALSE(keyWaiting());
    EXPECT_TRUE(pageEqualsPattern());
    // Stops the test here if the callback did not run, as the lines below index into rows.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].substr(0, 23), "Version           : 1.0");
    EXPECT_EQ(rows[1].substr(0, 30), "Date              : 31.10.1995");
    EXPECT_EQ(rows[8].substr(0, 33), "Optimized for the 80486 processor");
    // The first eight lines are pairs of label and value with the colon at offset 18 and the value
    // at 20; the ninth is a plain sentence and has no colon to check.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(rows[i]);
        EXPECT_EQ(rows[i].substr(18, 2), ": ");
        EXPECT_NE(rows[i][20], ' ');
        // Column 58 is the last blank before the frame at 59.
        EXPECT_EQ(static_cast<uint8_t>(rows[i][36]), ' ');
    }
}

TEST_F(DialogsTest, AboutBoxClosesOnOk) {
    // Column 10 is on the button's row but outside its label; 44 is the label's last cell.
    front.queueClick(10, 18).queueClick(44, 18);
    showAbout();
    EXPECT_TRUE(front.scriptDone());
}

TEST_F(DialogsTest, HelpBoxFormUsesPageOneAndConsumesItsKey) {
    // Both ways of reading the closing key must use it up whole. Up has no character and reaches
    // readChar() as two bytes, so a box that took just one would leave keyWaiting() true.
    for (HelpKeyRead read : {HelpKeyRead::KeyCode, HelpKeyRead::Char}) {
        fillPattern();
        // A marker on page 3, which would be overwritten if this box saved the screen there.
        std::memset(screen.textMemory + 3 * SCREEN_PAGE_SIZE, 0x33, SCREEN_CELL_BYTES);
        bool checked = false;
        front.queueWaitFor("SONG help")
            .queueCall([&](Console&) {
                EXPECT_EQ(at(22, 8, 9), "SONG help");
                EXPECT_EQ(at(22, 10, 10), "F1 = File ");
                EXPECT_EQ(front.charAt(22, 11), ' ');
                EXPECT_EQ(at(22, 12, 11), "last line  ");
                EXPECT_EQ(at(35, 17, 10), "    Ok    ");
                EXPECT_EQ(attributeAt(35, 17), ATTR_DIALOG_BUTTON);
                EXPECT_EQ(front.charAt(20, 7), FULL_BLOCK);
                EXPECT_EQ(front.charAt(59, 18), FULL_BLOCK);
                checked = true;
            })
            .queueKey(PcKey::Up);
        // The box covers columns 20 to 59 and rows 7 to 18, with its button at column 35 of row
        // 17.
        showHelpBox({"SONG help", {"F1 = File", "", "last line"}, 20, 7, 40, 12, 35, 17, read});
        EXPECT_TRUE(checked);
        EXPECT_FALSE(keyWaiting());
        EXPECT_TRUE(pageEqualsPattern());
        // Page 3 is the message boxes' and stays as it was.
        EXPECT_EQ(screen.textMemory[3 * SCREEN_PAGE_SIZE], 0x33);
    }
}

TEST_F(DialogsTest, HelpBoxClosesOnOkOnly) {
    // One column left of the label, then one row below it, then its last cell: just the third may
    // close the box.
    front.queueClick(34, 17).queueClick(35, 18).queueClick(44, 17);
    showHelpBox({"FILE help", {}, 20, 6, 40, 13, 35, 17});
    EXPECT_TRUE(front.scriptDone());
}

}  // namespace
}  // namespace tb
