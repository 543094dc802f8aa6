// The MIDI input against a real JACK server of the test's own (dummy backend) and keyboards
// that are JACK clients of the test.
#include "platform/midi/midi_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/support/host_tools.h"
#include "tests/support/jack_server.h"

namespace tb {
namespace {

using namespace std::chrono_literals;
using test::JackMidiSender;
using test::noteOnMessage;

constexpr auto SCAN = 50ms;
constexpr auto DEADLINE = 20s;

bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool portOpen(const MidiInput& midi, const std::string& label) {
    const std::vector<std::string> open = midi.openPorts();
    return std::find(open.begin(), open.end(), label) != open.end();
}

std::vector<NoteOn> takeNotes(NoteQueue& queue, size_t count) {
    std::vector<NoteOn> notes;
    waitUntil([&] {
        NoteOn note;
        while (queue.pop(note)) notes.push_back(note);
        return notes.size() >= count;
    });
    return notes;
}

class MidiInputOnJack : public ::testing::Test {
  protected:
    void SetUp() override {
        TB_REQUIRE_TOOLS("jackd");
        server_ = std::make_unique<test::JackServer>();
    }
    std::unique_ptr<test::JackServer> server_;
    NoteQueue notes_;
};

TEST_F(MidiInputOnJack, ANamedPortIsReadAndOnlyItsNoteOnsArrive) {
    JackMidiSender keys("tb-keys");
    JackMidiSender other("other-keys");
    MidiInput midi(notes_, "TB-KEYS", SCAN);
    ASSERT_TRUE(keys.waitConnected(DEADLINE));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(keys.send({noteOnMessage(60, 100),
                           {0x80, 60, 64},
                           noteOnMessage(62, 0),
                           {0xB0, 7, 100},
                           noteOnMessage(64, 1, 9)}));
    const std::vector<NoteOn> got = takeNotes(notes_, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].note, 60);
    EXPECT_EQ(got[0].velocity, 100);
    EXPECT_EQ(got[1].note, 64);
    EXPECT_EQ(got[1].velocity, 1);
    EXPECT_GE(got[0].arrival, sent);
    EXPECT_LE(got[0].arrival, got[1].arrival);
    EXPECT_EQ(midi.openPorts(), std::vector<std::string>{"tb-keys:out (JACK)"});
    midi.stop();
    EXPECT_EQ(midi.report(), "tonebird: MIDI input from tb-keys:out (JACK).");
    // Nothing reads the port once stopped.
    EXPECT_TRUE(waitUntil([&] { return !keys.connected(); }));
}

TEST_F(MidiInputOnJack, AllFollowsPortsThatComeAndGo) {
    MidiInput midi(notes_, nullptr, SCAN);
    auto first = std::make_unique<JackMidiSender>("tb-first");
    ASSERT_TRUE(first->waitConnected(DEADLINE));
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return !portOpen(midi, "tb-first:out (JACK)"); }));
    // The same keyboard plugged in again, and another beside it.
    JackMidiSender again("tb-first");
    JackMidiSender second("tb-second");
    ASSERT_TRUE(again.waitConnected(DEADLINE));
    ASSERT_TRUE(second.waitConnected(DEADLINE));
    ASSERT_TRUE(second.send({noteOnMessage(48, 127)}));
    ASSERT_TRUE(again.send({noteOnMessage(72, 20)}));
    // Each port has a JACK client of its own, run in parallel: either note may come first.
    std::vector<NoteOn> got = takeNotes(notes_, 2);
    ASSERT_EQ(got.size(), 2u);
    std::sort(got.begin(), got.end(),
              [](const NoteOn& a, const NoteOn& b) { return a.note < b.note; });
    EXPECT_EQ(got[0].note, 48);
    EXPECT_EQ(got[1].note, 72);
    EXPECT_EQ(midi.report(),
              "tonebird: MIDI input from tb-first:out (JACK), tb-second:out (JACK).");
}

TEST_F(MidiInputOnJack, OffReadsNothing) {
    JackMidiSender keys("tb-keys");
    MidiInput midi(notes_, "off", SCAN);
    std::this_thread::sleep_for(10 * SCAN);
    EXPECT_FALSE(keys.connected());
    EXPECT_TRUE(midi.openPorts().empty());
    midi.stop();
    EXPECT_EQ(midi.report(), "");
}

// Without a MIDI system the program says nothing, neither while it runs nor at its end; only a
// port asked for by name and never found is worth a word then.
TEST(MidiInput, WithoutAnyMidiSystemNothingIsSaidUnlessAPortWasNamed) {
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this host has an ALSA sequencer";
    ::setenv("JACK_DEFAULT_SERVER", ("tb-none-" + std::to_string(getpid())).c_str(), 1);
    NoteQueue notes;
    testing::internal::CaptureStderr();
    {
        MidiInput all(notes, nullptr, SCAN);
        MidiInput named(notes, "keystation", SCAN);
        std::this_thread::sleep_for(5 * SCAN);
        EXPECT_TRUE(all.openPorts().empty());
        all.stop();
        named.stop();
        EXPECT_EQ(all.report(), "");
        EXPECT_EQ(named.report(), "tonebird: no MIDI input port matched TONEBIRD_MIDI=keystation.");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace tb
