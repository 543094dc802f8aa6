#include "samples/samples_page.h"

#include <cstring>
#include <iterator>
#include <span>

#include "menu/history_keys.h"
#include "menu/menu_bar.h"
#include "menu/page_input.h"
#include "samples/pcm_convert.h"
#include "samples/sample_reader.h"
#include "song/song.h"
#include "sound/pitch.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tui/click.h"
#include "tui/colours.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

namespace {

// The note that plays a sample two octaves above its own rate, and the TRANSPOSE that brings it
// back there.
constexpr int NOTE_C3 = NOTE_BASE + 24;
constexpr int8_t TRANSPOSE_TWO_OCTAVES_DOWN = -24;

// The sample table's columns from left to right: the line before each, its heading two columns
// on, and the field it shows in every row. The last has neither heading nor field; after it come
// the right-hand column's line and the frame.
struct TableColumn {
    int line;
    const char* heading;
    int field;
    int width;
};

enum { COLUMN_SLOT, COLUMN_NAME, COLUMN_LENGTH, COLUMN_TRANSPOSE, COLUMN_FINETUNE, COLUMN_RATE };

constexpr TableColumn TABLE_COLUMNS[] = {
    {0, "SAMPLE", 5, 3},     {9, "NAME", 11, 12}, {24, "LENGTH", 26, 6}, {33, "TRANSPOSE", 35, 4},
    {45, "FINETUNE", 47, 4}, {56, "Hz", 58, 6},   {65, nullptr, 0, 0},
};
constexpr int COLUMN_COUNT = static_cast<int>(std::size(TABLE_COLUMNS));
constexpr int SPARE_COLUMN_LINE = TABLE_COLUMNS[COLUMN_COUNT - 1].line;

// A row across the table's lines, the right-hand column's and the frame's.
void drawLinesRow(int row, uint8_t fill, uint8_t left, uint8_t inner, uint8_t buttons,
                  uint8_t right, std::span<const FrameText> texts) {
    FrameMark marks[COLUMN_COUNT + 2];
    for (int i = 0; i < COLUMN_COUNT; ++i)
        marks[i] = {TABLE_COLUMNS[i].line, i == 0 ? left : inner};
    marks[COLUMN_COUNT] = {BUTTON_LOW - 1, buttons};
    marks[COLUMN_COUNT + 1] = {79, right};
    drawFrameRow(row, fill, marks, texts);
}

void drawTableRow(int row) {
    drawLinesRow(row, ' ', LINE_V, LINE_V, LINE_V, LINE_V, {});
}

void drawTableRule(int row, uint8_t left, uint8_t inner, uint8_t buttons, uint8_t right) {
    drawLinesRow(row, LINE_H, left, inner, buttons, right, {});
}

void drawHeadings(int row) {
    FrameText texts[COLUMN_COUNT];
    int count = 0;
    for (const TableColumn& column : TABLE_COLUMNS)
        if (column.heading != nullptr) texts[count++] = {column.line + 2, column.heading};
    drawLinesRow(row, ' ', LINE_V, LINE_V, LINE_V, LINE_V,
                 std::span(texts, static_cast<size_t>(count)));
}

constexpr int8_t TRANSPOSE_MAX = 64;
constexpr int8_t FINETUNE_MAX = 100;
// Below this rate a sample is not halved any more.
constexpr uint32_t DOWNSAMPLE_MIN_RATE = 11025;
// Fields of 6 digits show larger values as this word.
constexpr uint32_t SIX_DIGITS_END = 1000000;

constexpr int SLOT_COLUMN = TABLE_COLUMNS[COLUMN_SLOT].field;
constexpr int NAME_COLUMN = TABLE_COLUMNS[COLUMN_NAME].field;
constexpr int LENGTH_COLUMN = TABLE_COLUMNS[COLUMN_LENGTH].field;
constexpr int TRANSPOSE_COLUMN = TABLE_COLUMNS[COLUMN_TRANSPOSE].field;
constexpr int FINETUNE_COLUMN = TABLE_COLUMNS[COLUMN_FINETUNE].field;
constexpr int RATE_COLUMN = TABLE_COLUMNS[COLUMN_RATE].field;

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
constexpr TableCell tableCell(int column, int32_t cursorColumn) {
    return {TABLE_COLUMNS[column].field,
            TABLE_COLUMNS[column].field + TABLE_COLUMNS[column].width - 1, cursorColumn};
}
constexpr TableCell TABLE_CELLS[] = {tableCell(COLUMN_NAME, 0), tableCell(COLUMN_TRANSPOSE, 1),
                                     tableCell(COLUMN_FINETUNE, 2)};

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
    showHistoryChange(*this, PAGE_SAMPLES);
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
        setColor(ATTR_NUMBER);
        gotoXY(SLOT_COLUMN, row);
        printNum3(static_cast<unsigned>(windowTop + i));
        setColor(ATTR_VALUE);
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
    setColor(ATTR_HIGHLIGHT);
    if (cursorColumn == 0) drawNameField(row, slot);
    if (cursorColumn == 1) drawSignedField(TRANSPOSE_COLUMN, row, slot, slot.transpose);
    if (cursorColumn == 2) drawSignedField(FINETUNE_COLUMN, row, slot, slot.finetune);
}

// The page's keys beyond the menu keys; any other key does nothing.
const PageKey<SamplesPage> SamplesPage::KEYS[] = {
    {KEY_F5, CMD_LOAD},
    {KEY_F6, CMD_ERASE},
    {KEY_DELETE, CMD_ERASE},
    {KEY_F7, CMD_DOWNSAMPLE},
    {KEY_ENTER, CMD_OPEN},
    {KEY_SPACE, CMD_TEST},
    {KEY_ESC, CMD_NONE, [](SamplesPage&) { stopPlayback(); }},
    {'+', CMD_NONE, [](SamplesPage& page) { page.stepField(1); }},
    {'-', CMD_NONE, [](SamplesPage& page) { page.stepField(-1); }},
    {KEY_LEFT, CMD_NONE,
     [](SamplesPage& page) {
         if (page.cursorColumn > 0) --page.cursorColumn;
     }},
    {KEY_RIGHT, CMD_NONE,
     [](SamplesPage& page) {
         if (page.cursorColumn < 2) ++page.cursorColumn;
     }},
    {KEY_TAB, CMD_NONE, [](SamplesPage& page) { page.nextField(); }},
    {KEY_UP, CMD_NONE, [](SamplesPage& page) { page.window().up(); }},
    {KEY_DOWN, CMD_NONE, [](SamplesPage& page) { page.moveDown(); }},
    {KEY_PAGE_UP, CMD_NONE,
     [](SamplesPage& page) { page.window().pageUp(ShortPage::ToEndAndCursor); }},
    {KEY_PAGE_DOWN, CMD_NONE,
     [](SamplesPage& page) {
         ListWindow window = page.window();
         window.pageDown(ShortPage::ToEndAndCursor, window.lastTop());
     }},
    {KEY_HOME, CMD_NONE, [](SamplesPage& page) { page.window().home(); }},
    {KEY_END, CMD_NONE, [](SamplesPage& page) { page.window().end(); }},
};

int SamplesPage::handleInput() {
    return waitPageInput({.menuPage = PAGE_SAMPLES,
                          .key =
                              [this](KeyCode key) {
                                  return pageKeyCommand<SamplesPage>(*this, KEYS, key, CMD_NONE);
                              },
                          .buttons = PAGE_BUTTONS,
                          .click = [this](const Click& click) { return handleClick(click); },
                          .showPlace = [this](const EditPlace& shown) { showPlace(shown); },
                          .note =
                              [this](const NoteOn& key) {
                                  playKey(key);
                                  return CMD_NONE;
                              }});
}

void SamplesPage::stepField(int step) {
    SampleSlot& slot = song.sampleTable[currentSlot()];
    if (cursorColumn == 1) {
        auto change = songHistory.change("transpose", place(), {field(slot.transpose)});
        stepValue(slot.transpose, step, TRANSPOSE_MAX);
    }
    if (cursorColumn == 2) {
        auto change = songHistory.change("finetune", place(), {field(slot.finetune)});
        stepValue(slot.finetune, step, FINETUNE_MAX);
    }
}

void SamplesPage::nextField() {
    if (cursorColumn < 2) {
        ++cursorColumn;
    } else if (currentSlot() < LAST_SLOT) {
        cursorColumn = 0;
        moveDown();
    }
}

void SamplesPage::moveDown() {
    window().down();
}

// A click on a table cell moves the cursor there; the menu cells and the buttons come first.
int SamplesPage::handleClick(const Click& click) {
    for (int32_t row = 0; row < TABLE_ROWS; ++row)
        for (const TableCell& cell : TABLE_CELLS)
            if (click.hits(TABLE_FIRST_ROW + row, cell.low, cell.high)) {
                cursorColumn = cell.cursorColumn;
                cursorRow = row;
                return CMD_NONE;
            }
    return INPUT_MISSED;
}

void SamplesPage::testSample() {
    if (!slotInUse(song.sampleTable[currentSlot()])) return;
    stopPlayback();
    playNote(0, NOTE_BASE, 127, currentSlot());
}

void SamplesPage::playKey(const NoteOn& key) {
    const int note = cellNoteOfMidi(key.note);
    if (note < 0 || !slotInUse(song.sampleTable[currentSlot()])) return;
    const bool inChord =
        chordVoices_ > 0 && key.arrival >= chordStart_ && key.arrival - chordStart_ <= CHORD_WINDOW;
    if (inChord && chordVoices_ == TRACK_COUNT) return;
    if (!inChord) {
        // As TEST: whatever sounded stops first.
        stopPlayback();
        chordStart_ = key.arrival;
        chordVoices_ = 0;
    }
    playNote(chordVoices_++, static_cast<uint8_t>(note), key.velocity,
             static_cast<uint8_t>(currentSlot()));
}

void SamplesPage::loadSample() {
    if (cursorColumn != 0 || slotInUse(song.sampleTable[currentSlot()])) return;
    stopPlayback();
    // The loading page's test sample lives in the preview slot, which is no part of the song.
    auto change = songHistory.sampleChange("load", place(), currentSlot());
    loader.run(currentSlot());
    SampleSlot& slot = song.sampleTable[currentSlot()];
    // C-1 plays a sample at its own rate, so one recorded at 16384 Hz or more sounds the same
    // on every note from C-3 up, where the card's rate ends. Two octaves down bring C-3 to the
    // rate it was recorded at; the user decides once, right after the import.
    if (!slotInUse(slot) || computePitch(slot.rate, pitchOffset(NOTE_C3, 0, 0)) < PITCH_MAX) return;
    if (askYesNo(slot.name, "", "C-3 would pass the card's 65535 Hz.", "Set TRANSPOSE to -24?"))
        slot.transpose = TRANSPOSE_TWO_OCTAVES_DOWN;
}

EditPlace SamplesPage::place() const {
    return {PAGE_SAMPLES, 0, cursorColumn, cursorRow, windowTop};
}

void SamplesPage::showPlace(const EditPlace& shown) {
    cursorColumn = shown.cursorColumn;
    cursorRow = shown.cursorRow;
    windowTop = shown.windowTop;
}

void SamplesPage::eraseSample() {
    const int32_t s = currentSlot();
    SampleSlot& slot = song.sampleTable[s];
    if (cursorColumn != 0 || !slotInUse(slot)) return;
    if (!askYesNo(slot.name, "", "Do you really want to erase this", "sample?")) return;
    auto change = songHistory.sampleChange("erase", place(), s);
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
    auto change = songHistory.sampleChange("downsample", place(), s);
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
    setColor(ATTR_TEMPLATE);
    drawMenuFrame();
    drawMenuUnderline();
    drawFrameRow(3, ' ', {{0, LINE_V}, {71, LINE_V}, {79, LINE_V}});
    drawTableRule(4, LINE_V_RIGHT, LINE_H_DOWN, LINE_CROSS, LINE_V_LEFT);
    drawHeadings(5);
    // The heading rule stops at the empty column 66-70, which has no heading.
    drawTableRule(6, LINE_V_RIGHT, LINE_CROSS, LINE_V_RIGHT, LINE_V_LEFT);
    const char headingEnd[] = {static_cast<char>(LINE_V_LEFT), ' ', ' ', ' ', ' ', ' ', 0};
    gotoXY(SPARE_COLUMN_LINE, 6);
    printText(headingEnd);
    for (int row = 7; row <= 22; ++row) drawTableRow(row);
    drawButtonRule(8);
    drawButtonRule(21);
    drawTableRule(23, LINE_UP_RIGHT, LINE_H_UP, LINE_H_UP, LINE_UP_LEFT);
    drawKeyLine("  F5 = LOAD  |  F6 = ERASE  |  F7 = DOWNSAMPLE  |  SPACE = TEST                 ");
    drawMenuBar(PAGE_SAMPLES);
    setColor(ATTR_MENU);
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
