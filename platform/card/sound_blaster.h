// A Sound Blaster 16-compatible card on the machine: the DSP and mixer at its base port, output
// read from its DMA channel at its output rate on the machine's clock, its IRQ raised after
// every block, and every frame it plays handed to a sink.
//
// Clock and threads: the card runs only in its port handlers and its clock events, both under
// the processor lock, so it needs no lock of its own. Frames go to the sink from the clock's
// thread. Timing counts frames from the start of a run (Clock::atTick), so the same code is
// sample-accurate on the manual and the real-time clock. The card reads each piece of a block
// from DMA when the piece begins, as its FIFO would, and raises the interrupt when the block's
// last frame has been played. A sink on a clock of its own sets the pace (AudioSink::pacePpm):
// the card's frames follow it by at most a fraction of a percent, taken up at piece boundaries.
//
// Rest: after a stretch of exact silence (settings.restAfterSilentFrames) the card stops waking
// the machine for every piece. It plays what has come due in one go, interrupts and the
// driver's mixing included, once a stretch, and hands a sink that keeps time by itself nothing
// of it (AudioSink::rest). Nothing is played early and no sound late: the first piece that is
// not silence, the program's expectSound and any access to the card's ports from outside its
// own events bring back one piece at a time, on time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/card/audio_sink.h"
#include "platform/card/sb16_dsp.h"
#include "platform/machine/clock.h"

namespace tb {

class Machine;

struct SoundBlasterSettings {
    uint16_t port = 0x220;
    uint8_t irq = 7;
    uint8_t dma = 1;
    // The channel of 16-bit transfers; as on a card set up with the same low and high DMA,
    // 16-bit output goes through the 8-bit channel unless told otherwise.
    uint8_t highDma = 0xFF;
    // The longest piece of a block read and played in one go: bounds the latency a long block
    // would add, and the number of clock events per second.
    uint32_t maxFramesPerPiece = 256;
    // Frames of exact silence after which the card rests, and the stretch it then plays at a
    // time; 0 never rests, so that every piece keeps to its time on the manual clock.
    uint32_t restAfterSilentFrames = 0;
};

class SoundBlaster16 {
  public:
    // Claims base + 0x0 to base + 0xF on the machine's bus. Build and destroy it with the
    // processor held (or the clock not running).
    SoundBlaster16(Machine& machine, AudioSink* sink, const SoundBlasterSettings& settings = {});
    ~SoundBlaster16();
    SoundBlaster16(const SoundBlaster16&) = delete;
    SoundBlaster16& operator=(const SoundBlaster16&) = delete;

    // Under the processor lock; null discards the output.
    void setSink(AudioSink* sink);
    const Sb16Dsp& dsp() const { return dsp_; }
    const SoundBlasterSettings& settings() const { return settings_; }
    // Frames handed to the sink so far, and interrupts raised.
    uint64_t framesPlayed() const { return framesPlayed_; }
    uint64_t interrupts() const { return interrupts_; }
    // Whether the card rests now (see above).
    bool resting() const { return resting_; }

  private:
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    // Schedules the next piece when output runs and nothing is scheduled.
    void plan();
    // The clock event: the boundaries that are due.
    void boundary();
    // Plays the boundaries due by atNs: one, or while resting every one, and schedules the
    // next event.
    void playDue(uint64_t atNs);
    // A piece boundary: the piece that ends here completes, the next one begins. False when
    // output no longer runs.
    bool step();
    void finishPiece();
    void playPiece();
    // Sound is near: what is due is played as at rest, then one piece at a time, on time.
    void wake();

    Machine& machine_;
    AudioSink* sink_;
    SoundBlasterSettings settings_;
    Sb16Dsp dsp_;

    Clock::EventId event_ = 0;
    // Starts a run at machine time atNs on the current rate and the sink's pace.
    void startRun(uint64_t atNs);
    // Machine time of frame runFrames_ of the run.
    uint64_t runTime() const;

    // The run: frames counted from tick runStart_ of a clock of runClockHz_ ticks a second,
    // FRAME_TICKS ticks a frame, so that the sink's pace can make frames a few millionths
    // shorter or longer. runRate_ is the output rate the run plays.
    uint64_t runStart_ = 0;
    uint64_t runFrames_ = 0;
    uint32_t runRate_ = 0;
    int32_t runPace_ = 0;
    uint64_t runClockHz_ = 0;
    uint32_t blockSamplesRead_ = 0;
    bool pieceInFlight_ = false;
    bool inBoundary_ = false;
    // Inside playDue: the driver's handler runs from here and touches the ports, which is no
    // sign of the program.
    bool playingDue_ = false;
    // Frames of exact silence played since the last sound or wake.
    uint64_t silentFrames_ = 0;
    bool resting_ = false;
    // The sink is handed nothing while the card rests.
    bool sinkRests_ = false;
    // A wake came while due boundaries were played: the card rests until they are done.
    bool waking_ = false;
    // Until when the card has told the machine that it rests (Machine::restUntil), or 0.
    uint64_t machineRestsUntil_ = 0;
    void restMachineUntil(uint64_t atNs);
    uint64_t framesPlayed_ = 0;
    uint64_t interrupts_ = 0;
    std::vector<uint8_t> raw_;
    std::vector<int16_t> frames_;
};

}  // namespace tb
