/*
 * Runs a modal file browser that imports one sound file into a given song slot. Each round of the
 * loop in run draws the list, waits for one command from keys, buttons or clicks, and carries it
 * out; only CMD_CLOSE ends it. A test import goes into the song's preview slot, and that slot's
 * block pointer is the shared state that tells Esc whether to silence the test or leave. The
 * browser state lives in the object, while the target slot is set anew by each run.
 */
#include "samples/sample_loader.h"

#include "menu/page_code.h"
#include "menu/page_input.h"
#include "samples/sample_import.h"
#include "song/song.h"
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

// All WAV files are listed before all AIFF files, and the other kinds after them.
constexpr auto& SAMPLE_PATTERNS = SAMPLE_FILE_PATTERNS;

// The right-hand column's buttons, columns 72-78.
constexpr PageButton PAGE_BUTTONS[] = {{3, SampleLoader::CMD_DRIVE},
                                       {5, SampleLoader::CMD_LOAD},
                                       {7, SampleLoader::CMD_PREVIEW},
                                       {22, SampleLoader::CMD_CLOSE}};

// Read with readChar: the keypad's movement keys and the grey block's give the same codes.
constexpr PageKey<SampleLoader> PAGE_KEYS[] = {
    {KEY_ENTER, SampleLoader::CMD_OPEN},
    {KEY_SPACE, SampleLoader::CMD_PREVIEW},
    {KEY_F5, SampleLoader::CMD_DRIVE},
    {KEY_F6, SampleLoader::CMD_LOAD},
    {scanKey(SCAN_HOME), CMD_NONE, moveBrowser<Movement::Home>},
    {scanKey(SCAN_UP), CMD_NONE, moveBrowser<Movement::Up>},
    {scanKey(SCAN_PAGE_UP), CMD_NONE, moveBrowser<Movement::PageUp>},
    {scanKey(SCAN_END), CMD_NONE, moveBrowser<Movement::End>},
    {scanKey(SCAN_DOWN), CMD_NONE, moveBrowser<Movement::Down>},
    {scanKey(SCAN_PAGE_DOWN), CMD_NONE, moveBrowser<Movement::PageDown>},
};

}  // namespace

SampleLoader::SampleLoader() {
    initBrowser(browser);
}

int SampleLoader::run(int slot) {
    targetSlot = slot;
    enterBrowser(browser);
    // Drawn once, while the list is redrawn every round, so a dialog over the page has to put the
    // screen back itself.
    drawHeader();
    scanDirectory(browser, SAMPLE_PATTERNS);
    int code;
    do {
        drawList(browser);
        mouseShow();
        code = handleInput();
        mouseHide();
        // Looked up after the input, because the movement keys change the highlight inside
        // handleInput.
        const bool onDirectory = isDirectory(highlightedEntry(browser));
        switch (code) {
            case CMD_OPEN:
            case CMD_LOAD:
                if (onDirectory) {
                    // LOAD has nothing to do on a directory; opening one goes into it.
                    if (code == CMD_OPEN) openDirectory(browser, SAMPLE_PATTERNS);
                    code = CMD_NONE;
                } else {
                    // A No or a failed import gives 0, which keeps the page open for another
                    // choice.
                    code = confirmSampleLoad() ? CMD_CLOSE : CMD_NONE;
                }
                break;
            case CMD_DRIVE:
                chooseDrive(browser, SAMPLE_PATTERNS);
                code = CMD_NONE;
                break;
            case CMD_PREVIEW:
                if (!onDirectory) previewSampleFile();
                code = CMD_NONE;
                break;
        }
    } while (code != CMD_CLOSE);
    // A test sample still held on leaving is dropped here, so the preview slot is empty after
    // every visit.
    releasePreview();
    leaveBrowser(browser);
    return CMD_CLOSE;
}

void SampleLoader::drawHeader() {
    setColor(ATTR_KEY_LINE);
    drawFrameRow(0, ' ', {}, {{33, "LOADING SAMPLE"}});
    drawFrameRow(1, ' ', {});
    setColor(ATTR_TEMPLATE);
    drawFrameRow(2, LINE_H, {{0, LINE_DOWN_RIGHT}, {71, LINE_H_DOWN}, {79, LINE_DOWN_LEFT}});
    drawBrowserFrame({{2, "Drive:"}}, {6, 8, 21});
    drawKeyLine("  ESC = CANCEL/STOP SOUND  |  F5 = DRIVE  |  F6 = LOAD  |  SPACE BAR = TEST     ");
    setColor(ATTR_MENU);
    // The rows must match those in PAGE_BUTTONS, which decide what a click does.
    drawButtons({{3, " DRIVE "}, {5, "  LOAD "}, {7, "  TEST "}, {22, " CANCEL"}});
}

int SampleLoader::handleInput() {
    return waitPageInput({.menuPage = NO_MENU,
                          .keyRead = KeyRead::Char,
                          .key = [this](KeyCode key) { return keyCommand(key); },
                          .buttons = PAGE_BUTTONS,
                          .click =
                              [this](const Click& click) {
                                  return clickEntry(browser, click) ? CMD_OPEN : INPUT_MISSED;
                              }});
}

// A movement key acts inside pageKeyCommand and comes back as CMD_NONE, so run just redraws the
// list.
int SampleLoader::keyCommand(KeyCode key) {
    const int command = pageKeyCommand<SampleLoader>(*this, PAGE_KEYS, key);
    if (command != INPUT_MISSED) return command;
    if (key == KEY_ESC) {
        // Esc first silences a test; with none it leaves the page.
        if (song.sampleBlocks[PREVIEW_SLOT] == nullptr) return CMD_CLOSE;
        releasePreview();
    }
    return CMD_NONE;
}

int SampleLoader::confirmSampleLoad() {
    const DirEntry& entry = highlightedEntry(browser);
    if (entry.name[0] == 0) return 0;
    copyScreenPage(0, 1);
    drawBox(14, 8, 52, 7);
    setColor(ATTR_DIALOG);
    printAt(16, 9, "Loading sample:");
    printAt(32, 9, entry.name);
    printAt(16, 11, "Do You really want to load this sample?");
    const int yes = waitYesNo(26, 42, 13);
    // The saved screen returns before the import starts, and on No as well.
    copyScreenPage(1, 0);
    return yes ? importSampleFile(entry.name, targetSlot) : 0;
}

void SampleLoader::previewSampleFile() {
    // The old test goes first, so a failed import leaves the preview slot without the previous
    // file's sound.
    releasePreview();
    const int32_t slot = targetSlot;
    targetSlot = PREVIEW_SLOT;
    const int loaded = importSampleFile(highlightedEntry(browser).name, PREVIEW_SLOT);
    // Put back whether or not the import worked, since confirmSampleLoad loads into targetSlot.
    targetSlot = slot;
    if (loaded) playNote(0, NOTE_BASE, 127, PREVIEW_SLOT);
}

void SampleLoader::releasePreview() {
    // A reference into the song's table, so the null stored at the end is what keyCommand sees on
    // the next Esc.
    SampleBlock*& block = song.sampleBlocks[PREVIEW_SLOT];
    if (block == nullptr) return;
    // Playback stops and the sample is detached before its block is freed, so no voice is left
    // reading released memory.
    stopPlayback();
    detachSample(PREVIEW_SLOT);
    notifySamplesChanged();
    freeSampleBlock(block);
    block = nullptr;
}

}  // namespace tb
