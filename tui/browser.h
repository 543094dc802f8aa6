// The directory browser that the File page and the sample loading page share: the current
// directory's subdirectories, then the files of the page's patterns, 18 rows at a time, a
// highlight bar moved by keys or opened by a click, and the drive dialog. Each page owns a
// BrowserState of its own; the entries live in one table that both share, valid while the page
// that scanned last is running.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "tui/click.h"
#include "tui/keys.h"
#include "tui/page_frame.h"

namespace tb {

constexpr int DIR_ENTRIES_MAX = 1000;
constexpr int LIST_ROWS = 18;
constexpr int LIST_FIRST_ROW = 5;

#pragma pack(push, 1)
struct DirEntry {
    char name[13];  // 8.3 name as the system reports it; empty in a cleared slot
    uint32_t size;
    uint8_t attributes;
};
#pragma pack(pop)
static_assert(sizeof(DirEntry) == 18);

extern DirEntry dirEntries[DIR_ENTRIES_MAX];

// Bit 4 of the attributes: a subdirectory.
bool isDirectory(const DirEntry& entry);

// A page's browser: where its highlight is, how many entries its last scan found, and where it
// was left.
struct BrowserState {
    int32_t cursorRow = 0;   // highlight row in the window, 0-17
    int32_t windowTop = 0;   // entry on the first list row
    int32_t entryCount = 0;  // 0-1000
    char driveText[3] = {};  // e.g. "C:"
    // The directory the page was left in, with its drive; as long as the host's path is, so
    // that coming back never lands somewhere else.
    std::string directory;
};

// The file patterns a page lists, in the order they are listed.
using FilePatterns = std::span<const char* const>;

// A page's browser when the page is built: highlight at the top, no entries, the current drive
// and directory, so that the first visit shows where the program was started.
void initBrowser(BrowserState& state);
// The remembered drive and directory become current again.
void enterBrowser(BrowserState& state);
// The current directory is remembered for the next visit.
void leaveBrowser(BrowserState& state);

// Refills dirEntries from the current directory: subdirectories ("." left out) in the system's
// order, then the files of each pattern, at most DIR_ENTRIES_MAX in all; the highlight goes to
// the first entry. The screen is kept in save page 2 meanwhile.
void scanDirectory(BrowserState& state, FilePatterns patterns);

// The list rows, the entry count, the drive and the highlight bar; loadedFile, when given, is
// the song file name the File page shows beside the drive.
void drawList(const BrowserState& state, const char* loadedFile = nullptr);

// Rows 3-23 of the two browser pages, in the current colour: row 3 with its texts (the drive
// and what the page adds) and the rule under it; the list's rows between the frame and the
// right-hand column, that column's rules between buttons (buttonRules) and the small box in the
// list's bottom right corner that holds the "Entries:" label and the count; the frame's bottom.
void drawBrowserFrame(std::initializer_list<FrameText> row3,
                      std::initializer_list<int> buttonRules);

// Movements of the highlight, by the scan codes of their keys.
enum class Movement : uint8_t {
    Home = 71,
    Up = 72,
    PageUp = 73,
    End = 79,
    Down = 80,
    PageDown = 81,
};
// The movement of a key's scan code (as readChar gives it after a 0), if it is one.
std::optional<Movement> movementOfScan(uint8_t scanCode);
// The movement of a grey-block key as readKeyCode gives it; the keypad's keys move nothing.
std::optional<Movement> movementOfKey(KeyCode key);
void moveHighlight(BrowserState& state, Movement movement);
// A movement key's work on a page that owns a browser, for the page's key table.
template <Movement movement, class Page>
void moveBrowser(Page& page) {
    moveHighlight(page.browser, movement);
}

// The entry the highlight is on; the cleared first slot when the list is empty.
DirEntry& highlightedEntry(const BrowserState& state);

// A click on a listed name highlights it and draws the list: true when the page is to open it.
bool clickEntry(BrowserState& state, const Click& click, const char* loadedFile = nullptr);

// Opening the highlighted entry when it is a directory: changes into it (".." is the parent)
// and rescans; true. False for a file, which is the page's to act on.
bool openDirectory(BrowserState& state, FilePatterns patterns);

// The "Changing drive" dialog: a drive chosen by letter or button becomes current when the
// system can tell its free space, and the list is scanned again; Esc changes nothing.
void chooseDrive(BrowserState& state, FilePatterns patterns);

}  // namespace tb
