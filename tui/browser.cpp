/*
 * Keeps a list of directories and files for text-mode browser pages, draws it and lets the user
 * change directory and drive. enterBrowser puts back the drive and directory held in the state,
 * scanDirectory fills the list from DOS, drawList shows it, and leaveBrowser notes the directory.
 * The entries lie in one global array but cursor, window and count in the caller's BrowserState,
 * so the two match only until another state is scanned. After a scan or a move the caller draws
 * the list; clickEntry does so itself.
 */
#include "tui/browser.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "tui/colours.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/list_window.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

DirEntry dirEntries[DIR_ENTRIES_MAX];

namespace {

// Must differ from DRIVE_SAVE_PAGE: chooseDrive still holds its copy of the screen there when it
// calls scanDirectory, which saves page 0 again.
constexpr int SCAN_SAVE_PAGE = 2;
constexpr int DRIVE_SAVE_PAGE = 1;
// The browser pages' layout: the list's names and sizes, the drive (and on the File page the
// song's file name) on row 3, and the entry count in its box at the bottom right of the list,
// between its own line and the right-hand column's.
constexpr int NAME_COLUMN = 2;
constexpr int NAME_LAST_COLUMN = 13;
constexpr int SIZE_COLUMN = 18;
constexpr int DRIVE_COLUMN = 9;
constexpr int LOADED_FILE_COLUMN = 30;
constexpr int COUNT_BOX_LINE = 54;
constexpr int COUNT_BOX_WIDTH = BUTTON_LOW - COUNT_BOX_LINE;  // up to the right-hand column's line
constexpr int COUNT_LABEL_COLUMN = COUNT_BOX_LINE + 2;
constexpr int COUNT_COLUMN = COUNT_BOX_LINE + 11;
constexpr int COUNT_ROW = LIST_FIRST_ROW + LIST_ROWS - 1;
constexpr const char* BLANK_NAME = "            ";  // 12 cells: the name column and the bar

constexpr int DRIVE_BUTTON_COLUMN = 15;
constexpr int DRIVE_BUTTON_STEP = 4;
constexpr int DRIVES_PER_ROW = 13;
constexpr int DRIVE_ROWS[] = {11, 13};

void setDriveText(BrowserState& state) {
    // DOS numbers drives from 1 for A, so drive 3 gives 'A' + 3 - 1 = 'C'; enterBrowser turns the
    // letter back by taking off 64.
    state.driveText[0] = static_cast<char>('A' + dos::currentDrive() - 1);
    state.driveText[1] = ':';
    state.driveText[2] = 0;
}

void clearEntry(DirEntry& entry) {
    std::memset(&entry, 0, sizeof entry);
}

// The caller makes sure that entryCount is below DIR_ENTRIES_MAX; there is no check here. Clearing
// the slot first and copying one byte less than the name field leaves a terminating zero whatever
// the found name holds.
void addEntry(BrowserState& state, const dos::FindData& found) {
    DirEntry& entry = dirEntries[state.entryCount++];
    clearEntry(entry);
    std::memcpy(entry.name, found.name, sizeof entry.name - 1);
    entry.size = found.size;
    entry.attributes = found.attributes;
}

// The drive a key or a click of the dialog chooses (1 = A), 0 for Esc, -1 for nothing.
int waitForDrive() {
    // Keys that are no letter and clicks beside the buttons go round again, so the loop ends only
    // with a drive or Esc.
    for (;;) {
        Click click;
        if (waitKeyOrClick(click)) {
            const uint8_t c = readAnswerKey();
            if (c == CHAR_ESC) return 0;
            if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
            continue;
        }
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < DRIVES_PER_ROW; ++i) {
                // A button is three cells wide with one cell between it and the next. In the
                // second row, i = 2 covers columns 23 to 25 and gives 13 + 2 + 1 = 16, drive P.
                const int column = DRIVE_BUTTON_COLUMN + DRIVE_BUTTON_STEP * i;
                if (click.hits(DRIVE_ROWS[r], column, column + 2))
                    return r * DRIVES_PER_ROW + i + 1;
            }
    }
}

}  // namespace

bool isDirectory(const DirEntry& entry) {
    return (entry.attributes & dos::ATTR_DIRECTORY) != 0;
}

void initBrowser(BrowserState& state) {
    state.cursorRow = 0;
    state.windowTop = 0;
    state.entryCount = 0;
    setDriveText(state);
    if (!dos::currentDirectory(state.directory)) state.directory.clear();
}

void enterBrowser(BrowserState& state) {
    // A failed change leaves the current drive or directory as it is; the scan shows that one.
    dos::setCurrentDrive(static_cast<uint8_t>(state.driveText[0] - 64));
    if (!state.directory.empty()) dos::changeDirectory(state.directory.c_str());
}

void leaveBrowser(BrowserState& state) {
    std::string current;
    if (dos::currentDirectory(current)) state.directory = current;
}

// The order of the list comes from the order of the searches: directories first, then the files of
// each pattern in turn, as DOS returns them.
void scanDirectory(BrowserState& state, FilePatterns patterns) {
    copyScreenPage(0, SCAN_SAVE_PAGE);
    state.cursorRow = 0;
    state.windowTop = 0;
    state.entryCount = 0;
    // An empty list opens the first slot: it must not hold a name from an earlier scan.
    clearEntry(dirEntries[0]);

    dos::FindData found;
    bool more = dos::findFirst("*.*", dos::ATTR_DIRECTORY, found);
    if (more && std::strcmp(found.name, ".") == 0) more = dos::findNext(found);
    // A DOS search with the directory attribute also returns ordinary files, so these are sifted
    // out here and picked up by pattern below.
    for (; more && state.entryCount < DIR_ENTRIES_MAX; more = dos::findNext(found))
        if (found.attributes & dos::ATTR_DIRECTORY) addEntry(state, found);
    // A directory deleted (or made unreadable) under the program lists nothing, ".." neither;
    // the way up stays, so the page never strands the user below the root.
    std::string current;
    const bool atRoot = dos::currentDirectory(current) && current.size() <= 3;
    if (!atRoot && (state.entryCount == 0 || std::strcmp(dirEntries[0].name, "..") != 0)) {
        // Everything moves down one slot to make room. With a full array only DIR_ENTRIES_MAX - 1
        // entries move, so the last one is dropped and the count stays at the maximum.
        std::memmove(&dirEntries[1], &dirEntries[0],
                     sizeof(DirEntry) *
                         static_cast<size_t>(std::min(state.entryCount, DIR_ENTRIES_MAX - 1)));
        clearEntry(dirEntries[0]);
        std::memcpy(dirEntries[0].name, "..", 3);
        dirEntries[0].attributes = dos::ATTR_DIRECTORY;
        state.entryCount = std::min(state.entryCount + 1, DIR_ENTRIES_MAX);
    }

    for (const char* pattern : patterns) {
        dos::FindData file;
        for (bool next = state.entryCount < DIR_ENTRIES_MAX && dos::findFirst(pattern, 0, file);
             next && state.entryCount < DIR_ENTRIES_MAX; next = dos::findNext(file))
            addEntry(state, file);
    }

    setDriveText(state);
    copyScreenPage(SCAN_SAVE_PAGE, 0);
}

void drawBrowserFrame(std::initializer_list<FrameText> row3,
                      std::initializer_list<int> buttonRules) {
    const int buttonsLine = BUTTON_LOW - 1;
    drawFrameRow(3, ' ', {{0, LINE_V}, {buttonsLine, LINE_V}, {79, LINE_V}}, row3);
    drawFrameRow(4, LINE_H, {{0, LINE_V_RIGHT}, {buttonsLine, LINE_CROSS}, {79, LINE_V_LEFT}});
    for (int row = LIST_FIRST_ROW; row < LIST_FIRST_ROW + LIST_ROWS; ++row)
        drawFrameRow(row, ' ', {{0, LINE_V}, {buttonsLine, LINE_V}, {79, LINE_V}});
    bool ruleAtBox = false;
    for (int row : buttonRules) {
        drawButtonRule(row);
        ruleAtBox = ruleAtBox || row == COUNT_ROW - 1;
    }
    // The box's top line meets the right-hand column's line, and a rule there goes on across.
    char top[COUNT_BOX_WIDTH + 1];
    std::memset(top, LINE_H, COUNT_BOX_WIDTH);
    top[0] = static_cast<char>(LINE_DOWN_RIGHT);
    // This cell is column COUNT_BOX_LINE + COUNT_BOX_WIDTH - 1 = BUTTON_LOW - 1, where the
    // right-hand column's line already stands and is overwritten.
    top[COUNT_BOX_WIDTH - 1] = static_cast<char>(ruleAtBox ? LINE_CROSS : LINE_V_LEFT);
    top[COUNT_BOX_WIDTH] = 0;
    gotoXY(COUNT_BOX_LINE, COUNT_ROW - 1);
    printText(top);
    drawFrameRow(COUNT_ROW, ' ',
                 {{0, LINE_V}, {COUNT_BOX_LINE, LINE_V}, {buttonsLine, LINE_V}, {79, LINE_V}},
                 {{COUNT_LABEL_COLUMN, "Entries:"}});
    drawFrameRow(23, LINE_H,
                 {{0, LINE_UP_RIGHT},
                  {COUNT_BOX_LINE, LINE_H_UP},
                  {buttonsLine, LINE_H_UP},
                  {79, LINE_UP_LEFT}});
}

void drawList(const BrowserState& state, const char* loadedFile) {
    setColor(ATTR_NUMBER);
    gotoXY(COUNT_COLUMN, COUNT_ROW);
    printNum5(static_cast<unsigned>(state.entryCount));
    printAt(DRIVE_COLUMN, 3, state.driveText);
    if (loadedFile != nullptr) {
        printAt(LOADED_FILE_COLUMN, 3, BLANK_NAME);
        printAt(LOADED_FILE_COLUMN, 3, loadedFile);
    }
    for (int i = 0; i < LIST_ROWS; ++i) {
        const int row = LIST_FIRST_ROW + i;
        const int e = state.windowTop + i;
        printAt(NAME_COLUMN, row, BLANK_NAME);
        if (e < state.entryCount && dirEntries[e].name[0] != 0) {
            const DirEntry& entry = dirEntries[e];
            printAt(NAME_COLUMN, row, entry.name);
            if (isDirectory(entry)) {
                printAt(SIZE_COLUMN, row, "[Directory ]");
            } else {
                // Ten digits and the terminating zero: the largest 32-bit size, 4294967295, just
                // fits between the brackets.
                char size[11];
                std::snprintf(size, sizeof size, "%u", static_cast<unsigned>(entry.size));
                printAt(SIZE_COLUMN, row, "[          ]");
                printAt(SIZE_COLUMN + 1, row, size);
            }
        } else {
            printAt(SIZE_COLUMN, row, BLANK_NAME);
        }
    }
    // The highlight bar is drawn last, over the plain row. With an empty list it is 12 blank
    // cells, since scanDirectory clears slot 0.
    setColor(ATTR_HIGHLIGHT);
    printAt(NAME_COLUMN, LIST_FIRST_ROW + state.cursorRow, BLANK_NAME);
    printAt(NAME_COLUMN, LIST_FIRST_ROW + state.cursorRow, highlightedEntry(state).name);
}

std::optional<Movement> movementOfScan(uint8_t scanCode) {
    switch (static_cast<Movement>(scanCode)) {
        case Movement::Home:
        case Movement::Up:
        case Movement::PageUp:
        case Movement::End:
        case Movement::Down:
        case Movement::PageDown:
            return static_cast<Movement>(scanCode);
    }
    return std::nullopt;
}

std::optional<Movement> movementOfKey(KeyCode key) {
    // The low byte 0xE0 marks an extended key, and the high byte is its scan code: 0x48E0 passes
    // on 0x48.
    if ((key & 0xFF) != 0xE0) return std::nullopt;
    return movementOfScan(static_cast<uint8_t>(key >> 8));
}

void moveHighlight(BrowserState& state, Movement movement) {
    ListWindow window{state.cursorRow, state.windowTop, LIST_ROWS, state.entryCount};
    switch (movement) {
        case Movement::Home:
            window.home();
            break;
        case Movement::Up:
            window.up();
            break;
        case Movement::PageUp:
            window.pageUp(ShortPage::ToEnd);
            break;
        case Movement::End:
            window.end();
            break;
        case Movement::Down:
            window.down();
            break;
        case Movement::PageDown:
            window.pageDown(ShortPage::ToEnd, window.lastTop());
            break;
    }
}

// Does no range check. After a scan that found nothing this is slot 0, which has been cleared, so
// its name is empty and isDirectory is false.
DirEntry& highlightedEntry(const BrowserState& state) {
    return dirEntries[state.windowTop + state.cursorRow];
}

bool clickEntry(BrowserState& state, const Click& click, const char* loadedFile) {
    for (int i = 0; i < LIST_ROWS; ++i) {
        if (!click.hits(LIST_FIRST_ROW + i, NAME_COLUMN, NAME_LAST_COLUMN)) continue;
        // A row below the last entry counts as a miss and leaves the cursor alone: with windowTop
        // 10 and 12 entries, i = 2 would be entry 12, one past the last.
        if (state.windowTop + i >= state.entryCount) return false;
        state.cursorRow = i;
        drawList(state, loadedFile);
        return true;
    }
    return false;
}

// True means that the highlighted entry was a directory, not that the change succeeded; on false
// nothing has been touched.
bool openDirectory(BrowserState& state, FilePatterns patterns) {
    const DirEntry& entry = highlightedEntry(state);
    if (!isDirectory(entry)) return false;
    // A failed change stays where it is; the rescan lists that directory again.
    dos::changeDirectory(entry.name);
    // entry refers into the array that the scan overwrites, so its name must not be used after
    // this call.
    scanDirectory(state, patterns);
    return true;
}

void chooseDrive(BrowserState& state, FilePatterns patterns) {
    copyScreenPage(0, DRIVE_SAVE_PAGE);
    drawBox(13, 8, 55, 8);
    setColor(ATTR_DIALOG);
    printAt(15, 9, "Changing drive");
    setColor(ATTR_DIALOG_BUTTON);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < DRIVES_PER_ROW; ++i) {
            const char button[] = {' ', static_cast<char>('A' + r * DRIVES_PER_ROW + i), ' ', 0};
            printAt(DRIVE_BUTTON_COLUMN + DRIVE_BUTTON_STEP * i, DRIVE_ROWS[r], button);
        }
    mouseShow();
    const int drive = waitForDrive();
    mouseHide();
    // Esc gives 0 and leaves drive and list untouched. For a letter the scan runs even if the
    // drive could not be selected, and the cursor returns to the top.
    if (drive > 0) {
        setColor(ATTR_DRIVE_CHECK);
        clearScreen();
        setCursorPos(0, 0);
        showCursor();
        // The query tells a drive that does not exist from one that does.
        uint64_t bytes;
        if (dos::freeSpace(static_cast<uint8_t>(drive), bytes))
            dos::setCurrentDrive(static_cast<uint8_t>(drive));
        hideCursor();
        scanDirectory(state, patterns);
    }
    // This page was saved before the scan, so it removes the dialog but still shows the old list
    // and drive until the next drawList.
    copyScreenPage(DRIVE_SAVE_PAGE, 0);
}

}  // namespace tb
