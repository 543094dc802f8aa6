// The registers and command set of a Sound Blaster 16's DSP and mixer, apart from time, DMA and
// interrupts: the card device (sound_blaster.h) asks it what to play and tells it when a block
// ended. Offsets are from the card's base port.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

namespace tb {

// What the DSP has been told to play.
struct DspOutput {
    bool active = false;  // a transfer has been started and not ended
    bool paused = false;  // paused by 0xD0 / 0xD5
    bool sixteenBit = false;
    bool stereo = false;
    bool isSigned = false;
    bool autoInit = false;
    uint32_t blockSamples = 0;  // samples (not frames) per block
};

class Sb16Dsp {
  public:
    enum : uint16_t {
        MIXER_INDEX = 0x4,
        MIXER_DATA = 0x5,
        RESET = 0x6,
        READ_DATA = 0xA,
        WRITE = 0xC,
        READ_STATUS = 0xE,  // also acknowledges the 8-bit interrupt
        ACK_16 = 0xF,
    };

    Sb16Dsp(uint8_t irq, uint8_t dma8, uint8_t dma16);

    void write(uint16_t offset, uint8_t value);
    uint8_t read(uint16_t offset);

    const DspOutput& output() const { return output_; }
    uint32_t rate() const { return rate_; }
    bool speaker() const { return speaker_; }
    // The device calls this when a block has been played: a single-cycle transfer ends, and the
    // interrupt of the transfer's width becomes pending. True when the interrupt is to be raised.
    bool blockEnded();
    // 0xF2 asks for an interrupt without a transfer; the device takes the request once.
    bool takeForcedInterrupt();
    // Bumped by every command that starts, pauses, resumes or ends output, so the device knows
    // to re-plan its timing.
    uint32_t generation() const { return generation_; }
    // Bumped by every transfer started (and by a reset): the block count starts afresh.
    uint32_t transfers() const { return transfers_; }
    bool irqPending8() const { return pending8_; }
    bool irqPending16() const { return pending16_; }

  private:
    void reset();
    void command(uint8_t value);
    void startTransfer(uint8_t command, uint8_t mode, uint32_t length);
    void answer(uint8_t value) { answers_.push_back(value); }

    uint8_t irq_, dma8_, dma16_;
    std::array<uint8_t, 256> mixer_{};
    uint8_t mixerIndex_ = 0;
    bool inReset_ = false;
    std::deque<uint8_t> answers_;
    // A command waiting for its parameter bytes.
    uint8_t pendingCommand_ = 0;
    uint8_t params_[3] = {};
    int paramsWanted_ = 0;
    int paramsHave_ = 0;

    DspOutput output_;
    uint32_t rate_ = 22050;
    uint32_t legacyBlock_ = 0x800;  // 0x48, for 0x1C / 0x90
    bool speaker_ = false;
    bool pending8_ = false;
    bool pending16_ = false;
    bool forced_ = false;
    bool exitAfterBlock_ = false;
    uint32_t generation_ = 0;
    uint32_t transfers_ = 0;
};

}  // namespace tb
