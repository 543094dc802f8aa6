#include "samples/samples_page.h"

#include <cstring>

#include "menu/menu_bar.h"
#include "samples/pcm_convert.h"
#include "samples/sample_reader.h"
#include "song/song.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tui/click.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/list_cursor.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

namespace {

void drawTableRow(int row, std::initializer_list<FrameText> texts) {
    drawFrameRow(row, ' ',
                 {{0, LINE_V},
                  {9, LINE_V},
                  {24, LINE_V},
                  {33, LINE_V},
                  {45, LINE_V},
                  {56, LINE_V},
                  {65, LINE_V},
                  {71, LINE_V},
                  {79, LINE_V}},
                 texts);
}

void drawTableRule(int row, uint8_t left, uint8_t inner, uint8_t buttons, uint8_t right) {
    drawFrameRow(row, LINE_H,
                 {{0, left},
                  {9, inner},
                  {24, inner},
                  {33, inner},
                  {45, inner},
                  {56, inner},
                  {65, inner},
                  {71, buttons},
                  {79, right}});
}

constexpr int8_t TRANSPOSE_MAX = 64;
constexpr int8_t FINETUNE_MAX = 100;
// Below this rate a sample is not halved any more.
constexpr uint32_t DOWNSAMPLE_MIN_RATE = 11025;
// Fields of 6 digits show larger values as this word.
constexpr uint32_t SIX_DIGITS_END = 1000000;

constexpr int NAME_COLUMN = 11;
constexpr int LENGTH_COLUMN = 26;
constexpr int TRANSPOSE_COLUMN = 35;
constexpr int FINETUNE_COLUMN = 47;
constexpr int RATE_COLUMN = 58;

struct PageKey {
    KeyCode key;
    int command;
};
// Keys of this page beyond the menu keys and the cursor's movements.
constexpr PageKey PAGE_KEYS[] = {
    {KEY_F5, SamplesPage::CMD_LOAD},      {KEY_F6, SamplesPage::CMD_ERASE},
    {KEY_DELETE, SamplesPage::CMD_ERASE}, {KEY_F7, SamplesPage::CMD_DOWNSAMPLE},
    {KEY_ENTER, SamplesPage::CMD_OPEN},   {KEY_SPACE, SamplesPage::CMD_TEST}};

// The right-hand column's buttons, columns 72-78.
constexpr PageButton PAGE_BUTTONS[] = {{3, SamplesPage::CMD_LOAD},
                                       {5, SamplesPage::CMD_ERASE},
                                       {7, SamplesPage::CMD_DOWNSAMPLE},
                                       {22, SamplesPage::CMD_TEST}};

// The table's cells that a click selects: first and last column, and the cursor column.
struct TableCell {
    int low, high;
    int32_t cursorColumn;
};
constexpr TableCell TABLE_CELLS[] = {{11, 22, 0}, {35, 38, 1}, {47, 50, 2}};

// A 6-digit field; values it cannot hold show as "bigger" rather than as wrong digits.
void printSixDigits(int column, int row, uint32_t value) {
    gotoXY(column, row);
    if (value >= SIX_DIGITS_END) {
        printText("bigger");
    } else {
        printNum6(value);
    }
}

void drawNameField(int row, const SampleSlot& slot) {
    printAt(NAME_COLUMN, row, "            ");
    printAt(NAME_COLUMN, row, slotInUse(slot) ? slot.name : "-.-");
}

void drawSignedField(int column, int row, const SampleSlot& slot, int8_t value) {
    if (slotInUse(slot)) {
        gotoXY(column, row);
        printSigned3(value);
    } else {
        printAt(column, row, "    ");
    }
}

// One step of a value towards its limit, with a single store the sequencer may read at once.
void stepValue(int8_t& value, int step, int8_t limit) {
    if (step > 0 && value < limit) value = static_cast<int8_t>(value + 1);
    if (step < 0 && value > -limit) value = static_cast<int8_t>(value - 1);
}

}  // namespace

PageCode SamplesPage::run() {
    drawHeader();
    int code;
    do {
        drawTable();
        code = takePageInput(*this);
        switch (code) {
            case CMD_TEST:
                testSample();
                code = CMD_NONE;
                break;
            case CMD_OPEN:
            case CMD_LOAD:
                loadSample();
                // The loading page used the whole screen.
                drawHeader();
                code = CMD_NONE;
                break;
            case CMD_ERASE:
                eraseSample();
                code = CMD_NONE;
                break;
            case CMD_DOWNSAMPLE:
                downsampleSample();
                code = CMD_NONE;
                break;
        }
    } while (code == CMD_NONE);
    // A test may go on sounding on the Sequence page; everywhere else it stops.
    if (code != PAGE_SEQUENCE) stopPlayback();
    return code;
}

void SamplesPage::drawTable() {
    for (int32_t i = 0; i < TABLE_ROWS; ++i) {
        const int row = TABLE_FIRST_ROW + i;
        const SampleSlot& slot = song.sampleTable[windowTop + i];
        const bool used = slotInUse(slot);
        setColor(2, 1);
        gotoXY(5, row);
        printNum3(static_cast<unsigned>(windowTop + i));
        setColor(14, 1);
        drawNameField(row, slot);
        if (used) {
            printSixDigits(LENGTH_COLUMN, row, slot.length);
            printSixDigits(RATE_COLUMN, row, slot.rate);
        } else {
            printAt(LENGTH_COLUMN, row, "      ");
            printAt(RATE_COLUMN, row, "      ");
        }
        drawSignedField(TRANSPOSE_COLUMN, row, slot, slot.transpose);
        drawSignedField(FINETUNE_COLUMN, row, slot, slot.finetune);
    }
    const int row = TABLE_FIRST_ROW + cursorRow;
    const SampleSlot& slot = song.sampleTable[currentSlot()];
    setColor(0, 7);
    if (cursorColumn == 0) drawNameField(row, slot);
    if (cursorColumn == 1) drawSignedField(TRANSPOSE_COLUMN, row, slot, slot.transpose);
    if (cursorColumn == 2) drawSignedField(FINETUNE_COLUMN, row, slot, slot.finetune);
}

int SamplesPage::handleInput() {
    for (;;) {
        Click click;
        if (waitKeyOrClick(click)) return handleKey(readKeyCode());
        const int code = handleClick(click);
        if (code >= 0) return code;
    }
}

int SamplesPage::handleKey(KeyCode key) {
    for (const PageKey& pageKey : PAGE_KEYS)
        if (key == pageKey.key) return pageKey.command;
    SampleSlot& slot = song.sampleTable[currentSlot()];
    switch (key) {
        case KEY_ESC:
            stopPlayback();
            break;
        case '+':
        case '-': {
            const int step = key == '+' ? 1 : -1;
            if (cursorColumn == 1) stepValue(slot.transpose, step, TRANSPOSE_MAX);
            if (cursorColumn == 2) stepValue(slot.finetune, step, FINETUNE_MAX);
            break;
        }
        case KEY_LEFT:
            if (cursorColumn > 0) --cursorColumn;
            break;
        case KEY_RIGHT:
            if (cursorColumn < 2) ++cursorColumn;
            break;
        case KEY_TAB:
            if (cursorColumn < 2) {
                ++cursorColumn;
            } else if (currentSlot() < LAST_SLOT) {
                cursorColumn = 0;
                moveDown();
            }
            break;
        case KEY_UP:
            stepCursorUp(cursorRow, windowTop);
            break;
        case KEY_DOWN:
            moveDown();
            break;
        case KEY_PAGE_UP:
            windowTop -= TABLE_ROWS;
            if (windowTop < 0) windowTop = cursorRow = 0;
            break;
        case KEY_PAGE_DOWN:
            windowTop += TABLE_ROWS;
            if (windowTop > LAST_SLOT + 1 - TABLE_ROWS) {
                windowTop = LAST_SLOT + 1 - TABLE_ROWS;
                cursorRow = TABLE_ROWS - 1;
            }
            break;
        case KEY_HOME:
            windowTop = cursorRow = 0;
            break;
        case KEY_END:
            windowTop = LAST_SLOT + 1 - TABLE_ROWS;
            cursorRow = TABLE_ROWS - 1;
            break;
        default:
            return menuKeyCommand(key, PAGE_SAMPLES);
    }
    return CMD_NONE;
}

void SamplesPage::moveDown() {
    stepCursorDown(cursorRow, windowTop, TABLE_ROWS, LAST_SLOT + 1);
}

// The result of a click, or -1 when it hits nothing and the wait goes on.
int SamplesPage::handleClick(const Click& click) {
    const int code = menuClickCommand(click, PAGE_SAMPLES);
    if (code != CMD_NONE) return code;
    if (const PageButton* button = hitButton(click, PAGE_BUTTONS)) return button->command;
    for (int32_t row = 0; row < TABLE_ROWS; ++row)
        for (const TableCell& cell : TABLE_CELLS)
            if (click.hits(TABLE_FIRST_ROW + row, cell.low, cell.high)) {
                cursorColumn = cell.cursorColumn;
                cursorRow = row;
                return CMD_NONE;
            }
    return -1;
}

void SamplesPage::testSample() {
    if (!slotInUse(song.sampleTable[currentSlot()])) return;
    stopPlayback();
    playNote(0, NOTE_BASE, 127, currentSlot());
}

void SamplesPage::loadSample() {
    if (cursorColumn != 0 || slotInUse(song.sampleTable[currentSlot()])) return;
    stopPlayback();
    loader.run(currentSlot());
}

void SamplesPage::eraseSample() {
    const int32_t s = currentSlot();
    SampleSlot& slot = song.sampleTable[s];
    if (cursorColumn != 0 || !slotInUse(slot)) return;
    if (!askYesNo(slot.name, "", "Do you really want to erase this", "sample?")) return;
    stopPlayback();
    detachSample(s);
    notifySamplesChanged();
    freeSampleBlock(song.sampleBlocks[s]);
    song.sampleBlocks[s] = nullptr;
    clearSampleSlot(slot);
    slot.rate = 0;
}

void SamplesPage::downsampleSample() {
    const int32_t s = currentSlot();
    SampleSlot& slot = song.sampleTable[s];
    if (cursorColumn != 0 || !slotInUse(slot) || slot.rate < DOWNSAMPLE_MIN_RATE) return;
    if (!askYesNo(slot.name, "", "Do you really want to downsample", "this sample?")) return;
    SampleBlock* old = song.sampleBlocks[s];
    SampleBlock* halved = allocateSampleBlock(slot.length / 2);
    if (halved == nullptr) {
        showMessage("Downsample impossible", "", "Error while processing!!!", "Low on memory!!!");
        return;
    }
    stopPlayback();
    detachSample(s);
    const uint32_t length = averagePairs(old->data(), slot.length);
    slot.rate /= 2;
    slot.length = length;
    if (slot.loopStart != -1) slot.loopStart /= 2;
    std::memcpy(halved, old, sizeof(SampleBlock) + length);
    halved->length /= 2;
    halved->loopStart /= 2;
    freeSampleBlock(old);
    song.sampleBlocks[s] = halved;
    attachSample(s, halved);
    notifySamplesChanged();
}

void SamplesPage::drawHeader() {
    setColor(15, 1);
    drawMenuFrame();
    drawMenuUnderline();
    drawFrameRow(3, ' ', {{0, LINE_V}, {71, LINE_V}, {79, LINE_V}});
    drawTableRule(4, LINE_V_RIGHT, LINE_H_DOWN, LINE_CROSS, LINE_V_LEFT);
    drawTableRow(5, {{2, "SAMPLE"},
                     {11, "NAME"},
                     {26, "LENGTH"},
                     {35, "TRANSPOSE"},
                     {47, "FINETUNE"},
                     {58, "Hz"}});
    // The heading rule stops at the empty column 66-70, which has no heading.
    drawTableRule(6, LINE_V_RIGHT, LINE_CROSS, LINE_V_RIGHT, LINE_V_LEFT);
    const char headingEnd[] = {static_cast<char>(LINE_V_LEFT), ' ', ' ', ' ', ' ', ' ', 0};
    gotoXY(65, 6);
    printText(headingEnd);
    for (int row = 7; row <= 22; ++row) drawTableRow(row, {});
    drawButtonRule(8);
    drawButtonRule(21);
    drawTableRule(23, LINE_UP_RIGHT, LINE_H_UP, LINE_H_UP, LINE_UP_LEFT);
    drawKeyLine("  F5 = LOAD  |  F6 = ERASE  |  F7 = DOWNSAMPLE  |  SPACE = TEST                 ");
    drawMenuBar(PAGE_SAMPLES);
    setColor(7, 1);
    drawButtons({{22, "  TEST "}, {3, "  LOAD "}, {5, " ERASE "}, {7, " DNSMP "}});
}

void SamplesPage::showHelp() {
    showHelpBox({"SAMPLES help",
                 {"F1 = File           F5 = LOAD", "F2 = Song           F6 = ERASE",
                  "F3 = Sequence       F7 = DNSMP", "F4 = Samples        ESC= stop sound", "",
                  "SPACE = TEST", "+/- to adjust"},
                 20,
                 6,
                 40,
                 13,
                 35,
                 17});
}

}  // namespace tb
