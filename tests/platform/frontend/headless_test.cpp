/*
 * Checks the frontend that plays a scripted user and reads the screen back without a display. A
 * test queues keys, clicks, waits and calls, then runs the program's side on the same thread; the
 * script moves on as the program polls the console, so the order of polls decides when input is
 * seen. The death tests cover a script that cannot go on, which must stop the process with a
 * message, not hang it.
 */
#include "platform/frontend/headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

// The program's way of waiting: a key, or a left click that is pressed and released.
struct Input {
    // Tells which of the other fields count: key for a key, the four positions for a click. The
    // rest stay 0.
    bool isKey;
    uint16_t key;
    int pressColumn, pressRow, releaseColumn, releaseRow;
};

Input waitForInput(Console& console) {
    for (;;) {
        if (console.keyWaiting()) return {true, console.readKeyCode(), 0, 0, 0, 0};
        if (console.mouseButtons() == 1) {
            Input in{false, 0, console.mouseColumn(), console.mouseRow(), 0, 0};
            // The empty body is enough, since asking for the buttons is what lets the script reach
            // its release.
            while (console.mouseButtons() > 0) {
            }
            // Read after the buttons are up, so this is where the release happened: a press at
            // 10,4 and a release at 12,6 give both places.
            in.releaseColumn = console.mouseColumn();
            in.releaseRow = console.mouseRow();
            return in;
        }
    }
}

TEST(Headless, ScriptDrivesTheProgramLoopKeysAndClicks) {
    Console console;
    HeadlessFrontend frontend(console);
    console.mouseReset();
    frontend.queueKeyCode(0x000D)
        .queueClick(5, 3)
        .queueKey(PcKey::Up)
        .queuePress(10, 4)
        .queueRelease(12, 6)
        .queueText("q");
    std::vector<Input> got;
    // Six queued entries make five inputs, because the separate press and release are taken as one
    // click.
    for (int i = 0; i < 5; ++i) got.push_back(waitForInput(console));
    EXPECT_TRUE(got[0].isKey);
    EXPECT_EQ(got[0].key, 0x000D);
    EXPECT_FALSE(got[1].isKey);
    EXPECT_EQ(got[1].pressColumn, 5);
    EXPECT_EQ(got[1].pressRow, 3);
    EXPECT_EQ(got[1].releaseColumn, 5);
    EXPECT_EQ(got[1].releaseRow, 3);
    EXPECT_EQ(got[2].key, 0x48E0);
    EXPECT_EQ(got[3].pressColumn, 10);
    EXPECT_EQ(got[3].releaseColumn, 12);
    EXPECT_EQ(got[3].releaseRow, 6);
    EXPECT_TRUE(got[4].isKey);
    EXPECT_EQ(got[4].key, 'q');
    EXPECT_TRUE(frontend.scriptDone());
}

TEST(Headless, WaitForHoldsTheScriptUntilTheScreenShowsTheText) {
    Console console;
    HeadlessFrontend frontend(console);
    frontend.queueWaitFor("READY").queueText("x");
    // Polling many times shows that the text behind the wait does not slip through while the
    // screen is still blank.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(console.keyWaiting());
    const char* ready = "READY";
    // Byte 0 of a cell is its character and byte 1 its attribute; the attribute is left alone
    // here.
    for (int i = 0; ready[i]; ++i) console.cell(0, 30 + i, 12)[0] = static_cast<uint8_t>(ready[i]);
    EXPECT_EQ(console.readKeyCode(), 'x');
}

TEST(Headless, CallsRunInsideTheProgramLoop) {
    Console console;
    HeadlessFrontend frontend(console);
    int seenRow = -1;
    console.setCursorPosition(3, 9);
    // The call stands before the key in the queue, so it has run by the time readKeyCode returns,
    // and seenRow no longer holds -1.
    frontend.queueCall([&](Console& c) { seenRow = c.cursorRow(); }).queueKeyCode(0x3B00);
    EXPECT_EQ(console.readKeyCode(), 0x3B00);
    EXPECT_EQ(seenRow, 9);
}

TEST(Headless, ReadsCellsAndAttributesOfAnyPage) {
    Console console;
    HeadlessFrontend frontend(console);
    console.setVideoMode(0x03);
    // Column 78 is the last but one, so c[2] is the character of column 79 and the row ends there.
    // Five characters asked for from column 78 therefore come back as two.
    uint8_t* c = console.cell(3, 78, 24);
    c[0] = 0xC9;
    c[1] = 0x1F;
    c[2] = 'Z';
    EXPECT_EQ(frontend.charAt(78, 24, 3), 0xC9);
    EXPECT_EQ(frontend.attributeAt(78, 24, 3), 0x1F);
    EXPECT_EQ(frontend.text(78, 24, 5, 3), "\xC9Z") << "cut at the right edge";
    EXPECT_EQ(frontend.rowText(24, 0), std::string(80, ' '));
    EXPECT_TRUE(frontend.screenContains("\xC9Z", 3));
    EXPECT_FALSE(frontend.screenContains("\xC9Z", 0));
    // The dump is UTF-8: the byte 0xC9 comes out as U+2554, the double-line corner.
    EXPECT_NE(frontend.screenDump(3).find("\u2554Z"), std::string::npos);
}

TEST(HeadlessDeathTest, AProgramWaitingOnAnEmptyScriptIsStoppedWithTheScreen) {
    // This style starts the test binary afresh for the dying child instead of just forking, which
    // matters if threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern wants the H right after a line break, so the screen's first row must follow the
    // message.
    EXPECT_DEATH(
        {
            Console console;
            HeadlessFrontend frontend(console);
            frontend.setIdleTimeout(std::chrono::milliseconds(50));
            console.cell(0, 0, 0)[0] = 'H';
            console.readKeyCode();
        },
        "nothing left.*\nH");
    // The script still has an entry here, so the wait limit must end the loop, not the idle limit.
    EXPECT_DEATH(
        {
            Console console;
            HeadlessFrontend frontend(console);
            frontend.setWaitTimeout(std::chrono::milliseconds(50));
            frontend.queueWaitFor("NEVER");
            while (true) console.keyWaiting();
        },
        "to show \"NEVER\"");
    // A click scripted while the program reads only keys would otherwise hang the test.
    EXPECT_DEATH(
        {
            Console console;
            HeadlessFrontend frontend(console);
            frontend.setIdleTimeout(std::chrono::milliseconds(50));
            console.mouseReset();
            frontend.queueClick(3, 3);
            console.readKeyCode();
        },
        "script cannot go on: a press waits");
}

}  // namespace
}  // namespace tb
