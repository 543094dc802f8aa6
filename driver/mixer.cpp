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

// Lets a sound fade out in one of the voice's leaving slots. With all of them busy (more starts
// within one ramp than the slots hold) the quietest makes room.
void leave(MixVoice& v, const Sound& s) {
    if (s.block == 0) return;
    Sound* slot = &v.leaving[0];
    for (Sound& l : v.leaving) {
        if (l.block == 0) {
            slot = &l;
            break;
        }
        if (l.gain < slot->gain) slot = &l;
    }
    *slot = s;
    rampTo(*slot, 0);
    // Already silent: nothing to fade.
    if (slot->gain == 0) slot->block = 0;
}

// Applies what the program wrote into the Voice record since the last stretch.
void takeVoiceRecord(Mixer& mixer, int i) {
    Voice& record = mixer.voices[i].voice;
    MixVoice& v = mixer.state[i];
    const uint8_t command = record.command;
    bool started = false;
    if (command == VOICE_START) {
        // Once only: a second start needs a second VOICE_START.
        record.command = VOICE_SOUNDING;
        leave(v, v.sound);
        const uint16_t sample = record.sample;
        v.sound = Sound{};
        v.sound.sample = sample;
        v.sound.block = tableEntry(mixer, sample);
        started = true;
    } else if (command == VOICE_OFF) {
        leave(v, v.sound);
        v.sound.block = 0;
    }
    if (v.sound.block == 0) return;
    const uint8_t volume = record.volume;
    const int32_t gain = (volume > 63 ? 63 : volume) << 16;
    if (started)
        v.sound.gain = v.sound.target = gain;
    else
        rampTo(v.sound, gain);
    v.sound.step = (static_cast<uint64_t>(record.pitch) << 16) / OUTPUT_RATE;
}

// The inner loop, in two passes the compiler can vectorise the second of: first each frame's
// pair of samples and the fraction between them, gathered from the data (both points inside
// it); then the interpolation, the gain (ramping by gainStep a frame) and the sum. The products
// are kept in 32 bits: the value to 1/256 of a sample step, the gain to 1/256 of a volume step.
void mixRun(const uint8_t* data, uint64_t position, uint64_t step, int32_t gain, int32_t gainStep,
            int32_t* acc, uint32_t frames) {
    uint32_t gathered[CHUNK_FRAMES];
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* at = data + (position >> 32);
        // Fraction in the upper half, the two samples below it.
        gathered[i] = (static_cast<uint32_t>(position) & 0xFFFF0000u) | at[1] << 8 | at[0];
        position += step;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t g = gathered[i];
        const int32_t s0 = static_cast<int32_t>(g & 0xFF) - 128;
        const int32_t s1 = static_cast<int32_t>(g >> 8 & 0xFF) - 128;
        const int32_t fraction = static_cast<int32_t>(g >> 16);
        const int32_t value = s0 * 256 + (((s1 - s0) * fraction) >> 8);
        const int32_t frameGain = (gain + static_cast<int32_t>(i) * gainStep) >> 8;
        acc[i] += (value * frameGain) >> 16;
    }
}

// A one-shot's last sample held under a fading gain.
void holdRun(int32_t sample, int32_t gain, int32_t gainStep, int32_t* acc, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i)
        acc[i] += (sample * 256 * ((gain + static_cast<int32_t>(i) * gainStep) >> 8)) >> 16;
}

void advanceGain(Sound& s, uint32_t frames) {
    if (s.rampLeft == 0) return;
    s.rampLeft -= frames;
    s.gain = s.rampLeft == 0 ? s.target : s.gain + s.gainStep * static_cast<int32_t>(frames);
    if (s.rampLeft == 0) s.gainStep = 0;
}

// Adds frames of one sound to acc, following its loop. A one-shot that reaches its last sample
// holds it and fades out from there instead of stopping dead. Drops the sound when it has faded
// out completely or its block left the sample table.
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
    if (length == 0) {
        s.block = 0;
        return;
    }
    uint32_t done = 0;
    while (done < frames) {
        uint64_t index = s.position >> 32;
        const bool ended = !loops && index + 1 >= length;
        if (ended && !s.ending) {
            s.ending = true;
            s.position = static_cast<uint64_t>(length - 1) << 32;
            s.step = 0;
            rampTo(s, 0);
        }
        uint32_t run = frames - done;
        if (s.rampLeft != 0 && s.rampLeft < run) run = s.rampLeft;
        if (ended) {
            if (s.gain == 0 && s.rampLeft == 0) {
                s.block = 0;
                return;
            }
            holdRun(data[length - 1] - 128, s.gain, s.gainStep, acc + done, run);
        } else if (s.gain == 0 && s.rampLeft == 0) {
            // Silent but still running: volume may come back.
            if (loops && index >= length) {
                const uint64_t wrapped = loopStart + (index - loopStart) % (length - loopStart);
                s.position = wrapped << 32 | (s.position & 0xFFFFFFFFu);
            }
            s.position += s.step * run;
        } else {
            if (index >= length) {
                // Past the end of a loop: back into it, keeping the fraction.
                index = loopStart + (index - loopStart) % (length - loopStart);
                s.position = index << 32 | (s.position & 0xFFFFFFFFu);
            }
            if (index + 1 < length) {
                // As many frames as keep both interpolation points inside the data.
                const uint64_t limit = static_cast<uint64_t>(length - 1) << 32;
                if (s.step != 0) {
                    const uint64_t inside = (limit - s.position + s.step - 1) / s.step;
                    if (inside < run) run = static_cast<uint32_t>(inside);
                }
                mixRun(data, s.position, s.step, s.gain, s.rampLeft != 0 ? s.gainStep : 0,
                       acc + done, run);
            } else {
                // The last sample of a loop leads into the loop start.
                const int32_t s0 = data[index] - 128;
                const int32_t s1 = data[loopStart] - 128;
                const int32_t fraction =
                    static_cast<int32_t>(static_cast<uint32_t>(s.position) >> 16);
                const int32_t value = s0 * 256 + (((s1 - s0) * fraction) >> 8);
                run = 1;
                acc[done] += (value * (s.gain >> 8)) >> 16;
            }
            s.position += s.step * run;
        }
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
        for (Sound& l : v.leaving) render(mixer, l, acc, frames);
        render(mixer, v.sound, acc, frames);
        // A one-shot that ended fades out apart: a new start does not cut its fade.
        if (v.sound.ending) {
            leave(v, v.sound);
            v.sound.block = 0;
        }
        for (Sound& l : v.leaving)
            if (l.gain == 0 && l.rampLeft == 0) l.block = 0;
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
        for (Sound& l : v.leaving)
            if (tableEntry(mixer, l.sample) != l.block) l.block = 0;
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
