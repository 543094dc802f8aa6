/*
 * Runs the Sequence page's screen and input, while the editing of Cells and blocks is only called
 * from here. run draws the page once, then loops: grid, play marker, wait, command. handleInput
 * hands the wait a set of callbacks, and a command they return travels back to run's switch, where
 * a page code ends the loop. The callbacks and run share cursorRow, windowTop and shownPlayStep,
 * so the play marker has to come off the screen before the window moves. The grid is drawn after
 * the template and the header, because its values lie on top of theirs.
 */
#include "sequence/sequence_page.h"

#include <span>

#include "menu/history_keys.h"
#include "menu/menu_bar.h"
#include "sequence/page_text.h"
#include "sequence/sequence_layout.h"
#include "sound/sequencer.h"
#include "tui/click.h"
#include "tui/colours.h"
#include "tui/cp437.h"
#include "tui/dialogs.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

namespace {

// A row across the table's lines: the first, the inner and the last line's glyphs given.
void drawLinesRow(int row, uint8_t fill, uint8_t left, uint8_t middle, uint8_t right,
                  std::span<const FrameText> texts) {
    // With four tracks there are seven marks, at columns 0, 7, 23, 39, 55, 71 and 79: index 0
    // takes the left glyph, index 6 the right one, the five between them the middle one.
    FrameMark marks[GRID_LINE_COUNT];
    for (int i = 0; i < GRID_LINE_COUNT; ++i)
        marks[i] = {GRID_LINES[i], i == 0 ? left : i == GRID_LINE_COUNT - 1 ? right : middle};
    drawFrameRow(row, fill, marks, texts);
}

// The rules between the table's sections: rows 4, 6 and the bottom share their columns.
void drawRule(int row, uint8_t left, uint8_t middle, uint8_t right) {
    drawLinesRow(row, LINE_H, left, middle, right, {});
}

void drawGridRow(int row, std::initializer_list<FrameText> texts) {
    drawLinesRow(row, ' ', LINE_V, LINE_V, LINE_V, std::span(texts.begin(), texts.size()));
}

// Row 3's texts and row 5's headings, beside the STEP column's and the right-hand column's.
void drawTrackRow(int row, const char* stepText, const char* buttonText, bool headings) {
    const char* labels[TRACK_COUNT] = {"Track 1 ON", "Track 2 ON", "Track 3 ON", "Track 4 ON"};
    // One text for the STEP column, one per track, one for the right-hand column: index 0, then 1
    // + t, then TRACK_COUNT + 1.
    FrameText texts[TRACK_COUNT + 2];
    texts[0] = {2, stepText};
    for (int t = 0; t < TRACK_COUNT; ++t)
        texts[1 + t] = headings ? FrameText{TRACK_COLUMNS[t].note, "NOTE VEL SMP"}
                                : FrameText{TRACK_COLUMNS[t].label, labels[t]};
    texts[TRACK_COUNT + 1] = {BUTTON_LOW, buttonText};
    drawLinesRow(row, ' ', LINE_V, LINE_V, LINE_V, texts);
}

}  // namespace

// The rows must agree with the labels in drawHeader. Row 3 appears twice, for SEQ on the right and
// for EXIT in columns 1 to 6; PAGE_EXIT is no command of the page, so it reaches run's default
// case and leaves.
const PageButton SequencePage::BUTTONS[] = {
    {22, CMD_PLAY_STOP},        {3, CMD_CHOOSE_SEQUENCE}, {5, CMD_TEMPO},
    {15, CMD_DEFAULT_VELOCITY}, {16, CMD_DEFAULT_SAMPLE}, {17, CMD_DEFAULT_OCTAVE},
    {3, PAGE_EXIT, 1, 6},  // the EXIT cell
};

PageCode SequencePage::run() {
    chord.open = false;
    // Comes before drawPage, so that the button reads PLAY. A Sequence left playing during a visit
    // to the Samples page ends here when this page runs again.
    stopPlay();
    drawPage();
    showHistoryChange(*this, PAGE_SEQUENCE);
    for (;;) {
        drawGrid();
        drawPlayMarker();
        mouseShow();
        const int r = handleInput();
        // Before the switch, since a command may change windowTop, and drawGrid does not write to
        // the marker's columns: a marker left there would stay on the wrong row.
        erasePlayMarker();
        mouseHide();
        switch (r) {
            case CMD_NONE:
                break;
            case CMD_HELP:
                showHelp();
                break;
            case CMD_EDIT_CELL:
                // A click has only moved the cursor so far; this shows the highlight in its new
                // place before the editing starts.
                drawGrid();
                editCell();
                break;
            case CMD_PLAY_STOP:
                if (sequencePlaying == 1) {
                    stopPlay();
                } else {
                    startPlay();
                }
                drawHeader();
                break;
            case CMD_CHOOSE_SEQUENCE:
                chooseSequence();
                break;
            case CMD_TEMPO:
                askTempo();
                break;
            case CMD_MARK:
                markBlock();
                break;
            case CMD_DEFAULT_VELOCITY:
                askDefaultVelocity();
                break;
            case CMD_DEFAULT_SAMPLE:
                askDefaultSample();
                break;
            case CMD_DEFAULT_OCTAVE:
                askDefaultOctave();
                break;
            default:
                // A page code. The Sequence plays on while the user visits the Samples page.
                if (sequencePlaying && r != PAGE_SAMPLES) stopPlay();
                followPlay = 0;
                return r;
        }
    }
}

int SequencePage::handleInput() {
    return waitPageInput({.menuPage = PAGE_SEQUENCE,
                          .keyRead = KeyRead::PianoKeyCode,
                          .poll =
                              [this] {
                                  followPlayPosition();
                                  return INPUT_MISSED;
                              },
                          .key =
                              [this](KeyCode key) {
                                  // A key ends the chord: notes after it are the next entry.
                                  chord.open = false;
                                  // run erases only after the key has done its work, when
                                  // windowTop may already be another.
                                  erasePlayMarker();
                                  return keyCommand(key);
                              },
                          .buttons = BUTTONS,
                          .click =
                              [this](const Click& click) {
                                  // The chord holds the track and Step it began on; a click may
                                  // move the cursor, so the next note has to start a new chord
                                  // there.
                                  chord.open = false;
                                  return clickCommand(click);
                              },
                          .showPlace =
                              [this](const EditPlace& shown) {
                                  // Off the screen before the window may scroll.
                                  erasePlayMarker();
                                  showPlace(shown);
                              },
                          .note =
                              [this](const NoteOn& key) {
                                  // playKey draws nothing itself; CMD_NONE takes control back to
                                  // run, whose next drawGrid shows the new notes.
                                  playKey(key);
                                  return CMD_NONE;
                              }});
}

void SequencePage::followPlayPosition() {
    const int32_t step = playerState.currentStep;
    if (step == shownPlayStep) return;
    // Needs the old shownPlayStep and the old windowTop, so it stands before both change.
    erasePlayMarker();
    // A stopped engine (-1) leaves the window where it is.
    if (followPlay == 1 && step >= 0 && step < STEP_COUNT) {
        windowTop = step;
        cursorRow = 0;
        // The window stops at 48, and from there the cursor moves down instead. Step 20 gives
        // windowTop 20 and cursorRow 0; Step 50 gives windowTop 48 and cursorRow 2. Either way
        // cursorStep() equals the playing position.
        if (step + GRID_ROWS - 1 >= STEP_COUNT - 1) {
            cursorRow = step - WINDOW_TOP_MAX;
            windowTop = WINDOW_TOP_MAX;
        }
        drawGrid();
    }
    drawPlayMarker();
}

// The grid's fields and the track labels; the grid shares no cell with the buttons, which the
// wait tests before these.
int SequencePage::clickCommand(const Click& click) {
    for (int row = GRID_TOP_ROW; row < GRID_TOP_ROW + GRID_ROWS; ++row) {
        // Indexed by the FIELD_ constants, so the order must stay note, velocity, sample. A click
        // on row 10, column 31 hits the second track's velocity: t = 1 and field = 1 give
        // cursorColumn 4, and cursorRow is 3.
        const uint8_t* columns[] = {noteColumn, velocityColumn, sampleColumn};
        for (int field = FIELD_NOTE; field <= FIELD_SAMPLE; ++field)
            for (int t = 0; t < TRACK_COUNT; ++t)
                if (click.hits(row, columns[field][t], columns[field][t] + 2)) {
                    cursorColumn = 3 * t + field;
                    cursorRow = row - GRID_TOP_ROW;
                    return CMD_EDIT_CELL;
                }
    }
    bool toggled = false;
    for (int t = 0; t < TRACK_COUNT; ++t)
        if (click.hits(3, TRACK_COLUMNS[t].clickLow, TRACK_COLUMNS[t].clickHigh)) {
            toggleTrack(t);
            toggled = true;
        }
    return toggled ? CMD_NONE : INPUT_MISSED;
}

void SequencePage::startPlay() {
    sequencePlaying = 1;
    startSequencePlayback(currentSequence);
}

// With followPlay at 0 and currentStep at -1, startChord writes keyboard notes at the cursor again
// instead of at the playing position.
void SequencePage::stopPlay() {
    stopPlayback();
    followPlay = 0;
    // As stopPlayback leaves it; the page does not wait for the engine to say so.
    playerState.currentStep = -1;
    sequencePlaying = 0;
}

bool SequencePage::stepUp() {
    return window().up();
}

bool SequencePage::stepDown() {
    return window().down();
}

// Drops stepDown's answer: where the cursor cannot go further down it stays, and the next entry
// falls on the same Step.
void SequencePage::moveDown() {
    stepDown();
}

EditPlace SequencePage::place() const {
    return {PAGE_SEQUENCE, currentSequence, cursorColumn, cursorRow, windowTop};
}

void SequencePage::showPlace(const EditPlace& shown) {
    cursorColumn = shown.cursorColumn;
    cursorRow = shown.cursorRow;
    windowTop = shown.windowTop;
    // changeSequence starts a playing Sequence afresh, so undoing within the Sequence already
    // shown must not call it.
    if (shown.sequence != currentSequence) changeSequence(shown.sequence);
}

// The place is read at the call, so record a change before moving the cursor away from it.
History::Change SequencePage::record(const char* what, std::initializer_list<Span> spans) {
    return songHistory.change(what, place(), spans);
}

// The number must already lie in 0 to SEQUENCE_COUNT - 1, as stepSequence makes sure. The cursor
// and the window stay where they are.
void SequencePage::changeSequence(int sequence) {
    currentSequence = static_cast<uint8_t>(sequence);
    if (sequencePlaying) startSequencePlayback(currentSequence);
}

// The remainder by 4 works because the sums are only 12, 13 and 14, and 12 is a multiple of 4. The
// 9 and the 4 both rest on four tracks of three fields.
void SequencePage::nextTrackField() {
    // Past track 4 to the same field of track 1: 9, 10, 11 give 0, 1, 2.
    cursorColumn = cursorColumn < 9 ? cursorColumn + 3 : (cursorColumn + 3) % 4;
}

void SequencePage::stepSequence(int step) {
    // Computed as int, so one below Sequence 0 is -1 and is refused, not wrapped to 255; a refused
    // step leaves the cursor alone too.
    const int sequence = currentSequence + step;
    if (sequence < 0 || sequence >= SEQUENCE_COUNT) return;
    changeSequence(sequence);
    cursorRow = windowTop = 0;
}

void SequencePage::drawPage() {
    setColor(ATTR_TEMPLATE);
    drawRule(23, LINE_UP_RIGHT, LINE_H_UP, LINE_UP_LEFT);
    drawGridRow(22, {{72, "  PLAY "}});
    for (int row = 21; row >= 7; --row) {
        if (row == 12 || row == 14 || row == 18 || row == 21) {
            // The whole row first: its fill of spaces would wipe out the button rule.
            drawGridRow(row, {});
            drawButtonRule(row);
        } else if (row == 13) {
            drawGridRow(row, {{72, "DEFAULT"}});
        } else if (row >= 15 && row <= 17) {
            drawGridRow(row, {{72, row == 15 ? "VEL" : row == 16 ? "SMP" : "OCT"}});
        } else {
            drawGridRow(row, {});
        }
    }
    drawRule(6, LINE_V_RIGHT, LINE_CROSS, LINE_V_LEFT);
    drawTrackRow(5, "STEP", "BPM", true);
    drawRule(4, LINE_V_RIGHT, LINE_CROSS, LINE_V_LEFT);
    drawTrackRow(3, "EXIT", "SEQ", false);
    // Leaves out the frame's own lines at 0 and 79, passing 7, 23, 39, 55 and 71.
    drawMenuUnderline(std::span(GRID_LINES).subspan(1, GRID_LINE_COUNT - 2));
    drawMenuFrame();
    drawKeyLine("  F5=SEQ | F6=BPM | F7=def VEL | F8=def SMP | F12=HELP");
    drawHeader();
    drawGrid();
}

void SequencePage::drawHeader() {
    drawMenuBar(PAGE_SEQUENCE);
    setColor(ATTR_MENU);
    // The padded labels also blank the values at column 76, so a drawGrid must follow, as it does
    // in drawPage and at the top of run's loop.
    drawButtons({{3, "SEQ    "},
                 {5, "BPM    "},
                 {15, "VEL    "},
                 {16, "SMP    "},
                 {17, "OCT    "},
                 {22, sequencePlaying == 1 ? "  STOP " : "  PLAY "}});
}

void SequencePage::drawGrid() {
    if (editMode == 1) {
        setColor(ATTR_VALUE);
        printAt(76, 24, "EDIT");
    } else {
        setColor(ATTR_KEY_LINE);
        printAt(76, 24, "    ");
    }
    setColor(ATTR_VALUE);
    printNumAt(76, 3, currentSequence);
    printNumAt(76, 5, song.header.tempo);
    printNumAt(76, 15, static_cast<unsigned>(defaultVelocity));
    printNumAt(76, 16, static_cast<unsigned>(defaultSample));
    printNumAt(76, 17, static_cast<unsigned>(octave));
    for (int t = 0; t < TRACK_COUNT; ++t)
        printAt(TRACK_COLUMNS[t].onOff, 3, trackOn[t] == 1 ? "ON " : "OFF");

    const Sequence& sequence = song.sequences[currentSequence];
    for (int i = 0; i < GRID_ROWS; ++i) {
        // windowTop may be at most WINDOW_TOP_MAX: 48 + 15 is 63, the last Step.
        const int s = windowTop + i;
        const int row = GRID_TOP_ROW + i;
        setColor(s % 4 == 0 ? ATTR_BEAT : ATTR_NUMBER);
        printNumAt(3, row, static_cast<unsigned>(s));
        for (int t = 0; t < TRACK_COUNT; ++t) {
            const Cell& cell = sequence.steps[s].cells[t];
            // Both ends belong to the block, and its colour wins over the empty one. With
            // markStart and markEnd at -1 no Step matches.
            if (t == markTrack && markStart <= s && s <= markEnd) {
                setColor(ATTR_MARKED);
            } else if (cell.note == NOTE_EMPTY) {
                setColor(ATTR_EMPTY_CELL);
            } else {
                setColor(ATTR_VALUE);
            }
            printAt(noteColumn[t], row, noteName[cell.note]);
            printNumAt(velocityColumn[t], row, cell.velocity);
            printNumAt(sampleColumn[t], row, cell.sample);
        }
    }

    // The cursor's field is printed a second time, over the marked or empty colour. cursorColumn 7
    // is track index 2 (7 / 3), field 1 (7 % 3), its velocity.
    const int t = cursorTrack();
    const Cell& cell = sequence.steps[cursorStep()].cells[t];
    const int row = GRID_TOP_ROW + cursorRow;
    setColor(ATTR_HIGHLIGHT);
    switch (cursorField()) {
        case FIELD_NOTE:
            printAt(noteColumn[t], row, noteName[cell.note]);
            break;
        case FIELD_VELOCITY:
            printNumAt(velocityColumn[t], row, cell.velocity);
            break;
        default:
            printNumAt(sampleColumn[t], row, cell.sample);
            break;
    }
}

namespace {

// The marker stands one column before each track's note.
void drawMarkerAt(int32_t step, int32_t windowTop, const char* glyph) {
    // Also drops the -1 of a stopped engine, as windowTop is never below 0. Step 50 in a window
    // from 48 lands on screen row 9.
    if (step < windowTop || step > windowTop + GRID_ROWS - 1) return;
    const int row = GRID_TOP_ROW + step - windowTop;
    for (const TrackColumns& track : TRACK_COLUMNS) printAt(track.marker, row, glyph);
}

}  // namespace

void SequencePage::drawPlayMarker() {
    // Keeps the Step actually drawn, for erasePlayMarker to find after currentStep has moved on,
    // and for followPlayPosition to see whether anything changed.
    shownPlayStep = playerState.currentStep;
    setColor(ATTR_VALUE);
    drawMarkerAt(shownPlayStep, windowTop, ">");
}

void SequencePage::erasePlayMarker() {
    setColor(ATTR_TEMPLATE);
    drawMarkerAt(shownPlayStep, windowTop, " ");
}

void SequencePage::showHelp() {
    // These are fixed texts, not taken from KEYS, so a key given another use has to be changed
    // here as well.
    showHelpBox(
        {"SEQUENCE help",
         {"F1 = File          F5 = choose SEQ    F9 = MARK/COPY",
          "F2 = Song          F6 = choose BPM    F10= Insert",
          "F3 = Sequence      F7 = default VEL   F11= toggle EDIT",
          "F4 = Samples       F8 = default SMP   F12= Help", "", "+/- to increase/decrease value",
          "CTRL+Pgup/Pgdn to change sequence", "INS/DEL to insert/delete entry",
          "CLEAR to clear current position", "'/' '*' to increase/decrease current OCTAVE",
          "SHIFT+1-4 to toggle track on/off", "ALT-X to exit program",
          "ALT-C to delete current sequence", "ALT-D to duplicate current sequence"},
         10,
         2,
         60,
         20,
         35,
         20,
         HelpKeyRead::Char});
}

}  // namespace tb
