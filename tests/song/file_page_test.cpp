// The File page driven through the headless console as a user would, in a directory of the
// test's own: what it lists, every key and click, loading, saving, NEW, the drive dialog, and
// the place it keeps between visits.
#include "song/file_page.h"

#include <gtest/gtest.h>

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
#include "platform/machine/pc.h"
#include "song/tnb_format.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tests/platform/dos/test_host.h"
#include "tests/support/sample_slot.h"
#include "tests/support/temp_folder.h"
#include "tests/tui/page_test.h"
#include "tui/browser.h"
#include "tui/colours.h"
#include "tui/screen.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Part of the page's header. Once it is on the screen the page has been drawn, and the script can
// go on with keys and checks.
constexpr const char* PAGE_TEXT = "loaded file:";

// Adds a DOS disk, a machine and the File page to PageTest. A test puts its song state and current
// directory in order, calls build(), queues a script and then calls run(). The page is kept
// between runs, so a test can leave it and come back.
class FilePageTest : public PageTest {
  protected:
    FilePageTest() : program(machine) {}

    void SetUp() override {
        PageTest::SetUp();
        // Has to come before build(), because the page takes the directory that is current when it
        // is built as its own.
        root.enter();
    }
    void TearDown() override {
        // Destroying the page releases the song's samples, so it goes before the base class takes
        // down what it set up.
        page.reset();
        PageTest::TearDown();
    }

    void hostFile(const fs::path& name, const Bytes& bytes) { test::writeFile(root / name, bytes); }
    void hostFile(const fs::path& name, size_t size = 1) { hostFile(name, Bytes(size, 'x')); }
    // A song file of the given tempo, made without the page.
    void songFile(const fs::path& name, uint8_t tempo) {
        // The song is global and the writer needs it in the state to be saved, so it is copied,
        // changed, written and put back. A test can therefore make files before or after it has
        // set up a song of its own.
        Song saved = song;
        song.header.tempo = tempo;
        prepareTnbHeader(song);
        MemoryOutput out;
        ASSERT_TRUE(writeTnbSong(out, song));
        song = saved;
        hostFile(name, out.bytes());
    }
    // A looped sample, so that what NEW clears shows.
    static void addSample(int slot) { test::putSample(slot, Bytes(4), 0, 8000); }

    // The page built in the current directory, as the program builds it at start-up.
    FilePage& build() {
        // Building the page starts a new song, so values a test wants to see on the page have to
        // be set after this call. The files are read later, when the page runs.
        page.emplace();
        return *page;
    }
    // Runs the page with the script queued so far and gives its page code.
    PageCode run() { return page->run(); }

    // The names the list shows on the screen, top to bottom, up to the first empty row.
    std::vector<std::string> shownNames() const {
        // The list has 18 rows, 5 to 22, and its name field is 12 columns wide, enough for eight
        // letters, a dot and three more. A blank row trims to an empty string because npos + 1 is
        // 0, and that ends the loop.
        std::vector<std::string> names;
        for (int row = 5; row <= 22; ++row) {
            std::string name = at(2, row, 12);
            name.erase(name.find_last_not_of(' ') + 1);
            if (name.empty()) break;
            names.push_back(name);
        }
        return names;
    }
    // Checks made on the page while it waits for input.
    void check(std::function<void()> checks) {
        // The function runs during run(), not here. Checks that capture by reference are fine as
        // long as what they use lives until run() has returned.
        front.queueWaitFor(PAGE_TEXT).queueCall([checks](Console&) { checks(); });
    }
    void queueLeave() { front.queueKeyCode(KEY_F3); }

    test::TestDos disk;
    Machine machine;
    ProgramThread program;
    // Optional so that each test chooses the moment of building, and so that TearDown can destroy
    // the page ahead of the rest of the fixture.
    std::optional<FilePage> page;
    test::TempFolder root;
};

// Only directories and .TNB files are listed, so .cache, README.TXT and KICK.WAV must be missing.
// The long name loses its spaces, goes to capitals and is cut to six letters plus ~1, which gives
// MYLONG~1.TNB.
TEST_F(FilePageTest, ListsDirectoriesThenSongsWithAliasesAndSizes) {
    fs::create_directory(root / "b-side");
    fs::create_directory(root / "DRUMS");
    fs::create_directory(root / ".cache");
    songFile("ZED.TNB", 120);
    hostFile("My Long Song.tnb", 5000);
    hostFile("short.tnb", 42);
    hostFile("README.TXT");
    hostFile("KICK.WAV");
    build();
    check([&] {
        EXPECT_EQ(shownNames(), (std::vector<std::string>{"..", "B-SIDE", "DRUMS", "MYLONG~1.TNB",
                                                          "SHORT.TNB", "ZED.TNB"}));
        EXPECT_EQ(at(18, 6, 12), "[Directory ]");
        EXPECT_EQ(at(18, 8, 12), "[5000      ]");
        EXPECT_EQ(at(18, 9, 12), "[42        ]");
        EXPECT_EQ(at(18, 10, 12), "[6176      ]");
        // The count includes "..": one way up, two directories and three songs.
        EXPECT_EQ(at(65, 22, 5), "00006");
        EXPECT_EQ(at(2, 3, 10), "Drive: C: ");
        EXPECT_EQ(at(17, 3, 25), "loaded file: NONAME.TNB  ");
        // Column 30 is the first letter of the file name: the label starts at 17 and takes 13
        // columns with its space.
        EXPECT_EQ(front.attributeAt(30, 3), ATTR_NUMBER);
        EXPECT_EQ(front.attributeAt(2, 5), ATTR_HIGHLIGHT);
        EXPECT_EQ(at(16, 1, 7), " File  ");
        EXPECT_EQ(front.attributeAt(16, 1), ATTR_MENU_CURRENT);
        EXPECT_EQ(at(72, 3, 7), " DRIVE ");
        EXPECT_EQ(front.attributeAt(72, 3), ATTR_MENU);
        EXPECT_TRUE(screen.mousePointerShown());
    });
    queueLeave();
    EXPECT_EQ(run(), PAGE_SEQUENCE);
    EXPECT_TRUE(front.scriptDone());
    // The pointer was shown while the page ran, so the page has to hide it again before it
    // returns.
    EXPECT_FALSE(screen.mousePointerShown());
}

TEST_F(FilePageTest, ConstructionStartsTheSongAndDestructionReleasesItsSamples) {
    song.header.tempo = 77;
    std::strcpy(song.songFileName, "OLD.TNB");
    song.orderList.entries[0] = 3;
    setTempo(77);
    build();
    EXPECT_EQ(song.header.tempo, 120);
    EXPECT_EQ(playerState.stepLength, STEP_TIME / 120);
    EXPECT_STREQ(song.songFileName, "NONAME.TNB");
    EXPECT_EQ(song.orderList.entries[0], ORDER_END);
    EXPECT_EQ(int32_t{song.sampleTable[0].loopStart}, -1);  // packed: copied
    std::string start;
    ASSERT_TRUE(dos::currentDirectory(start));
    EXPECT_EQ(page->browser.directory, start);
    EXPECT_STREQ(page->browser.driveText, "C:");
    addSample(0);
    addSample(127);
    // Makes sure the driver really knew the sample, so that the zero found after the page is gone
    // means it was taken out.
    ASSERT_NE(driverSampleTable[127], 0u);
    page.reset();
    EXPECT_EQ(song.sampleBlocks[0], nullptr);
    EXPECT_EQ(song.sampleBlocks[127], nullptr);
    EXPECT_EQ(driverSampleTable[0], 0u);
    EXPECT_EQ(driverSampleTable[127], 0u);
}

TEST_F(FilePageTest, OnlyTheGreyBlockMovesTheHighlight) {
    // With ".." these make 40 entries, of which 18 fit on the screen. F100 is entry 1, so a file's
    // entry number is its number less 99.
    for (int i = 0; i < 39; ++i) hostFile("F" + std::to_string(100 + i) + ".TNB");
    build();
    check([&] { EXPECT_EQ(front.attributeAt(2, 5), ATTR_HIGHLIGHT); });
    front.queueKeyCode(0x5000).queueKeyCode(0x5100).queueKeyCode(0x4F00);  // the keypad's
    check([&] { EXPECT_EQ(front.attributeAt(2, 5), ATTR_HIGHLIGHT); });
    front.queueKeyCode(KEY_DOWN).queueKeyCode(KEY_DOWN);
    check([&] {
        EXPECT_EQ(front.attributeAt(2, 7), ATTR_HIGHLIGHT);
        EXPECT_EQ(front.attributeAt(2, 5), ATTR_NUMBER);
    });
    // A page is 18 entries: the top moves from entry 0 to entry 18, which is F117.
    front.queueKeyCode(KEY_PAGE_DOWN);
    check([&] { EXPECT_EQ(at(2, 5, 8), "F117.TNB"); });
    // Another 18 would put the top at 36, but the last full screen starts at 40 - 18 = 22, so F121
    // comes to the top.
    front.queueKeyCode(KEY_PAGE_DOWN);
    check([&] { EXPECT_EQ(at(2, 5, 8), "F121.TNB"); });
    // Counts back from where the top really is: 22 - 18 = 4, which is F103. The highlight keeps
    // its screen row, 7, through all the paging.
    front.queueKeyCode(KEY_PAGE_UP);
    check([&] {
        EXPECT_EQ(at(2, 5, 8), "F103.TNB");
        EXPECT_EQ(front.attributeAt(2, 7), ATTR_HIGHLIGHT);
    });
    front.queueKeyCode(KEY_END);
    check([&] {
        EXPECT_EQ(at(2, 22, 8), "F138.TNB");
        EXPECT_EQ(front.attributeAt(2, 22), ATTR_HIGHLIGHT);
    });
    // Up on the first entry has to stay there and not wrap round to the end.
    front.queueKeyCode(KEY_HOME).queueKeyCode(KEY_UP);
    check([&] {
        EXPECT_EQ(at(2, 5, 2), "..");
        EXPECT_EQ(front.attributeAt(2, 5), ATTR_HIGHLIGHT);
    });
    queueLeave();
    EXPECT_EQ(run(), PAGE_SEQUENCE);
    EXPECT_TRUE(front.scriptDone());
}

TEST_F(FilePageTest, OpeningADirectoryEntersItButLoadDoesNothingThere) {
    fs::create_directories(root / "SUB" / "DEEP");
    songFile("SUB/IN.TNB", 90);
    build();
    // Row 6 is SUB. LOAD by key and by button, on a directory: nothing.
    front.queueWaitFor(PAGE_TEXT).queueKeyCode(KEY_DOWN).queueKeyCode(KEY_F6).queueClick(75, 5);
    check([&] {
        EXPECT_EQ(at(2, 6, 3), "SUB");
        EXPECT_EQ(front.attributeAt(2, 6), ATTR_HIGHLIGHT);
        EXPECT_FALSE(front.screenContains("Loading song:"));
    });
    front.queueKeyCode(KEY_ENTER);
    check([&] {
        EXPECT_EQ(shownNames(), (std::vector<std::string>{"..", "DEEP", "IN.TNB"}));
        // The highlight was on row 6 before; a newly opened directory starts again at its first
        // entry.
        EXPECT_EQ(front.attributeAt(2, 5), ATTR_HIGHLIGHT);
    });
    // A click on a directory's name opens it at once; ".." leads back.
    front.queueClick(4, 6);
    check([&] { EXPECT_EQ(shownNames(), std::vector<std::string>{".."}); });
    front.queueClick(2, 5);
    check([&] { EXPECT_EQ(shownNames(), (std::vector<std::string>{"..", "DEEP", "IN.TNB"})); });
    queueLeave();
    EXPECT_EQ(run(), PAGE_SEQUENCE);
    EXPECT_TRUE(front.scriptDone());
    // Moving about in the list changes the process's own current directory, and it stays changed
    // after the page is left.
    EXPECT_EQ(fs::current_path(), root / "SUB");
}

TEST_F(FilePageTest, ASongIsLoadedOnlyWhenTheUserSaysYes) {
    struct Case {
        const char* name;
        std::function<void(HeadlessFrontend&)> open;
    };
    // The clicks also test the edges: 78 is the last column of the LOAD button and 13 the last
    // column of the name field.
    const Case cases[] = {
        {"Enter", [](HeadlessFrontend& f) { f.queueKeyCode(KEY_ENTER); }},
        {"F6", [](HeadlessFrontend& f) { f.queueKeyCode(KEY_F6); }},
        {"LOAD button", [](HeadlessFrontend& f) { f.queueClick(78, 5); }},
        {"a click on the name", [](HeadlessFrontend& f) { f.queueClick(13, 6); }},
    };
    songFile("SONG.TNB", 90);
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is not built again between cases, so the name and tempo loaded by the case
        // before have to be put back by hand.
        std::strcpy(song.songFileName, "NONAME.TNB");
        song.header.tempo = 120;
        // No: the page stays, the song as it was.
        front.queueWaitFor(PAGE_TEXT).queueKeyCode(KEY_DOWN);
        c.open(front);
        front.queueWaitFor("Loading song:").queueCall([&](Console&) {
            EXPECT_EQ(at(30, 9, 8), "SONG.TNB");
        });
        front.queueText("n");
        check([&] {
            EXPECT_FALSE(front.screenContains("Loading song:"));
            EXPECT_EQ(at(30, 3, 10), "NONAME.TNB");
        });
        // Yes: the Song page is next.
        c.open(front);
        front.queueWaitFor("Loading song:").queueText("y");
        // A successful load ends the page by itself, so the script needs no key for leaving.
        EXPECT_EQ(run(), PAGE_SONG);
        EXPECT_TRUE(front.scriptDone());
        EXPECT_STREQ(song.songFileName, "SONG.TNB");
        EXPECT_EQ(song.header.tempo, 90);
    }
}

TEST_F(FilePageTest, AFailedLoadStaysOnThePage) {
    // A hundred "x" bytes are enough to be listed under the right extension, but the loader turns
    // them down once it reads them.
    hostFile("BAD.TNB", 100);
    build();
    front.queueWaitFor(PAGE_TEXT).queueKeyCode(KEY_DOWN).queueKeyCode(KEY_ENTER);
    front.queueWaitFor("Loading song:").queueText("y");
    front.queueWaitFor("This file is no TNB-file!!!").queueKeyCode(KEY_ENTER);
    check([&] { EXPECT_EQ(front.attributeAt(2, 6), ATTR_HIGHLIGHT); });
    queueLeave();
    EXPECT_EQ(run(), PAGE_SEQUENCE);
    EXPECT_TRUE(front.scriptDone());
    EXPECT_STREQ(song.songFileName, "NONAME.TNB");
}

TEST_F(FilePageTest, SaveListsTheNewFileWithTheHighlightOnTheFirstEntry) {
    songFile("A.TNB", 120);
    build();
    for (bool click : {false, true}) {
        SCOPED_TRACE(click ? "SAVE button" : "F7");
        const std::string name = click ? "CLICKED" : "KEYED";
        // Takes the highlight off the first entry, so that finding it there after the save shows
        // it was moved back.
        front.queueWaitFor(PAGE_TEXT).queueKeyCode(KEY_DOWN);
        if (click) {
            front.queueClick(72, 7);
        } else {
            front.queueKeyCode(KEY_F7);
        }
        front.queueWaitFor("Saving song");
        // Empties the name field, which may hold up to eight letters. The extension is not typed:
        // the page adds .TNB itself.
        for (int i = 0; i < 8; ++i) front.queueKey(PcKey::Delete);
        front.queueText(name).queueKey(PcKey::Enter);
        check([&] {
            EXPECT_TRUE(front.screenContains(name + ".TNB"));
            // Pads the wanted text to the 12 columns read: KEYED.TNB has 9 characters and gets 3
            // spaces, CLICKED.TNB has 11 and gets 1. Leftovers of a longer name would show up
            // here.
            EXPECT_EQ(at(30, 3, 12), (name + ".TNB").append(12 - name.size() - 4, ' '));
            EXPECT_EQ(front.attributeAt(2, 5), ATTR_HIGHLIGHT);
            EXPECT_EQ(front.attributeAt(2, 6), ATTR_NUMBER);
        });
        queueLeave();
        EXPECT_EQ(run(), PAGE_SEQUENCE);
        EXPECT_TRUE(front.scriptDone());
        EXPECT_TRUE(fs::exists(root / (name + ".TNB")));
    }
}

TEST_F(FilePageTest, NewEmptiesTheSongOnlyOnYes) {
    build();
    // Made after build() and still listed, since the directory is read when the page runs.
    fs::create_directory(root / "KEEP");
    for (bool click : {false, true}) {
        SCOPED_TRACE(click ? "NEW button" : "F8");
        // The second round starts from the song the first one emptied, so name, note, tempo and
        // sample are all set again.
        std::strcpy(song.songFileName, "MINE.TNB");
        song.sequences[3].steps[2].cells[1].note = 40;
        song.header.tempo = 99;
        addSample(5);
        const auto queueNew = [&] {
            if (click) {
                front.queueClick(76, 9);
            } else {
                front.queueKeyCode(KEY_F8);
            }
        };
        front.queueWaitFor(PAGE_TEXT).queueKeyCode(KEY_DOWN);
        queueNew();
        front.queueWaitFor("NEW SONG").queueText("n");
        check([&] {
            EXPECT_EQ(at(30, 3, 12), "MINE.TNB    ");
            EXPECT_EQ(song.sequences[3].steps[2].cells[1].note, 40);
            EXPECT_NE(song.sampleBlocks[5], nullptr);
        });
        // The same page is asked a second time, so the refusal must have left it ready for the
        // next NEW.
        queueNew();
        front.queueWaitFor("Do you really want to erase all").queueText("y");
        check([&] {
            EXPECT_EQ(at(30, 3, 12), "NONAME.TNB  ");
            // The list and its highlight are as they were.
            EXPECT_EQ(at(2, 6, 4), "KEEP");
            EXPECT_EQ(front.attributeAt(2, 6), ATTR_HIGHLIGHT);
        });
        queueLeave();
        EXPECT_EQ(run(), PAGE_SEQUENCE);
        EXPECT_TRUE(front.scriptDone());
        EXPECT_EQ(song.sequences[3].steps[2].cells[1].note, 0);
        EXPECT_EQ(song.header.tempo, 120);
        EXPECT_EQ(playerState.stepLength, STEP_TIME / 120);
        // The block has to be gone from the song and from the driver's table; one left behind in
        // either would point to released memory.
        EXPECT_EQ(song.sampleBlocks[5], nullptr);
        EXPECT_EQ(driverSampleTable[5], 0u);
        EXPECT_EQ(song.sampleTable[5].name[0], 0);
        EXPECT_EQ(int32_t{song.sampleTable[5].loopStart}, -1);
    }
}

TEST_F(FilePageTest, TheDriveDialogOpensFromF5AndTheDriveButton) {
    for (int i = 0; i < 30; ++i) hostFile("F" + std::to_string(100 + i) + ".TNB");
    build();
    // Esc: the highlight stays where it was.
    front.queueWaitFor(PAGE_TEXT).queueKeyCode(KEY_DOWN).queueKeyCode(KEY_F5);
    front.queueWaitFor("Changing drive").queueKeyCode(KEY_ESC);
    check([&] {
        EXPECT_FALSE(front.screenContains("Changing drive"));
        EXPECT_EQ(front.attributeAt(2, 6), ATTR_HIGHLIGHT);
    });
    // The current drive: a rescan, the highlight back on the first entry.
    front.queueClick(72, 3).queueWaitFor("Changing drive").queueText("c");
    check([&] {
        EXPECT_EQ(front.attributeAt(2, 5), ATTR_HIGHLIGHT);
        EXPECT_EQ(at(9, 3, 2), "C:");
    });
    // A drive this system does not have: the same drive and directory again.
    front.queueKeyCode(KEY_DOWN).queueKeyCode(KEY_F5).queueWaitFor("Changing drive");
    front.queueText("a");
    check([&] {
        EXPECT_EQ(front.attributeAt(2, 5), ATTR_HIGHLIGHT);
        // The 30 files and "..", so it is still the same directory.
        EXPECT_EQ(at(65, 22, 5), "00031");
    });
    queueLeave();
    EXPECT_EQ(run(), PAGE_SEQUENCE);
    EXPECT_TRUE(front.scriptDone());
    EXPECT_EQ(fs::current_path(), root.path());
}

TEST_F(FilePageTest, ComingBackShowsTheDirectoryThePageWasLeftIn) {
    fs::create_directory(root / "SUB");
    hostFile("SUB/X.TNB");
    build();
    front.queueWaitFor(PAGE_TEXT).queueKeyCode(KEY_DOWN).queueKeyCode(KEY_ENTER);
    front.queueKeyCode(KEY_DOWN);
    check([&] {
        EXPECT_EQ(shownNames(), (std::vector<std::string>{"..", "X.TNB"}));
        EXPECT_EQ(front.attributeAt(2, 6), ATTR_HIGHLIGHT);
    });
    queueLeave();
    EXPECT_EQ(run(), PAGE_SEQUENCE);
    // Another page changes the directory meanwhile (as the sample loading page may).
    fs::current_path(root.path());
    check([&] {
        EXPECT_EQ(shownNames(), (std::vector<std::string>{"..", "X.TNB"}));
        EXPECT_EQ(front.attributeAt(2, 5), ATTR_HIGHLIGHT);
    });
    queueLeave();
    EXPECT_EQ(run(), PAGE_SEQUENCE);
    EXPECT_TRUE(front.scriptDone());
    EXPECT_EQ(fs::current_path(), root / "SUB");
}

// The folder the page shows deleted under the program: its list keeps "..", which leads up to
// the nearest folder left; LOAD on it loads nothing.
TEST_F(FilePageTest, ADeletedFolderLeavesOnlyTheWayUp) {
    fs::create_directories(root / "A/GONE");
    fs::current_path(root / "A/GONE");
    build();
    // The inner folder goes first because fs::remove deletes a directory only when it is empty.
    // The page was built in the folder that disappears, so its remembered directory no longer
    // exists when it runs.
    fs::remove(root / "A/GONE");
    fs::remove(root / "A");
    front.queueWaitFor(PAGE_TEXT).queueKeyCode(KEY_F6);
    check([&] {
        EXPECT_EQ(shownNames(), std::vector<std::string>{".."});
        EXPECT_EQ(at(65, 22, 5), "00001");
        EXPECT_FALSE(front.screenContains("Loading song:"));
    });
    front.queueKeyCode(KEY_ENTER);
    check([&] {
        // A is gone as well, so one step up has to pass over it and end in root.
        EXPECT_EQ(fs::current_path(), root.path());
        EXPECT_FALSE(front.screenContains("Loading song:"));
    });
    queueLeave();
    EXPECT_EQ(run(), PAGE_SEQUENCE);
    EXPECT_TRUE(front.scriptDone());
}

}  // namespace
}  // namespace tb
