/*
 * Runs the page on which songs are picked, loaded, saved and cleared, working on the shared song
 * and the browser's state. handleInput turns keys, buttons and clicks into command codes, and run
 * carries them out until one leads to another page. Construction sets up the new song that the
 * other pages rely on, and resetSong brings that state back later.
 */
#include "song/file_page.h"

#include "menu/menu_bar.h"
#include "menu/page_input.h"
#include "song/history.h"
#include "song/song.h"
#include "song/song_files.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tui/browser.h"
#include "tui/click.h"
#include "tui/colours.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

namespace {

// Goes with each listing of files: on entry, after a save, and on a change of directory or drive.
constexpr const char* SONG_PATTERNS[] = {"*.TNB"};

// The right-hand column's buttons.
constexpr PageButton PAGE_BUTTONS[] = {{3, FilePage::CMD_DRIVE},
                                       {5, FilePage::CMD_LOAD},
                                       {7, FilePage::CMD_SAVE},
                                       {9, FilePage::CMD_NEW}};

// The page's keys beyond the menu keys; any other key does nothing.
constexpr PageKey<FilePage> PAGE_KEYS[] = {
    {KEY_ENTER, FilePage::CMD_OPEN},
    {KEY_F5, FilePage::CMD_DRIVE},
    {KEY_F6, FilePage::CMD_LOAD},
    {KEY_F7, FilePage::CMD_SAVE},
    {KEY_F8, FilePage::CMD_NEW},
    {KEY_HOME, CMD_NONE, moveBrowser<Movement::Home>},
    {KEY_UP, CMD_NONE, moveBrowser<Movement::Up>},
    {KEY_PAGE_UP, CMD_NONE, moveBrowser<Movement::PageUp>},
    {KEY_END, CMD_NONE, moveBrowser<Movement::End>},
    {KEY_DOWN, CMD_NONE, moveBrowser<Movement::Down>},
    {KEY_PAGE_DOWN, CMD_NONE, moveBrowser<Movement::PageDown>},
};

}  // namespace

FilePage::FilePage() {
    initBrowser(browser);
    setNewSong(song);
    // The tempo is read from the header, so the new song has to be in place first.
    setTempo(song.header.tempo);
}

FilePage::~FilePage() {
    releaseSongBlocks(song, engineSampleBlocks);
}

PageCode FilePage::run() {
    enterBrowser(browser);
    drawHeader();
    scanDirectory(browser, SONG_PATTERNS);
    int code;
    // The commands set code back to CMD_NONE to stay on the page, except after a successful load.
    // A code without a case here, such as another page's, passes through unchanged and ends the
    // loop.
    do {
        drawList(browser, song.songFileName);
        code = takePageInput(*this);
        switch (code) {
            case CMD_OPEN:
            case CMD_LOAD:
                if (isDirectory(highlightedEntry(browser))) {
                    // LOAD has nothing to do on a directory; opening one goes into it.
                    if (code == CMD_OPEN) openDirectory(browser, SONG_PATTERNS);
                    code = CMD_NONE;
                } else {
                    // Only a result of 1 moves on to the Song page; any other keeps the user in
                    // the list.
                    code = loadSong(highlightedEntry(browser).name) == 1 ? PAGE_SONG : CMD_NONE;
                }
                break;
            case CMD_DRIVE:
                chooseDrive(browser, SONG_PATTERNS);
                code = CMD_NONE;
                break;
            case CMD_SAVE:
                saveSong();
                // Read again so that a newly saved file appears in the list.
                scanDirectory(browser, SONG_PATTERNS);
                code = CMD_NONE;
                break;
            case CMD_NEW:
                newSong();
                code = CMD_NONE;
                break;
        }
    } while (code == CMD_NONE);
    leaveBrowser(browser);
    return code;
}

int FilePage::handleInput() {
    return waitPageInput({.menuPage = PAGE_FILE,
                          .key =
                              [this](KeyCode key) {
                                  return pageKeyCommand<FilePage>(*this, PAGE_KEYS, key, CMD_NONE);
                              },
                          .buttons = PAGE_BUTTONS,
                          .click =
                              [this](const Click& click) {
                                  // A click that clickEntry accepts acts like Enter on the entry;
                                  // otherwise INPUT_MISSED reports that it hit nothing here.
                                  return clickEntry(browser, click, song.songFileName)
                                             ? CMD_OPEN
                                             : INPUT_MISSED;
                              }});
}

void FilePage::newSong() {
    if (askYesNo("NEW SONG", "", "Do you really want to erase all", "existing data in memory?"))
        resetSong();
}

void FilePage::resetSong() {
    // Nothing of the old song can come back into the new one.
    songHistory.clear();
    // Released while the song still refers to its blocks, before setNewSong puts the fresh state
    // in place.
    releaseSongBlocks(song, engineSampleBlocks);
    setNewSong(song);
    setTempo(song.header.tempo);
    noteSongFiled();
}

void FilePage::drawHeader() {
    setColor(ATTR_TEMPLATE);
    drawMenuFrame();
    drawMenuUnderline();
    drawBrowserFrame({{2, "Drive:"}, {17, "loaded file:"}}, {6, 8, 10});
    drawKeyLine("  F5 = DRIVE  |  F6 = LOAD  |  F7 = SAVE  |  F8 = NEW  |  F12 = HELP            ");
    drawMenuBar(PAGE_FILE);
    setColor(ATTR_MENU);
    // The rows 3, 5, 7 and 9 repeat those in PAGE_BUTTONS; change both together, or labels and
    // click areas part.
    drawButtons({{3, " DRIVE "}, {5, "  LOAD "}, {7, "  SAVE "}, {9, "   NEW "}});
}

void FilePage::showHelp() {
    // F5 to F8 repeat the bindings in PAGE_KEYS and the key line, so a changed key needs all
    // three.
    showHelpBox({"FILE help",
                 {"F1 = File           F5 = DRIVE", "F2 = Song           F6 = LOAD",
                  "F3 = Sequence       F7 = SAVE", "F4 = Samples        F8 = NEW"},
                 20,
                 6,
                 40,
                 11,
                 35,
                 15});
}

}  // namespace tb
