// Editing on the Sequence page: note keys, EDIT mode, + and -, the in-place number entry, clear,
// insert and delete, the field dialog, the octave and the track switches.
#include <string>

#include "platform/console/keystroke.h"
#include "sequence_fixture.h"
#include "tui/colours.h"

namespace tb {
namespace {

using SequenceEditing = SequencePageTest;

// One row sets the octave, presses one key and gives the expected pitch. A 0 also fits the Cell
// check, because an untouched Cell has note 0.
struct NoteKey {
    int octave;
    const char* key;  // code page 437
    int note;         // 0: the key enters nothing
};

TEST_F(SequenceEditing, NoteKeysFollowTheOctaveUpToC8) {
    // The lower row starts at 12 + 12 * octave and the upper row one octave higher, so comma and q
    // both give 60 at octave 3. At octave 6 the upper row starts at 96: i is 108, the highest
    // pitch, and 9 would be 109, so it and the keys above it enter nothing. Capitals, and keys
    // that lie where a piano has no black key, enter nothing either.
    const NoteKey cases[] = {
        {3, "y", 48}, {3, "m", 59},    {3, ",", 60}, {3, "q", 60},   {3, "2", 61},
        {3, "p", 76}, {3, "\x81", 77}, {0, "y", 12}, {6, "i", 108},  {6, "9", 0},
        {6, "o", 0},  {6, "0", 0},     {6, "p", 0},  {6, "\x81", 0}, {3, "Y", 0},
        {3, "Q", 0},  {3, "1", 0},     {3, "4", 0},  {3, "8", 0},    {3, "a", 0},
    };
    for (const NoteKey& c : cases) {
        SCOPED_TRACE(std::string("octave ") + std::to_string(c.octave) + " key " + c.key);
        // Each case needs an empty Cell again, since a note over a note would keep the old
        // velocity instead of taking the default 127 checked below.
        test::resetProgramState();
        quietVoices();
        page.octave = static_cast<int16_t>(c.octave);
        page.windowTop = page.cursorRow = 0;
        text(c.key);
        run();
        EXPECT_EQ(cell(0, 0).note, c.note);
        EXPECT_EQ(cursorStep(), c.note != 0 ? 1 : 0);
        EXPECT_EQ(voiceAt(0).command, c.note != 0 ? VOICE_START : VOICE_OFF);
        if (c.note != 0) {
            EXPECT_EQ(cell(0, 0).velocity, 127);
            // The volume is half the velocity, rounded down: 127 gives 63.
            EXPECT_EQ(voiceAt(0).volume, 63);
        }
    }
}

// Whether a Cell counts as used depends on its note alone. Step 0 has a note, so only its pitch
// changes; Step 1 is empty, so the defaults replace its leftover 77 and 8.
TEST_F(SequenceEditing, ANoteOverANoteKeepsItsVelocityAndSample) {
    page.defaultVelocity = 100;
    page.defaultSample = 5;
    page.cursorColumn = 3;  // track 2
    setCell(0, 1, 60, 40, 9);
    setCell(1, 1, NOTE_EMPTY, 77, 8);  // empty, though it still holds numbers
    quietVoices();
    // The first key writes Step 0 and moves the cursor down, so the second lands on Step 1. The
    // voice checks below therefore see the second preview, with sample 5 and volume 100 / 2 = 50.
    text("yx");
    run();
    EXPECT_EQ(cell(0, 1).note, 48);
    EXPECT_EQ(cell(0, 1).velocity, 40);
    EXPECT_EQ(cell(0, 1).sample, 9);
    EXPECT_EQ(cell(1, 1).note, 50);
    EXPECT_EQ(cell(1, 1).velocity, 100);
    EXPECT_EQ(cell(1, 1).sample, 5);
    // The preview plays the Cell as it now is, on the cursor's track.
    EXPECT_EQ(voiceAt(1).command, VOICE_START);
    EXPECT_EQ(int{voiceAt(1).sample}, 5);  // a copy: the Voice is packed
    EXPECT_EQ(voiceAt(1).volume, 50);
    EXPECT_EQ(voiceAt(0).command, VOICE_OFF);
    EXPECT_EQ(cursorStep(), 2);
}

TEST_F(SequenceEditing, WithEditOffNoteKeysOnlySoundAndTheOtherKeysStillEdit) {
    page.defaultVelocity = 64;
    quietVoices();
    // keys() and text() only queue input, and then() queues a check between them; nothing happens
    // until run() plays the queue. The checks inside then() see the state at that point, those
    // after run() the final one.
    keys({KEY_F11}).then([&] {
        EXPECT_EQ(page.editMode, 0);
        EXPECT_EQ(at(76, 24, 4), "    ");
    });
    text("y").then([&] {
        EXPECT_EQ(voiceAt(0).command, VOICE_START);
        EXPECT_EQ(voiceAt(0).volume, 32);
        EXPECT_EQ(cell(0, 0).note, NOTE_EMPTY);
        EXPECT_EQ(cursorStep(), 0);
    });
    // The note key did not move the cursor, so this plus still acts on Step 0 and turns the empty
    // note into the first one. The next plus, one column to the right, raises the velocity from 0
    // to 1, which shows that both work while EDIT is off.
    text("+");
    keys({KEY_RIGHT});
    text("+");
    keys({KEY_F11}).then([&] { EXPECT_EQ(at(76, 24, 4), "EDIT"); });
    run();
    EXPECT_EQ(cell(0, 0).note, NOTE_FIRST);
    EXPECT_EQ(cell(0, 0).velocity, 1);
}

TEST_F(SequenceEditing, ANoteOnStep63LeavesTheCursorThere) {
    // The Step is windowTop + cursorRow: 48 + 15 = 63, the last one, with no Step below to move
    // to.
    page.windowTop = 48;
    page.cursorRow = 15;
    text("y");
    run();
    EXPECT_EQ(cell(63, 0).note, 48);
    EXPECT_EQ(cursorStep(), 63);
}

TEST_F(SequenceEditing, PlusAndMinusRunInTheirRings) {
    struct Ring {
        int field;
        uint8_t from;
        char key;
        uint8_t to;
    };
    // The note ring runs from empty through the notes to key-off and end, then back to empty.
    // Velocity and sample wrap between 0 and 127. A sample of 200, outside that range, comes back
    // into it in one press: minus gives 127 and plus gives 0.
    const Ring rings[] = {
        {FIELD_NOTE, NOTE_EMPTY, '+', NOTE_FIRST},
        {FIELD_NOTE, 60, '+', 61},
        {FIELD_NOTE, NOTE_LAST, '+', NOTE_KEY_OFF},
        {FIELD_NOTE, NOTE_KEY_OFF, '+', NOTE_END},
        {FIELD_NOTE, NOTE_END, '+', NOTE_EMPTY},
        {FIELD_NOTE, NOTE_EMPTY, '-', NOTE_END},
        {FIELD_NOTE, NOTE_END, '-', NOTE_KEY_OFF},
        {FIELD_NOTE, NOTE_KEY_OFF, '-', NOTE_LAST},
        {FIELD_NOTE, NOTE_FIRST, '-', NOTE_EMPTY},
        {FIELD_VELOCITY, 127, '+', 0},
        {FIELD_VELOCITY, 0, '-', 127},
        {FIELD_VELOCITY, 64, '-', 63},
        {FIELD_SAMPLE, 127, '+', 0},
        {FIELD_SAMPLE, 0, '-', 127},
        {FIELD_SAMPLE, 200, '-', 127},
        {FIELD_SAMPLE, 200, '+', 0},
    };
    for (const Ring& r : rings) {
        SCOPED_TRACE("field " + std::to_string(r.field) + " from " + std::to_string(r.from) + " " +
                     r.key);
        Cell& c = cell(20, 2);
        // The fourth byte gets a recognisable value, so that an edit which rewrote the whole Cell
        // instead of one field would show.
        c = Cell{NOTE_EMPTY, 0, 0, 0x5A};
        (r.field == FIELD_NOTE       ? c.note
         : r.field == FIELD_VELOCITY ? c.velocity
                                     : c.sample) = r.from;
        page.windowTop = 10;
        page.cursorRow = 10;
        // Each track takes three cursor columns, so track 3 starts at 6 and the field number picks
        // its note, velocity or sample.
        page.cursorColumn = 6 + r.field;
        quietVoices();
        // text() takes a C string, so the single key needs a terminating zero.
        const char typed[] = {r.key, 0};
        text(typed);
        run();
        EXPECT_EQ(r.field == FIELD_NOTE       ? c.note
                  : r.field == FIELD_VELOCITY ? c.velocity
                                              : c.sample,
                  r.to);
        EXPECT_EQ(c.reserved, 0x5A);
        EXPECT_EQ(cursorStep(), 20);
        EXPECT_EQ(voiceAt(2).command, VOICE_OFF);
    }
}

// Typing 5 on a velocity of 127 opens the field on the spot with 275; only 0-127 is stored.
TEST_F(SequenceEditing, InPlaceEntryRefusesValuesAbove127) {
    setCell(3, 1, 48, 127, 0);
    page.cursorRow = 3;
    page.cursorColumn = 4;
    text("5").then([&] {
        // The field is three digits wide and typing pushes them to the left: 127 with a 5 behind
        // it becomes 275. Step 3 is on screen row 7 + 3.
        EXPECT_EQ(at(31, 10, 3), "275");
        EXPECT_EQ(front.attributeAt(31, 10), ATTR_TEMPLATE);
        EXPECT_TRUE(screen.cursorVisible());
    });
    // Enter on 275 does nothing; 200 is confirmed by the field and refused by the page.
    keys({KEY_ENTER});
    // Three digits replace whatever the field held: 275 becomes 752, 520 and then 200.
    text("200");
    keys({KEY_ENTER}).then([&] {
        EXPECT_EQ(cell(3, 1).velocity, 127);
        EXPECT_EQ(at(31, 10, 3), "200");
    });
    text("100");
    keys({KEY_ENTER}).then([&] {
        EXPECT_EQ(cell(3, 1).velocity, 100);
        EXPECT_EQ(cursorStep(), 3);
        EXPECT_FALSE(screen.cursorVisible());
    });
    // Esc leaves the value as it was; a letter note key does nothing here.
    text("9");
    keys({KEY_ESC});
    text("y");
    keys({KEY_RIGHT});
    text("7");
    keys({KEY_ENTER});
    run();
    EXPECT_EQ(cell(3, 1).velocity, 100);
    EXPECT_EQ(cell(3, 1).note, 48);
    EXPECT_EQ(cell(3, 1).sample, 7);
    EXPECT_EQ(cursorStep(), 3);
}

TEST_F(SequenceEditing, ClearInsertAndDeleteInTheCursorTrack) {
    // Each Cell gets values that tell its Step and track, so after a shift the note shows where it
    // came from: 12 + 62 is the note that began on Step 62.
    for (int s = 0; s < STEP_COUNT; ++s)
        for (int t = 0; t < TRACK_COUNT; ++t)
            cell(s, t) = Cell{static_cast<uint8_t>(12 + s), static_cast<uint8_t>(t),
                              static_cast<uint8_t>(s), static_cast<uint8_t>(s + 100)};
    page.cursorColumn = 4;  // track 2
    page.cursorRow = 10;
    keys({KEY_INSERT});
    run();
    EXPECT_EQ(cell(10, 1).note, NOTE_EMPTY);
    EXPECT_EQ(cell(10, 1).sample, 0);
    // Insert moves Steps 10 to 62 down by one within this track, and the note of Step 63 drops
    // out. The neighbouring tracks keep theirs.
    EXPECT_EQ(cell(11, 1).note, 12 + 10);
    EXPECT_EQ(cell(63, 1).note, 12 + 62);
    EXPECT_EQ(cell(63, 1).reserved, 163);  // the fourth byte stays with its Step
    EXPECT_EQ(cell(10, 0).note, 12 + 10);
    EXPECT_EQ(cell(10, 2).note, 12 + 10);
    EXPECT_EQ(cursorStep(), 10);

    // The first Delete removes the blank and brings the old Step 10 back; the second removes that
    // too, so the old Step 11 lands on 10 and the old Step 62 on 61. Each Delete leaves one empty
    // Cell at the end.
    keys({KEY_DELETE, KEY_DELETE});
    run();
    EXPECT_EQ(cell(10, 1).note, 12 + 11);
    EXPECT_EQ(cell(61, 1).note, 12 + 62);
    EXPECT_EQ(cell(62, 1).note, NOTE_EMPTY);
    EXPECT_EQ(cell(63, 1).note, NOTE_EMPTY);
    EXPECT_EQ(cell(63, 0).note, 12 + 63);

    // On Step 63 both only clear that Cell.
    page.windowTop = 48;
    page.cursorRow = 15;
    page.cursorColumn = 0;
    keys({KEY_INSERT});
    run();
    EXPECT_EQ(cell(63, 0).note, NOTE_EMPTY);
    EXPECT_EQ(cell(62, 0).note, 12 + 62);
    // The Insert above emptied this Cell, so it needs a note again for Delete to have something to
    // clear.
    cell(63, 0) = Cell{70, 1, 2, 0};
    keys({KEY_DELETE});
    run();
    EXPECT_EQ(cell(63, 0).note, NOTE_EMPTY);
    EXPECT_EQ(cell(62, 0).note, 12 + 62);

    // Backspace clears and moves down; on Step 63 it stays.
    keys({KEY_BACKSPACE});
    // The Backspace is only queued so far, so the cursor can still be placed on Step 62 before
    // run() handles the key.
    page.cursorRow = 14;
    run();
    EXPECT_EQ(cell(62, 0).note, NOTE_EMPTY);
    EXPECT_EQ(cell(62, 0).velocity, 0);
    EXPECT_EQ(cursorStep(), 63);
}

TEST_F(SequenceEditing, TheFieldDialogTakesNoteNames) {
    struct Typed {
        const char* text;
        int note;  // after the dialog
    };
    // Names are taken in either case, and the pitch is 12 + 12 * octave + semitone: c#3 is 12 + 36
    // + 1 = 49. H is the German name for B, so h-0 is 12 + 11 = 23.
    const Typed cases[] = {{"c#3", 49},       {"---", NOTE_EMPTY}, {"KOF", NOTE_KEY_OFF},
                           {"end", NOTE_END}, {"h-0", 23},         {"C-8", 108},
                           {"", 48}};
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.text);
        setCell(2, 3, 48, 90, 4);
        page.cursorRow = 2;
        page.cursorColumn = 9;
        std::string before[25];
        // The screen is copied once the page is drawn and before Enter opens the dialog. The
        // callbacks run inside run(), so what they capture by reference must live until it
        // returns.
        then([&] {
            for (int row = 0; row < 25; ++row) before[row] = front.rowText(row);
        });
        keys({KEY_ENTER}).waitFor("Please enter NOTE!").then([&] {
            EXPECT_EQ(at(22, 9, 7), "TRACK 4");
            EXPECT_EQ(at(22, 12, 14), "Old Value: C-3");
            EXPECT_EQ(front.attributeAt(22, 11), ATTR_DIALOG);
        });
        text(c.text);
        // The screen comes back as it was, but for the new name in its place.
        keys({KEY_ENTER}).then([&] {
            for (int row = 0; row < 25; ++row) {
                // Row 9 shows Step 2, where the note name may change, so it is compared in parts
                // below.
                if (row == 9) continue;
                EXPECT_EQ(front.rowText(row), before[row]) << row;
            }
            EXPECT_EQ(at(58, 9, 3), noteName[c.note]);
            EXPECT_EQ(at(0, 9, 58), before[9].substr(0, 58));
        });
        run();
        EXPECT_EQ(cell(2, 3).note, c.note);
        EXPECT_EQ(cell(2, 3).velocity, 90);
        EXPECT_EQ(cell(2, 3).sample, 4);
        EXPECT_EQ(cursorStep(), 2);
    }
}

TEST_F(SequenceEditing, TheFieldDialogRefusesWhatIsNoNoteOrAbove127) {
    setCell(0, 0, 48, 90, 4);
    // B is called H: the field opens again, showing the text in upper case; Esc changes nothing.
    keys({KEY_ENTER}).waitFor("NOTE:");
    text("b-3");
    keys({KEY_ENTER}).then([&] { EXPECT_EQ(at(28, 13, 3), "B-3"); });
    keys({KEY_ESC});
    keys({KEY_RIGHT, KEY_ENTER}).waitFor("Please enter VELOCITY!");
    keys({KEY_DELETE, KEY_DELETE});
    text("200");
    keys({KEY_ENTER}).then([&] { EXPECT_TRUE(front.screenContains("VELOCITY:")); });
    // Esc on the refused value opens it again too.
    keys({KEY_ESC}).then([&] { EXPECT_TRUE(front.screenContains("VELOCITY:")); });
    type("101");
    keys({KEY_RIGHT, KEY_ENTER}).waitFor("Please enter SAMPLE-number!");
    text("1");
    // Esc drops the 1 just typed, and the sample stays 4.
    keys({KEY_ESC});
    run();
    EXPECT_EQ(cell(0, 0).note, 48);
    EXPECT_EQ(cell(0, 0).velocity, 101);
    EXPECT_EQ(cell(0, 0).sample, 4);
}

TEST_F(SequenceEditing, OctaveKeysStopAt0And6) {
    // Seven presses are more than the six steps from 0 to 6, so the octave reaches the top from
    // any start; the eight slashes then run past 0.
    text("*******").then([&] {
        EXPECT_EQ(page.octave, 6);
        EXPECT_EQ(at(72, 17, 7), "OCT 006");
    });
    text("////////").then([&] { EXPECT_EQ(at(76, 17, 3), "000"); });
    run();
    EXPECT_EQ(page.octave, 0);
}

TEST_F(SequenceEditing, TrackKeysMuteTracksAndTheirPreview) {
    // These are Shift with 1 to 4 on a German keyboard; 0x15 is the section sign in code page 437.
    text("!\"\x15$").then([&] {
        for (int t = 0; t < TRACK_COUNT; ++t) {
            EXPECT_EQ(page.trackOn[t], 0) << t;
            EXPECT_EQ(trackMask[t], TRACK_MUTED) << t;
            EXPECT_EQ(at(17 + 16 * t, 3, 3), "OFF") << t;
        }
        quietVoices();
    });
    // A note entered on a muted track is written and sounds nothing.
    text("y").then([&] {
        // Muting leaves editing alone: the Cell gets its note, while the preview has volume 0.
        EXPECT_EQ(cell(0, 0).note, 48);
        EXPECT_EQ(voiceAt(0).volume, 0);
    });
    // The same key switches the track back on, and the other tracks stay muted.
    text("\x15").then([&] {
        EXPECT_EQ(page.trackOn[2], 1);
        EXPECT_EQ(trackMask[2], TRACK_ON);
        EXPECT_EQ(at(49, 3, 3), "ON ");
        EXPECT_EQ(trackMask[0], TRACK_MUTED);
    });
    run();
    // The mute stays when the page is left.
    EXPECT_EQ(trackMask[0], TRACK_MUTED);
}

// Other layouts' keystrokes carry their physical keys: the note and track keys lie where the
// German layout has them, while the other keys keep their characters.
TEST_F(SequenceEditing, NoteAndTrackKeysByTheirPlaceOnOtherLayouts) {
    struct PlacedKey {
        KeyboardLayout layout;
        uint8_t character;
        int note;   // at octave 3; 0: enters nothing
        int track;  // the track it switches, or -1
    };
    // On a US keyboard z lies where the German layout has y, so it gives 48, and y lies in the
    // place of z and gives 69; the bracket takes the place of ü. Shifted note keys enter nothing.
    // 0x9C is the pound sign, Shift with 3 on a UK keyboard.
    const PlacedKey cases[] = {
        {KeyboardLayout::Us, 'z', 48, -1},     {KeyboardLayout::Us, 'y', 69, -1},
        {KeyboardLayout::Us, '[', 77, -1},     {KeyboardLayout::Us, ',', 60, -1},
        {KeyboardLayout::Uk, 'z', 48, -1},     {KeyboardLayout::Us, 'Z', 0, -1},
        {KeyboardLayout::Us, '{', 0, -1},      {KeyboardLayout::Us, '!', 0, 0},
        {KeyboardLayout::Us, '@', 0, 1},       {KeyboardLayout::Us, '#', 0, 2},
        {KeyboardLayout::Us, '$', 0, 3},       {KeyboardLayout::Uk, '"', 0, 1},
        {KeyboardLayout::Uk, 0x9C, 0, 2},      {KeyboardLayout::German, 'y', 48, -1},
        {KeyboardLayout::German, 'z', 69, -1}, {KeyboardLayout::German, 0x15, 0, 2},
    };
    for (const PlacedKey& c : cases) {
        SCOPED_TRACE(std::string("layout ") + std::to_string(int(c.layout)) + " key " +
                     std::to_string(c.character));
        test::resetProgramState();
        quietVoices();
        page.octave = 3;
        page.windowTop = page.cursorRow = 0;
        // An earlier case may have switched a track off, and the check below expects all of them
        // on except the one this key switches.
        for (auto& on : page.trackOn) on = 1;
        front.queueKeystroke(charKeystroke(c.character, c.layout));
        run();
        EXPECT_EQ(cell(0, 0).note, c.note);
        // A track of -1 matches no index, so for a note key all four must still be on.
        for (int t = 0; t < TRACK_COUNT; ++t) EXPECT_EQ(page.trackOn[t], t == c.track ? 0 : 1) << t;
    }
    // The octave keys stay where the user's layout types them.
    test::resetProgramState();
    page.octave = 3;
    front.queueKeystroke(charKeystroke('*', KeyboardLayout::Us));
    run();
    EXPECT_EQ(page.octave, 4);
}

}  // namespace
}  // namespace tb
