/*
 * Checks the three decisions the MIDI input leaves to plain functions: which ports a setting
 * picks, which JACK ports stand for ALSA ones, and which raw messages count as notes. They are
 * called directly on literal names and bytes, so no MIDI system has to run. Two of the tests walk
 * a table of cases, and a new rule there is one more row.
 */
#include "platform/midi/midi_ports.h"

#include <gtest/gtest.h>

#include <vector>

namespace tb {
namespace {

TEST(MidiPorts, TheSettingChoosesThePorts) {
    struct Case {
        const char* setting;
        const char* port;
        bool chosen;
    };
    // A null setting, an empty one and ALL take the port, and off takes none, whatever the case of
    // its letters. Other text may match anywhere in the name: keystation is found after "USB "
    // despite the capital K, and 20:0 at the very end.
    const Case cases[] = {
        {nullptr, "USB Keystation:USB Keystation MIDI 1 20:0", true},
        {"", "tb-keys:out", true},
        {"ALL", "tb-keys:out", true},
        {"off", "tb-keys:out", false},
        {"Off", "tb-keys:out", false},
        {"keystation", "USB Keystation:USB Keystation MIDI 1 20:0", true},
        {"tb-keys", "tb-keys:out", true},
        {"tb-keys", "other:out", false},
        {"20:0", "USB Keystation:USB Keystation MIDI 1 20:0", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portChosen(midiChoiceOf(c.setting), c.port), c.chosen)
            << "TONEBIRD_MIDI=" << (c.setting ? c.setting : "(unset)") << ", port " << c.port;
    }
}

TEST(MidiPorts, OnlyTheJackPortsThatCarryAlsaPortsAreBridges) {
    EXPECT_TRUE(carriesAlsaPort("system:midi_capture_1"));
    EXPECT_TRUE(carriesAlsaPort("a2j:USB Keystation [20] (capture): USB Keystation MIDI 1"));
    EXPECT_TRUE(carriesAlsaPort("Midi-Bridge:USB Keystation 20:(capture_0) MIDI 1"));
    EXPECT_FALSE(carriesAlsaPort("system:capture_1"));
    EXPECT_FALSE(carriesAlsaPort("tb-keys:out"));
    // Sharing the letters a2j is not enough to count as a bridge.
    EXPECT_FALSE(carriesAlsaPort("a2jx:out"));
}

TEST(MidiPorts, OnlyNoteOnsWithAVelocityAreTaken) {
    struct Case {
        std::vector<unsigned char> message;
        bool taken;
        int note, velocity;
    };
    const Case cases[] = {
        {{0x90, 60, 100}, true, 60, 100},
        {{0x9F, 127, 1}, true, 127, 1},  // any channel
        {{0x90, 60, 0}, false, 0, 0},    // a note-off in note-on's form
        {{0x80, 60, 64}, false, 0, 0},
        {{0xB0, 7, 100}, false, 0, 0},
        {{0x90, 60}, false, 0, 0},
        {{0x90, 128, 10}, false, 0, 0},  // a data byte with its top bit set is no data byte
        {{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        NoteOn note;
        ASSERT_EQ(noteOnOf(c.message.data(), c.message.size(), note), c.taken)
            << "message of " << c.message.size() << " bytes starting "
            << (c.message.empty() ? -1 : int(c.message[0]));
        // A refused message has no note to compare, so the zeros in those rows are only fillers.
        if (!c.taken) continue;
        EXPECT_EQ(note.note, c.note);
        EXPECT_EQ(note.velocity, c.velocity);
    }
}

}  // namespace
}  // namespace tb
