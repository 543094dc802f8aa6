/*
 * Works on whole blocks and sequences for the Sequence page and runs the dialogs that set its
 * numbers. Marking fills copyBuffer, bufferLength and bufferValid from one track, and pasting
 * writes that buffer back from the cursor down. Before an edit, record is given the cells or the
 * field about to change, so it has to come before the first write. The number dialogs work on a
 * local copy, which is used only when the answer is 1.
 */
#include <cstring>

#include "sequence/page_text.h"
#include "sequence/sequence_page.h"
#include "sound/sequencer.h"
#include "tui/colours.h"
#include "tui/dialogs.h"
#include "tui/fields.h"
#include "tui/page_frame.h"
#include "tui/screen.h"

namespace tb {

// Runs its own key loop until F9, some other key or a mouse button ends it. Only F9 fills the
// buffer, so leaving in another way keeps the block copied earlier.
void SequencePage::markBlock() {
    drawKeyLine("  Marking: press up/down to mark and F9 to copy into buffer");
    markTrack = cursorTrack();
    markStart = markEnd = cursorStep();
    drawGrid();
    for (;;) {
        const KeyCode key = readKeyCode();
        if (key == KEY_UP) {
            // The block cannot grow above the Step where marking began.
            if (markEnd > markStart) {
                stepUp();
                --markEnd;
            }
        } else if (key == KEY_DOWN) {
            // markEnd grows only when stepDown reports a move, which keeps it on the cursor's
            // Step.
            if (stepDown()) ++markEnd;
        } else {
            if (key == KEY_F9) {
                bufferValid = 1;
                // Both ends count: a mark from Step 4 to Step 6 holds 3 cells, an unmoved one
                // holds 1.
                bufferLength = markEnd - markStart + 1;
                for (int i = 0; i < bufferLength; ++i)
                    copyBuffer[i] = cellAt(song, currentSequence, markStart + i, markTrack);
            }
            break;
        }
        drawGrid();
        if (mouseButtons() != 0) break;
    }
    markStart = markEnd = -1;
    drawPage();
}

void SequencePage::pasteBlock(bool ask) {
    if (bufferValid != 1) return;
    if (ask) {
        mouseHide();
        const int yes = askYesNo("Do you really want to copy data?", "",
                                 "Old values will be overwritten!!!", "");
        mouseShow();
        if (yes != 1) return;
    }
    const int t = cursorTrack();
    auto change =
        record("paste", {trackCells(song, currentSequence, cursorStep(), t, bufferLength)});
    for (int i = 0; i < bufferLength; ++i) {
        const int d = cursorStep() + i;
        // A block longer than the rest of the sequence is cut off: with the cursor on STEP_COUNT -
        // 2 and five cells held, two are written.
        if (d >= STEP_COUNT) break;
        Cell& cell = cellAt(song, currentSequence, d, t);
        cell.note = copyBuffer[i].note;
        cell.velocity = copyBuffer[i].velocity;
        cell.sample = copyBuffer[i].sample;
    }
}

void SequencePage::duplicateSequence() {
    copyScreenPage(0, 1);
    drawBox(20, 10, 40, 6);
    setColor(ATTR_DIALOG);
    printAt(22, 11, "Please enter destination for");
    printAt(22, 12, "duplicating current sequence!");
    printAt(22, 14, "SEQ:     (0-127)");
    uint8_t destination = 0;
    // Naming the current sequence as the destination changes nothing and records nothing.
    if (rangedByteField(27, 14, destination, 0, SEQUENCE_COUNT - 1, RangeEsc::OnlyInRange) == 1 &&
        destination != currentSequence) {
        auto change = record("duplicate", {wholeSequence(song, destination)});
        song.sequences[destination] = song.sequences[currentSequence];
    }
    copyScreenPage(1, 0);
}

void SequencePage::deleteSequence() {
    mouseHide();
    if (askYesNo("", "Do you really want to delete this", "sequence?", "") == 1) {
        auto change = record("delete sequence", {wholeSequence(song, currentSequence)});
        // Clears the sequence's whole memory, not just the three bytes per cell that pasting
        // writes.
        std::memset(&song.sequences[currentSequence], 0, sizeof(Sequence));
        cursorRow = windowTop = 0;
    }
    mouseShow();
}

void SequencePage::chooseSequence() {
    uint8_t value = currentSequence;
    if (askNumber("Please choose a sequence.", "SEQUENCE:     (0-127)", 32, value, 0,
                  SEQUENCE_COUNT - 1, RangeEsc::OnlyInRange) == 1) {
        windowTop = 0;
        changeSequence(value);
    }
}

void SequencePage::askTempo() {
    uint8_t value = song.header.tempo;
    if (askNumber("Please enter new BPM!", "BPM:     (1-255)", 27, value, 1, 255,
                  RangeEsc::OnlyInRange) == 1) {
        auto change = record("tempo", {field(song.header.tempo)});
        song.header.tempo = value;
        // The header holds the song's tempo; the sequencer is told separately, so both lines are
        // needed.
        setTempo(value);
    }
}

void SequencePage::askDefaultVelocity() {
    uint8_t value = static_cast<uint8_t>(defaultVelocity);
    if (askNumber("Please enter new default VELOCITY!", "VEL:     (0-127)", 27, value, 0, 127,
                  RangeEsc::OnlyInRange) == 1) {
        auto change = record("default velocity", {field(defaultVelocity)});
        defaultVelocity = value;
    }
}

void SequencePage::askDefaultSample() {
    uint8_t value = static_cast<uint8_t>(defaultSample);
    if (askNumber("Please enter new default SAMPLE!", "SMP:     (0-127)", 27, value, 0, 127,
                  RangeEsc::OnlyInRange) == 1) {
        auto change = record("default sample", {field(defaultSample)});
        defaultSample = value;
    }
}

void SequencePage::askDefaultOctave() {
    uint8_t value = static_cast<uint8_t>(octave);
    if (askNumber("Please enter new default OCTAVE!", "OCT:     (0-6)", 27, value, 0, OCTAVE_MAX,
                  RangeEsc::OnlyInRange) == 1) {
        auto change = record("octave", {field(octave)});
        octave = value;
    }
}

}  // namespace tb
