// sb.drv: the sound driver for a Sound Blaster 16-compatible card. It reaches the machine only
// through the program's services routine (ports included), mixes in its own interrupt handler
// and keeps everything it owns inside its image.
//
// Freestanding: no library, no static constructors, nothing addressed absolutely except the
// header's entry point, which the loader relocates.

// Declarations too: a default-visibility symbol would be reached through the GOT, and linking
// turns GOT loads into absolute addresses.
#pragma GCC visibility push(hidden)

#include <stddef.h>
#include <stdint.h>

#include "driver/abi.h"
#include "driver/mixer.h"

using namespace tb;
using namespace tb::drv;

extern "C" {
void driverEntry(DriverRegs* regs);
extern DriverHeader driverHeader;

// The compiler may call these for copies and clears of structures.
void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}
void* memmove(void* dst, const void* src, size_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    // Overlapping with the destination above: copy from the top down.
    d += n - 1;
    s += n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dst;
}
void* memset(void* dst, int value, size_t n) {
    void* d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return dst;
}
int memcmp(const void* a, const void* b, size_t n) {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] - y[i];
    return 0;
}
}

// The header comes first in the image; the entry point is the one absolute address in it.
asm(R"(
    .section .header, "aw", @progbits
    .globl driverHeader
    .hidden driverHeader
    .type driverHeader, @object
driverHeader:
    .long driverEntry
    .zero 14
    .size driverHeader, 18
    .previous
)");

namespace {

// DSP registers, from the card's base port.
enum : uint16_t {
    DSP_MIXER_INDEX = 0x4,
    DSP_MIXER_DATA = 0x5,
    DSP_RESET = 0x6,
    DSP_READ_DATA = 0xA,
    DSP_WRITE = 0xC,
    DSP_READ_STATUS = 0xE,
    DSP_ACK_16 = 0xF,
};

enum : uint8_t {
    DSP_SET_OUTPUT_RATE = 0x41,
    DSP_OUTPUT_16_AUTO = 0xB6,
    DSP_MODE_MONO_SIGNED = 0x10,
    DSP_SPEAKER_ON = 0xD1,
    DSP_SPEAKER_OFF = 0xD3,
    DSP_PAUSE_16 = 0xD5,
    DSP_EXIT_16_AUTO = 0xD9,
    DSP_VERSION = 0xE1,
    MIXER_DMA_SELECT = 0x81,
    MIXER_IRQ_STATUS = 0x82,
    // Single mode, auto-init, memory to device; the services routine adds the channel.
    DMA_MODE_PLAYBACK = 0x58,
};

// Frames per DMA block: the card interrupts after each, and the buffer holds two. Small enough
// that a note reaches the output within two blocks (2.9 ms); the card plays to the audio
// device in pieces of this size anyway, so smaller blocks cost no more wake-ups.
constexpr uint32_t BLOCK_FRAMES = 64;
// The program's timer handler gives the driver 56 ticks a second.
constexpr uint32_t TICKS_PER_SECOND = 56;
// Polls of a DSP status bit before the card counts as absent.
constexpr int DSP_WAIT = 4096;

struct State {
    Mixer mixer;
    bool dspReady;
    bool irqHooked;
    bool outputRunning;
    uint8_t channel;
    uint32_t buffer;  // linear address of the DMA buffer, 0 when none
    uint32_t nextHalf;
    uint32_t blockFrames;  // 0 until DRV_SET_BLOCK: BLOCK_FRAMES
    // Without output the ticks stand in for the card's interrupts as the sequencer's clock.
    uint32_t tickError;
};

constinit State state{};

uint32_t call(uint32_t function, uint32_t ebx, uint32_t ecx, uint32_t edx,
              uint32_t* ebxOut = nullptr) {
    DriverRegs regs{function, ebx, ecx, edx};
    const auto services = reinterpret_cast<DriverCall>(static_cast<uintptr_t>(
        farLinear(driverHeader.servicesOffset, driverHeader.servicesSelector)));
    services(&regs);
    if (ebxOut != nullptr) *ebxOut = regs.ebx;
    return regs.edx;
}

uint8_t in(uint16_t offset) {
    uint32_t value = 0;
    call(SVC_PORT_IN, 0, 0, static_cast<uint16_t>(driverHeader.port + offset), &value);
    return static_cast<uint8_t>(value);
}

void out(uint16_t offset, uint8_t value) {
    call(SVC_PORT_OUT, value, 0, static_cast<uint16_t>(driverHeader.port + offset));
}

bool dspWrite(uint8_t value) {
    for (int i = 0; i < DSP_WAIT; ++i) {
        if ((in(DSP_WRITE)&0x80) == 0) {
            out(DSP_WRITE, value);
            return true;
        }
    }
    return false;
}

// The next byte the DSP has to say, or -1 when it says nothing.
int dspRead() {
    for (int i = 0; i < DSP_WAIT; ++i)
        if (in(DSP_READ_STATUS)&0x80) return in(DSP_READ_DATA);
    return -1;
}

uint8_t mixerRead(uint8_t index) {
    out(DSP_MIXER_INDEX, index);
    return in(DSP_MIXER_DATA);
}

bool resetDsp() {
    out(DSP_RESET, 1);
    // The reset line has to stay up for a few microseconds; port reads take that long.
    for (int i = 0; i < 8; ++i) in(DSP_READ_STATUS);
    out(DSP_RESET, 0);
    for (int i = 0; i < 16; ++i) {
        const int answer = dspRead();
        if (answer == 0xAA) return true;
        if (answer < 0) return false;
    }
    return false;
}

// The channel 16-bit output goes through: the card's own 16-bit channel when it has one, else
// the configured channel, over which an SB16 also moves 16-bit data.
uint8_t outputChannel() {
    const uint8_t configured = static_cast<uint8_t>(driverHeader.dma);
    if (configured >= 5 && configured <= 7) return configured;
    const uint8_t select = mixerRead(MIXER_DMA_SELECT);
    for (uint8_t channel = 5; channel <= 7; ++channel)
        if (select & (1u << channel)) return channel;
    return configured;
}

uint32_t blockFrames() {
    return state.blockFrames != 0 ? state.blockFrames : BLOCK_FRAMES;
}

uint32_t bufferBytes() {
    return 2 * blockFrames() * sizeof(int16_t);
}

int16_t* bufferHalf(uint32_t half) {
    return reinterpret_cast<int16_t*>(static_cast<uintptr_t>(state.buffer)) + half * blockFrames();
}

extern "C" void soundInterrupt() {
    // Another device on a shared line, or a spurious interrupt: only ours is answered.
    if (mixerRead(MIXER_IRQ_STATUS) & 0x02) {
        in(DSP_ACK_16);
        if (state.outputRunning) {
            // The card has just finished this half and plays the other one now.
            mix(state.mixer, bufferHalf(state.nextHalf), blockFrames());
            state.nextHalf ^= 1;
        }
    }
    call(SVC_END_OF_INTERRUPT, 0, 0, driverHeader.irq);
}

void startOutput() {
    if (state.buffer != 0 || state.irqHooked) return;
    state.dspReady = resetDsp();
    if (!state.dspReady) return;
    if (!dspWrite(DSP_VERSION)) return;
    const int major = dspRead();
    dspRead();
    // 16-bit output and the rate command came with DSP version 4.
    if (major < 4) return;
    dspWrite(DSP_SPEAKER_ON);

    // Fixed while output runs: the interrupt handler mixes blocks of this size.
    const uint32_t frames = blockFrames();
    state.buffer = call(SVC_DMA_ALLOCATE, 0, 0, bufferBytes());
    if (state.buffer == 0) return;
    memset(bufferHalf(0), 0, bufferBytes());
    state.nextHalf = 0;

    const uint64_t handler = reinterpret_cast<uintptr_t>(&soundInterrupt);
    call(SVC_HOOK_IRQ, static_cast<uint32_t>(handler), static_cast<uint16_t>(handler >> 32),
         driverHeader.irq);
    state.irqHooked = true;

    state.channel = outputChannel();
    call(SVC_DMA_START, state.buffer, bufferBytes(),
         state.channel | static_cast<uint32_t>(DMA_MODE_PLAYBACK) << 8);
    dspWrite(DSP_SET_OUTPUT_RATE);
    dspWrite(static_cast<uint8_t>(OUTPUT_RATE >> 8));
    dspWrite(static_cast<uint8_t>(OUTPUT_RATE));
    state.outputRunning = true;
    dspWrite(DSP_OUTPUT_16_AUTO);
    dspWrite(DSP_MODE_MONO_SIGNED);
    dspWrite(static_cast<uint8_t>(frames - 1));
    dspWrite(static_cast<uint8_t>((frames - 1) >> 8));
}

void stopOutput() {
    if (state.outputRunning) {
        dspWrite(DSP_PAUSE_16);
        dspWrite(DSP_EXIT_16_AUTO);
        call(SVC_DMA_MASK, 0, 0, state.channel);
        state.outputRunning = false;
    }
    if (state.irqHooked) {
        call(SVC_UNHOOK_IRQ, 0, 0, driverHeader.irq);
        state.irqHooked = false;
    }
    if (state.buffer != 0) {
        call(SVC_DMA_FREE, state.buffer, 0, 0);
        state.buffer = 0;
    }
    if (state.dspReady) dspWrite(DSP_SPEAKER_OFF);
    state.dspReady = false;
    // Nothing may sound on when the driver is started again.
    for (MixVoice& v : state.mixer.state) v = MixVoice{};
}

// Keeps the sequencer running, silently, when there is no output to clock it.
void tick() {
    Mixer& mixer = state.mixer;
    if (state.outputRunning || mixer.callback == nullptr) return;
    state.tickError += mixer.callbackRate;
    while (mixer.callback != nullptr && state.tickError >= TICKS_PER_SECOND) {
        state.tickError -= TICKS_PER_SECOND;
        mixer.callback();
    }
}

uint32_t address32(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

extern "C" void driverEntry(DriverRegs* regs) {
    switch (static_cast<uint16_t>(regs->eax)) {
        case DRV_INFO:
            regs->edx = sizeof(VoiceRecord);
            regs->ebx = address32(&state.mixer.voices[0]);
            regs->ecx = address32(&state.mixer.sampleTable[0]);
            break;
        case DRV_START:
            startOutput();
            break;
        case DRV_STOP:
            stopOutput();
            break;
        case DRV_SET_CALLBACK:
            state.tickError = 0;
            setCallback(state.mixer,
                        reinterpret_cast<FarRoutine>(static_cast<uintptr_t>(
                            farLinear(regs->ebx, static_cast<uint16_t>(regs->ecx)))),
                        regs->edx);
            break;
        case DRV_CLEAR_CALLBACK:
            clearCallback(state.mixer);
            break;
        case DRV_TICK:
            tick();
            break;
        case DRV_SAMPLES_CHANGED:
            forgetChangedSamples(state.mixer);
            break;
        case DRV_SET_BLOCK:
            // A running output keeps its blocks: its buffer was made for them.
            if (state.buffer == 0 && (regs->edx == 0 || (regs->edx >= DRV_BLOCK_FRAMES_MIN &&
                                                         regs->edx <= DRV_BLOCK_FRAMES_MAX)))
                state.blockFrames = regs->edx;
            regs->edx = blockFrames();
            regs->ebx = BLOCK_FRAMES;
            break;
        default:
            break;
    }
}
