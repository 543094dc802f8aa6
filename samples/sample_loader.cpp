#include "samples/sample_loader.h"

#include "menu/page_code.h"
#include "samples/sample_import.h"
#include "song/song.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tui/browser.h"
#include "tui/click.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

namespace {

// All WAV files are listed before all AIFF files.
constexpr const char* SAMPLE_PATTERNS[] = {"*.WAV", "*.AIF"};

constexpr uint8_t SCAN_F5 = 0x3F;
constexpr uint8_t SCAN_F6 = 0x40;

// The right-hand column's buttons, columns 72-78.
constexpr PageButton PAGE_BUTTONS[] = {{3, SampleLoader::CMD_DRIVE},
                                       {5, SampleLoader::CMD_LOAD},
                                       {7, SampleLoader::CMD_PREVIEW},
                                       {22, SampleLoader::CMD_CLOSE}};

}  // namespace

SampleLoader::SampleLoader() {
    initBrowser(*this);
}

int SampleLoader::run(int slot) {
    targetSlot = slot;
    enterBrowser(*this);
    drawHeader();
    scanDirectory(*this, SAMPLE_PATTERNS);
    int code;
    do {
        drawList(*this);
        mouseShow();
        code = handleInput();
        mouseHide();
        const bool onDirectory = isDirectory(highlightedEntry(*this));
        switch (code) {
            case CMD_OPEN:
            case CMD_LOAD:
                if (onDirectory) {
                    // LOAD has nothing to do on a directory; opening one goes into it.
                    if (code == CMD_OPEN) openDirectory(*this, SAMPLE_PATTERNS);
                    code = CMD_NONE;
                } else {
                    code = confirmSampleLoad() ? CMD_CLOSE : CMD_NONE;
                }
                break;
            case CMD_DRIVE:
                chooseDrive(*this, SAMPLE_PATTERNS);
                code = CMD_NONE;
                break;
            case CMD_PREVIEW:
                if (!onDirectory) previewSampleFile();
                code = CMD_NONE;
                break;
        }
    } while (code != CMD_CLOSE);
    releasePreview();
    leaveBrowser(*this);
    return CMD_CLOSE;
}

void SampleLoader::drawHeader() {
    setColor(15, 0);
    drawFrameRow(0, ' ', {}, {{33, "LOADING SAMPLE"}});
    drawFrameRow(1, ' ', {});
    setColor(15, 1);
    drawFrameRow(2, LINE_H, {{0, LINE_DOWN_RIGHT}, {71, LINE_H_DOWN}, {79, LINE_DOWN_LEFT}});
    drawFrameRow(3, ' ', {{0, LINE_V}, {71, LINE_V}, {79, LINE_V}}, {{2, "Drive:"}});
    drawFrameRow(4, LINE_H, {{0, LINE_V_RIGHT}, {71, LINE_CROSS}, {79, LINE_V_LEFT}});
    for (int row = 5; row <= 22; ++row)
        drawFrameRow(row, ' ', {{0, LINE_V}, {71, LINE_V}, {79, LINE_V}});
    for (int row : {6, 8, 21}) drawButtonRule(row);
    drawEntryCountBox(LINE_CROSS);
    drawFrameRow(23, LINE_H,
                 {{0, LINE_UP_RIGHT}, {54, LINE_H_UP}, {71, LINE_H_UP}, {79, LINE_UP_LEFT}});
    drawKeyLine("  ESC = CANCEL/STOP SOUND  |  F5 = DRIVE  |  F6 = LOAD  |  SPACE BAR = TEST     ");
    setColor(7, 1);
    drawButtons({{3, " DRIVE "}, {5, "  LOAD "}, {7, "  TEST "}, {22, " CANCEL"}});
}

int SampleLoader::handleInput() {
    for (;;) {
        Click click;
        if (waitKeyOrClick(click)) {
            const uint8_t c = readChar();
            if (c == 0) {
                // A key without a character: its scan code follows.
                const uint8_t scan = readChar();
                if (scan == SCAN_F5) return CMD_DRIVE;
                if (scan == SCAN_F6) return CMD_LOAD;
                if (const auto movement = movementOfScan(scan)) moveHighlight(*this, *movement);
                return CMD_NONE;
            }
            if (c == CHAR_ENTER) return CMD_OPEN;
            if (c == CHAR_SPACE) return CMD_PREVIEW;
            if (c == CHAR_ESC) {
                if (song.sampleBlocks[PREVIEW_SLOT] == nullptr) return CMD_CLOSE;
                releasePreview();
            }
            return CMD_NONE;
        }
        if (const PageButton* button = hitButton(click, PAGE_BUTTONS)) return button->command;
        if (clickEntry(*this, click)) return CMD_OPEN;
    }
}

int SampleLoader::confirmSampleLoad() {
    const DirEntry& entry = highlightedEntry(*this);
    if (entry.name[0] == 0) return 0;
    copyScreenPage(0, 1);
    drawBox(14, 8, 52, 7);
    setColor(0, 7);
    printAt(16, 9, "Loading sample:");
    printAt(32, 9, entry.name);
    printAt(16, 11, "Do You really want to load this sample?");
    const int yes = waitYesNo(26, 42, 13);
    copyScreenPage(1, 0);
    return yes ? importSampleFile(entry.name, targetSlot) : 0;
}

void SampleLoader::previewSampleFile() {
    releasePreview();
    const int32_t slot = targetSlot;
    targetSlot = PREVIEW_SLOT;
    const int loaded = importSampleFile(highlightedEntry(*this).name, PREVIEW_SLOT);
    targetSlot = slot;
    if (loaded) playNote(0, NOTE_BASE, 127, PREVIEW_SLOT);
}

void SampleLoader::releasePreview() {
    SampleBlock*& block = song.sampleBlocks[PREVIEW_SLOT];
    if (block == nullptr) return;
    stopPlayback();
    detachSample(PREVIEW_SLOT);
    notifySamplesChanged();
    freeSampleBlock(block);
    block = nullptr;
}

}  // namespace tb
