/*
 * Turns port writes into playback state and queued answer bytes, without reading sound data or
 * keeping time. Each byte on the command port is either a new command or a parameter of the one
 * before it; a complete command changes the output state, the rate or the answer queue. The card
 * compares the generation and transfer counters around each write to see whether to plan again or
 * restart its block count. When a block has been played it reports back here, which marks the
 * interrupt pending and may end the transfer.
 */
#include "platform/card/sb16_dsp.h"

namespace tb {

namespace {
// DSP version 4.05: a Sound Blaster 16.
constexpr uint8_t VERSION_MAJOR = 4;
constexpr uint8_t VERSION_MINOR = 5;
constexpr uint8_t RESET_ANSWER = 0xAA;
}  // namespace

Sb16Dsp::Sb16Dsp(uint8_t irq, uint8_t dma8, uint8_t dma16) : irq_(irq), dma8_(dma8), dma16_(dma16) {
    reset();
}

// Drops a half-received command along with unread answers. The two counters go up instead of back
// to zero, because the card notices a change only by comparing them. Mixer registers and the mixer
// index keep their values.
void Sb16Dsp::reset() {
    answers_.clear();
    paramsWanted_ = paramsHave_ = 0;
    output_ = DspOutput{};
    speaker_ = false;
    pending8_ = pending16_ = forced_ = exitAfterBlock_ = false;
    rate_ = 22050;
    legacyBlock_ = 0x800;
    ++generation_;
    ++transfers_;
}

void Sb16Dsp::write(uint16_t offset, uint8_t value) {
    switch (offset) {
        case RESET:
            // A 1 then a 0 resets; the DSP then answers 0xAA.
            if (value & 1) {
                inReset_ = true;
            } else if (inReset_) {
                inReset_ = false;
                // The reset empties the answer queue, so the ready byte has to be queued after it.
                reset();
                answer(RESET_ANSWER);
            }
            break;
        case WRITE:
            command(value);
            break;
        case MIXER_INDEX:
            mixerIndex_ = value;
            break;
        case MIXER_DATA:
            if (mixerIndex_ == 0x00) {
                mixer_.fill(0);
            } else if (mixerIndex_ != 0x80 && mixerIndex_ != 0x81 && mixerIndex_ != 0x82) {
                // The interrupt and DMA settings are the card's own and stay as they are.
                mixer_[mixerIndex_] = value;
            }
            break;
        default:
            break;
    }
}

uint8_t Sb16Dsp::read(uint16_t offset) {
    switch (offset) {
        case READ_DATA: {
            // 0xFF can also be a real answer, as from 0xD8 with the speaker on; only bit 7 of the
            // status port tells the two apart.
            if (answers_.empty()) return 0xFF;
            const uint8_t v = answers_.front();
            answers_.pop_front();
            return v;
        }
        case WRITE:
            return 0x7F;  // bit 7 clear: always ready for a command
        case READ_STATUS:
            pending8_ = false;
            return answers_.empty() ? 0x7F : 0xFF;
        case ACK_16:
            pending16_ = false;
            return 0xFF;
        case MIXER_INDEX:
            return mixerIndex_;
        case MIXER_DATA:
            switch (mixerIndex_) {
                case 0x80: {
                    // Interrupt select: bits 0-3 for IRQ 2, 5, 7, 10.
                    const uint8_t bits[16] = {0, 0, 1, 0, 0, 2, 0, 4, 0, 1, 8, 0, 0, 0, 0, 0};
                    // IRQ 7 gives 4 and IRQ 5 gives 2; IRQ 9 shares bit 0 with IRQ 2, and an IRQ
                    // outside the list reads as 0.
                    return bits[irq_ & 15];
                }
                case 0x81:
                    // Channels 1 and 5 give 0x02 | 0x20 = 0x22. A 16-bit channel below 5 adds no
                    // bit, so a card sharing channel 1 reads 0x02.
                    return static_cast<uint8_t>((1u << (dma8_ & 3)) |
                                                (dma16_ >= 5 && dma16_ <= 7 ? 1u << dma16_ : 0));
                case 0x82:
                    return static_cast<uint8_t>((pending8_ ? 1 : 0) | (pending16_ ? 2 : 0));
                default:
                    return mixer_[mixerIndex_];
            }
        default:
            return 0xFF;
    }
}

void Sb16Dsp::command(uint8_t value) {
    if (paramsWanted_ > paramsHave_) {
        params_[paramsHave_++] = value;
        if (paramsHave_ < paramsWanted_) return;
        // Cleared before the command runs, so the next byte is taken as a new command. 0x10 and
        // 0x42 match no branch below: their parameters are only swallowed, lest they be read as
        // commands.
        paramsWanted_ = 0;
        const uint8_t* p = params_;
        const uint8_t c = pendingCommand_;
        if (c == 0x14) {
            // Lengths arrive low byte first and one less than the count: 0xFF, 0x07 means 0x7FF +
            // 1 = 2048 samples.
            startTransfer(c, 0x00, static_cast<uint32_t>(p[0] | p[1] << 8) + 1);
        } else if (c == 0x40) {
            // The divisor stays within 1 to 256, so it is never zero; 211 gives 1000000 / 45 =
            // 22222.
            rate_ = 1000000u / (256u - p[0]);
        } else if (c == 0x41) {
            // High byte first, unlike the lengths: 0x56, 0x22 is 22050.
            rate_ = static_cast<uint32_t>(p[0] << 8 | p[1]);
        } else if (c == 0x48) {
            legacyBlock_ = static_cast<uint32_t>(p[0] | p[1] << 8) + 1;
        } else if (c >= 0xB0 && c <= 0xCF) {
            startTransfer(c, p[0], static_cast<uint32_t>(p[1] | p[2] << 8) + 1);
        } else if (c == 0xE0) {
            answer(static_cast<uint8_t>(~p[0]));
        }
        return;
    }
    auto expect = [&](int n) {
        pendingCommand_ = value;
        paramsWanted_ = n;
        paramsHave_ = 0;
    };
    switch (value) {
        case 0x10:  // direct output of one sample: not played
        case 0x40:
        case 0xE0:
            expect(1);
            break;
        case 0x14:
        case 0x41:
        case 0x42:  // input rate: no recording here
        case 0x48:
            expect(2);
            break;
        case 0x1C:
        case 0x90:
            startTransfer(value, 0x00, legacyBlock_);
            break;
        case 0x91:
            // Passed on as 0x14 because startTransfer makes every other command below 0xB0
            // auto-init.
            startTransfer(0x14, 0x00, legacyBlock_);
            break;
        case 0xD0:
        case 0xD5:
            output_.paused = true;
            // The transfer counter stays put, so the card keeps its position in the block for a
            // later resume.
            ++generation_;
            break;
        case 0xD4:
        case 0xD6:
            output_.paused = false;
            ++generation_;
            break;
        case 0xD1:
            speaker_ = true;
            break;
        case 0xD3:
            speaker_ = false;
            break;
        case 0xD8:
            answer(speaker_ ? 0xFF : 0x00);
            break;
        case 0xD9:
        case 0xDA:
            // The block being played is the last.
            if (output_.active) exitAfterBlock_ = true;
            break;
        case 0xE1:
            answer(VERSION_MAJOR);
            answer(VERSION_MINOR);
            break;
        case 0xF2:
            pending8_ = true;
            forced_ = true;
            break;
        case 0xF3:
            pending16_ = true;
            forced_ = true;
            break;
        default:
            if (value >= 0xB0 && value <= 0xCF) expect(3);
            break;
    }
}

void Sb16Dsp::startTransfer(uint8_t command, uint8_t mode, uint32_t length) {
    const bool generic = command >= 0xB0;
    // Bit 3 of the generic commands asks for recording, which this card does not do.
    if (generic && (command & 0x08)) return;
    output_.active = true;
    output_.paused = false;
    output_.sixteenBit = generic && command < 0xC0;
    // For example, 0xB6 with mode 0x30 is 16-bit, auto-init, stereo and signed.
    output_.autoInit = generic ? (command & 0x04) != 0 : command != 0x14;
    output_.stereo = generic && (mode & 0x20);
    output_.isSigned = generic && (mode & 0x10);
    output_.blockSamples = length;
    exitAfterBlock_ = false;
    ++generation_;
    ++transfers_;
}

// The pending flag is set before the card raises the IRQ, so a handler reading mixer register 0x82
// finds its source. An auto-init transfer stays active with its generation unchanged, unless 0xD9
// or 0xDA asked for an end.
bool Sb16Dsp::blockEnded() {
    if (!output_.active) return false;
    if (output_.sixteenBit)
        pending16_ = true;
    else
        pending8_ = true;
    if (!output_.autoInit || exitAfterBlock_) {
        output_.active = false;
        exitAfterBlock_ = false;
        ++generation_;
    }
    return true;
}

bool Sb16Dsp::takeForcedInterrupt() {
    const bool f = forced_;
    forced_ = false;
    return f;
}

}  // namespace tb
