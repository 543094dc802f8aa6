/*
 * Exercises Console, the PC text screen, keyboard and mouse state that a program polls, together
 * with the Frontend that feeds it from the host. Tests put keys and mouse state in directly or let
 * a HeadlessFrontend do it, then read them back through the calls a program would use. Keys can be
 * read in two ways, readKeyCode() and readChar(), which share one buffer but treat keys without a
 * character differently. Later tests check when a poll pumps the frontend and whether that pump
 * may wait.
 */
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/console/frontend.h"
#include "platform/console/keystroke.h"
#include "platform/frontend/headless.h"

namespace tb {
namespace {

TEST(Console, CellsLieWhereThePcHasThem) {
    auto console = std::make_unique<Console>();
    EXPECT_EQ(console->cell(0, 0, 0), console->textMemory);
    // The arguments are page, column and row. A row takes 160 bytes and a cell 2, so this offset
    // is 3840 + 158 = 3998.
    EXPECT_EQ(console->cell(0, 79, 24) - console->textMemory, 24 * 160 + 79 * 2);
    EXPECT_EQ(console->cell(3, 1, 2) - console->textMemory, 3 * 4096 + 2 * 160 + 2);
    EXPECT_EQ(sizeof(console->textMemory), 4u * 4096u);
}

TEST(Console, ModeThreeClearsEveryPageToGreySpacesAndHomesTheCursor) {
    auto console = std::make_unique<Console>();
    // Memory, cursor position and cursor shape are all moved away from their defaults first, so
    // that the checks show the mode set putting each of them back.
    for (auto& byte : console->textMemory) byte = 0xAB;
    console->setCursorPosition(10, 5);
    console->setCursorShape(0x20, 0x0E);
    console->setVideoMode(0x03);
    for (int i = 0; i < SCREEN_PAGE_COUNT * SCREEN_PAGE_SIZE; i += 2) {
        // Asserting stops at the first wrong byte instead of reporting thousands of them.
        ASSERT_EQ(console->textMemory[i], 0x20) << "byte " << i;
        ASSERT_EQ(console->textMemory[i + 1], 0x07) << "byte " << i + 1;
    }
    EXPECT_EQ(console->cursorColumn(), 0);
    EXPECT_EQ(console->cursorRow(), 0);
    EXPECT_TRUE(console->cursorVisible());
    EXPECT_EQ(console->videoMode(), 0x03);
}

TEST(Console, CursorShapeDisableBitHidesTheCursor) {
    Console console;
    // Bit 5 of the start line, 0x20, switches the cursor off; 0x10 in the next call leaves that
    // bit clear.
    console.setCursorShape(0x20, 0x0E);
    EXPECT_FALSE(console.cursorVisible());
    console.setCursorShape(0x10, 0x0E);
    EXPECT_TRUE(console.cursorVisible());
    console.setCursorPosition(33, 12);
    EXPECT_EQ(console.cursorColumn(), 33);
    EXPECT_EQ(console.cursorRow(), 12);
}

// A keystroke has the scan code in its high byte and the character in its low byte. With a
// character, both reads give just that. Without one, readKeyCode() gives the whole keystroke,
// while readChar() gives 0 and then the scan code: F5, 0x3F00, reads as 0 and 0x3F.
struct KeyCase {
    const char* name;
    uint16_t keystroke;
    uint16_t keyCode;
    uint8_t firstChar;
    int secondChar;  // -1 when readChar gives one byte
};

class ConsoleKeys : public ::testing::TestWithParam<KeyCase> {};

// Pushes the same keystroke twice, once for each way of reading, and checks each time that nothing
// is left in the buffer.
TEST_P(ConsoleKeys, ReadKeyCodeAndReadCharAgree) {
    const KeyCase& k = GetParam();
    Console console;
    console.pushKey(k.keystroke);
    EXPECT_EQ(console.readKeyCode(), k.keyCode);
    EXPECT_FALSE(console.keyWaiting());

    console.pushKey(k.keystroke);
    EXPECT_EQ(console.readChar(), k.firstChar);
    if (k.secondChar >= 0) {
        EXPECT_TRUE(console.keyWaiting()) << "the scan code is still owed";
        EXPECT_EQ(console.readChar(), k.secondChar);
    }
    EXPECT_FALSE(console.keyWaiting());
}

// A low byte of 0xE0 marks a grey key only when there is a scan code: 0x48E0 is a key without a
// character, 0x00E0 is the character 0xE0. GoogleTest builds the test names from the case names,
// so these must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleKeys,
    ::testing::Values(
        KeyCase{"Enter", 0x1C0D, 0x000D, 0x0D, -1}, KeyCase{"Esc", 0x011B, 0x001B, 0x1B, -1},
        KeyCase{"LowerA", 0x1E61, 0x0061, 0x61, -1}, KeyCase{"UpperA", 0x1E41, 0x0041, 0x41, -1},
        KeyCase{"Backspace", 0x0E08, 0x0008, 0x08, -1}, KeyCase{"F5", 0x3F00, 0x3F00, 0, 0x3F},
        KeyCase{"AltX", 0x2D00, 0x2D00, 0, 0x2D}, KeyCase{"GreyUp", 0x48E0, 0x48E0, 0, 0x48},
        KeyCase{"PadUp", 0x4800, 0x4800, 0, 0x48}, KeyCase{"CtrlGreyPgUp", 0x84E0, 0x84E0, 0, 0x84},
        // Alpha typed with Alt and the keypad: a character, not a grey key.
        KeyCase{"AlphaFromKeypad", 0x00E0, 0x00E0, 0xE0, -1},
        KeyCase{"SectionSign", 0x0415, 0x0015, 0x15, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Console, KeyWaitingDoesNotConsumeAndKeysKeepTheirOrder) {
    Console console;
    console.pushKey(0x1E61);
    console.pushKey(0x3B00);
    EXPECT_TRUE(console.keyWaiting());
    EXPECT_TRUE(console.keyWaiting());
    EXPECT_EQ(console.readKeyCode(), 0x0061);
    EXPECT_TRUE(console.keyWaiting());
    EXPECT_EQ(console.readKeyCode(), 0x3B00);
    EXPECT_FALSE(console.keyWaiting());
}

TEST(Console, ReadKeyCodeAfterReadCharZeroTakesTheNextKeystroke) {
    // The owed scan code belongs to DOS's input; the BIOS read goes on in its own buffer.
    Console console;
    console.pushKey(0x3F00);
    console.pushKey(0x1E61);
    EXPECT_EQ(console.readChar(), 0);
    EXPECT_EQ(console.readKeyCode(), 0x0061);
    // The scan code of the first key is still owed after the other read took the second key.
    EXPECT_EQ(console.readChar(), 0x3F);
}

TEST(ConsoleDeathTest, ReadingAnEmptyBufferWithoutFrontendFailsLoudly) {
    // This style runs the test binary afresh for each death check instead of only forking, which
    // avoids trouble with threads that other tests started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without a frontend no key could ever arrive, so the read must end the process with a message
    // rather than wait forever.
    EXPECT_DEATH(
        {
            Console console;
            console.readKeyCode();
        },
        "keyboard buffer is empty");
    EXPECT_DEATH(
        {
            Console console;
            console.readChar();
        },
        "keyboard buffer is empty");
}

TEST(Console, WithoutAMouseEveryQueryIsZero) {
    Console console;
    // A state is set on purpose: the zeros below must come from the missing mouse, not from a
    // state that was never filled.
    console.setMouseState(12, 7, 1);
    EXPECT_EQ(console.mouseReset(), 0);
    EXPECT_FALSE(console.mousePresent());
    console.mouseShow();
    EXPECT_FALSE(console.mousePointerShown());
    EXPECT_EQ(console.mouseButtons(), 0);
    EXPECT_EQ(console.mouseColumn(), 0);
    EXPECT_EQ(console.mouseRow(), 0);
}

TEST(Console, MouseResetShowHideAndState) {
    Console console;
    // Attaching this frontend is what makes the mouse present; the test does not call
    // setMouseAvailable() itself.
    HeadlessFrontend frontend(console);
    EXPECT_EQ(static_cast<uint16_t>(console.mouseReset()), 0xFFFF);
    EXPECT_TRUE(console.mousePresent());
    EXPECT_FALSE(console.mousePointerShown()) << "reset leaves the pointer hidden";
    console.mouseShow();
    EXPECT_TRUE(console.mousePointerShown());
    // If shows added up, the single hide after this one would leave the pointer visible. Hides do
    // add up: after two of them, the first show is not enough.
    console.mouseShow();  // the level stops at shown
    console.mouseHide();
    EXPECT_FALSE(console.mousePointerShown());
    console.mouseHide();
    console.mouseShow();
    EXPECT_FALSE(console.mousePointerShown()) << "two hides need two shows";
    console.mouseShow();
    EXPECT_TRUE(console.mousePointerShown());

    frontend.pressMouse(79, 24, 2);
    EXPECT_EQ(console.mouseColumn(), 79);
    EXPECT_EQ(console.mouseRow(), 24);
    EXPECT_EQ(console.mouseButtons(), 2);
    // Columns run from 0 to 79 and rows from 0 to 24, so 200 becomes 79 and -3 becomes 0.
    frontend.pressMouse(200, -3, 1);  // host positions outside the screen stay on it
    EXPECT_EQ(console.mouseColumn(), 79);
    EXPECT_EQ(console.mouseRow(), 0);
}

// The pages poll without pause and never call the frontend themselves: each kind of poll must
// see input that the host has waiting at that very call.
TEST(Console, EveryPollSeesWhatTheHostHasWaiting) {
    struct Case {
        const char* poll;
        std::function<void(HeadlessFrontend&)> host;
        std::function<int(Console&)> read;
        int expected;
    };
    const Case cases[] = {
        {"keyWaiting", [](HeadlessFrontend& f) { f.queueKey(PcKey::F1); },
         [](Console& c) { return int(c.keyWaiting()); }, 1},
        {"mouseButtons", [](HeadlessFrontend& f) { f.queuePress(5, 6, 2); },
         [](Console& c) { return int(c.mouseButtons()); }, 2},
        {"mouseColumn", [](HeadlessFrontend& f) { f.queuePress(5, 6); },
         [](Console& c) { return int(c.mouseColumn()); }, 5},
        {"mouseRow", [](HeadlessFrontend& f) { f.queuePress(5, 6); },
         [](Console& c) { return int(c.mouseRow()); }, 6},
    };
    for (const Case& c : cases) {
        Console console;
        HeadlessFrontend frontend(console);
        // The reset comes before the host queues anything, so the queued input can only have
        // arrived through the poll under test.
        console.mouseReset();
        c.host(frontend);
        EXPECT_EQ(c.read(console), c.expected) << c.poll;
        // An empty script shows that the poll itself fetched the input.
        EXPECT_TRUE(frontend.scriptDone()) << c.poll;
    }
}

// A frontend that notes whether each pump was allowed to wait.
class WaitRecorder final : public Frontend {
  public:
    // Brings no input, so the console's state stays as the test set it.
    void pump(Console&, bool mayWait) override { waits.push_back(mayWait); }
    std::vector<bool> waits;
};

// Holding a button with a key in the buffer once made the wait for the release spin on a core.
TEST(Console, LooksAtAHeldButtonWaitWhateverTheKeyboardHolds) {
    struct Case {
        const char* what;
        uint16_t buttons;
        bool keyQueued;
        bool waits;
    };
    // The wait follows the button alone. The second case is the one that matters: a queued key
    // must not turn the wait into a busy loop.
    const Case cases[] = {
        {"held, no key", 1, false, true},
        {"held, a key queued", 1, true, true},
        {"not held", 0, false, false},
        {"not held, a key queued", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        WaitRecorder frontend;
        console.setFrontend(&frontend);
        // WaitRecorder does not announce a mouse, and without one the button would read as 0.
        console.setMouseAvailable(true);
        console.mouseReset();
        console.setMouseState(3, 4, c.buttons);
        if (c.keyQueued) console.pushKey(0x1E61);
        // Forgets any pumps made during the setup, so that only those of mouseButtons() are
        // compared.
        frontend.waits.clear();
        console.mouseButtons();
        // The braces make a list of one element, so this also checks that the poll pumps exactly
        // once.
        EXPECT_EQ(frontend.waits, std::vector<bool>{c.waits});
    }
}

TEST(Console, ModeSetTellsTheFrontend) {
    Console console;
    HeadlessFrontend frontend(console);
    // Attaching a frontend must not count as a mode set.
    EXPECT_EQ(frontend.videoModeSets(), 0);
    console.setVideoMode(0x03);
    EXPECT_EQ(frontend.videoModeSets(), 1);
}

}  // namespace
}  // namespace tb
