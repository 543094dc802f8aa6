#include "sound/sequencer.h"

#include "platform/machine/ports.h"
#include "sound/driver_interface.h"
#include "sound/voices.h"

namespace tb {

PlayerState playerState;
FarAddress previousTimerHandler;

namespace {

// Stores the interrupt routines may observe half-way: kept in program order and each one whole.
template <typename T>
void store(T& field, T value) {
    *static_cast<volatile T*>(&field) = value;
}

bool namesSequence(uint8_t entry) {
    return entry < SEQUENCE_COUNT;
}

void applyFades() {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const uint8_t fade = playerState.trackFade[t];
        if (fade == 0) continue;  // volume - 0 leaves the voice as it is
        volatile Voice& v = voiceAt(t);
        const int volume = v.volume - fade;
        if (volume <= 0) {
            v.volume = 0;
            playerState.trackFade[t] = 0;
        } else {
            v.volume = static_cast<uint8_t>(volume);
        }
    }
}

void playStep(const Step& step) {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const Cell& cell = step.cells[t];
        const uint8_t note = cell.note;
        if (note >= 1 && note <= 249) {
            playerState.trackFade[t] = 0;
            playNote(t, note, cell.velocity, cell.sample);
        } else if (note == NOTE_KEY_OFF) {
            playerState.trackFade[t] = cell.velocity;
        }
    }
}

// On to the next OrderList entry. The song ends on ORDER_END, and also (only in a damaged song)
// on an entry naming no Sequence or at the end of a list without a terminator, so that nothing
// outside the 128 Sequences and the 1024 entries is ever read.
void advanceSong() {
    PlayerState& p = playerState;
    const int32_t position = p.orderPosition + 1;
    const uint8_t entry =
        position >= 0 && position < ORDER_LIST_SIZE ? song.orderList.entries[position] : ORDER_END;
    if (!namesSequence(entry)) {
        store<uint8_t>(p.playing, 0);
        store<int32_t>(p.orderPosition, -1);
        store<int32_t>(p.currentStep, -1);
        return;
    }
    p.orderPosition = position;
    p.currentStep = 0;
    p.playingSequence = entry;
}

void playAndAdvance() {
    PlayerState& p = playerState;
    const int32_t s = p.currentStep;
    const Sequence& sequence = song.sequences[p.playingSequence];
    playStep(sequence.steps[s]);
    const int32_t next = s + 1;
    // The bound first: Step 64 does not exist.
    const bool ends = next >= STEP_COUNT || sequence.steps[next].cells[0].note == NOTE_END;
    if (!ends) {
        p.currentStep = next;
    } else if (p.songMode) {
        advanceSong();
    } else {
        p.currentStep = 0;
    }
}

}  // namespace

void resetPlayerState() {
    PlayerState& p = playerState;
    store<uint8_t>(p.playing, 0);
    p.currentStep = -1;
    p.orderPosition = -1;
    p.stepAccumulator = 0;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        trackMask[t] = TRACK_ON;
        p.trackFade[t] = 0;
    }
    p.tickCounter = 0;
}

void startSongPlayback(int position) {
    if (position < 0 || position >= ORDER_LIST_SIZE) return;
    const uint8_t entry = song.orderList.entries[position];
    if (!namesSequence(entry)) return;
    PlayerState& p = playerState;
    store<uint8_t>(p.playingSequence, entry);
    store<int32_t>(p.orderPosition, position);
    store<int32_t>(p.currentStep, 0);
    store<uint8_t>(p.songMode, 1);
    expectSound();
    store<uint8_t>(p.playing, 1);
}

void startSequencePlayback(int sequence) {
    if (sequence < 0 || sequence >= SEQUENCE_COUNT) return;
    PlayerState& p = playerState;
    store<uint8_t>(p.playingSequence, static_cast<uint8_t>(sequence));
    store<uint8_t>(p.songMode, 0);
    store<int32_t>(p.currentStep, 0);
    expectSound();
    store<uint8_t>(p.playing, 1);
}

void stopPlayback() {
    PlayerState& p = playerState;
    store<uint8_t>(p.playing, 0);
    store<int32_t>(p.currentStep, -1);
    store<int32_t>(p.orderPosition, -1);
    for (int t = 0; t < TRACK_COUNT; ++t) {
        volatile Voice& v = voiceAt(t);
        v.command = VOICE_OFF;
        v.volume = 0;
    }
}

void setTempo(uint8_t tempo) {
    store<uint32_t>(playerState.stepLength, STEP_TIME / (tempo == 0 ? DEFAULT_TEMPO : tempo));
}

void sequencerCallback() {
    applyFades();
    PlayerState& p = playerState;
    // While a song plays a note may start at any callback: the card keeps to time.
    if (p.playing) expectSound();
    p.stepAccumulator += CALLBACK_TIME;
    // Not playing, the accumulator still runs and stays below one Step, so the first Step after
    // a start falls due within one Step time.
    while (p.stepAccumulator >= p.stepLength) {
        p.stepAccumulator -= p.stepLength;
        if (p.playing) playAndAdvance();
    }
}

void timerInterrupt() {
    PlayerState& p = playerState;
    p.tickCounter = p.tickCounter + 1;
    if (p.tickCounter < TICKS_PER_CHAIN) {
        endOfInterrupt(0);
        callDriver(DRV_TICK);
        return;
    }
    p.tickCounter = 0;
    // The previous handler keeps the PC's clock and acknowledges the interrupt itself; should
    // there be none, the tick is acknowledged here so that the timer never stalls in service.
    if (previousTimerHandler == FarAddress{}) {
        endOfInterrupt(0);
    } else {
        callFar(previousTimerHandler);
    }
}

}  // namespace tb
