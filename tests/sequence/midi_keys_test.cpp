// Note-ons from a MIDI keyboard on the Sequence page: the key's pitch and velocity entered as a
// note key enters its note, chords over the following tracks, and recording into the playing
// Sequence on the Step nearest in time.
#include <string>

#include "sequence_fixture.h"

namespace tb {
namespace {

using namespace std::chrono_literals;

class SequenceMidiKeys : public SequencePageTest {
  public:
    SequenceMidiKeys& note(uint8_t key, uint8_t velocity, std::chrono::milliseconds later = 0ms) {
        front.queueNote(key, velocity, later);
        return *this;
    }
    static bool started(int voice) { return voiceAt(voice).command == VOICE_START; }
};

TEST_F(SequenceMidiKeys, AKeyEntersItsOwnPitchAndVelocityWhateverTheOctave) {
    struct Case {
        uint8_t key;
        int note;  // 0: outside what a Cell holds, nothing happens
    };
    const Case cases[] = {{60, 48}, {24, 12}, {120, 108}, {61, 49}, {23, 0}, {121, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("MIDI note " + std::to_string(c.key));
        test::resetProgramState();
        quietVoices();
        page.octave = 5;  // the note keys' octave means nothing to a MIDI key
        page.defaultSample = 3;
        page.windowTop = page.cursorRow = 0;
        note(c.key, 100);
        run();
        EXPECT_EQ(cell(0, 0).note, c.note);
        EXPECT_EQ(cursorStep(), c.note != 0 ? 1 : 0);
        EXPECT_EQ(started(0), c.note != 0);
        if (c.note == 0) continue;
        EXPECT_EQ(cell(0, 0).velocity, 100);
        EXPECT_EQ(cell(0, 0).sample, 3);
        EXPECT_EQ(voiceAt(0).volume, 50);
    }
}

TEST_F(SequenceMidiKeys, TheGridShowsTheNoteAndItsVelocity) {
    note(60, 100).waitFor("C-3  100").then([&] { EXPECT_EQ(at(10, 7, 12), "C-3  100 000"); });
    run();
}

TEST_F(SequenceMidiKeys, OverAUsedCellOnlyTheNoteChanges) {
    setCell(0, 0, 60, 40, 9);
    note(64, 100);
    run();
    EXPECT_EQ(cell(0, 0).note, 52);
    EXPECT_EQ(cell(0, 0).velocity, 40);
    EXPECT_EQ(cell(0, 0).sample, 9);
    EXPECT_EQ(voiceAt(0).volume, 20);
}

// Arriving high to low within the chord's window, over a muted track: the lowest on the
// cursor's track, the others up the tracks that are on, all sounding, the cursor moved once.
TEST_F(SequenceMidiKeys, AChordFillsTheFollowingTracksThatAreOnFromLowToHigh) {
    page.cursorColumn = 0;
    keys({'"'});  // track 2 off
    quietVoices();
    note(67, 90).note(64, 80, 10ms).note(60, 70, 20ms).note(72, 60, 25ms);
    note(62, 50, 60ms);  // after the window: the next entry
    run();
    EXPECT_EQ(cell(0, 0).note, 48);
    EXPECT_EQ(cell(0, 0).velocity, 70);
    EXPECT_EQ(cell(0, 1).note, NOTE_EMPTY);
    EXPECT_EQ(cell(0, 2).note, 52);
    EXPECT_EQ(cell(0, 2).velocity, 80);
    EXPECT_EQ(cell(0, 3).note, 55);
    EXPECT_EQ(cell(0, 3).velocity, 90);
    // The fourth note found no track left.
    EXPECT_EQ(cell(1, 0).note, 50);
    EXPECT_EQ(cell(1, 2).note, NOTE_EMPTY);
    EXPECT_EQ(cursorStep(), 2);
    EXPECT_TRUE(started(2));
    EXPECT_TRUE(started(3));
    EXPECT_FALSE(started(1));
}

// With fewer tracks than notes the lowest stay, and what sounds is what the Cells hold.
TEST_F(SequenceMidiKeys, AChordBeyondTheTracksKeepsItsLowestNotes) {
    page.cursorColumn = 6;  // track 3
    note(64, 100).note(67, 100, 5ms).note(60, 90, 10ms).note(72, 100, 15ms);
    run();
    EXPECT_EQ(cell(0, 2).note, 48);
    EXPECT_EQ(cell(0, 3).note, 52);
    EXPECT_EQ(cursorStep(), 1);
    // 60 took the voice of 67, the highest, which it pushed out; 72 went nowhere.
    EXPECT_EQ(voiceAt(3).volume, 45);
    EXPECT_EQ(voiceAt(2).volume, 50);
}

TEST_F(SequenceMidiKeys, WithEditOffAChordOnlySoundsOnTheTracksItWouldFill) {
    page.editMode = 0;
    page.cursorColumn = 4;  // the velocity field of track 2
    quietVoices();
    note(60, 64).note(67, 100, 5ms);
    run();
    for (int t = 0; t < TRACK_COUNT; ++t) EXPECT_EQ(cell(0, t).note, NOTE_EMPTY) << "track " << t;
    EXPECT_EQ(cursorStep(), 0);
    EXPECT_FALSE(started(0));
    EXPECT_TRUE(started(1));
    EXPECT_EQ(voiceAt(1).volume, 32);
    EXPECT_TRUE(started(2));
    EXPECT_EQ(voiceAt(2).volume, 50);
}

// Each note of a chord is undone on its own, back to the Step as it found it.
TEST_F(SequenceMidiKeys, UndoTakesBackTheChordNoteByNote) {
    setCell(0, 1, 60, 40, 9);
    note(64, 100).note(60, 90, 5ms);
    keys({KEY_ALT_U}).then([&] {
        EXPECT_EQ(cell(0, 0).note, 52);
        EXPECT_EQ(cell(0, 1).note, 60);
        EXPECT_EQ(cell(0, 1).velocity, 40);
    });
    keys({KEY_ALT_U}).then([&] { EXPECT_EQ(cell(0, 0).note, NOTE_EMPTY); });
    keys({KEY_ALT_E, KEY_ALT_E});
    run();
    EXPECT_EQ(cell(0, 0).note, 48);
    EXPECT_EQ(cell(0, 1).note, 52);
    EXPECT_EQ(cell(0, 1).velocity, 40);
}

TEST_F(SequenceMidiKeys, AKeyBetweenTwoNotesMakesThemTwoEntries) {
    note(60, 100);
    keys({KEY_UP});
    note(64, 100, 5ms);
    run();
    EXPECT_EQ(cell(0, 0).note, 52);  // Up went back to Step 0, where the second note landed
    EXPECT_EQ(cell(0, 1).note, NOTE_EMPTY);
    EXPECT_EQ(cursorStep(), 1);
}

// Recording while the Sequence plays in follow mode: the Step sounding now (the one before the
// play Step) or the play Step, whichever began or begins nearer to the note's arrival. The
// sequencer does not run here: the test says where it is.
TEST_F(SequenceMidiKeys, RecordingLandsOnTheStepNearestInTime) {
    struct Case {
        int playStep;    // the Step the sequencer plays next
        double into;     // how far the sounding Step has got, in Steps
        int waitedMs;    // how long the note waited before the page took it
        int step;        // where it lands
        bool soundsNow;  // the sequencer plays the next Step itself
    };
    // A Step lasts 125 ms at the default tempo.
    const Case cases[] = {
        {5, 0.2, 0, 4, true},  {5, 0.7, 0, 5, false}, {5, 0.6, 25, 4, true},
        {0, 0.1, 0, 63, true}, {0, 0.9, 0, 0, false}, {0, 0.1, 0, 9, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(i));
        test::resetProgramState();
        // The last case's Sequence ends before Step 10.
        if (i++ == 5) setCell(10, 0, NOTE_END, 0, 0);
        page.cursorColumn = 3;
        keys({':'}).then([&] {
            playerState.currentStep = c.playStep;
            playerState.stepAccumulator = static_cast<uint32_t>(c.into * playerState.stepLength);
            quietVoices();
        });
        note(60, 99, std::chrono::milliseconds(-c.waitedMs)).then([&] {
            EXPECT_EQ(cell(c.step, 1).note, 48);
            EXPECT_EQ(cell(c.step, 1).velocity, 99);
            EXPECT_EQ(started(1), c.soundsNow);
            EXPECT_EQ(page.followPlay, 1);
        });
        run();
        int filled = 0;
        for (int s = 0; s < STEP_COUNT; ++s) filled += cell(s, 1).note != NOTE_EMPTY;
        EXPECT_EQ(filled, 1);
    }
}

}  // namespace
}  // namespace tb
