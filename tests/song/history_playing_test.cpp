// Changes and their undo and redo while a song plays, on the real-time clock: the sequencer and
// the driver read the Song from the clock's thread while the program thread pastes over a
// Sequence, changes the OrderList and erases a sample the song plays, then undoes and redoes
// all of it, letting go of the processor between keys as the wait for input does. Under
// ThreadSanitizer (halt_on_error) a restore that the interrupt could see half-way fails here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/card/audio_sink.h"
#include "song/history.h"
#include "song/song.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tests/sound/chain_fixture.h"

namespace tb {
namespace {

// The clock's thread runs the interrupts meanwhile, as while the page waits for a key.
void waitForKey() {
    test::RealTimeChain::waitAMoment(std::chrono::milliseconds(2));
}

std::vector<uint8_t> songBytes() {
    std::vector<uint8_t> bytes(sizeof song.sequences + sizeof song.orderList +
                               sizeof song.sampleTable);
    uint8_t* to = bytes.data();
    std::memcpy(to, song.sequences, sizeof song.sequences);
    std::memcpy(to += sizeof song.sequences, &song.orderList, sizeof song.orderList);
    std::memcpy(to + sizeof song.orderList, song.sampleTable, sizeof song.sampleTable);
    return bytes;
}

TEST(HistoryWhilePlaying, EditsUndosAndRedosLeaveTheSongAsItWas) {
    NullSink sink;
    test::RealTimeChain chain(sink);
    History history(song);
    chain.startEngine();

    test::putSample(1, test::sine(32, 200, 100), 0, 8363);
    const std::vector<uint8_t> erased = test::sine(20, 300, 90);
    test::putSample(2, erased, -1, 11025);
    for (int q = 0; q < 2; ++q)
        for (int p = 0; p < STEP_COUNT; ++p)
            for (int t = 0; t < TRACK_COUNT; ++t)
                cellAt(song, q, p, t) = {static_cast<uint8_t>(30 + (p + q * 5 + t) % 40),
                                         static_cast<uint8_t>(60 + t),
                                         static_cast<uint8_t>(1 + (p + t) % 2), 0};
    for (int i = 0; i < 800; ++i) song.orderList.entries[i] = static_cast<uint8_t>(i % 2);
    song.orderList.entries[800] = ORDER_END;
    setTempo(255);
    const std::vector<uint8_t> before = songBytes();
    startSongPlayback(0);

    int32_t lastStep = playerState.currentStep;
    int stepsSeen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() < deadline; ++round) {
        {
            auto change =
                history.change("paste", {}, {trackCells(song, 0, 0, round % 4, STEP_COUNT)});
            for (int p = 0; p < STEP_COUNT; ++p)
                cellAt(song, 0, p, round % 4) = {NOTE_KEY_OFF, 9, 2, 0};
        }
        waitForKey();
        {
            auto change =
                history.change("insert", {}, {{&song.orderList.entries[3], ORDER_LIST_SIZE - 3}});
            std::memmove(&song.orderList.entries[4], &song.orderList.entries[3], 798);
            song.orderList.entries[3] = 1;
        }
        waitForKey();
        {
            auto change = history.sampleChange("erase", {}, 2);
            detachSample(2);
            notifySamplesChanged();
            freeSampleBlock(song.sampleBlocks[2]);
            song.sampleBlocks[2] = nullptr;
            std::memset(&song.sampleTable[2], 0, sizeof(SampleSlot));
            song.sampleTable[2].loopStart = -1;
        }
        for (int i = 0; i < 3; ++i) {
            waitForKey();
            ASSERT_EQ(history.undo(soundSampleEngine).outcome, History::Outcome::Done);
        }
        for (int i = 0; i < 3; ++i) {
            waitForKey();
            history.redo(soundSampleEngine);
        }
        for (int i = 0; i < 3; ++i) {
            waitForKey();
            history.undo(soundSampleEngine);
        }
        if (playerState.currentStep != lastStep) {
            lastStep = playerState.currentStep;
            ++stepsSeen;
        }
    }
    EXPECT_EQ(songBytes(), before);
    ASSERT_NE(song.sampleBlocks[2], nullptr);
    EXPECT_EQ(std::vector<uint8_t>(song.sampleBlocks[2]->data(),
                                   song.sampleBlocks[2]->data() + erased.size()),
              erased);
    EXPECT_GT(stepsSeen, 5) << "the song did not play while it was edited";
    EXPECT_EQ(playerState.playing, 1);
}

}  // namespace
}  // namespace tb
