#include "driver/mixer.h"

namespace tb::drv {

namespace {

// The longest stretch mixed at once: bounds the accumulator on the stack.
constexpr uint32_t CHUNK_FRAMES = 512;

const SampleBlock* blockAt(uint32_t address) {
    return reinterpret_cast<const SampleBlock*>(static_cast<uintptr_t>(address));
}

uint32_t tableEntry(const Mixer& mixer, uint16_t sample) {
    return sample < SLOT_COUNT ? mixer.sampleTable[sample] : 0;
}

void rampTo(Sound& s, int32_t target) {
    if (target == s.target) return;
    s.target = target;
    s.rampLeft = RAMP_FRAMES;
    s.gainStep = (target - s.gain) / static_cast<int32_t>(RAMP_FRAMES);
}

// Ends a voice's sound without a click: it goes on playing as the tail while it fades out.
void retire(MixVoice& v) {
    if (v.sound.block == 0) return;
    v.tail = v.sound;
    rampTo(v.tail, 0);
    // A tail that is already silent needs no fade.
    if (v.tail.gain == 0) v.tail.block = 0;
    v.sound.block = 0;
}

// Applies what the program wrote into the Voice record since the last stretch.
void takeVoiceRecord(Mixer& mixer, int i) {
    Voice& record = mixer.voices[i].voice;
    MixVoice& v = mixer.state[i];
    const uint8_t command = record.command;
    if (command == VOICE_START) {
        // Once only: a second start needs a second VOICE_START.
        record.command = VOICE_SOUNDING;
        retire(v);
        const uint16_t sample = record.sample;
        v.sound = Sound{};
        v.sound.sample = sample;
        v.sound.block = tableEntry(mixer, sample);
    } else if (command == VOICE_OFF) {
        retire(v);
    }
    if (v.sound.block == 0) return;
    const uint8_t volume = record.volume;
    rampTo(v.sound, (volume > 63 ? 63 : volume) << 16);
    v.sound.step = (static_cast<uint64_t>(record.pitch) << 16) / OUTPUT_RATE;
}

// Brings a position that ran past the end back into the loop; false when a one-shot has ended.
bool wrapPosition(uint64_t& position, uint32_t length, uint32_t loopStart, bool loops) {
    const uint64_t index = position >> 32;
    if (index < length) return true;
    if (!loops) return false;
    const uint64_t loopLength = length - loopStart;
    const uint64_t wrapped = loopStart + (index - loopStart) % loopLength;
    position = wrapped << 32 | (position & 0xFFFFFFFFu);
    return true;
}

// The inner loop: linear interpolation between samples that both lie inside the data. Without a
// ramp the gain stays in a register.
template <bool RAMP>
void mixRun(const uint8_t* data, uint64_t position, uint64_t step, int32_t gain, int32_t gainStep,
            int32_t* acc, uint32_t frames) {
#pragma GCC unroll 4
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t index = static_cast<uint32_t>(position >> 32);
        const int32_t fraction = static_cast<int32_t>(static_cast<uint32_t>(position) >> 16);
        const int32_t s0 = data[index] - 128;
        const int32_t s1 = data[index + 1] - 128;
        const int32_t value = s0 * 65536 + (s1 - s0) * fraction;
        acc[i] += static_cast<int32_t>((static_cast<int64_t>(value) * gain) >> 32);
        position += step;
        if (RAMP) gain += gainStep;
    }
}

void advanceGain(Sound& s, uint32_t frames) {
    if (s.rampLeft == 0) return;
    s.rampLeft -= frames;
    s.gain = s.rampLeft == 0 ? s.target : s.gain + s.gainStep * static_cast<int32_t>(frames);
    if (s.rampLeft == 0) s.gainStep = 0;
}

// Adds frames of one sound to acc, following its loop; drops the sound when it ends, fades out
// completely, or its block left the sample table.
void render(const Mixer& mixer, Sound& s, int32_t* acc, uint32_t frames) {
    if (s.block == 0) return;
    // Read afresh: the program frees blocks after taking them out of the table.
    if (tableEntry(mixer, s.sample) != s.block) {
        s.block = 0;
        return;
    }
    const SampleBlock* block = blockAt(s.block);
    const uint32_t length = block->length;
    const uint32_t loopStart = block->loopStart;
    const bool loops = block->loops != 0 && loopStart < length;
    const uint8_t* data = block->data();
    uint32_t done = 0;
    while (done < frames) {
        if (!wrapPosition(s.position, length, loopStart, loops)) {
            s.block = 0;
            return;
        }
        uint32_t run = frames - done;
        if (s.rampLeft != 0 && s.rampLeft < run) run = s.rampLeft;
        if (s.gain == 0 && s.rampLeft == 0) {
            // Silent but still running: volume may come back.
            s.position += s.step * run;
            done += run;
            continue;
        }
        const uint32_t index = static_cast<uint32_t>(s.position >> 32);
        if (index + 1 < length) {
            // As many frames as keep both interpolation points inside the data.
            const uint64_t limit = static_cast<uint64_t>(length - 1) << 32;
            if (s.step != 0) {
                const uint64_t inside = (limit - s.position + s.step - 1) / s.step;
                if (inside < run) run = static_cast<uint32_t>(inside);
            }
            if (s.rampLeft != 0)
                mixRun<true>(data, s.position, s.step, s.gain, s.gainStep, acc + done, run);
            else
                mixRun<false>(data, s.position, s.step, s.gain, 0, acc + done, run);
        } else {
            // The last sample leads into the loop start, or into silence.
            const int32_t s0 = data[index] - 128;
            const int32_t s1 = loops ? data[loopStart] - 128 : 0;
            const int32_t fraction = static_cast<int32_t>(static_cast<uint32_t>(s.position) >> 16);
            const int32_t value = s0 * 65536 + (s1 - s0) * fraction;
            run = 1;
            acc[done] += static_cast<int32_t>((static_cast<int64_t>(value) * s.gain) >> 32);
        }
        s.position += s.step * run;
        advanceGain(s, run);
        done += run;
    }
}

void mixStretch(Mixer& mixer, int16_t* out, uint32_t frames) {
    int32_t acc[CHUNK_FRAMES];
    for (uint32_t i = 0; i < frames; ++i) acc[i] = 0;
    for (int i = 0; i < TRACK_COUNT; ++i) {
        takeVoiceRecord(mixer, i);
        MixVoice& v = mixer.state[i];
        render(mixer, v.sound, acc, frames);
        render(mixer, v.tail, acc, frames);
        if (v.tail.gain == 0 && v.tail.rampLeft == 0) v.tail.block = 0;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        const int32_t a = acc[i];
        out[i] = static_cast<int16_t>(a > 32767 ? 32767 : a < -32768 ? -32768 : a);
    }
}

void scheduleCallback(Mixer& mixer) {
    const uint32_t rate = mixer.callbackRate;
    mixer.framesToCallback = OUTPUT_RATE / rate;
    mixer.callbackError += OUTPUT_RATE % rate;
    if (mixer.callbackError >= rate) {
        mixer.callbackError -= rate;
        ++mixer.framesToCallback;
    }
}

}  // namespace

void resetMixer(Mixer& mixer) {
    for (VoiceRecord& r : mixer.voices) r = VoiceRecord{};
    for (uint32_t& entry : mixer.sampleTable) entry = 0;
    for (MixVoice& v : mixer.state) v = MixVoice{};
    clearCallback(mixer);
}

void setCallback(Mixer& mixer, FarRoutine callback, uint32_t rate) {
    if (callback == nullptr || rate == 0 || rate > OUTPUT_RATE) {
        clearCallback(mixer);
        return;
    }
    mixer.callbackRate = rate;
    mixer.callbackError = 0;
    scheduleCallback(mixer);
    mixer.callback = callback;
}

void clearCallback(Mixer& mixer) {
    mixer.callback = nullptr;
    mixer.callbackRate = 0;
    mixer.framesToCallback = 0;
    mixer.callbackError = 0;
}

void forgetChangedSamples(Mixer& mixer) {
    for (MixVoice& v : mixer.state) {
        if (tableEntry(mixer, v.sound.sample) != v.sound.block) v.sound.block = 0;
        if (tableEntry(mixer, v.tail.sample) != v.tail.block) v.tail.block = 0;
    }
}

void mix(Mixer& mixer, int16_t* out, uint32_t frames) {
    while (frames > 0) {
        uint32_t n = frames < CHUNK_FRAMES ? frames : CHUNK_FRAMES;
        if (mixer.callback != nullptr && mixer.framesToCallback < n) n = mixer.framesToCallback;
        mixStretch(mixer, out, n);
        out += n;
        frames -= n;
        // Called as soon as its frame is reached; what it starts sounds from the next frame on.
        if (mixer.callback != nullptr && (mixer.framesToCallback -= n) == 0) {
            mixer.callback();
            // It may have cleared itself meanwhile.
            if (mixer.callback != nullptr) scheduleCallback(mixer);
        }
    }
}

}  // namespace tb::drv
