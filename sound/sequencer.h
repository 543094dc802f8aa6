// The sequencer clock and playback. It has no thread of its own: timerInterrupt runs on the PC
// timer (interrupt 8, about 70 Hz) and keeps the driver ticking; sequencerCallback is called by
// the driver 100 times a second, runs the key-off fades and plays Steps of the Song at its tempo.
// The pages start and stop playback and poll the PlayerState to draw play positions.
#pragma once

#include <cstdint>

#include "platform/machine/pc.h"
#include "song/song.h"

namespace tb {

// One Step lasts STEP_TIME / tempo accumulator units; the accumulator grows by
// CALLBACK_TIME per callback, 100 callbacks a second: 4 Steps a beat.
constexpr uint32_t STEP_TIME = 98304000;
constexpr uint32_t CALLBACK_TIME = 65536;
constexpr int CALLBACK_RATE = 100;
// Ticks of timerInterrupt per pass to the previous interrupt 8 handler.
constexpr int32_t TICKS_PER_CHAIN = 5;

struct PlayerState {
    int32_t orderPosition = -1;  // OrderList index in song mode; -1 when stopped
    int32_t currentStep = -1;    // the Step played next; -1 when stopped
    uint8_t playing = 0;
    uint8_t songMode = 0;  // 1 follows the OrderList, 0 repeats playingSequence
    uint8_t playingSequence = 0;
    uint32_t stepAccumulator = 0;
    uint32_t stepLength = STEP_TIME / DEFAULT_TEMPO;
    uint8_t trackFade[TRACK_COUNT] = {};  // taken from the voice's volume at every callback
    int32_t tickCounter = 0;
};

extern PlayerState playerState;

// The interrupt 8 handler timerInterrupt replaced; start-up keeps it here before installing
// timerInterrupt, and the timer chains to it on every fifth tick.
extern FarAddress previousTimerHandler;

// The start-up values: stopped, accumulator and fades cleared, every track sounding. The step
// length stays, it belongs to the tempo.
void resetPlayerState();

// Plays the song from OrderList index position. Nothing starts on an entry that names no
// Sequence (ORDER_END, or above 127 in a damaged song) or on a position outside the list.
void startSongPlayback(int position);
// Repeats Sequence 0-127 until stopped.
void startSequencePlayback(int sequence);
// Stops and silences the four voices; fades run out on their own.
void stopPlayback();
// The step length for tempo 1-255. The accumulator is not touched, so time already counted is
// played off at the new tempo. A tempo of 0, which only a damaged song carries, plays at the
// default tempo rather than stalling.
void setTempo(uint8_t tempo);

// Called by the driver, 100 times a second.
void sequencerCallback();
// Installed at interrupt 8.
void timerInterrupt();

}  // namespace tb
