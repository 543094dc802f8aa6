#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core_fixture.h"

namespace tb {
namespace {

class SequencerTest : public SoundCoreTest {
  protected:
    void SetUp() override {
        SoundCoreTest::SetUp();
        setSlot(0, 8363);
    }
    // Plays exactly one Step: the next callback finds the accumulator one callback short of it.
    static void playSteps(int n) {
        for (int i = 0; i < n; ++i) {
            playerState.stepAccumulator = playerState.stepLength - CALLBACK_TIME;
            sequencerCallback();
        }
    }
    // Steps in Sequence q as sequence mode plays it: the count until it comes back to Step 0.
    static int sequenceLength(int q) {
        startSequencePlayback(q);
        int steps = 0;
        do {
            playSteps(1);
            ++steps;
        } while (playerState.currentStep != 0 && steps <= STEP_COUNT);
        stopPlayback();
        return steps;
    }
};

TEST_F(SequencerTest, KeyOffFadesByItsVelocityOnEveryCallback) {
    setCell(0, 0, 0, 36, 127);
    setCell(0, 1, 0, NOTE_KEY_OFF, 10);
    startSequencePlayback(0);
    playSteps(2);
    ASSERT_EQ(driver.voice(0).volume, 63);
    ASSERT_EQ(playerState.trackFade[0], 10);
    std::vector<int> volumes;
    for (int i = 0; i < 7; ++i) {
        sequencerCallback();
        volumes.push_back(driver.voice(0).volume);
    }
    EXPECT_EQ(volumes, (std::vector<int>{53, 43, 33, 23, 13, 3, 0}));
    EXPECT_EQ(playerState.trackFade[0], 0);
    EXPECT_EQ(driver.voice(0).command, VOICE_START);

    // Fades run while nothing plays, too.
    stopPlayback();
    driver.voice(1).volume = 50;
    playerState.trackFade[1] = 20;
    callbacks(3);
    EXPECT_EQ(driver.voice(1).volume, 0);
    EXPECT_EQ(playerState.trackFade[1], 0);
}

TEST_F(SequencerTest, AStepPlaysNotesSetsFadesAndPassesOverTheRest) {
    setCell(0, 0, 0, 24, 127);
    setCell(0, 0, 1, NOTE_KEY_OFF, 7);
    setCell(0, 0, 2, 252, 127);
    setCell(0, 0, 3, NOTE_END, 127);
    playerState.trackFade[0] = 5;
    startSequencePlayback(0);
    playSteps(1);
    EXPECT_EQ(driver.voice(0).command, VOICE_START);
    EXPECT_EQ(playerState.trackFade[0], 0);
    EXPECT_EQ(playerState.trackFade[1], 7);
    for (int t : {1, 2, 3}) EXPECT_EQ(driver.voiceBytes(t)[8], 0xAA) << "track " << t;
    EXPECT_EQ(playerState.currentStep, 1);
}

TEST_F(SequencerTest, NoteEndInTrackZeroShortensTheSequence) {
    struct Case {
        int track, step, length;
    };
    const Case cases[] = {{0, 1, 1}, {2, 1, 64}, {0, 0, 64}, {0, 63, 63}, {3, 5, 64}, {0, 17, 17}};
    for (const Case& c : cases) {
        setNewSong(song);
        setCell(7, c.step, c.track, NOTE_END);
        // The Step holding the NOTE_END in track 0 never plays.
        setCell(7, c.step, (c.track + 1) % 4, 24);
        const int length = sequenceLength(7);
        EXPECT_EQ(length, c.length) << "NOTE_END in track " << c.track << " at Step " << c.step;
    }
    setNewSong(song);
    setCell(7, 1, 0, NOTE_END);
    setCell(7, 1, 1, 24);
    std::memset(driver.voiceBytes(1), 0xAA, sizeof(Voice));
    sequenceLength(7);
    EXPECT_EQ(uint32_t{driver.voice(1).pitch}, 0xAAAAAAAAu) << "the Step holding NOTE_END played";
}

TEST_F(SequencerTest, SongModeFollowsTheOrderListAndEndsOnItsTerminator) {
    setCell(2, 2, 0, NOTE_END);
    setCell(2, 0, 0, 24);
    setCell(3, 1, 0, NOTE_END);
    setCell(3, 0, 1, 36);
    auto& order = song.orderList.entries;
    order[0] = 2;
    order[1] = 3;
    order[2] = ORDER_END;
    startSongPlayback(0);
    struct Position {
        int32_t order, step;
        int sequence;
    };
    std::vector<Position> seen;
    for (int i = 0; i < 3; ++i) {
        playSteps(1);
        seen.push_back(
            {playerState.orderPosition, playerState.currentStep, playerState.playingSequence});
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].order, 0);
    EXPECT_EQ(seen[0].step, 1);
    EXPECT_EQ(seen[1].order, 1);
    EXPECT_EQ(seen[1].step, 0);
    EXPECT_EQ(seen[1].sequence, 3);
    EXPECT_EQ(seen[2].order, -1);
    EXPECT_EQ(seen[2].step, -1);
    EXPECT_EQ(playerState.playing, 0);
    // The last notes ring on; the Song page stops the voices when it sees playing fall.
    EXPECT_EQ(driver.voice(0).command, VOICE_START);
    EXPECT_EQ(driver.voice(1).command, VOICE_START);
    EXPECT_GT(driver.voice(1).volume, 0);
    playSteps(3);
    EXPECT_EQ(playerState.currentStep, -1);
}

// Each case fills the OrderList with one-Step Sequence 1 up to where the song must end.
TEST_F(SequencerTest, TheSongEndsWhereTheOrderListDoes) {
    struct Case {
        const char* what;
        int entries;     // OrderList entries naming Sequence 1
        int terminator;  // byte at index `entries`, or -1 for none
    };
    const Case cases[] = {
        {"1023 entries and the terminator", 1023, ORDER_END},
        // Only a damaged song has these: an entry naming no Sequence ends it like ORDER_END.
        {"an entry above 127", 3, 128},
        {"entry 200 at the start of a long list", 0, 200},
        {"no terminator at all", 1024, -1},
    };
    for (const Case& c : cases) {
        setNewSong(song);
        setCell(1, 1, 0, NOTE_END);
        setCell(1, 0, 0, 24);
        // The bytes after the OrderList hold a Sequence number that plays a note if read.
        setCell(5, 0, 3, 24);
        std::memset(&song.header, 5, sizeof song.header);
        auto& order = song.orderList.entries;
        std::memset(order, 1, sizeof order);
        if (c.terminator >= 0) order[c.entries] = static_cast<uint8_t>(c.terminator);
        startSongPlayback(0);
        if (c.entries == 0) {
            EXPECT_EQ(playerState.playing, 0) << c.what;
            continue;
        }
        playSteps(c.entries - 1);
        EXPECT_EQ(playerState.playing, 1) << c.what;
        EXPECT_EQ(playerState.orderPosition, c.entries - 1) << c.what;
        playSteps(1);
        EXPECT_EQ(playerState.playing, 0) << c.what;
        EXPECT_EQ(playerState.orderPosition, -1) << c.what;
        EXPECT_EQ(playerState.currentStep, -1) << c.what;
        EXPECT_EQ(driver.voiceBytes(3)[8], 0xAA) << c.what << ": played beyond the OrderList";
        stopPlayback();
        driver.voiceBytes(3)[8] = 0xAA;
    }
}

TEST_F(SequencerTest, StartAndStopSetThePlayerState) {
    // Nothing starts on a terminator, an entry above 127 or a position outside the list.
    song.orderList.entries[1] = 130;
    for (int position : {0, 1, -1, ORDER_LIST_SIZE}) {
        startSongPlayback(position);
        EXPECT_EQ(playerState.playing, 0) << "position " << position;
        EXPECT_EQ(playerState.currentStep, -1) << "position " << position;
    }
    startSequencePlayback(SEQUENCE_COUNT);
    EXPECT_EQ(playerState.playing, 0);

    song.orderList.entries[0] = 9;
    song.orderList.entries[1] = ORDER_END;
    playerState.stepAccumulator = 12345;
    playerState.trackFade[2] = 4;
    startSongPlayback(0);
    EXPECT_EQ(playerState.playing, 1);
    EXPECT_EQ(playerState.songMode, 1);
    EXPECT_EQ(playerState.playingSequence, 9);
    EXPECT_EQ(playerState.orderPosition, 0);
    EXPECT_EQ(playerState.currentStep, 0);
    // A start while playing switches; neither start touches the accumulator or the fades.
    startSequencePlayback(127);
    EXPECT_EQ(playerState.playing, 1);
    EXPECT_EQ(playerState.songMode, 0);
    EXPECT_EQ(playerState.playingSequence, 127);
    EXPECT_EQ(playerState.stepAccumulator, 12345u);
    EXPECT_EQ(playerState.trackFade[2], 4);

    playNote(0, 24, 127, 0);
    stopPlayback();
    EXPECT_EQ(playerState.playing, 0);
    EXPECT_EQ(playerState.currentStep, -1);
    EXPECT_EQ(playerState.orderPosition, -1);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(driver.voice(t).command, VOICE_OFF) << "voice " << t;
        EXPECT_EQ(driver.voice(t).volume, 0) << "voice " << t;
    }
    EXPECT_EQ(playerState.trackFade[2], 4);  // the next callback clears it
    sequencerCallback();
    EXPECT_EQ(playerState.trackFade[2], 0);
}

TEST_F(SequencerTest, StepLengthFollowsTheTempo) {
    struct Case {
        uint8_t tempo;
        uint32_t stepLength;
    };
    // Tempo 0 exists only in a damaged song: it plays at the default tempo instead of dividing
    // by zero.
    const Case cases[] = {{1, 98304000}, {120, 819200}, {255, 385505}, {7, 14043428}, {0, 819200}};
    for (const Case& c : cases) {
        playerState.stepAccumulator = 777;
        setTempo(c.tempo);
        EXPECT_EQ(playerState.stepLength, c.stepLength) << "tempo " << int(c.tempo);
        EXPECT_EQ(playerState.stepAccumulator, 777u) << "tempo " << int(c.tempo);
    }
}

TEST_F(SequencerTest, RaisingTheTempoPlaysOffTheAccumulatedTimeAtOnce) {
    setTempo(1);
    startSequencePlayback(0);
    callbacks(1499);  // 1499 * 65536 is just short of one Step at tempo 1
    EXPECT_EQ(playerState.currentStep, 0);
    setTempo(255);
    sequencerCallback();
    // 98304000 = 255 * 385505 + 225: 255 Steps in one callback, 255 mod 64 = 63.
    EXPECT_EQ(playerState.currentStep, 63);
    EXPECT_EQ(playerState.stepAccumulator, 225u);
    sequencerCallback();
    EXPECT_EQ(playerState.currentStep, 63);
}

TEST_F(SequencerTest, TempoOneTwentyPlaysEightStepsASecondWithoutDrift) {
    // Stopped, the clock runs and never banks more than one Step.
    callbacks(1000);
    EXPECT_LT(playerState.stepAccumulator, playerState.stepLength);
    playerState.stepAccumulator = 0;
    startSequencePlayback(0);
    int64_t steps = 0;
    int32_t last = playerState.currentStep;
    constexpr int SECONDS = 3600;
    for (int second = 1; second <= SECONDS; ++second) {
        for (int i = 0; i < CALLBACK_RATE; ++i) {
            sequencerCallback();
            if (playerState.currentStep != last) ++steps;
            last = playerState.currentStep;
        }
        ASSERT_EQ(steps, 8 * second) << "after " << second << " s";
        ASSERT_EQ(playerState.stepAccumulator, 0u) << "after " << second << " s";
    }
}

}  // namespace
}  // namespace tb
