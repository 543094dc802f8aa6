// The Sequence page on a machine, a console and a headless frontend of each test's own, with a new
// song and the sound engine's state at rest. Keys are queued, then run() runs the page until the
// key that leaves it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/console/console.h"
#include "platform/frontend/headless.h"
#include "platform/machine/machine.h"
#include "sequence/sequence_page.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tests/support/program_state.h"
#include "tests/tui/page_test.h"
#include "tui/screen.h"

namespace tb {

class SequencePageTest : public PageTest {
  public:
    SequencePageTest() : thread(machine) {}

    SequencePageTest& keys(std::initializer_list<KeyCode> codes) {
        queueKeys(codes);
        return *this;
    }
    SequencePageTest& text(const char* cp437) {
        front.queueText(cp437);
        return *this;
    }
    // A value typed into a byte field that shows up to three characters: cleared first.
    SequencePageTest& type(const char* value) {
        keys({KEY_DELETE, KEY_DELETE, KEY_DELETE});
        text(value);
        keys({KEY_ENTER});
        return *this;
    }
    SequencePageTest& waitFor(const char* cp437) {
        front.queueWaitFor(cp437);
        return *this;
    }
    SequencePageTest& click(int column, int row) {
        front.queueClick(column, row);
        return *this;
    }
    // Runs once the page has read every key queued before.
    SequencePageTest& then(std::function<void()> check) {
        queueCheck(std::move(check));
        return *this;
    }
    // Runs the page until leaveKey (F1 by default) and gives what run returned.
    PageCode run(uint16_t leaveKey = KEY_F1) {
        front.queueKeyCode(leaveKey);
        const PageCode r = page.run();
        EXPECT_TRUE(front.scriptDone()) << front.screenDump();
        return r;
    }

    static Cell& cell(int step, int track, int sequence = 0) {
        return cellAt(song, sequence, step, track);
    }
    static void setCell(int step, int track, uint8_t note, uint8_t velocity, uint8_t sample,
                        int sequence = 0) {
        Cell& c = cell(step, track, sequence);
        c.note = note;
        c.velocity = velocity;
        c.sample = sample;
    }
    int cursorStep() const { return page.windowTop + page.cursorRow; }

    // Marks the voice as not started, so that a test sees whether the page started it.
    static void quietVoices() {
        for (int v = 0; v < TRACK_COUNT; ++v) {
            voiceAt(v).command = VOICE_OFF;
            voiceAt(v).volume = 0;
        }
    }

    Machine machine;
    ProgramThread thread;
    SequencePage page;
};

}  // namespace tb
