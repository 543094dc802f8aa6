#include "song/file_page.h"

#include "menu/menu_bar.h"
#include "platform/dos/dos.h"
#include "song/song.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tui/click.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

namespace {

void drawListRow(int row, std::initializer_list<FrameText> texts) {
    drawFrameRow(row, ' ', {{0, LINE_V}, {71, LINE_V}, {79, LINE_V}}, texts);
}

}  // namespace

FilePage::FilePage() {
    uint8_t drive = dos::currentDrive();
    driveText[0] = static_cast<char>('A' + drive - 1);
    driveText[1] = ':';
    driveText[2] = 0;
    if (!dos::currentDirectory(directory)) directory.clear();
    setNewSong(song);
    setTempo(song.header.tempo);
}

FilePage::~FilePage() {
    for (int slot = 0; slot < SONG_SLOT_COUNT; ++slot) {
        if (song.sampleBlocks[slot] == nullptr) continue;
        detachSample(slot);
        freeSampleBlock(song.sampleBlocks[slot]);
        song.sampleBlocks[slot] = nullptr;
    }
}

PageCode FilePage::run() {
    drawHeader();
    return runPageLoop(*this);
}

int FilePage::handleInput() {
    return waitMenuInput(PAGE_FILE);
}

void FilePage::drawHeader() {
    setColor(15, 1);
    drawMenuFrame();
    drawMenuUnderline();
    drawListRow(3, {{2, "Drive:"}, {17, "loaded file:"}, {72, " DRIVE "}});
    drawFrameRow(4, LINE_H, {{0, LINE_V_RIGHT}, {71, LINE_CROSS}, {79, LINE_V_LEFT}});
    for (int row = 5; row <= 22; ++row) drawListRow(row, {});
    drawButtons({{5, "  LOAD "}, {7, "  SAVE "}, {9, "   NEW "}});
    for (int row : {6, 8, 10}) drawButtonRule(row);
    // The entry count's corner box over the list's bottom right.
    std::string corner(18, static_cast<char>(LINE_H));
    corner.front() = static_cast<char>(LINE_DOWN_RIGHT);
    corner.back() = static_cast<char>(LINE_V_LEFT);
    gotoXY(54, 21);
    printText(corner.c_str());
    drawFrameRow(22, ' ', {{0, LINE_V}, {54, LINE_V}, {71, LINE_V}, {79, LINE_V}},
                 {{56, "Entries:"}});
    drawFrameRow(23, LINE_H,
                 {{0, LINE_UP_RIGHT}, {54, LINE_H_UP}, {71, LINE_H_UP}, {79, LINE_UP_LEFT}});
    drawKeyLine("  F5 = DRIVE  |  F6 = LOAD  |  F7 = SAVE  |  F8 = NEW  |  F12 = HELP            ");
    drawMenuBar(PAGE_FILE);
    setColor(7, 1);
    drawButtons({{3, " DRIVE "}, {5, "  LOAD "}, {7, "  SAVE "}, {9, "   NEW "}});
}

void FilePage::showHelp() {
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
