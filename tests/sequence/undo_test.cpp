// Undo and redo of what the Sequence page changes: every kind of change one step, put back and
// made again exactly; the cursor and the Sequence shown where the change was made; the word on
// the bottom line until the next key; dialogs and fields leave the keys alone.
#include <cstring>
#include <string>
#include <vector>

#include "sequence_fixture.h"
#include "song/history.h"
#include "tui/colours.h"

namespace tb {
namespace {

// What a change of the Sequence page may touch: the Sequences, the tempo and the page's
// defaults for new notes.
struct Snapshot {
    std::vector<uint8_t> sequences;
    uint8_t tempo;
    int16_t octave, defaultVelocity, defaultSample;

    bool operator==(const Snapshot&) const = default;
};

class SequenceUndo : public SequencePageTest {
  public:
    Snapshot snapshot() const {
        const auto* bytes = reinterpret_cast<const uint8_t*>(song.sequences);
        return {std::vector<uint8_t>(bytes, bytes + sizeof song.sequences), song.header.tempo,
                page.octave, page.defaultVelocity, page.defaultSample};
    }
    // The key line's first cells, where the word of an undo or a redo stands.
    std::string bottomLine() const { return at(0, 24, 24); }
};

TEST_F(SequenceUndo, EveryChangeIsOneStepUndoneAndRedoneExactly) {
    struct Case {
        const char* name;
        std::function<void(SequenceUndo&)> change;
        const char* word;
    };
    const Case cases[] = {
        {"note key", [](SequenceUndo& t) { t.text("y"); }, "note"},
        {"note over a note", [](SequenceUndo& t) { t.keys({KEY_DOWN}).text("x"); }, "note"},
        {"+ on a velocity", [](SequenceUndo& t) { t.keys({KEY_RIGHT}).text("+"); }, "velocity"},
        {"- on a note", [](SequenceUndo& t) { t.text("-"); }, "note"},
        // However many digits, and a refused value in between: one step.
        {"number typed in place",
         [](SequenceUndo& t) {
             t.keys({KEY_RIGHT, KEY_RIGHT}).text("200").keys({KEY_ENTER});
             t.text("099").keys({KEY_ENTER});
         },
         "sample"},
        {"Backspace",
         [](SequenceUndo& t) {
             t.keys({KEY_DOWN, KEY_BACKSPACE});
         },
         "clear"},
        {"Insert", [](SequenceUndo& t) { t.keys({KEY_INSERT}); }, "insert"},
        {"Delete",
         [](SequenceUndo& t) {
             t.keys({KEY_DOWN, KEY_DELETE});
         },
         "delete"},
        {"field dialog", [](SequenceUndo& t) { t.keys({KEY_ENTER}).text("c#3").keys({KEY_ENTER}); },
         "note"},
        {"paste",
         [](SequenceUndo& t) {
             t.keys({KEY_F9, KEY_DOWN, KEY_DOWN, KEY_F9, KEY_TAB, KEY_DOWN, KEY_SHIFT_F10});
         },
         "paste"},
        {"Alt+D", [](SequenceUndo& t) { t.keys({KEY_ALT_D}).type("9"); }, "duplicate"},
        {"Alt+C",
         [](SequenceUndo& t) {
             t.keys({KEY_ALT_C}).waitFor("Do you really want to delete this").text("y");
         },
         "delete sequence"},
        {"tempo", [](SequenceUndo& t) { t.keys({KEY_F6}).type("90"); }, "tempo"},
        {"default velocity", [](SequenceUndo& t) { t.keys({KEY_F7}).type("64"); },
         "default velocity"},
        {"default sample", [](SequenceUndo& t) { t.keys({KEY_F8}).type("12"); }, "default sample"},
        {"octave key", [](SequenceUndo& t) { t.text("*"); }, "octave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::resetProgramState();
        page = SequencePage();
        for (int s = 0; s < 8; ++s) setCell(s, 0, static_cast<uint8_t>(36 + s), 100, 3);
        setCell(1, 1, 60, 90, 4);
        const Snapshot before = snapshot();
        Snapshot after;
        c.change(*this);
        then([&] {
            after = snapshot();
            EXPECT_NE(after, before) << "the change changed nothing";
            EXPECT_EQ(songHistory.undoSteps(), 1u);
        });
        keys({KEY_ALT_U}).then([&] {
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(bottomLine(), "  Undo: " + std::string(c.word) +
                                        std::string(16 - std::strlen(c.word), ' '));
            EXPECT_EQ(front.attributeAt(2, 24), ATTR_HISTORY_WORD);
        });
        keys({KEY_ALT_E}).then([&] {
            EXPECT_EQ(snapshot(), after);
            EXPECT_EQ(bottomLine().substr(0, 8), "  Redo: ");
        });
        run();
        // The tempo that came back is the one the sequencer plays.
        EXPECT_EQ(playerState.stepLength, STEP_TIME / song.header.tempo);
    }
}

TEST_F(SequenceUndo, UndoShowsTheSequenceAndTheCursorWhereTheChangeWasMade) {
    page.cursorColumn = 3;
    keys({KEY_DOWN, KEY_DOWN}).text("y");
    // Away: another Sequence, another field, the window scrolled.
    keys({KEY_CTRL_PAGE_UP, KEY_RIGHT, KEY_PAGE_DOWN}).then([&] {
        EXPECT_EQ(page.currentSequence, 1);
        EXPECT_EQ(cell(2, 1).note, 48);
    });
    keys({KEY_ALT_U}).then([&] {
        EXPECT_EQ(page.currentSequence, 0);
        EXPECT_EQ(page.cursorColumn, 3);
        EXPECT_EQ(page.windowTop, 0);
        EXPECT_EQ(page.cursorRow, 2);
        EXPECT_EQ(cell(2, 1).note, NOTE_EMPTY);
        EXPECT_EQ(at(72, 3, 7), "SEQ 000");
        EXPECT_EQ(front.attributeAt(26, 9), ATTR_HIGHLIGHT) << "the cursor on the Step";
        EXPECT_EQ(bottomLine(), "  Undo: note            ");
    });
    // The next key, whatever it does, puts the key line back.
    keys({KEY_DOWN}).then([&] {
        EXPECT_EQ(at(0, 24, 24), "  F5=SEQ | F6=BPM | F7=d");
        EXPECT_EQ(front.attributeAt(2, 24), ATTR_KEY_LINE);
    });
    keys({KEY_ALT_U}).then([&] { EXPECT_EQ(bottomLine(), "  Nothing to undo       "); });
    keys({KEY_ALT_E}).then([&] {
        EXPECT_EQ(cell(2, 1).note, 48);
        EXPECT_EQ(page.cursorRow, 2);
    });
    keys({KEY_ALT_E}).then([&] { EXPECT_EQ(bottomLine(), "  Nothing to redo       "); });
    run();
}

TEST_F(SequenceUndo, DialogsAndFieldsDoNotTakeTheKeys) {
    text("y");
    // In the tempo prompt and in the field dialog Alt+U and Alt+E are no edit and no undo.
    keys({KEY_F6, KEY_ALT_U, KEY_ALT_E, KEY_ESC}).then([&] {
        EXPECT_EQ(cell(0, 0).note, 48);
        EXPECT_EQ(song.header.tempo, DEFAULT_TEMPO);
    });
    keys({KEY_UP, KEY_ENTER, KEY_ALT_U, KEY_ESC}).then([&] { EXPECT_EQ(cell(0, 0).note, 48); });
    // Nor does marking a block: the key ends it, as any other key does.
    keys({KEY_F9, KEY_ALT_U}).then([&] {
        EXPECT_EQ(page.markStart, -1);
        EXPECT_EQ(cell(0, 0).note, 48);
    });
    keys({KEY_ALT_U}).then([&] { EXPECT_EQ(cell(0, 0).note, NOTE_EMPTY); });
    run();
}

}  // namespace
}  // namespace tb
