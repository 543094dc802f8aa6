// A driver of the tests' own: four Voice records 16 bytes apart and a sample table in the
// machine's 32-bit heap, answering DRV_INFO through a DriverCall and recording every call.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/machine/machine.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/sequencer.h"
#include "sound/voices.h"

namespace tb {

class TestDriver {
  public:
    // Wider than a Voice, so that a voiceAt ignoring the stride lands on the wrong bytes.
    static constexpr uint32_t STRIDE = 16;

    TestDriver() {
        voices_ = static_cast<uint8_t*>(heapAllocate(STRIDE * 4));
        table_ = static_cast<uint32_t*>(heapAllocate(4 * 129));
        EXPECT_NE(voices_, nullptr);
        EXPECT_NE(table_, nullptr);
        // A marker in every byte the program should leave alone.
        std::memset(voices_, 0xAA, STRIDE * 4);
        std::memset(table_, 0, 4 * 129);
        current_ = this;
    }
    ~TestDriver() {
        current_ = nullptr;
        heapFree(voices_);
        heapFree(table_);
    }
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    static void entry(DriverRegs* regs) {
        TestDriver& d = *current_;
        const uint16_t code = static_cast<uint16_t>(regs->eax);
        d.calls.push_back(code);
        if (code == DRV_INFO) {
            regs->ebx = address32(d.voices_);
            regs->ecx = address32(d.table_);
            regs->edx = STRIDE;
        }
    }

    Voice& voice(int i) { return *reinterpret_cast<Voice*>(voices_ + i * STRIDE); }
    uint8_t* voiceBytes(int i) { return voices_ + i * STRIDE; }
    uint32_t* table() { return table_; }
    int count(uint16_t code) const {
        int n = 0;
        for (uint16_t c : calls) n += c == code;
        return n;
    }

    std::vector<uint16_t> calls;

  private:
    static inline TestDriver* current_ = nullptr;
    uint8_t* voices_ = nullptr;
    uint32_t* table_ = nullptr;
};

// A machine, the program thread on it, a new song at tempo 120, stopped player state and the
// test driver in place.
class SoundCoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setNewSong(song);
        resetPlayerState();
        setTempo(DEFAULT_TEMPO);
        driverEntry = &TestDriver::entry;
        ASSERT_TRUE(readDriverInfo());
        driver.calls.clear();
    }
    void TearDown() override {
        driverEntry = nullptr;
        readDriverInfo();
        previousTimerHandler = {};
        setNewSong(song);
        resetPlayerState();
        setTempo(DEFAULT_TEMPO);
    }

    // A sample slot with its rate, so that playNote has a pitch to compute.
    static void setSlot(int slot, uint32_t rate, int8_t transpose = 0, int8_t finetune = 0) {
        SampleSlot& s = song.sampleTable[slot];
        std::strcpy(s.name, "TEST.WAV");
        s.rate = rate;
        s.transpose = transpose;
        s.finetune = finetune;
    }
    static void setCell(int sequence, int step, int track, uint8_t note, uint8_t velocity = 127,
                        uint8_t sample = 0) {
        cellAt(song, sequence, step, track) = Cell{note, velocity, sample, 0};
    }
    static void callbacks(int n) {
        for (int i = 0; i < n; ++i) sequencerCallback();
    }

    Machine machine;
    ProgramThread program{machine};
    TestDriver driver;
};

}  // namespace tb
