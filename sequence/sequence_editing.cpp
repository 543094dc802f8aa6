/*
 * Turns keys on the Sequence page into cursor moves, cell edits and playback control. keyCommand
 * tries the KEYS table first; a character key found there goes no further, and the rest reach
 * enterNote or enterNumber, depending on the field under the cursor. Some entries only return a
 * command code for the caller to carry out. Edits act on the cell at the cursor or on its track
 * from there down, and call record before the first write, while the old values are still in
 * place.
 */
#include <algorithm>
#include <cctype>
#include <cstring>

#include "menu/menu_bar.h"
#include "sequence/page_text.h"
#include "sequence/sequence_page.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tui/colours.h"
#include "tui/dialogs.h"
#include "tui/fields.h"
#include "tui/screen.h"

namespace tb {

namespace {

// Shift+1 to Shift+4 on a German keyboard; the section sign is 0x15 in code page 437.
constexpr KeyCode TRACK_KEYS[TRACK_COUNT] = {0x0021, 0x0022, 0x0015, 0x0024};
constexpr KeyCode KEY_OCTAVE_UP = '*';
constexpr KeyCode KEY_OCTAVE_DOWN = '/';
constexpr KeyCode KEY_FOLLOW = ':';

// The cell's fourth byte is left alone here too, so an emptied cell need not be all zero.
void clearCell(Cell& cell) {
    cell.note = NOTE_EMPTY;
    cell.velocity = 0;
    cell.sample = 0;
}

// Only the three bytes the editor owns move; the fourth stays with its Step.
void moveCell(Cell& to, const Cell& from) {
    to.note = from.note;
    to.velocity = from.velocity;
    to.sample = from.sample;
}

}  // namespace

// Maps a character to its semitone above the current octave's C, with NO_NOTE_KEY for characters
// that play nothing. The two strings follow the rows of a German keyboard, where y and z are
// swapped. The lower row gives 0 (y) to 12 (comma).
std::array<uint8_t, 256> makeNoteKeyTable() {
    std::array<uint8_t, 256> table;
    table.fill(NO_NOTE_KEY);
    const char lower[] = "ysxdcvgbhnjm,";
    for (int i = 0; lower[i] != 0; ++i)
        table[static_cast<uint8_t>(lower[i])] = static_cast<uint8_t>(i);
    // The upper row starts an octave higher, at 12 for q, so q and the comma play the same note.
    // The last key, 0x81, is the u umlaut of code page 437 and gives 29; the cast to uint8_t keeps
    // its index from going negative where char is signed.
    const char upper[] = "q2w3er5t6z7ui9o0p\x81";
    for (int i = 0; upper[i] != 0; ++i)
        table[static_cast<uint8_t>(upper[i])] = static_cast<uint8_t>(12 + i);
    return table;
}

// Worked out from the cursor on each call: a reference taken earlier still means the old cell
// after the cursor has moved.
Cell& SequencePage::cursorCell() {
    return cellAt(song, currentSequence, cursorStep(), cursorTrack());
}

// The page's keys; the menu keys come before them and the note keys after.
const PageKey<SequencePage> SequencePage::KEYS[] = {
    {KEY_UP, CMD_NONE, [](SequencePage& page) { page.stepUp(); }},
    {KEY_DOWN, CMD_NONE, [](SequencePage& page) { page.stepDown(); }},
    {KEY_LEFT, CMD_NONE,
     [](SequencePage& page) {
         if (page.cursorColumn > 0) --page.cursorColumn;
     }},
    {KEY_RIGHT, CMD_NONE,
     [](SequencePage& page) {
         if (page.cursorColumn < CURSOR_COLUMN_MAX) ++page.cursorColumn;
     }},
    {KEY_TAB, CMD_NONE, [](SequencePage& page) { page.nextTrackField(); }},
    {KEY_HOME, CMD_NONE, [](SequencePage& page) { page.window().home(); }},
    {KEY_END, CMD_NONE, [](SequencePage& page) { page.window().end(); }},
    {KEY_PAGE_UP, CMD_NONE,
     [](SequencePage& page) { page.window().pageUp(ShortPage::ToEndThenCursor); }},
    // Whole windows only as far as Step 46; from 31 on the window stops at 48.
    {KEY_PAGE_DOWN, CMD_NONE,
     [](SequencePage& page) {
         page.window().pageDown(ShortPage::ToEndThenCursor, WINDOW_TOP_MAX - 2);
     }},
    {KEY_CTRL_PAGE_UP, CMD_NONE, [](SequencePage& page) { page.stepSequence(1); }},
    {KEY_CTRL_PAGE_DOWN, CMD_NONE, [](SequencePage& page) { page.stepSequence(-1); }},
    {TRACK_KEYS[0], CMD_NONE, [](SequencePage& page) { page.toggleTrack(0); }},
    {TRACK_KEYS[1], CMD_NONE, [](SequencePage& page) { page.toggleTrack(1); }},
    {TRACK_KEYS[2], CMD_NONE, [](SequencePage& page) { page.toggleTrack(2); }},
    {TRACK_KEYS[3], CMD_NONE, [](SequencePage& page) { page.toggleTrack(3); }},
    {KEY_BACKSPACE, CMD_NONE, [](SequencePage& page) { page.clearCursorCell(); }},
    {KEY_ENTER, CMD_EDIT_CELL},
    {KEY_ESC, CMD_NONE,
     [](SequencePage& page) {
         page.stopPlay();
         page.drawHeader();
     }},
    {KEY_SPACE, CMD_PLAY_STOP},
    {KEY_OCTAVE_UP, CMD_NONE, [](SequencePage& page) { page.changeOctave(1); }},
    {KEY_OCTAVE_DOWN, CMD_NONE, [](SequencePage& page) { page.changeOctave(-1); }},
    {'+', CMD_NONE, [](SequencePage& page) { page.increaseField(); }},
    {'-', CMD_NONE, [](SequencePage& page) { page.decreaseField(); }},
    {KEY_FOLLOW, CMD_NONE, [](SequencePage& page) { page.toggleFollow(); }},
    {KEY_ALT_D, CMD_NONE, [](SequencePage& page) { page.duplicateSequence(); }},
    {KEY_ALT_C, CMD_NONE, [](SequencePage& page) { page.deleteSequence(); }},
    {KEY_F5, CMD_CHOOSE_SEQUENCE},
    {KEY_F6, CMD_TEMPO},
    {KEY_F7, CMD_DEFAULT_VELOCITY},
    {KEY_F8, CMD_DEFAULT_SAMPLE},
    {KEY_F9, CMD_MARK},
    {KEY_F10, CMD_NONE, [](SequencePage& page) { page.pasteBlock(true); }},
    {KEY_SHIFT_F10, CMD_NONE, [](SequencePage& page) { page.pasteBlock(false); }},
    {KEY_INSERT, CMD_NONE, [](SequencePage& page) { page.insertCell(); }},
    {KEY_DELETE, CMD_NONE, [](SequencePage& page) { page.deleteCell(); }},
    {KEY_F11, CMD_NONE, [](SequencePage& page) { page.editMode = page.editMode == 1 ? 0 : 1; }},
};

// Returns the command of a key in the table, or CMD_NONE once a character key has been tried as a
// note or digit. Both entry methods check the field themselves, so a digit takes effect in at most
// one of them.
int SequencePage::keyCommand(KeyCode key) {
    const int command = pageKeyCommand<SequencePage>(*this, KEYS, key);
    if (command != INPUT_MISSED) return command;
    if (key < 256) {
        // A digit is a note key on a note field and starts the number entry on the others.
        enterNote(key);
        if (isDigitKey(key)) enterNumber(static_cast<char>(key));
    }
    return CMD_NONE;
}

// With editMode off the key is only heard, with the default velocity and sample, and the song
// stays as it is. With it on, the note goes into the cell, and unless playback is being followed
// it also sounds and the cursor moves down.
void SequencePage::enterNote(KeyCode key) {
    // The range check must come first, as noteKeyTable has entries only for keys below 256.
    if (key >= 256 || cursorField() != FIELD_NOTE) return;
    const uint8_t semitone = noteKeyTable[key];
    if (semitone == NO_NOTE_KEY) return;
    // In octave 2 the e key, semitone 16, gives 2 * 12 + 16 = 40 above NOTE_FIRST. High keys in
    // the top octaves can pass NOTE_LAST and are then ignored.
    const int note = octave * 12 + NOTE_FIRST + semitone;
    if (note > NOTE_LAST) return;
    const int track = cursorTrack();
    if (editMode != 1) {
        playNote(track, note, defaultVelocity, defaultSample);
        return;
    }
    Cell& cell = cursorCell();
    auto change = record("note", {field(cell)});
    // Only an empty cell takes the defaults; overwriting a note keeps the velocity and sample
    // already set.
    if (cell.note == NOTE_EMPTY) {
        cell.velocity = static_cast<uint8_t>(defaultVelocity);
        cell.sample = static_cast<uint8_t>(defaultSample);
    }
    cell.note = static_cast<uint8_t>(note);
    // Following the play position, the cursor is on the Step the sequencer plays next: the note
    // sounds when it gets there.
    if (followPlay == 1) return;
    playNote(track, cell.note, cell.velocity, cell.sample);
    moveDown();
}

const char* SequencePage::fieldWord() const {
    switch (cursorField()) {
        case FIELD_NOTE:
            return "note";
        case FIELD_VELOCITY:
            return "velocity";
        default:
            return "sample";
    }
}

// Unlike enterNote, this does not ask for editMode.
void SequencePage::clearCursorCell() {
    {
        auto change = record("clear", {field(cursorCell())});
        clearCell(cursorCell());
    }
    // Has to follow the clearing, since cursorCell would otherwise name the next cell.
    moveDown();
}

void SequencePage::changeOctave(int step) {
    auto change = record("octave", {field(octave)});
    // At either end the octave stays put instead of wrapping.
    octave = static_cast<int16_t>(std::clamp(octave + step, 0, OCTAVE_MAX));
}

void SequencePage::increaseField() {
    Cell& cell = cursorCell();
    auto change = record(fieldWord(), {field(cell)});
    switch (cursorField()) {
        case FIELD_NOTE:
            // The ring "---", "C-0" ... "C-8", "KOF", "END".
            if (cell.note == NOTE_EMPTY) {
                cell.note = NOTE_FIRST;
            } else if (cell.note == NOTE_LAST) {
                cell.note = NOTE_KEY_OFF;
            } else if (cell.note == NOTE_END) {
                cell.note = NOTE_EMPTY;
            } else {
                // Also takes NOTE_KEY_OFF to NOTE_END, so the ring relies on those two values
                // being neighbours, as does the decrement in decreaseField.
                ++cell.note;
            }
            break;
        case FIELD_VELOCITY:
            // Wraps from 127 to 0; the sum is an int, so the comparison sees 128.
            cell.velocity = cell.velocity + 1 > 127 ? 0 : cell.velocity + 1;
            break;
        default:
            cell.sample = cell.sample + 1 > 127 ? 0 : cell.sample + 1;
            break;
    }
}

void SequencePage::decreaseField() {
    Cell& cell = cursorCell();
    auto change = record(fieldWord(), {field(cell)});
    auto down = [](uint8_t& value) {
        // Zero wraps to 255 in the unsigned byte, and the next line turns that into 127, so the
        // values run in a ring here as well.
        --value;
        if (value > 127) value = 127;
    };
    switch (cursorField()) {
        case FIELD_NOTE:
            if (cell.note == NOTE_EMPTY) {
                cell.note = NOTE_END;
            } else if (cell.note == NOTE_FIRST) {
                cell.note = NOTE_EMPTY;
            } else if (cell.note == NOTE_KEY_OFF) {
                cell.note = NOTE_LAST;
            } else {
                --cell.note;
            }
            break;
        case FIELD_VELOCITY:
            down(cell.velocity);
            break;
        default:
            down(cell.sample);
            break;
    }
}

void SequencePage::enterNumber(char digit) {
    // This local hides the function of the same name, which is why the record call below spells
    // out tb::field.
    const int field = cursorField();
    if (field == FIELD_NOTE) return;
    const int t = cursorTrack();
    const int column = field == FIELD_VELOCITY ? velocityColumn[t] : sampleColumn[t];
    Cell& cell = cursorCell();
    uint8_t value = field == FIELD_VELOCITY ? cell.velocity : cell.sample;
    // However many digits are typed and fields reopened, one change: the value the field
    // started on against the one it was left with.
    auto change = record(fieldWord(), {tb::field(cell)});
    mouseHide();
    // The typed digit opens the field in place on the grid; the cell is written only if the field
    // reports success.
    if (rangedNumField(column, GRID_TOP_ROW + cursorRow, value, digit, 127, RangeEsc::OnlyInRange))
        (field == FIELD_VELOCITY ? cell.velocity : cell.sample) = value;
    mouseShow();
}

// Opens a gap at the cursor in this track alone; the other tracks keep their timing. The cell on
// the last Step drops out.
void SequencePage::insertCell() {
    const int s = cursorStep();
    const int t = cursorTrack();
    auto change = record("insert", {trackCells(song, currentSequence, s, t, STEP_COUNT - s)});
    // Runs from the bottom up, so that each cell is read before it is overwritten; top down would
    // spread the cursor's cell over the rest of the track. On the last Step the loop does nothing
    // and only the clearing remains.
    for (int p = STEP_COUNT - 2; p >= s; --p)
        moveCell(cellAt(song, currentSequence, p + 1, t), cellAt(song, currentSequence, p, t));
    clearCell(cellAt(song, currentSequence, s, t));
}

void SequencePage::deleteCell() {
    const int t = cursorTrack();
    auto change =
        record("delete", {trackCells(song, currentSequence, cursorStep(), t, STEP_COUNT)});
    // Here the order is top down, since each cell moves up by one onto a cell that has already
    // been moved or is being deleted.
    for (int p = cursorStep() + 1; p < STEP_COUNT; ++p)
        moveCell(cellAt(song, currentSequence, p - 1, t), cellAt(song, currentSequence, p, t));
    // The last Step has nothing below to take over, so it is emptied and the track keeps its
    // length.
    clearCell(cellAt(song, currentSequence, STEP_COUNT - 1, t));
}

// Keeps the page's flag and the sound side in step. No change is recorded, so this is not part of
// the edit history.
void SequencePage::toggleTrack(int track) {
    if (trackOn[track] != 0) {
        trackOn[track] = 0;
        disableTrack(track);
    } else {
        trackOn[track] = 1;
        enableTrack(track);
    }
}

// Switching on also starts the current sequence; switching off goes through stopPlay, as Esc does.
void SequencePage::toggleFollow() {
    if (followPlay == 0) {
        followPlay = 1;
        sequencePlaying = 1;
        startSequencePlayback(currentSequence);
    } else {
        stopPlay();
    }
    drawHeader();
}

// Edits the field under the cursor in a box. The screen is copied to page 1 first and copied back
// at the end, whichever way the entry went.
void SequencePage::editCell() {
    copyScreenPage(0, 1);
    drawBox(20, 8, 40, 7);
    setColor(ATTR_DIALOG);
    char title[] = "TRACK x";
    // Overwrites the x: track 0 shows as 1.
    title[6] = static_cast<char>('1' + cursorTrack());
    printAt(22, 9, title);
    Cell& cell = cursorCell();
    auto change = record(fieldWord(), {tb::field(cell)});
    const int field = cursorField();
    if (field == FIELD_NOTE) {
        printAt(22, 11, "Please enter NOTE!");
        printAt(22, 12, "Old Value:");
        printAt(33, 12, noteName[cell.note]);
        printAt(22, 13, "NOTE:");
        editNote(cell);
    } else {
        const bool velocity = field == FIELD_VELOCITY;
        printAt(22, 11, velocity ? "Please enter VELOCITY!" : "Please enter SAMPLE-number!");
        printAt(22, 13, velocity ? "VELOCITY:" : "SAMPLE:");
        uint8_t& target = velocity ? cell.velocity : cell.sample;
        // The entry works on a copy, so a cancelled one leaves the cell as it was.
        uint8_t value = target;
        if (rangedByteField(velocity ? 32 : 30, 13, value, 0, 127, RangeEsc::OnlyInRange) == 1)
            target = value;
    }
    copyScreenPage(1, 0);
}

// Asks again until the text is the name of a note, and gives up without a change when the field is
// left or empty. Only the note is set; an empty cell does not get the default velocity and sample
// here, as it does in enterNote.
void SequencePage::editNote(Cell& cell) {
    char text[4] = "";
    for (;;) {
        if (textEdit(28, 13, text, 3) == 0 || text[0] == 0) return;
        // strcmp tells case apart, so typing c-4 is turned into C-4 before the search.
        for (char* c = text; *c != 0; ++c)
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
        // The index in noteName is the note value itself; entries with an empty name are passed
        // over.
        for (int value = 0; value < 256; ++value)
            if (noteName[value][0] != 0 && std::strcmp(noteName[value], text) == 0) {
                cell.note = static_cast<uint8_t>(value);
                return;
            }
    }
}

}  // namespace tb
