#include "platform/card/sound_blaster.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/machine/machine.h"

namespace tb {

namespace {
// The card's last port; a base near the top of the port space (a BLASTER value that makes no
// sense) claims what is left rather than wrapping round to port 0.
uint16_t lastPort(uint16_t base) {
    return base > 0xFFF0 ? 0xFFFF : static_cast<uint16_t>(base + 0xF);
}

// Ticks of the run's clock per frame: one a millionth of a frame, as the pace counts.
constexpr uint64_t FRAME_TICKS = 1000000;
}  // namespace

SoundBlaster16::SoundBlaster16(Machine& machine, AudioSink* sink,
                               const SoundBlasterSettings& settings)
    : machine_(machine),
      sink_(sink),
      settings_(settings),
      dsp_(settings.irq, settings.dma, settings.highDma == 0xFF ? settings.dma : settings.highDma) {
    if (settings_.highDma == 0xFF) settings_.highDma = settings_.dma;
    if (settings_.maxFramesPerPiece == 0) settings_.maxFramesPerPiece = 1;
    machine_.claimPorts(
        settings_.port, lastPort(settings_.port), [this](uint16_t port) { return in(port); },
        [this](uint16_t port, uint8_t value) { out(port, value); });
    machine_.setSoundExpectedHandler([this] { wake(); });
}

SoundBlaster16::~SoundBlaster16() {
    machine_.setSoundExpectedHandler({});
    restMachineUntil(0);
    if (event_ != 0) machine_.cancel(event_);
    machine_.releasePorts(settings_.port, lastPort(settings_.port));
}

void SoundBlaster16::setSink(AudioSink* sink) {
    sink_ = sink;
    sinkRests_ = resting_ && sink_ != nullptr && sink_->rest();
}

uint8_t SoundBlaster16::in(uint16_t port) {
    if (!playingDue_) wake();
    return dsp_.read(static_cast<uint16_t>(port - settings_.port));
}

void SoundBlaster16::out(uint16_t port, uint8_t value) {
    if (!playingDue_) wake();
    const uint32_t generation = dsp_.generation();
    const uint32_t transfers = dsp_.transfers();
    dsp_.write(static_cast<uint16_t>(port - settings_.port), value);
    if (dsp_.transfers() != transfers) {
        blockSamplesRead_ = 0;
        pieceInFlight_ = false;
    }
    if (dsp_.takeForcedInterrupt()) {
        ++interrupts_;
        machine_.raiseIrq(settings_.irq);
    }
    if (dsp_.generation() != generation) plan();
}

void SoundBlaster16::plan() {
    // A boundary that is scheduled or running looks at the new state itself. (The interrupt
    // raised in a boundary runs the driver's handler at once, and it writes to the card.)
    if (event_ != 0 || inBoundary_) return;
    const DspOutput& o = dsp_.output();
    if (!o.active || o.paused || dsp_.rate() == 0) return;
    startRun(machine_.now());
    event_ = machine_.schedule(runTime(), [this] { boundary(); });
}

void SoundBlaster16::startRun(uint64_t atNs) {
    runRate_ = dsp_.rate();
    runPace_ = sink_ != nullptr ? sink_->pacePpm() : 0;
    runClockHz_ = static_cast<uint64_t>(runRate_) *
                  static_cast<uint64_t>(static_cast<int64_t>(FRAME_TICKS) + runPace_);
    runStart_ = Clock::ticksAt(atNs, runClockHz_);
    runFrames_ = 0;
}

uint64_t SoundBlaster16::runTime() const {
    return Clock::tickTime(runStart_ + runFrames_ * FRAME_TICKS, runClockHz_);
}

void SoundBlaster16::boundary() {
    event_ = 0;
    playDue(machine_.now());
}

void SoundBlaster16::playDue(uint64_t atNs) {
    playingDue_ = true;
    bool running = true;
    while (running && runTime() <= atNs) {
        running = step();
        // On time, each boundary is an event of its own, as the other devices' events fall
        // between them.
        if (!resting_) break;
    }
    playingDue_ = false;
    if (waking_) {
        // The silence caught up on counts for nothing: sound is near.
        waking_ = false;
        resting_ = false;
        silentFrames_ = 0;
    }
    if (!running) {
        restMachineUntil(0);
        return;
    }
    uint64_t next = runTime();
    if (resting_) {
        next = Clock::tickTime(
            runStart_ + (runFrames_ + settings_.restAfterSilentFrames) * FRAME_TICKS, runClockHz_);
    }
    // The timer's ticks wait for the same moment, so the machine wakes once a stretch.
    restMachineUntil(resting_ ? next : 0);
    event_ = machine_.schedule(next, [this] { boundary(); });
}

void SoundBlaster16::restMachineUntil(uint64_t atNs) {
    if (atNs == machineRestsUntil_) return;
    machineRestsUntil_ = atNs;
    machine_.restUntil(atNs);
}

bool SoundBlaster16::step() {
    inBoundary_ = true;
    finishPiece();
    inBoundary_ = false;
    const DspOutput& o = dsp_.output();
    if (!o.active || o.paused || dsp_.rate() == 0) {
        resting_ = false;
        return false;
    }
    if (dsp_.rate() != runRate_) {
        // The rate changed during the run: count anew from here at the new rate.
        startRun(machine_.now());
    } else if (sink_ != nullptr && sink_->pacePpm() != runPace_) {
        // A new pace from this frame on, counted from where the frame was due (not from when the
        // event ran, which on the real-time clock is a little later), so no time is lost.
        startRun(runTime());
    }
    playPiece();
    return true;
}

void SoundBlaster16::wake() {
    silentFrames_ = 0;
    if (!resting_) return;
    waking_ = true;
    if (playingDue_) return;
    if (event_ != 0) machine_.cancel(event_);
    event_ = 0;
    playDue(machine_.now());
}

void SoundBlaster16::finishPiece() {
    if (pieceInFlight_) {
        pieceInFlight_ = false;
        const DspOutput& o = dsp_.output();
        if (o.active && blockSamplesRead_ >= o.blockSamples) {
            blockSamplesRead_ = 0;
            if (dsp_.blockEnded()) {
                ++interrupts_;
                machine_.raiseIrq(settings_.irq);
            }
        }
    }
}

void SoundBlaster16::playPiece() {
    const DspOutput& o = dsp_.output();
    const int channels = o.stereo ? 2 : 1;
    const uint32_t bytesPerSample = o.sixteenBit ? 2 : 1;
    if (blockSamplesRead_ >= o.blockSamples) blockSamplesRead_ = 0;
    const uint32_t samplesLeft = o.blockSamples - blockSamplesRead_;
    const uint32_t frames = std::min<uint32_t>(
        (samplesLeft + static_cast<uint32_t>(channels) - 1) / static_cast<uint32_t>(channels),
        settings_.maxFramesPerPiece);
    const uint32_t samples = frames * static_cast<uint32_t>(channels);
    const uint32_t bytes = samples * bytesPerSample;

    // A channel that gives less (masked, or a single cycle that ended) plays silence for the rest.
    const int channel = o.sixteenBit ? settings_.highDma : settings_.dma;
    frames_.resize(samples);
    if (o.sixteenBit && std::endian::native == std::endian::little) {
        // The frames as they lie in memory: little-endian 16-bit, as the sink takes them.
        const uint32_t moved = machine_.dmaRead(channel, frames_.data(), bytes).bytes;
        std::memset(reinterpret_cast<uint8_t*>(frames_.data()) + moved, 0, bytes - moved);
        if (!o.isSigned)
            for (int16_t& v : frames_) v = static_cast<int16_t>(static_cast<uint16_t>(v) ^ 0x8000);
    } else {
        raw_.resize(bytes);
        const uint32_t moved = machine_.dmaRead(channel, raw_.data(), bytes).bytes;
        std::memset(raw_.data() + moved, 0, bytes - moved);
        for (uint32_t i = 0; i < samples; ++i) {
            if (o.sixteenBit) {
                const uint16_t v = static_cast<uint16_t>(raw_[i * 2] | raw_[i * 2 + 1] << 8);
                frames_[i] =
                    o.isSigned ? static_cast<int16_t>(v) : static_cast<int16_t>(v ^ 0x8000);
            } else {
                const uint8_t v = o.isSigned ? static_cast<uint8_t>(raw_[i] ^ 0x80) : raw_[i];
                frames_[i] = static_cast<int16_t>((v - 128) * 256);
            }
        }
    }
    // Only a card that may rest looks for silence: the render's pieces are the largest.
    const bool silent =
        settings_.restAfterSilentFrames != 0 &&
        std::all_of(frames_.begin(), frames_.end(), [](int16_t v) { return v == 0; });
    silentFrames_ = silent ? silentFrames_ + frames : 0;
    if (!silent) resting_ = false;
    if (sink_ != nullptr && !(resting_ && sinkRests_))
        sink_->play(frames_.data(), frames, runRate_, channels);
    framesPlayed_ += frames;
    blockSamplesRead_ += samples;
    pieceInFlight_ = true;
    runFrames_ += frames;
    if (!resting_ && settings_.restAfterSilentFrames != 0 &&
        silentFrames_ >= settings_.restAfterSilentFrames) {
        resting_ = true;
        sinkRests_ = sink_ != nullptr && sink_->rest();
    }
}

}  // namespace tb
