// The menu bar and the help box, the same on every page: one table over the four pages, each
// page object run on its own as the shell runs it, so that what a page gives back is seen whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menu/page_code.h"
#include "platform/console/console.h"
#include "platform/frontend/headless.h"
#include "platform/machine/machine.h"
#include "shell/shell.h"
#include "tests/platform/dos/test_host.h"
#include "tests/support/temp_folder.h"
#include "tests/tui/page_test.h"
#include "tui/colours.h"
#include "tui/keys.h"

namespace tb {
namespace {

using Input = std::function<void(HeadlessFrontend&)>;

Input key(KeyCode code) {
    return [code](HeadlessFrontend& f) { f.queueKeyCode(code); };
}
Input click(int column, int row) {
    return [column, row](HeadlessFrontend& f) { f.queueClick(column, row); };
}
Input typed(const char* text) {
    return [text](HeadlessFrontend& f) { f.queueText(text); };
}

struct HelpLine {
    int column, row;
    const char* text;
};

struct MenuPage {
    const char* name;
    PageCode code;
    KeyCode ownKey;
    const char* shows;  // a text of the page's template, there once the page has drawn
    // Input the page itself takes as nothing at all, beside the menu's.
    std::vector<Input> inert;
    const char* helpTitle;
    int titleColumn, titleRow;
    HelpLine first, last;  // the help box's first and last lines
    int okColumn, okRow;   // its Ok button
};

const MenuPage MENU_PAGES[] = {
    {"File",
     PAGE_FILE,
     KEY_F1,
     "loaded file:",
     {key(KEY_ESC), key(KEY_F9), typed("q"), click(74, 2), click(40, 12)},
     "FILE help",
     22,
     7,
     {22, 9, "F1 = File           F5 = DRIVE"},
     {22, 12, "F4 = Samples        F8 = NEW"},
     35,
     15},
    {"Song",
     PAGE_SONG,
     KEY_F2,
     "current file:",
     {typed("q")},
     "SONG help",
     22,
     8,
     {22, 10, "F1 = File          SPACE = Play/Stop"},
     {22, 16, "ins/del to create/delete entry"},
     35,
     17},
    {"Sequence",
     PAGE_SEQUENCE,
     KEY_F3,
     "NOTE VEL SMP",
     {},
     "SEQUENCE help",
     12,
     3,
     {12, 5, "F1 = File          F5 = choose SEQ    F9 = MARK/COPY"},
     {12, 18, "ALT-D to duplicate current sequence"},
     35,
     20},
    {"Samples",
     PAGE_SAMPLES,
     KEY_F4,
     "TRANSPOSE",
     {typed("q")},
     "SAMPLES help",
     22,
     7,
     {22, 9, "F1 = File           F5 = LOAD"},
     {22, 15, "+/- to adjust"},
     35,
     17},
};

// The menu: its keys, and its cells by their first and last columns.
struct MenuInput {
    const char* name;
    Input input;
    PageCode target;  // the page it leads to; PAGE_ABOUT, PAGE_EXIT for the title and Alt+X
};

const MenuInput MENU_INPUTS[] = {
    {"F1", key(KEY_F1), PAGE_FILE},
    {"F2", key(KEY_F2), PAGE_SONG},
    {"F3", key(KEY_F3), PAGE_SEQUENCE},
    {"F4", key(KEY_F4), PAGE_SAMPLES},
    {"Alt+X", key(KEY_ALT_X), PAGE_EXIT},
    {"title, first column", click(1, 1), PAGE_ABOUT},
    {"title, last column", click(14, 1), PAGE_ABOUT},
    {"File cell, first column", click(16, 1), PAGE_FILE},
    {"File cell, last column", click(22, 1), PAGE_FILE},
    {"Song cell, first column", click(24, 1), PAGE_SONG},
    {"Song cell, last column", click(38, 1), PAGE_SONG},
    {"Sequence cell, first column", click(40, 1), PAGE_SEQUENCE},
    {"Sequence cell, last column", click(54, 1), PAGE_SEQUENCE},
    {"Samples cell, first column", click(56, 1), PAGE_SAMPLES},
    {"Samples cell, last column", click(70, 1), PAGE_SAMPLES},
};

// The frame between the menu's cells, and its corners: no cell.
const Input MENU_JOINTS[] = {click(0, 1),  click(15, 1), click(23, 1), click(39, 1),
                             click(55, 1), click(71, 1), click(79, 1)};

// The four page objects as the shell builds them, in a folder of the test's own, with a
// machine, a DOS and a console of their own.
class PageMenuTest : public PageTest {
  protected:
    PageMenuTest() : program(machine) {}

    void SetUp() override {
        PageTest::SetUp();
        folder.enter();
        pages.emplace();
    }
    void TearDown() override {
        pages.reset();
        PageTest::TearDown();
    }

    PageCode run(PageCode page) {
        switch (page) {
            case PAGE_FILE:
                return pages->filePage.run();
            case PAGE_SONG:
                return pages->songPage.run();
            case PAGE_SEQUENCE:
                return pages->sequencePage.run();
            default:
                return pages->samplesPage.run();
        }
    }

    // Page 0's characters and colours.
    std::string cells() const {
        return {reinterpret_cast<const char*>(screen.textMemory), SCREEN_CELL_BYTES};
    }
    // A mark in a blank cell of every template, gone when the page redraws.
    void queueMark() {
        front.queueCall([](Console& c) { c.cell(0, 40, 12)[0] = '@'; });
    }
    void queueExpectMark(const char* why) {
        front.queueCall([why](Console& c) { EXPECT_EQ(c.cell(0, 40, 12)[0], '@') << why; });
    }
    // The menu bar as the page shows it: the title, the page's own cell marked.
    void queueExpectMenuBar(PageCode page) {
        front.queueCall([this, page](Console&) {
            EXPECT_EQ(at(1, 1, 14), " Tonebird 1.0 ");
            EXPECT_EQ(attributeAt(1, 1), ATTR_TITLE);
            const int cellColumns[] = {16, 24, 40, 56};
            for (int p = PAGE_FILE; p <= PAGE_SAMPLES; ++p)
                EXPECT_EQ(attributeAt(cellColumns[p - 1], 1),
                          p == page ? ATTR_MENU_CURRENT : ATTR_MENU)
                    << "menu cell of page " << p;
            EXPECT_EQ(at(72, 1, 7), "  Help ");
            EXPECT_EQ(attributeAt(72, 1), ATTR_MENU);
        });
    }

    test::TestDos disk;
    Machine machine;
    ProgramThread program;
    test::TempFolder folder;
    std::optional<Pages> pages;
};

// Every menu key and cell gives its page code on every page, but the page's own key and cell,
// the frame between the cells and what the page itself ignores do nothing: the page is neither
// left nor redrawn.
TEST_F(PageMenuTest, MenuKeysAndCellsLeadToTheirPagesFromEveryPage) {
    for (const MenuPage& page : MENU_PAGES) {
        for (const MenuInput& menu : MENU_INPUTS) {
            if (menu.target == page.code) continue;
            SCOPED_TRACE(std::string(page.name) + " page, " + menu.name);
            front.queueWaitFor(page.shows);
            queueExpectMenuBar(page.code);
            queueMark();
            for (const MenuInput& own : MENU_INPUTS)
                if (own.target == page.code) own.input(front);
            for (const Input& joint : MENU_JOINTS) joint(front);
            for (const Input& inert : page.inert) inert(front);
            queueExpectMark("own key or cell, a joint or input the page ignores");
            menu.input(front);
            EXPECT_EQ(run(page.code), menu.target);
            EXPECT_TRUE(front.scriptDone()) << front.screenDump();
        }
    }
}

// F12 and the Help cell open the page's help box wherever in the cell; any key or the Ok button
// closes it, the key going with it (both halves of an extended key), and the screen is as it
// was, characters and colours, without a redraw.
TEST_F(PageMenuTest, HelpOpensOnEveryPageAndGivesItsScreenBackUnchanged) {
    const Input openers[] = {key(KEY_F12), click(72, 1), click(78, 1)};
    for (const MenuPage& page : MENU_PAGES) {
        SCOPED_TRACE(std::string(page.name) + " page");
        // Another page's key: it would leave the page if it reached it.
        const KeyCode away = page.code == PAGE_FILE ? KEY_F2 : KEY_F1;
        const Input closers[] = {key(away), key(KEY_DOWN), typed("x"),
                                 click(page.okColumn + 5, page.okRow)};
        std::string before;
        front.queueWaitFor(page.shows);
        queueMark();
        front.queueCall([&](Console&) { before = cells(); });
        for (const Input& open : openers) {
            for (const Input& close : closers) {
                open(front);
                front.queueWaitFor(page.helpTitle).queueCall([&](Console&) {
                    EXPECT_EQ(at(page.titleColumn, page.titleRow,
                                 static_cast<int>(std::strlen(page.helpTitle))),
                              page.helpTitle);
                    for (const HelpLine& line : {page.first, page.last})
                        EXPECT_EQ(
                            at(line.column, line.row, static_cast<int>(std::strlen(line.text))),
                            line.text);
                    EXPECT_EQ(at(page.okColumn, page.okRow, 10), "    Ok    ");
                    EXPECT_EQ(attributeAt(page.okColumn, page.okRow), ATTR_DIALOG_BUTTON);
                });
                close(front);
                // The page's own key does nothing: the check waits until the page reads it.
                front.queueKeyCode(page.ownKey);
                front.queueCall([&, closer = &close - closers, opener = &open - openers](Console&) {
                    EXPECT_TRUE(cells() == before)
                        << "opened by input " << opener << ", closed by input " << closer << "\n"
                        << front.screenDump();
                });
            }
        }
        queueExpectMark("the page is not drawn again");
        front.queueKeyCode(KEY_ALT_X);
        EXPECT_EQ(run(page.code), PAGE_EXIT);
        EXPECT_TRUE(front.scriptDone()) << front.screenDump();
    }
}

}  // namespace
}  // namespace tb
