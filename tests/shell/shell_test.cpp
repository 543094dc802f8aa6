/*
 * Drives the shell through a headless console and checks page switching, the boxes at start-up and
 * exit, the directory restored at the end, undo across pages and the fixed parts of each page's
 * screen. A test that runs the shell first queues keys, clicks, waits and checks on the frontend,
 * then calls run(), which builds the page objects and plays the script. Queued checks see the
 * screen in mid-run, while the lines after run() see what the shell leaves behind. Such a script
 * has to end with the exit box answered yes, since that is what makes the shell return.
 */
#include "shell/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/frontend/headless.h"
#include "platform/machine/machine.h"
#include "song/song.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tests/platform/dos/test_host.h"
#include "tests/support/program_state.h"
#include "tests/support/temp_folder.h"
#include "tui/colours.h"
#include "tui/screen.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// A DOS state, a machine, a console with the headless frontend and the page objects of its own, run
// from a fresh temporary directory that the test leaves as it found the process's own.
class ShellTest : public ::testing::Test {
  protected:
    // Members are built in the order they are declared, so machine has to stay above thread and
    // screen above front in the list below.
    ShellTest() : thread(machine), front(screen) {}

    // The driver box is the first thing the shell shows, so its answer is queued here, ahead of
    // everything the test body adds. startsUp is read at this point, which means a derived fixture
    // has to clear it in its constructor; the test body would be too late.
    void SetUp() override {
        setConsole(&screen);
        test::resetProgramState();
        fs::create_directory(home / "SUB");
        // From here on the temporary directory is the current one, and both the page objects and
        // the shell take the current directory as the place they start from.
        folder.enter();
        // No driver here: the start-up says so in a box first.
        if (startsUp) front.queueWaitFor("SB.DRV did not load").queueKeyCode(KEY_ENTER);
    }
    // The pages go first because destroying them releases the sample blocks the song still points
    // to. That has to happen before the state is reset and while a console is still set.
    void TearDown() override {
        pages.reset();
        test::resetProgramState();
        setConsole(nullptr);
    }

    bool startsUp = true;  // false where a test runs the page switch alone

    // Building the pages puts the song into its start-up state, so whatever a test writes into the
    // song before this call is lost. The pages stay alive after the shell returns, until TearDown
    // or the next run.
    void run(const std::optional<std::string>& noAudioDevice = std::nullopt) {
        pages.emplace();
        runShell(*pages, noAudioDevice);
    }

    // The page each code runs shows these texts of its template.
    static const char* templateText(PageCode page) {
        // Each text has to be one that the other three templates don't contain, or a wait could
        // end on the wrong page. PAGE_SAMPLES takes the default branch, whose text is one of that
        // page's column headings.
        switch (page) {
            case PAGE_FILE:
                return "loaded file:";
            case PAGE_SONG:
                return "current file:";
            case PAGE_SEQUENCE:
                return "NOTE VEL SMP";
            default:
                return "TRANSPOSE";
        }
    }

    // A mark in a blank cell of every template, gone when the page redraws.
    void queueMark() {
        // Only the first byte of the cell, its character, is written, and it is the same byte
        // queueExpectMark compares. The mark is put straight into the screen cell, so the page
        // knows nothing of it and can't draw it again.
        front.queueCall([](Console& c) { c.cell(0, 40, 12)[0] = '@'; });
    }
    void queueExpectMark(bool present, const char* why) {
        // The captures are copies because the call runs long after this function has returned. For
        // why only the pointer is copied, so it has to be a string literal or something else that
        // outlives the run.
        front.queueCall(
            [=](Console& c) { EXPECT_EQ(c.cell(0, 40, 12)[0] == '@', present) << why; });
    }
    void queueExpectPage(PageCode page) {
        // Waits until the page's own text is on the screen before looking at the menu bar. Exactly
        // one of the four menu cells may have the current colour, so a page that leaves the old
        // cell lit fails as well.
        front.queueWaitFor(templateText(page)).queueCall([this, page](Console&) {
            EXPECT_EQ(front.text(1, 1, 14), " Tonebird 1.0 ");
            EXPECT_EQ(front.attributeAt(1, 1), ATTR_TITLE);
            // First columns of the menu cells in page order. Page codes start at 1 with PAGE_FILE,
            // hence the p - 1: PAGE_FILE reads cells[0], which is column 16.
            const int cells[] = {16, 24, 40, 56};
            for (int p = PAGE_FILE; p <= PAGE_SAMPLES; ++p)
                EXPECT_EQ(front.attributeAt(cells[p - 1], 1),
                          p == page ? ATTR_MENU_CURRENT : ATTR_MENU)
                    << "menu cell of page " << p << " on page " << page;
        });
    }
    // Goes last in a script for run(). The wait keeps the "y" from being typed into the page
    // before the box is open.
    void queueExit() { front.queueKeyCode(0x2D00).queueWaitFor("Exit Program").queueText("y"); }

    test::TestDos disk;
    Machine machine;
    ProgramThread thread;
    Console screen;
    HeadlessFrontend front;
    std::optional<Pages> pages;
    test::TempFolder folder;
    // Initialised from folder, which therefore has to be declared above it.
    const fs::path home = folder.path();
};

// The whole walk is queued before anything runs. Every page is entered twice, once by its key and
// once by a click on its menu cell, and on each page but the last the script first tries the ways
// in to the page already showing.
TEST_F(ShellTest, StartsOnTheSequencePageAndSwitchesWithKeysAndClicks) {
    struct Switch {
        PageCode to;
        bool click;
    };
    // Indexed by page code. Code 0 is no page, so the first entry of this table and of the next is
    // only a filler.
    const int keys[] = {0, 0x3B00, 0x3C00, 0x3D00, 0x3E00};
    // Each column lies inside its menu cell rather than on its edge: 18 is in the File cell at 16
    // to 22, and 30 in the Song cell at 24 to 38.
    const int cellColumns[] = {0, 18, 30, 45, 60};
    const Switch road[] = {{PAGE_SONG, false},    {PAGE_FILE, true},     {PAGE_SAMPLES, false},
                           {PAGE_SEQUENCE, true}, {PAGE_FILE, false},    {PAGE_SONG, true},
                           {PAGE_SAMPLES, true},  {PAGE_SEQUENCE, false}};
    queueExpectPage(PAGE_SEQUENCE);
    // Follows the page the script will have reached at this point, not the page on the screen, as
    // nothing has run yet.
    PageCode showing = PAGE_SEQUENCE;
    for (const Switch& step : road) {
        // The page's own key and its own menu cell do nothing: no redraw, no other page.
        queueMark();
        front.queueKeyCode(static_cast<uint16_t>(keys[showing]));
        front.queueClick(cellColumns[showing], 1);
        // An ordinary letter must not make the page redraw either, so it is sent before the mark
        // is looked for.
        front.queueText("q");
        queueExpectMark(true, "own key or cell");
        if (step.click) {
            front.queueClick(cellColumns[step.to], 1);
        } else {
            front.queueKeyCode(static_cast<uint16_t>(keys[step.to]));
        }
        queueExpectPage(step.to);
        showing = step.to;
    }
    queueExit();
    run();
    // The shell returning is not enough: steps left in the queue would mean that it ended before
    // the last checks were made.
    EXPECT_TRUE(front.scriptDone());
}

// The line the terminal got about a missing audio device, also in a box after the driver's:
// the host's reason shortened at a word when the sentence would not fit, no control codes.
TEST_F(ShellTest, AMissingAudioDeviceIsSaidInABoxAtStartUp) {
    struct Case {
        std::string reason;
        std::vector<std::string> lines;
    };
    // The lines are wrapped at words to the 37 columns read below. In the first case "No audio
    // device (ALSA: Couldn't open" takes 36, and " audio" would make it 42, so that word starts
    // the next line. The second reason is cut after "this", with "..." in place of the rest, which
    // keeps the closing sentence whole. In the third the newline and the escape byte each become
    // "?", while the printable "[2J" stays.
    const Case cases[] = {
        {"ALSA: Couldn't open audio device: No such file or directory",
         {"No audio device (ALSA: Couldn't open", "audio device: No such file or",
          "directory): Tonebird runs without", "sound."}},
        {"PulseAudio: Unable to connect: Connection refused by the sound server on this machine "
         "after three tries, giving up now",
         {"No audio device (PulseAudio: Unable", "to connect: Connection refused by",
          "the sound server on this...):", "Tonebird runs without sound."}},
        {"bad\nname\x1B[2J", {"No audio device (bad?name?[2J):", "Tonebird runs without sound."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // SetUp has queued the answer to the driver box for the first run only, so each later run
        // needs its own. The address comparison is true for every case but the first.
        if (&c != cases) front.queueWaitFor("SB.DRV did not load").queueKeyCode(KEY_ENTER);
        front.queueWaitFor("No audio device").queueCall([&](Console&) {
            // All four rows are compared in every case. Where the message is shorter the wanted
            // text is empty, so the third case, with two lines, also proves that rows 2 and 3 are
            // blank.
            for (int row = 0; row < 4; ++row) {
                const std::string shown = front.text(22, 10 + row, 37);
                const std::string wanted = row < int(c.lines.size()) ? c.lines[size_t(row)] : "";
                // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the
                // trimmed text comes out empty as wanted.
                EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), wanted) << row;
            }
        });
        front.queueKeyCode(KEY_ENTER);
        queueExpectPage(PAGE_SEQUENCE);
        queueExit();
        run(c.reason);
        EXPECT_TRUE(front.scriptDone());
        pages.reset();
    }
}

// The mark tells a page that was run again from one that merely had the box taken off it: if the
// old screen were put back, the mark would come back with it.
TEST_F(ShellTest, TitleClickShowsTheAboutBoxAndAnyKeyRedrawsTheSamePage) {
    for (PageCode page : {PAGE_SEQUENCE, PAGE_FILE, PAGE_SONG, PAGE_SAMPLES}) {
        const uint16_t keys[] = {0, 0x3B00, 0x3C00, 0x3D00, 0x3E00};
        // The shell starts on the Sequence page, where that page's own key does nothing, so the
        // first round sends none.
        if (page != PAGE_SEQUENCE) front.queueKeyCode(keys[page]);
        queueExpectPage(page);
        queueMark();
        front.queueClick(7, 1).queueWaitFor("Information about Tonebird");
        front.queueKey(PcKey::F9);
        queueExpectPage(page);
        queueExpectMark(false, "the page runs again from its start");
    }
    queueExit();
    run();
    EXPECT_TRUE(front.scriptDone());
}

// Three ways out of the exit box are tried: "n" and Escape both lead back to the page that asked,
// and "y" ends the shell.
TEST_F(ShellTest, ExitAnsweredNoReturnsToThePageAndYesEndsWithAnEmptyScreen) {
    front.queueKeyCode(0x3E00);
    queueExpectPage(PAGE_SAMPLES);
    front.queueKeyCode(0x2D00).queueWaitFor("Exit Program").queueText("n");
    queueExpectPage(PAGE_SAMPLES);
    // The Sequence page's EXIT cell asks too.
    front.queueKeyCode(0x3D00);
    queueExpectPage(PAGE_SEQUENCE);
    // Column 3 of row 3 is inside the word EXIT, which the Sequence template draws at columns 2 to
    // 5.
    front.queueClick(3, 3).queueWaitFor("Exit Program").queueKey(PcKey::Escape);
    queueExpectPage(PAGE_SEQUENCE);
    queueExit();
    run();
    EXPECT_TRUE(front.scriptDone());
    // An empty screen here means character 0 in the DOS colour in all 80 by 25 cells; a screen
    // cleared with spaces would fail.
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            // ASSERT stops at the first wrong cell, where EXPECT could print thousands of lines
            // for one missed clearing.
            ASSERT_EQ(front.charAt(column, row), 0) << column << "," << row;
            ASSERT_EQ(front.attributeAt(column, row), ATTR_DOS) << column << "," << row;
        }
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(screen.cursorColumn(), 0);
    EXPECT_EQ(screen.cursorRow(), 24);
}

// The directory is changed in mid-run, as a page may do, and compared after the shell has
// returned. Both the DOS view and the host's own current directory have to be back.
TEST_F(ShellTest, TheStartDirectoryIsCurrentAgainAtTheEnd) {
    std::string started;
    ASSERT_TRUE(dos::currentDirectory(started));
    std::string during;
    front.queueWaitFor(templateText(PAGE_SEQUENCE)).queueCall([&](Console&) {
        EXPECT_TRUE(dos::changeDirectory("SUB"));
        dos::currentDirectory(during);
    });
    queueExit();
    run();
    EXPECT_EQ(startDirectory, started);
    EXPECT_EQ(startDrive, dos::DRIVE_C);
    // Proves that the change to SUB took effect. Without it the comparison at the end would pass
    // even if nothing had ever moved.
    EXPECT_NE(during, started);
    std::string ended;
    ASSERT_TRUE(dos::currentDirectory(ended));
    EXPECT_EQ(ended, started);
    // current_path() gives a path with links resolved, so home has to go through canonical()
    // before the two can be compared.
    EXPECT_EQ(fs::current_path(), fs::canonical(home));
}

// A path longer than the 256 bytes a DOS buffer would hold still leads back.
TEST_F(ShellTest, ALongStartDirectoryIsRestoredWhole) {
    fs::path deep = home;
    // Each level adds 7 characters, a separator and a name like LEVEL3, so 40 levels come to 280,
    // which is past 256 before the root is counted. The names have only six letters and so fit a
    // DOS name unshortened.
    for (int i = 0; i < 40; ++i) deep /= "LEVEL" + std::to_string(i % 10);
    fs::create_directories(deep);
    fs::current_path(deep);
    std::string started;
    ASSERT_TRUE(dos::currentDirectory(started));
    ASSERT_GT(started.size(), 256u);
    // Going to the root makes sure the shell really has to find its way back along the long path.
    front.queueWaitFor(templateText(PAGE_SEQUENCE)).queueCall([](Console&) {
        EXPECT_TRUE(dos::changeDirectory("C:\\"));
    });
    queueExit();
    run();
    EXPECT_EQ(fs::current_path(), fs::canonical(deep));
}

// Every value checked is first set to something else, so the constructors have to write it. The
// shell itself is not run here, and the answer SetUp queued stays unused.
TEST_F(ShellTest, PageObjectsPutTheSongIntoItsStartUpState) {
    song.header.tempo = 99;
    song.orderList.entries[0] = 5;
    std::strcpy(song.songFileName, "OLD.TNB");
    // Changes playerState.stepLength as well, so the later check shows that the new tempo reached
    // the player and not just the song header.
    setTempo(99);
    pages.emplace();
    EXPECT_EQ(song.header.tempo, 120);
    EXPECT_STREQ(song.songFileName, "NONAME.TNB");
    EXPECT_EQ(song.orderList.entries[0], ORDER_END);
    EXPECT_EQ(playerState.stepLength, STEP_TIME / 120);
    EXPECT_STREQ(pages->filePage.browser.driveText, "C:");
    std::string current;
    ASSERT_TRUE(dos::currentDirectory(current));
    EXPECT_EQ(pages->filePage.browser.directory, current);
}

TEST_F(ShellTest, TheFilePageReleasesTheSampleBlocksAtTheEnd) {
    pages.emplace();
    SampleBlock* block = allocateSampleBlock(64);
    ASSERT_NE(block, nullptr);
    // The block is entered in the song and attached to the same slot, as a loaded sample would be.
    // The pages then own its release, so the test must not free it.
    song.sampleBlocks[3] = block;
    attachSample(3, block);
    pages.reset();
    EXPECT_EQ(song.sampleBlocks[3], nullptr);
}

// Alt+U on another page brings back the page of the change, with its Sequence and cursor, and
// says so there; NEW leaves nothing to undo, and the File page says that too.
TEST_F(ShellTest, UndoOnAnotherPageShowsTheChangeOnItsOwnPage) {
    queueExpectPage(PAGE_SEQUENCE);
    // Two steps down put the cursor on Step 2, where "y" enters the note C-3. The script then
    // moves to Sequence 001 and on to the Samples page, so that undo has to bring back the page,
    // the Sequence and the cursor.
    front.queueKeyCode(KEY_DOWN).queueKeyCode(KEY_DOWN).queueText("y");
    front.queueKeyCode(KEY_CTRL_PAGE_UP).queueWaitFor("SEQ 001");
    front.queueKeyCode(KEY_F4);
    queueExpectPage(PAGE_SAMPLES);
    front.queueKeyCode(KEY_ALT_U);
    queueExpectPage(PAGE_SEQUENCE);
    front.queueWaitFor("Undo: note").queueCall([this](Console&) {
        EXPECT_EQ(front.text(72, 3, 7), "SEQ 000");
        // The grid starts at row 7, so Step 2 is row 9, and column 10 is the note field of track
        // 1.
        EXPECT_EQ(front.text(10, 9, 3), "---");
        EXPECT_EQ(front.attributeAt(10, 9), ATTR_HIGHLIGHT) << "the cursor on Step 2";
        EXPECT_EQ(cellAt(song, 0, 2, 0).note, NOTE_EMPTY);
    });
    front.queueKeyCode(KEY_F1);
    queueExpectPage(PAGE_FILE);
    front.queueKeyCode(KEY_ALT_E);
    queueExpectPage(PAGE_SEQUENCE);
    front.queueWaitFor("Redo: note").queueCall([this](Console&) {
        EXPECT_EQ(front.text(10, 9, 3), "C-3");
    });
    front.queueKeyCode(KEY_F1);
    queueExpectPage(PAGE_FILE);
    front.queueKeyCode(KEY_F8).queueWaitFor("NEW SONG").queueText("y");
    // The File page has to be still showing: with nothing to undo there is no change whose page
    // could be brought up.
    front.queueKeyCode(KEY_ALT_U).queueWaitFor("Nothing to undo").queueCall([this](Console&) {
        EXPECT_EQ(front.text(17, 3, 12), "loaded file:");
    });
    queueExit();
    run();
    EXPECT_TRUE(front.scriptDone());
}

// One piece of expected screen. The text is compared over its whole length but the colour only at
// its first cell, so a stretch with two colours needs two entries: "seq" at column 71 checks the
// frame and "seq label" at 72 the label beside it.
struct TemplateCell {
    const char* where;
    int column, row;
    const char* text;  // code page 437
    uint8_t attribute;
};

// Positions from each page's layout; one row of the table per mark that a slip would move.
TEST_F(ShellTest, PageTemplates) {
    pages.emplace();
    setTextMode();
    const char* menuCells[] = {" File  ", " Song          ", " Sequence      ", " Samples       "};
    // Adds the cells that all four pages share to a page's own list. The page code is needed
    // because the menu cell of the page itself has the current colour and the other three the
    // plain one.
    auto common = [&](PageCode page, std::vector<TemplateCell> cells) {
        cells.push_back({"title", 1, 1, " Tonebird 1.0 ", ATTR_TITLE});
        cells.push_back({"help cell", 72, 1, "  Help ", ATTR_MENU});
        cells.push_back({"top left", 0, 0, "\xDA\xC4", ATTR_TEMPLATE});
        cells.push_back({"top joints", 14, 0, "\xC4\xC2\xC4", ATTR_TEMPLATE});
        cells.push_back(
            {"top right", 71, 0, "\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF", ATTR_TEMPLATE});
        cells.push_back({"menu lines", 15, 1, "\xB3", ATTR_TEMPLATE});
        cells.push_back({"menu end", 79, 1, "\xB3", ATTR_TEMPLATE});
        const int columns[] = {16, 24, 40, 56};
        for (int p = PAGE_FILE; p <= PAGE_SAMPLES; ++p)
            cells.push_back({menuCells[p - 1], columns[p - 1], 1, menuCells[p - 1],
                             static_cast<uint8_t>(p == page ? ATTR_MENU_CURRENT : ATTR_MENU)});
        return cells;
    };
    struct PageCase {
        PageCode page;
        // Draws the fixed part of the page directly, without running it, so no input is needed.
        std::function<void()> draw;
        std::vector<TemplateCell> cells;
    };
    // The DEFAULT entry is split after its first \xB3 because a hex escape takes in every hex
    // digit that follows, and D, E, F and A are hex digits. Any new text that begins with one of
    // them after an escape needs the same split.
    const PageCase cases[] = {
        {PAGE_SEQUENCE, [&] { pages->sequencePage.drawPage(); },
         common(PAGE_SEQUENCE,
                {{"rule 2", 0, 2, "\xC6\xCD", ATTR_TEMPLATE},
                 {"rule 2 joints", 7, 2, "\xD1", ATTR_TEMPLATE},
                 {"rule 2 joints", 15, 2, "\xCF", ATTR_TEMPLATE},
                 {"rule 2 joints", 23, 2, "\xD8", ATTR_TEMPLATE},
                 {"rule 2 end", 71, 2, "\xD8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5", ATTR_TEMPLATE},
                 {"exit", 0, 3, "\xB3 EXIT \xB3 Track 1 ON", ATTR_TEMPLATE},
                 {"track 4", 55, 3, "\xB3 Track 4 ON", ATTR_TEMPLATE},
                 {"seq", 71, 3, "\xB3SEQ 000\xB3", ATTR_TEMPLATE},
                 {"seq label", 72, 3, "SEQ ", ATTR_MENU},
                 {"rule 4", 0, 4, "\xC3\xC4", ATTR_TEMPLATE},
                 {"rule 4 joint", 7, 4, "\xC5", ATTR_TEMPLATE},
                 {"headings", 2, 5, "STEP \xB3  NOTE VEL SMP", ATTR_TEMPLATE},
                 {"heading 4", 58, 5, "NOTE VEL SMP", ATTR_TEMPLATE},
                 {"bpm", 72, 5, "BPM ", ATTR_MENU},
                 {"grid", 0, 7, "\xB3  ", ATTR_TEMPLATE},
                 {"button rule", 71, 12, "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4", ATTR_TEMPLATE},
                 {"default", 71, 13,
                  "\xB3"
                  "DEFAULT\xB3",
                  ATTR_TEMPLATE},
                 {"button rule", 71, 14, "\xC3", ATTR_TEMPLATE},
                 {"vel", 72, 15, "VEL ", ATTR_MENU},
                 {"oct", 72, 17, "OCT ", ATTR_MENU},
                 {"button rule", 71, 18, "\xC3", ATTR_TEMPLATE},
                 {"button rule", 71, 21, "\xC3", ATTR_TEMPLATE},
                 {"play", 72, 22, "  PLAY ", ATTR_MENU},
                 {"bottom", 0, 23, "\xC0\xC4", ATTR_TEMPLATE},
                 {"bottom joints", 7, 23, "\xC1", ATTR_TEMPLATE},
                 {"bottom end", 79, 23, "\xD9", ATTR_TEMPLATE},
                 {"key line", 0, 24, "  F5=SEQ | F6=BPM | F7=def VEL | F8=def SMP | F12=HELP   ",
                  ATTR_KEY_LINE},
                 {"key line end", 72, 24, "    EDIT", ATTR_KEY_LINE}})},
        {PAGE_FILE, [&] { pages->filePage.drawHeader(); },
         common(PAGE_FILE,
                {{"rule 2", 14, 2, "\xCD\xCF\xCD", ATTR_TEMPLATE},
                 {"rule 2 end", 71, 2, "\xD8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5", ATTR_TEMPLATE},
                 {"drive", 0, 3, "\xB3 Drive:", ATTR_TEMPLATE},
                 {"loaded", 17, 3, "loaded file:", ATTR_TEMPLATE},
                 {"drive button", 72, 3, " DRIVE ", ATTR_MENU},
                 {"rule 4", 71, 4, "\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4", ATTR_TEMPLATE},
                 {"load", 72, 5, "  LOAD ", ATTR_MENU},
                 {"rule 6", 71, 6, "\xC3\xC4", ATTR_TEMPLATE},
                 {"save", 72, 7, "  SAVE ", ATTR_MENU},
                 {"new", 72, 9, "   NEW ", ATTR_MENU},
                 {"rule 10", 71, 10, "\xC3\xC4", ATTR_TEMPLATE},
                 {"list", 0, 11, "\xB3 ", ATTR_TEMPLATE},
                 {"list end", 70, 11, " \xB3       \xB3", ATTR_TEMPLATE},
                 {"entries box", 53, 21, " \xDA\xC4", ATTR_TEMPLATE},
                 {"entries box end", 70, 21, "\xC4\xB4", ATTR_TEMPLATE},
                 {"entries", 54, 22, "\xB3 Entries:", ATTR_TEMPLATE},
                 {"bottom", 53, 23, "\xC4\xC1\xC4", ATTR_TEMPLATE},
                 {"bottom end", 71, 23, "\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9", ATTR_TEMPLATE},
                 {"key line", 0, 24,
                  "  F5 = DRIVE  |  F6 = LOAD  |  F7 = SAVE  |  F8 = NEW  |  F12 = HELP  ",
                  ATTR_KEY_LINE}})},
        {PAGE_SONG, [&] { pages->songPage.drawPage(); },
         common(PAGE_SONG,
                {{"rule 2", 71, 2, "\xD8", ATTR_TEMPLATE},
                 {"current file", 0, 3, "\xB3 current file:", ATTR_TEMPLATE},
                 {"file name", 16, 3, "NONAME.TNB  ", ATTR_VALUE},
                 {"row 3 end", 71, 3, "\xB3       \xB3", ATTR_TEMPLATE},
                 {"rule 4", 0, 4, "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2", ATTR_TEMPLATE},
                 {"rule 4 joint", 20, 4, "\xC2", ATTR_TEMPLATE},
                 {"rule 4 button", 71, 4, "\xC5", ATTR_TEMPLATE},
                 {"headings", 0, 5, "\xB3   STEP \xB3 SEQUENCE \xB3", ATTR_TEMPLATE},
                 {"rule 6", 9, 6, "\xC5", ATTR_TEMPLATE},
                 {"list", 0, 7, "\xB3        \xB3          \xB3", ATTR_TEMPLATE},
                 {"button rule", 71, 21, "\xC3\xC4", ATTR_TEMPLATE},
                 {"play", 72, 22, "  PLAY ", ATTR_MENU},
                 {"bottom", 9, 23, "\xC1", ATTR_TEMPLATE},
                 {"key line", 0, 24, "  SPACE = PLAY/STOP  |  F12 = HELP  |  ESC = STOP   ",
                  ATTR_KEY_LINE}})},
        {PAGE_SAMPLES, [&] { pages->samplesPage.drawHeader(); },
         common(PAGE_SAMPLES,
                {{"rule 2", 71, 2, "\xD8", ATTR_TEMPLATE},
                 {"row 3", 0, 3, "\xB3  ", ATTR_TEMPLATE},
                 {"load", 72, 3, "  LOAD ", ATTR_MENU},
                 {"rule 4", 9, 4, "\xC2", ATTR_TEMPLATE},
                 {"rule 4", 65, 4, "\xC2\xC4", ATTR_TEMPLATE},
                 {"headings", 0, 5, "\xB3 SAMPLE \xB3 NAME", ATTR_TEMPLATE},
                 {"headings", 24, 5, "\xB3 LENGTH \xB3 TRANSPOSE \xB3 FINETUNE \xB3 Hz",
                  ATTR_TEMPLATE},
                 {"erase", 72, 5, " ERASE ", ATTR_MENU},
                 {"rule 6", 56, 6, "\xC5\xC4", ATTR_TEMPLATE},
                 {"rule 6 empty column", 64, 6, "\xC4\xB4     \xC3\xC4", ATTR_TEMPLATE},
                 {"dnsmp", 72, 7, " DNSMP ", ATTR_MENU},
                 {"table", 0, 7, "\xB3        \xB3", ATTR_TEMPLATE},
                 {"button rule 8", 71, 8, "\xC3", ATTR_TEMPLATE},
                 {"empty column", 65, 15, "\xB3     \xB3", ATTR_TEMPLATE},
                 {"button rule 21", 71, 21, "\xC3", ATTR_TEMPLATE},
                 {"test", 72, 22, "  TEST ", ATTR_MENU},
                 {"bottom", 64, 23, "\xC4\xC1\xC4", ATTR_TEMPLATE},
                 {"key line", 0, 24,
                  "  F5 = LOAD  |  F6 = ERASE  |  F7 = DOWNSAMPLE  |  SPACE = TEST      ",
                  ATTR_KEY_LINE}})},
    };
    for (const PageCase& c : cases) {
        setColor(ATTR_BLACK);
        // Needed before each page: what the page before has drawn could otherwise satisfy these
        // checks. The sweep after them looks for character 0 in all 25 rows, the key line
        // included.
        clearScreen();
        c.draw();
        for (const TemplateCell& cell : c.cells) {
            SCOPED_TRACE(std::string("page ") + std::to_string(c.page) + ": " + cell.where);
            // In code page 437 one byte is one screen cell, so the byte length is also the number
            // of columns to read.
            int length = static_cast<int>(std::strlen(cell.text));
            EXPECT_EQ(front.text(cell.column, cell.row, length), cell.text);
            EXPECT_EQ(front.attributeAt(cell.column, cell.row), cell.attribute);
        }
        // Every cell of rows 0-23 is drawn in a template colour, none left black.
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column)
                ASSERT_NE(front.charAt(column, row), 0)
                    << "page " << c.page << " cell " << column << "," << row;
    }
}

class PageSwitchTest : public ShellTest {
  protected:
    PageSwitchTest() { startsUp = false; }
};

TEST_F(PageSwitchTest, UnknownPageCodesLeadToTheFilePage) {
    std::vector<PageCode> ran;
    // What each run of a page returns, in order. After the Sequence page, 7 leads to the File
    // page; PAGE_ABOUT shows its box and runs the File page again; 0 leads there too; the first
    // PAGE_EXIT is refused with "n" and the second accepted. That makes five runs, so the table
    // needs five entries.
    const PageCode results[] = {7, PAGE_ABOUT, 0, PAGE_EXIT, PAGE_EXIT};
    size_t next = 0;
    front.queueWaitFor("Information about Tonebird").queueText("x");
    front.queueWaitFor("Exit Program").queueText("n");
    // "j" is taken as yes, just like "y"; otherwise a sixth page would run.
    front.queueWaitFor("Exit Program").queueText("j");
    switchPages([&](PageCode code) {
        ran.push_back(code);
        return results[next++];
    });
    EXPECT_EQ(ran,
              (std::vector<PageCode>{PAGE_SEQUENCE, PAGE_FILE, PAGE_FILE, PAGE_FILE, PAGE_FILE}));
    EXPECT_TRUE(front.scriptDone());
}

}  // namespace
}  // namespace tb
