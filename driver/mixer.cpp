#include "driver/mixer.h"

#if defined(__SSE2__)
#include <cpuid.h>
#include <immintrin.h>
#endif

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

// One frame of a sound: the point between samples s0 and s1 (-128 to 127) at fraction (15 bits),
// to 1/256 of a sample step, times the gain (16.16) to 1/512 of a volume step. The vector loop
// below computes exactly this, so where a run splits never shows in the output.
inline int32_t frameValue(int32_t s0, int32_t s1, int32_t fraction, int32_t gain) {
    const int32_t value = (s0 * 32768 + (s1 - s0) * fraction) >> 7;
    return (value * (gain >> 7)) >> 17;
}

inline int32_t fractionAt(uint64_t position) {
    return static_cast<int32_t>(static_cast<uint32_t>(position) >> 17);
}

#if defined(__SSE2__)
// Eight frames of one run at once. The frames' positions are kept as their low 32 bits, four
// frames a register (lanes), in locals of the loops: the accumulator's stores may alias anything
// in memory.
struct EightFrames {
    EightFrames(uint64_t position, uint64_t step, int32_t gain)
        : step(step),
          // The gain's top bits beside a zero: a multiply-add of a value widened to 32 bits.
          gains(_mm_set1_epi32(gain >> 7)),
          lanesStep(_mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(step) * 8))) {
        // Built in registers: scalar stores read back as vectors would stall every run.
        uint64_t k[8];
        for (int i = 0; i < 8; ++i) k[i] = step * static_cast<uint64_t>(i);
        const auto parts = [&](int i) {
            return _mm_set_epi32(static_cast<int>(k[i + 3]), static_cast<int>(k[i + 2]),
                                 static_cast<int>(k[i + 1]), static_cast<int>(k[i]));
        };
        const auto wholes = [&](int i) {
            return _mm_set_epi32(static_cast<int>(k[i + 3] >> 32), static_cast<int>(k[i + 2] >> 32),
                                 static_cast<int>(k[i + 1] >> 32), static_cast<int>(k[i] >> 32));
        };
        partLow = parts(0);
        partHigh = parts(4);
        wholeLow = wholes(0);
        wholeHigh = wholes(4);
        const __m128i p = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(position)));
        low = _mm_add_epi32(p, partLow);
        high = _mm_add_epi32(p, partHigh);
    }

    uint64_t step;
    __m128i gains, lanesStep, low, high;
    // Frame k lies whole samples and part / 2^32 of one after the first frame's position.
    __m128i partLow, partHigh, wholeLow, wholeHigh;
};

// Four frames of frameValue from their (-s0, s1 - s0) and (-32768, fraction) pairs, added to acc.
inline void addFour(__m128i samples, __m128i weights, __m128i gains, int32_t* acc) {
    // s0 * 32768 + (s1 - s0) * fraction, to 1/256 of a step: within 16 bits, so the multiply-add
    // with (gain, 0) sees it whole in its low half.
    const __m128i value = _mm_srai_epi32(_mm_madd_epi16(samples, weights), 7);
    const __m128i out = _mm_srai_epi32(_mm_madd_epi16(value, gains), 17);
    __m128i* sum = reinterpret_cast<__m128i*>(acc);
    _mm_storeu_si128(sum, _mm_add_epi32(_mm_loadu_si128(sum), out));
}

// pairs: frame k's sample in byte 2k, the one after it in byte 2k + 1.
inline void addEight(__m128i pairs, __m128i low, __m128i high, __m128i gains, int32_t* acc) {
    const __m128i first = _mm_and_si128(pairs, _mm_set1_epi16(0xFF));
    // -s0 and s1 - s0: the centre, 128, falls out of the difference.
    const __m128i a = _mm_sub_epi16(_mm_set1_epi16(128), first);
    const __m128i d = _mm_sub_epi16(_mm_srli_epi16(pairs, 8), first);
    const __m128i fractions = _mm_packs_epi32(_mm_srli_epi32(low, 17), _mm_srli_epi32(high, 17));
    const __m128i whole = _mm_set1_epi16(-32768);
    addFour(_mm_unpacklo_epi16(a, d), _mm_unpacklo_epi16(whole, fractions), gains, acc);
    addFour(_mm_unpackhi_epi16(a, d), _mm_unpackhi_epi16(whole, fractions), gains, acc + 4);
}

// The pairs gathered one by one. Returns the frames done, a multiple of 8.
uint32_t mixEight(const uint8_t* data, uint64_t position, EightFrames& eight, int32_t* acc,
                  uint32_t frames) {
    const uint64_t step = eight.step;
    const __m128i gains = eight.gains, lanesStep = eight.lanesStep;
    __m128i low = eight.low, high = eight.high;
    uint32_t done = 0;
    for (; done + 8 <= frames; done += 8) {
        // The next frame's pair of samples, the frame after it due.
        const auto pair = [&] {
            const uint8_t* at = data + (position >> 32);
            position += step;
            return at[0] | at[1] << 8;
        };
        __m128i pairs = _mm_cvtsi32_si128(pair());
        pairs = _mm_insert_epi16(pairs, pair(), 1);
        pairs = _mm_insert_epi16(pairs, pair(), 2);
        pairs = _mm_insert_epi16(pairs, pair(), 3);
        pairs = _mm_insert_epi16(pairs, pair(), 4);
        pairs = _mm_insert_epi16(pairs, pair(), 5);
        pairs = _mm_insert_epi16(pairs, pair(), 6);
        pairs = _mm_insert_epi16(pairs, pair(), 7);
        addEight(pairs, low, high, gains, acc + done);
        low = _mm_add_epi32(low, lanesStep);
        high = _mm_add_epi32(high, lanesStep);
    }
    eight.low = low;
    eight.high = high;
    return done;
}

// Below two samples a frame the eight frames' pairs lie within 16 bytes from the first frame's
// sample: one load and one byte shuffle. A frame lies its whole samples on, or one more where the
// fractions carried (its lane came out below its part). Stops where the 16 bytes would reach past
// the data; returns the frames done, a multiple of 8. Built for AVX: in its three-operand
// encoding the loop needs no register copies, a quarter fewer instructions.
constexpr uint64_t WINDOW_STEP_LIMIT = uint64_t{2} << 32;

__attribute__((target("avx"))) uint32_t mixEightFromWindows(const uint8_t* data, uint32_t length,
                                                            uint64_t position, EightFrames& eight,
                                                            int32_t* acc, uint32_t frames) {
    const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i partLow = _mm_xor_si128(eight.partLow, sign);
    const __m128i partHigh = _mm_xor_si128(eight.partHigh, sign);
    const __m128i wholeLow = eight.wholeLow, wholeHigh = eight.wholeHigh;
    const __m128i next = _mm_set1_epi16(0x0100);
    const uint64_t stride = eight.step * 8;
    const __m128i gains = eight.gains, lanesStep = eight.lanesStep;
    __m128i low = eight.low, high = eight.high;
    uint32_t done = 0;
    for (; done + 8 <= frames && (position >> 32) + 16 <= length; done += 8) {
        const __m128i carriedLow = _mm_cmpgt_epi32(partLow, _mm_xor_si128(low, sign));
        const __m128i carriedHigh = _mm_cmpgt_epi32(partHigh, _mm_xor_si128(high, sign));
        const __m128i offsets = _mm_packs_epi32(_mm_sub_epi32(wholeLow, carriedLow),
                                                _mm_sub_epi32(wholeHigh, carriedHigh));
        // Byte 2k from the frame's sample, byte 2k + 1 from the one after it.
        const __m128i picks =
            _mm_add_epi16(_mm_or_si128(offsets, _mm_slli_epi16(offsets, 8)), next);
        const __m128i window =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (position >> 32)));
        addEight(_mm_shuffle_epi8(window, picks), low, high, gains, acc + done);
        low = _mm_add_epi32(low, lanesStep);
        high = _mm_add_epi32(high, lanesStep);
        position += stride;
    }
    eight.low = low;
    eight.high = high;
    return done;
}

// With the operating system saving the AVX registers. Asked once: cpuid is slow, in a virtual
// machine above all.
bool hasAvx() {
    static int known = 0;  // 0 not asked yet, 1 no, 2 yes
    int answer = __atomic_load_n(&known, __ATOMIC_RELAXED);
    if (answer == 0) {
        unsigned eax, ebx, ecx = 0, edx, xcr0 = 0, xcr0High = 0;
        const bool avx =
            __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_AVX) && (ecx & bit_OSXSAVE);
        if (avx) asm("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
        answer = avx && (xcr0 & 6) == 6 ? 2 : 1;
        __atomic_store_n(&known, answer, __ATOMIC_RELAXED);
    }
    return answer == 2;
}
#endif

// The inner loop: linear interpolation between two samples that both lie inside the data.
// Without a ramp the gain is the same for every frame, and eight go at once.
template <bool RAMP>
void mixRun(MixKernel kernel, const uint8_t* data, uint32_t length, uint64_t position,
            uint64_t step, int32_t gain, int32_t gainStep, int32_t* acc, uint32_t frames) {
    uint32_t i = 0;
#if defined(__SSE2__)
    if (!RAMP && frames >= 8 && kernel != MixKernel::Frames) {
        EightFrames eight(position, step, gain);
        if (kernel == MixKernel::Window && step < WINDOW_STEP_LIMIT) {
            i = mixEightFromWindows(data, length, position, eight, acc, frames);
            position += step * i;
        }
        const uint32_t gathered = mixEight(data, position, eight, acc + i, frames - i);
        i += gathered;
        position += step * gathered;
    }
#else
    (void)kernel;
    (void)length;
#endif
    for (; i < frames; ++i) {
        const uint8_t* at = data + (position >> 32);
        const int32_t frameGain = RAMP ? gain + static_cast<int32_t>(i) * gainStep : gain;
        acc[i] += frameValue(at[0] - 128, at[1] - 128, fractionAt(position), frameGain);
        position += step;
    }
}

// A one-shot's last sample held under a fading gain.
void holdRun(int32_t sample, int32_t gain, int32_t gainStep, int32_t* acc, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i)
        acc[i] += frameValue(sample, sample, 0, gain + static_cast<int32_t>(i) * gainStep);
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
void render(const Mixer& mixer, MixKernel kernel, Sound& s, int32_t* acc, uint32_t frames) {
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
                // The division only where the run's last frame could reach the limit.
                if (s.step != 0 && s.step * (run - 1) >= limit - s.position) {
                    const uint64_t inside = (limit - s.position + s.step - 1) / s.step;
                    if (inside < run) run = static_cast<uint32_t>(inside);
                }
                if (s.rampLeft != 0)
                    mixRun<true>(kernel, data, length, s.position, s.step, s.gain, s.gainStep,
                                 acc + done, run);
                else
                    mixRun<false>(kernel, data, length, s.position, s.step, s.gain, 0, acc + done,
                                  run);
            } else {
                // The last sample of a loop leads into the loop start.
                run = 1;
                acc[done] += frameValue(data[index] - 128, data[loopStart] - 128,
                                        fractionAt(s.position), s.gain);
            }
            s.position += s.step * run;
        }
        advanceGain(s, run);
        done += run;
    }
}

void mixStretch(Mixer& mixer, MixKernel kernel, int16_t* out, uint32_t frames) {
    alignas(16) int32_t acc[CHUNK_FRAMES];
#if defined(__SSE2__)
    // Four at a time: a store a frame would cost a tenth of the mixing.
    for (uint32_t i = 0; i < frames; i += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(acc + i), _mm_setzero_si128());
#else
    for (uint32_t i = 0; i < frames; ++i) acc[i] = 0;
#endif
    for (int i = 0; i < TRACK_COUNT; ++i) {
        takeVoiceRecord(mixer, i);
        MixVoice& v = mixer.state[i];
        for (Sound& l : v.leaving) render(mixer, kernel, l, acc, frames);
        render(mixer, kernel, v.sound, acc, frames);
        // A one-shot that ended fades out apart: a new start does not cut its fade.
        if (v.sound.ending) {
            leave(v, v.sound);
            v.sound.block = 0;
        }
        for (Sound& l : v.leaving)
            if (l.gain == 0 && l.rampLeft == 0) l.block = 0;
    }
    uint32_t i = 0;
#if defined(__SSE2__)
    // Clamped to 16 bits by the saturating pack.
    for (; i + 8 <= frames; i += 8) {
        const __m128i* sum = reinterpret_cast<const __m128i*>(acc + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(_mm_loadu_si128(sum), _mm_loadu_si128(sum + 1)));
    }
#endif
    for (; i < frames; ++i) {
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

MixKernel fastestKernel() {
#if defined(__SSE2__)
    return hasAvx() ? MixKernel::Window : MixKernel::Gather;
#else
    return MixKernel::Frames;
#endif
}

void resetMixer(Mixer& mixer) {
    for (VoiceRecord& r : mixer.voices) r = VoiceRecord{};
    for (uint32_t& entry : mixer.sampleTable) entry = 0;
    for (MixVoice& v : mixer.state) v = MixVoice{};
    clearCallback(mixer);
    mixer.kernel = MixKernel::Fastest;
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
    const MixKernel fastest = fastestKernel();
    const MixKernel kernel =
        mixer.kernel == MixKernel::Fastest || mixer.kernel > fastest ? fastest : mixer.kernel;
    while (frames > 0) {
        uint32_t n = frames < CHUNK_FRAMES ? frames : CHUNK_FRAMES;
        if (mixer.callback != nullptr && mixer.framesToCallback < n) n = mixer.framesToCallback;
        mixStretch(mixer, kernel, out, n);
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
