// The Sequence page, the page the program starts on: one Sequence of the Song as a grid of 16
// visible Steps of four tracks, edited from the keyboard and the mouse while it may be playing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "menu/page_code.h"
#include "menu/page_input.h"
#include "sequence/sequence_layout.h"
#include "song/history.h"
#include "song/song.h"
#include "tui/click.h"
#include "tui/keys.h"
#include "tui/list_window.h"
#include "tui/screen.h"

namespace tb {

// cursorColumn is track * 3 + field.
constexpr int FIELD_NOTE = 0;
constexpr int FIELD_VELOCITY = 1;
constexpr int FIELD_SAMPLE = 2;

constexpr int GRID_ROWS = 16;
constexpr int GRID_TOP_ROW = 7;                         // screen row of grid row 0
constexpr int WINDOW_TOP_MAX = STEP_COUNT - GRID_ROWS;  // 48
constexpr int CURSOR_COLUMN_MAX = TRACK_COUNT * 3 - 1;  // 11
constexpr int OCTAVE_MAX = 6;
constexpr uint8_t NO_NOTE_KEY = 255;

// Key character to semitone on a German keyboard: the lower letter row plays the octave, the
// upper row the octave above.
std::array<uint8_t, 256> makeNoteKeyTable();

class SequencePage {
  public:
    // The page's own commands, carried out by run after handleInput returns them.
    enum : int {
        CMD_EDIT_CELL = 100,
        CMD_PLAY_STOP = 101,
        CMD_CHOOSE_SEQUENCE = 102,
        CMD_TEMPO = 103,
        CMD_MARK = 104,
        CMD_DEFAULT_VELOCITY = 105,
        CMD_DEFAULT_SAMPLE = 106,
        CMD_DEFAULT_OCTAVE = 107,
    };

    SequencePage() = default;

    PageCode run();
    int handleInput();
    void drawPage();
    void drawHeader();
    void drawGrid();
    void drawPlayMarker();
    void erasePlayMarker();
    void showHelp();

    void startPlay();
    void stopPlay();
    void moveDown();

    // Where a change is made here, and the page brought back there to show it undone or redone.
    EditPlace place() const;
    void showPlace(const EditPlace& place);

    // Editing (the key map and what the keys do to the Sequence).
    void enterNote(KeyCode key);
    // A note-on from a musical keyboard: what a note key does, at the key's own pitch and with
    // its velocity for the default one; note-ons within CHORD_WINDOW fill the following tracks
    // on the same Step. Recording into a playing Sequence it lands on the Step nearest to it.
    void playKey(const NoteOn& key);
    void editCell();

    // Blocks, whole Sequences and the prompts.
    void markBlock();
    void pasteBlock(bool ask);
    void duplicateSequence();
    void deleteSequence();
    void chooseSequence();
    void askTempo();
    void askDefaultVelocity();
    void askDefaultSample();
    void askDefaultOctave();

    int32_t cursorColumn = 0;
    int32_t cursorRow = 0;
    int32_t windowTop = 0;
    uint8_t currentSequence = 0;
    uint8_t trackOn[TRACK_COUNT] = {1, 1, 1, 1};
    uint8_t sequencePlaying = 0;
    uint8_t followPlay = 0;
    uint8_t editMode = 1;
    int32_t shownPlayStep = -1;
    int16_t octave = 3;
    int16_t defaultSample = 0;
    int16_t defaultVelocity = 127;
    std::array<uint8_t, 256> noteKeyTable = makeNoteKeyTable();
    int32_t markStart = -1;
    int32_t markTrack = 0;
    int32_t markEnd = -1;
    int32_t bufferValid = 0;
    int32_t bufferLength = 0;
    Cell copyBuffer[STEP_COUNT] = {};
    uint8_t noteColumn[TRACK_COUNT] = {TRACK_COLUMNS[0].note, TRACK_COLUMNS[1].note,
                                       TRACK_COLUMNS[2].note, TRACK_COLUMNS[3].note};
    uint8_t velocityColumn[TRACK_COUNT] = {TRACK_COLUMNS[0].velocity, TRACK_COLUMNS[1].velocity,
                                           TRACK_COLUMNS[2].velocity, TRACK_COLUMNS[3].velocity};
    uint8_t sampleColumn[TRACK_COUNT] = {TRACK_COLUMNS[0].sample, TRACK_COLUMNS[1].sample,
                                         TRACK_COLUMNS[2].sample, TRACK_COLUMNS[3].sample};

  private:
    // The note-ons of one chord so far, and where they go.
    struct Chord {
        bool open = false;
        std::chrono::steady_clock::time_point first;
        bool writes = false;  // EDIT on: the Cells take the notes
        bool sounds = true;   // false when the sequencer will play the Step soon
        uint8_t sequence = 0;
        int step = 0;
        EditPlace place;  // the cursor as the chord began, for undo and redo to show
        int trackCount = 0;
        int tracks[TRACK_COUNT] = {};  // the cursor's track, then the following ones that are on
        Cell before[TRACK_COUNT] = {};
        // The lowest notes so far, as many as there are tracks, each with the voice it sounds on.
        struct Held {
            uint8_t note = 0;
            uint8_t velocity = 0;
            int voice = 0;
        };
        Held held[TRACK_COUNT] = {};
        int count = 0;
    };
    Chord chord;
    void startChord(const NoteOn& key);
    int writeChord(int note);
    // The Step a note arriving at `arrival` is recorded into while the Sequence plays: the one
    // sounding or the next, whichever began or begins nearer to it.
    int recordingStep(std::chrono::steady_clock::time_point arrival, bool& sounding) const;

    int cursorTrack() const { return cursorColumn / 3; }
    int cursorField() const { return cursorColumn % 3; }
    int cursorStep() const { return windowTop + cursorRow; }
    ListWindow window() { return {cursorRow, windowTop, GRID_ROWS, STEP_COUNT}; }
    Cell& cursorCell();
    // A change of the song or the page's defaults made here, in the song's history.
    History::Change record(const char* what, std::initializer_list<Span> spans);
    // The word undo and redo name a change of the cursor field by.
    const char* fieldWord() const;

    // Input: the play position between polls, the page's click areas and its keys.
    static const PageKey<SequencePage> KEYS[];
    static const PageButton BUTTONS[];
    void followPlayPosition();
    int clickCommand(const Click& click);
    int keyCommand(KeyCode key);
    // One Step up or down, as the Up and Down keys move; false when the cursor could not move.
    bool stepUp();
    bool stepDown();
    void nextTrackField();
    // Ctrl+PgUp and Ctrl+PgDn: the next or the previous Sequence, from its first Step.
    void stepSequence(int step);
    void changeSequence(int sequence);
    void toggleTrack(int track);
    void toggleFollow();

    // Editing in place.
    void increaseField();
    void decreaseField();
    void enterNumber(char digit);
    void clearCursorCell();
    void changeOctave(int step);
    void insertCell();
    void deleteCell();
    void editNote(Cell& cell);
};

}  // namespace tb
