// The directory browser on a directory of the test's own: what a scan lists and in which order,
// how the list is drawn, the highlight's movements, the click on a name and the drive dialog.
#include "tui/browser.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/platform/dos/test_host.h"
#include "tests/support/temp_folder.h"
#include "tests/tui/browser_page.h"
#include "tests/tui/tui_fixture.h"
#include "tui/colours.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

using TestPage = BrowserPage;

constexpr const char* SONGS[] = {"*.TNB"};
constexpr const char* SOUNDS[] = {"*.WAV", "*.AIF"};

class BrowserTest : public TuiTest {
  protected:
    void SetUp() override {
        TuiTest::SetUp();
        root.enter();
    }

    test::TestDos disk;
    void hostFile(const fs::path& name, size_t size = 1) {
        test::writeFile(root / name, std::string(size, 'x'));
    }
    void hostDirectory(const fs::path& name) { fs::create_directories(root / name); }

    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (int i = 0; i < page.entryCount; ++i) names.emplace_back(dirEntries[i].name);
        return names;
    }
    // A list of this many entries, highlight at the top: ".." (the test's directory is a
    // subdirectory) and then files, entry e named F(100 + e).TNB.
    void scanEntries(int entries) {
        for (int e = 1; e < entries; ++e) hostFile("F" + std::to_string(100 + e) + ".TNB");
        scanDirectory(page, SONGS);
        ASSERT_EQ(page.entryCount, entries);
    }

    test::TempFolder root;
    TestPage page;
};

TEST_F(BrowserTest, ScanListsDirectoriesFirstThenEachPatternInTurn) {
    hostDirectory("SUB/ZETA");
    hostDirectory("SUB/ALPHA");
    hostDirectory("SUB/.hidden");
    hostFile("SUB/B.WAV", 1234);
    hostFile("SUB/A.AIF", 7);
    hostFile("SUB/C.WAV", 0);
    hostFile("SUB/NOTES.TXT");
    hostFile("SUB/.secret.wav");
    ASSERT_TRUE(dos::changeDirectory("SUB"));
    fillPattern();
    std::memset(screen.textMemory + 2 * SCREEN_PAGE_SIZE, 0x33, SCREEN_CELL_BYTES);

    page.cursorRow = 3;
    page.windowTop = 2;
    scanDirectory(page, SOUNDS);
    // "." is dropped, ".." leads; every WAV file before every AIFF file; hidden ones left out.
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"..", "ALPHA", "ZETA", "B.WAV", "C.WAV", "A.AIF"}));
    EXPECT_EQ(page.cursorRow, 0);
    EXPECT_EQ(page.windowTop, 0);
    EXPECT_EQ(std::string(page.driveText), "C:");
    EXPECT_TRUE(isDirectory(dirEntries[0]));
    EXPECT_FALSE(isDirectory(dirEntries[3]));
    const uint32_t size = dirEntries[3].size;  // packed: no reference to it
    EXPECT_EQ(size, 1234u);
    // The scan kept the screen in page 2 and gave it back unchanged.
    EXPECT_TRUE(pageEqualsPattern());
    EXPECT_EQ(front.screenDump(2), front.screenDump(0));

    setColor(ATTR_TEMPLATE);
    clearScreen();
    const std::string row3 = at(0, 3, 80);
    drawList(page);
    // Names in the name column, then "[Directory ]" or the size inside brackets.
    const std::pair<int, const char*> rows[] = {{5, "..          [Directory ]"},
                                                {8, "B.WAV       [1234      ]"},
                                                {9, "C.WAV       [0         ]"},
                                                {10, "A.AIF       [7         ]"},
                                                {11, "                        "}};
    for (const auto& [row, text] : rows)
        EXPECT_EQ(at(2, row, 12) + at(18, row, 12), text) << "row " << row;
    EXPECT_EQ(at(65, 22, 5), "00006");
    EXPECT_EQ(at(9, 3, 2), "C:");
    EXPECT_EQ(attributeAt(2, 6), ATTR_NUMBER);
    EXPECT_EQ(attributeAt(65, 22), ATTR_NUMBER);
    // The bar: black on grey across the 12 cells of the name column.
    EXPECT_EQ(attributeAt(2, 5), ATTR_HIGHLIGHT);
    EXPECT_EQ(attributeAt(13, 5), ATTR_HIGHLIGHT);
    EXPECT_EQ(attributeAt(14, 5), ATTR_TEMPLATE);
    // Row 3 is the page's own beyond the drive when no song file name is given.
    EXPECT_EQ(at(11, 3, 69), row3.substr(11));
}

TEST_F(BrowserTest, ScanKeepsTheFirstThousandEntries) {
    struct Case {
        const char* name;
        int directories, files;
        const char* last;  // the 1000th entry
    };
    const Case cases[] = {
        {"files past the limit", 0, 1005, "F1998.TNB"},
        {"directories fill it", 1001, 3, "D1998"},
        {"directories then some files", 998, 5, "F1000.TNB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = root / c.name;
        fs::create_directory(dir);
        for (int i = 0; i < c.directories; ++i)
            fs::create_directory(dir / ("D" + std::to_string(1000 + i)));
        for (int i = 0; i < c.files; ++i)
            test::writeFile(dir / ("F" + std::to_string(1000 + i) + ".TNB"), "x");
        fs::current_path(dir);
        scanDirectory(page, SONGS);
        ASSERT_EQ(page.entryCount, DIR_ENTRIES_MAX);
        EXPECT_EQ(std::string(dirEntries[DIR_ENTRIES_MAX - 1].name), c.last);
        EXPECT_EQ(std::string(dirEntries[0].name), "..");
    }
}

TEST_F(BrowserTest, AListOfAGoneDirectoryShowsOnlyTheWayUp) {
    // A scan that found plenty, then one that finds nothing (the directory is gone under us):
    // nothing of the first may be left to open, only the way up.
    scanEntries(30);
    hostDirectory("GONE");
    fs::current_path(root / "GONE");
    fs::remove(root / "GONE");
    scanDirectory(page, SONGS);
    fs::current_path(root.path());
    EXPECT_EQ(listed(), std::vector<std::string>{".."});
    drawList(page);
    EXPECT_EQ(at(65, 22, 5), "00001");
    EXPECT_EQ(at(2, 5, 28), "..              [Directory ]");
    EXPECT_EQ(at(2, 6, 28), std::string(28, ' '));
    EXPECT_EQ(attributeAt(2, 5), ATTR_HIGHLIGHT);
    EXPECT_EQ(attributeAt(13, 5), ATTR_HIGHLIGHT);
    for (Movement m : {Movement::Down, Movement::End, Movement::PageDown}) {
        moveHighlight(page, m);
        EXPECT_EQ(page.cursorRow, 0);
        EXPECT_EQ(page.windowTop, 0);
    }
}

TEST_F(BrowserTest, DrawListShowsTheWindowAndTheSongFileName) {
    scanEntries(40);
    page.windowTop = 22;
    page.cursorRow = 17;
    drawList(page, "LONGNAME.TNB");
    drawList(page, "A.TNB");
    EXPECT_EQ(at(30, 3, 12), "A.TNB       ");
    EXPECT_EQ(attributeAt(30, 3), ATTR_NUMBER);
    EXPECT_EQ(at(2, 5, 12), "F122.TNB    ");
    EXPECT_EQ(at(2, 22, 12), "F139.TNB    ");
    EXPECT_EQ(attributeAt(2, 22), ATTR_HIGHLIGHT);
    EXPECT_EQ(attributeAt(2, 21), ATTR_NUMBER);
    EXPECT_EQ(at(18, 22, 12), "[1         ]");
    EXPECT_EQ(at(65, 22, 5), "00040");
}

struct MoveCase {
    const char* name;
    int entries;
    std::vector<Movement> moves;
    int windowTop, cursorRow;     // afterwards
    std::vector<int> firstShown;  // windowTop after each move, when given
};

TEST(BrowserMoves, MovementsFollowTheTable) {
    using M = Movement;
    const std::vector<MoveCase> cases = {
        {"End with 5", 5, {M::End}, 0, 4, {}},
        {"Down on the last of 5 stays", 5, {M::End, M::Down}, 0, 4, {}},
        {"Down past 5 stops on the last",
         5,
         {M::Down, M::Down, M::Down, M::Down, M::Down},
         0,
         4,
         {}},
        {"Page Down with 5 does nothing", 5, {M::Down, M::PageDown}, 0, 1, {}},
        {"Up at the top stays", 5, {M::Up}, 0, 0, {}},
        {"End with 40", 40, {M::End}, 22, 17, {}},
        {"Home from the end", 40, {M::End, M::Home}, 0, 0, {}},
        {"Page Down, Page Down, Page Up",
         40,
         {M::PageDown, M::PageDown, M::PageUp},
         4,
         0,
         {18, 22, 4}},
        {"Page Up at the top", 40, {M::PageUp}, 0, 0, {}},
        {"Down on the last row scrolls by one", 40, std::vector<M>(18, M::Down), 1, 17, {}},
        {"Down on the last entry stays", 40, {M::End, M::Down}, 22, 17, {}},
        {"Up on the first row scrolls back", 40, {M::End, M::Home, M::PageDown, M::Up}, 17, 0, {}},
        {"Page Down keeps the row", 40, {M::Down, M::Down, M::PageDown}, 18, 2, {}},
        {"End with exactly 18", 18, {M::End, M::PageDown, M::Down}, 0, 17, {}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestPage page;
        page.entryCount = c.entries;
        std::vector<int> shown;
        for (Movement m : c.moves) {
            moveHighlight(page, m);
            shown.push_back(page.windowTop);
        }
        EXPECT_EQ(page.windowTop, c.windowTop);
        EXPECT_EQ(page.cursorRow, c.cursorRow);
        if (!c.firstShown.empty()) {
            EXPECT_EQ(shown, c.firstShown);
        }
    }
}

// Whatever the keys, the highlight stays on a listed entry inside the window.
TEST(BrowserMoves, InvariantsHoldForAnyMovements) {
    const Movement all[] = {Movement::Home, Movement::Up,   Movement::PageUp,
                            Movement::End,  Movement::Down, Movement::PageDown};
    std::mt19937 random(13);
    for (int entries = 0; entries <= 45; ++entries) {
        TestPage page;
        page.entryCount = entries;
        for (int i = 0; i < 400; ++i) {
            moveHighlight(page, all[random() % 6]);
            ASSERT_GE(page.cursorRow, 0);
            ASSERT_LE(page.cursorRow, LIST_ROWS - 1);
            ASSERT_GE(page.windowTop, 0);
            ASSERT_LE(page.windowTop, std::max(0, entries - LIST_ROWS));
            if (entries > 0) {
                ASSERT_LT(page.windowTop + page.cursorRow, entries) << entries;
            }
        }
    }
}

TEST(BrowserMoves, OnlyTheGreyBlockAndScanCodesMove) {
    EXPECT_EQ(movementOfKey(KEY_DOWN), Movement::Down);
    EXPECT_EQ(movementOfKey(KEY_PAGE_UP), Movement::PageUp);
    EXPECT_EQ(movementOfKey(KEY_HOME), Movement::Home);
    EXPECT_EQ(movementOfKey(0x5000), std::nullopt);  // the keypad's Down
    EXPECT_EQ(movementOfKey(KEY_LEFT), std::nullopt);
    EXPECT_EQ(movementOfKey('P'), std::nullopt);
    EXPECT_EQ(movementOfScan(81), Movement::PageDown);
    EXPECT_EQ(movementOfScan(79), Movement::End);
    EXPECT_EQ(movementOfScan(75), std::nullopt);
}

TEST_F(BrowserTest, AClickOnANameHighlightsItAndAsksToOpenIt) {
    scanEntries(40);
    moveHighlight(page, Movement::PageDown);
    struct Case {
        const char* name;
        Click click;
        bool opens;
        int cursorRow;
    };
    const Case cases[] = {
        {"name of the third row", {5, 7, 12, 7}, true, 2},
        {"its size column", {20, 7, 20, 7}, false, 0},
        {"from the name into the size column", {10, 7, 14, 7}, false, 0},
        {"pressed on one row, released on another", {5, 7, 5, 8}, false, 0},
        {"last row", {2, 22, 13, 22}, true, 17},
        {"below the list", {5, 23, 5, 23}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.cursorRow = 0;
        drawList(page);
        EXPECT_EQ(clickEntry(page, c.click, "X.TNB"), c.opens);
        EXPECT_EQ(page.cursorRow, c.cursorRow);
        EXPECT_EQ(page.windowTop, 18);
        if (c.opens) {
            EXPECT_EQ(std::string(highlightedEntry(page).name),
                      "F" + std::to_string(118 + c.cursorRow) + ".TNB");
            // The list was drawn with the bar on the clicked row.
            EXPECT_EQ(attributeAt(2, 5 + c.cursorRow), ATTR_HIGHLIGHT);
            EXPECT_EQ(at(30, 3, 5), "X.TNB");
        }
    }
}

TEST_F(BrowserTest, AClickOnARowWithoutAnEntryDoesNothing) {
    scanEntries(3);
    EXPECT_FALSE(clickEntry(page, Click{5, 8, 5, 8}));
    EXPECT_EQ(page.cursorRow, 0);
    EXPECT_TRUE(clickEntry(page, Click{5, 7, 5, 7}));
    EXPECT_EQ(page.cursorRow, 2);
}

TEST_F(BrowserTest, OpeningADirectoryGoesIntoItAndDotDotBack) {
    hostDirectory("SUB");
    hostFile("SUB/IN.TNB");
    hostFile("OUT.TNB");
    const std::vector<std::string> top = {"..", "SUB", "OUT.TNB"};
    scanDirectory(page, SONGS);
    ASSERT_EQ(listed(), top);
    moveHighlight(page, Movement::End);
    EXPECT_FALSE(openDirectory(page, SONGS)) << "a file is the page's to open";
    EXPECT_EQ(page.cursorRow, 2);
    moveHighlight(page, Movement::Up);
    ASSERT_TRUE(openDirectory(page, SONGS));
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "IN.TNB"}));
    EXPECT_EQ(page.cursorRow, 0);
    EXPECT_EQ(fs::current_path(), root / "SUB");
    ASSERT_TRUE(openDirectory(page, SONGS));
    EXPECT_EQ(listed(), top);
    EXPECT_EQ(fs::current_path(), root.path());

    // A directory gone since the scan: the rescan lists the same place again.
    fs::remove_all(root / "SUB");
    moveHighlight(page, Movement::Down);
    ASSERT_TRUE(openDirectory(page, SONGS));
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "OUT.TNB"}));
    EXPECT_EQ(fs::current_path(), root.path());
}

// The folder the page shows deleted under the program: ".." stays listed and leads up to the
// nearest folder left.
TEST_F(BrowserTest, ADeletedFolderKeepsItsWayUp) {
    hostDirectory("A/B/C");
    hostFile("A/KEPT.TNB");
    ASSERT_TRUE(dos::changeDirectory("A\\B\\C"));
    scanDirectory(page, SONGS);
    ASSERT_EQ(listed(), std::vector<std::string>{".."});
    fs::remove_all(root / "A/B");
    scanDirectory(page, SONGS);
    ASSERT_EQ(listed(), std::vector<std::string>{".."});
    EXPECT_TRUE(isDirectory(highlightedEntry(page)));
    ASSERT_TRUE(openDirectory(page, SONGS));
    EXPECT_EQ(fs::current_path(), root / "A");
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "KEPT.TNB"}));
}

TEST_F(BrowserTest, ThePageKeepsItsPlaceBetweenVisits) {
    hostDirectory("A/B");
    initBrowser(page);
    EXPECT_EQ(std::string(page.driveText), "C:");
    std::string start;
    ASSERT_TRUE(dos::currentDirectory(start));
    EXPECT_EQ(page.directory, start);

    ASSERT_TRUE(dos::changeDirectory("A\\B"));
    leaveBrowser(page);
    EXPECT_EQ(page.directory, start + "\\A\\B");
    ASSERT_TRUE(dos::changeDirectory(start.c_str()));
    enterBrowser(page);
    EXPECT_EQ(fs::current_path(), root / "A" / "B");

    // A remembered directory that went away: the page shows where it is instead.
    ASSERT_TRUE(dos::changeDirectory(start.c_str()));
    fs::remove_all(root / "A");
    enterBrowser(page);
    EXPECT_EQ(fs::current_path(), root.path());
}

class DriveDialogTest : public BrowserTest {
  protected:
    // A list with the highlight moved off the first entry, the screen a known pattern.
    void SetUp() override {
        BrowserTest::SetUp();
        scanEntries(30);
        moveHighlight(page, Movement::PageDown);
        moveHighlight(page, Movement::Down);
        fillPattern();
    }
    bool highlightUnmoved() const { return page.windowTop == 12 && page.cursorRow == 1; }
    bool highlightReset() const {
        return page.windowTop == 0 && page.cursorRow == 0 && page.entryCount == 30;
    }
};

TEST_F(DriveDialogTest, ShowsTheDrivesAndEscChangesNothing) {
    bool checked = false;
    const std::string corner = at(0, 0, 1);
    front.queueWaitFor("Changing drive")
        .queueCall([&](Console&) {
            EXPECT_EQ(at(15, 9, 14), "Changing drive");
            EXPECT_EQ(attributeAt(15, 9), ATTR_DIALOG);
            EXPECT_EQ(at(15, 11, 3), " A ");
            EXPECT_EQ(at(63, 11, 3), " M ");
            EXPECT_EQ(at(15, 13, 3), " N ");
            EXPECT_EQ(at(63, 13, 3), " Z ");
            EXPECT_EQ(at(23, 13, 3), " P ");
            EXPECT_EQ(attributeAt(16, 11), ATTR_DIALOG_BUTTON);
            EXPECT_EQ(front.charAt(13, 8), 219);
            EXPECT_EQ(front.charAt(67, 15), 219);
            // Drawn over the page: outside the frame the page still shows.
            EXPECT_EQ(at(0, 0, 1), corner);
            EXPECT_TRUE(screen.mousePointerShown());
            checked = true;
        })
        // Keys that choose nothing; Down comes to readChar as 0 and the scan code of "P".
        .queueText("1!")
        .queueKey(PcKey::Down)
        .queueKey(PcKey::F5)
        .queueClick(18, 11)  // between two buttons
        .queuePress(16, 11)
        .queueRelease(20, 11)  // from A to B
        .queueKey(PcKey::Escape);
    chooseDrive(page, SONGS);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(front.scriptDone());
    EXPECT_TRUE(pageEqualsPattern());
    EXPECT_TRUE(highlightUnmoved());
    EXPECT_EQ(fs::current_path(), root.path());
    EXPECT_FALSE(screen.mousePointerShown());
}

TEST_F(DriveDialogTest, ChoosingADriveRescansOnWhateverDriveIsCurrent) {
    struct Case {
        const char* name;
        std::function<void(HeadlessFrontend&)> choose;
    };
    const Case cases[] = {
        {"the current drive by key", [](HeadlessFrontend& f) { f.queueText("c"); }},
        {"the current drive by its button", [](HeadlessFrontend& f) { f.queueClick(24, 11); }},
        // Drives the system does not have are not made current, and nothing hangs.
        {"A: by its button", [](HeadlessFrontend& f) { f.queueClick(17, 11); }},
        {"Z: by key", [](HeadlessFrontend& f) { f.queueText("Z"); }},
        {"Q: by its button", [](HeadlessFrontend& f) { f.queueClick(27, 13); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanDirectory(page, SONGS);
        moveHighlight(page, Movement::PageDown);
        moveHighlight(page, Movement::Down);
        fillPattern();
        front.queueWaitFor("Changing drive");
        c.choose(front);
        chooseDrive(page, SONGS);
        EXPECT_TRUE(front.scriptDone());
        EXPECT_TRUE(pageEqualsPattern());
        EXPECT_TRUE(highlightReset());
        EXPECT_EQ(dos::currentDrive(), dos::DRIVE_C);
        EXPECT_EQ(fs::current_path(), root.path());
        // The scan kept the screen as the change left it: black, red on black.
        EXPECT_EQ(front.charAt(40, 12, 2), 0);
        EXPECT_EQ(attributeAt(40, 12, 2), ATTR_DRIVE_CHECK);
        EXPECT_EQ(screen.cursorColumn(), 0);
        EXPECT_EQ(screen.cursorRow(), 0);
        EXPECT_FALSE(screen.cursorVisible());
    }
}

}  // namespace
}  // namespace tb
