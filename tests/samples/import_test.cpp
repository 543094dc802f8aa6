// The import as the loading page calls it: files of the current directory, made by sox or byte
// by byte, into a slot of the song, with the block registered and the failures told in their
// message boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/console/console.h"
#include "platform/frontend/headless.h"
#include "platform/machine/machine.h"
#include "samples/sample_import.h"
#include "samples/sound_file_reader.h"
#include "song/song.h"
#include "sound/driver_interface.h"
#include "sound/voices.h"
#include "tests/platform/dos/test_host.h"
#include "tests/samples/sample_files.h"
#include "tests/samples/sox.h"
#include "tests/support/sample_slot.h"
#include "tests/support/temp_folder.h"
#include "tests/tui/page_test.h"
#include "tui/screen.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::operator+;

// Memory for a reader called directly, from the host's heap.
const ImportMemory hostMemory = {
    [](uint32_t size) { return std::malloc(size + 1); }, [](void* buffer) { std::free(buffer); },
    [](uint32_t length) {
        return static_cast<SampleBlock*>(std::malloc(sizeof(SampleBlock) + length));
    }};

class SampleImport : public PageTest {
  protected:
    SampleImport() : program(machine) {}

    void SetUp() override {
        PageTest::SetUp();
        root.enter();
    }

    void hostFile(const std::string& name, const Bytes& bytes) {
        test::writeFile(root / name, bytes);
    }
    Bytes hostContent(const std::string& name) const { return test::readBytes(root / name); }
    // The slot holds the sample and the driver's table names its block.
    static void expectLoaded(int slot, const char* name) {
        EXPECT_STREQ(song.sampleTable[slot].name, name);
        ASSERT_NE(song.sampleBlocks[slot], nullptr);
        EXPECT_EQ(driverSampleTable[slot], address32(song.sampleBlocks[slot]));
        EXPECT_EQ(song.sampleBlocks[slot]->length, +song.sampleTable[slot].length);
    }
    static void expectEmpty(int slot) {
        EXPECT_EQ(song.sampleTable[slot].name[0], 0);
        EXPECT_EQ(song.sampleBlocks[slot], nullptr);
        EXPECT_EQ(driverSampleTable[slot], 0u);
    }

    test::TestDos disk;
    Machine machine;
    ProgramThread program;
    test::TempFolder root;
};

TEST_F(SampleImport, FilesMadeBySoxKeepLengthRateAndFirstChannel) {
    const struct {
        const char* name;
        int bits, channels;
        uint32_t rate;
    } cases[] = {
        {"M8_11.WAV", 8, 1, 11025},   {"S8_22.WAV", 8, 2, 22050},   {"M16_44.WAV", 16, 1, 44100},
        {"S16_22.WAV", 16, 2, 22050}, {"M8_22.AIF", 8, 1, 22050},   {"S8_44.AIF", 8, 2, 44100},
        {"M16_11.AIF", 16, 1, 11025}, {"S16_44.AIF", 16, 2, 44100},
    };
    int slot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Different tones left and right, so a wrong channel shows.
        ASSERT_TRUE(test::sox("-r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                              " -n -b " + std::to_string(c.bits) + " " + c.name +
                              " synth 1001s sine 440 sine 1250 gain -1"));
        const std::vector<int16_t> left = test::firstChannel(root / c.name);
        ASSERT_EQ(left.size(), 1001u);
        ASSERT_EQ(importSampleFile(c.name, slot), 1);
        expectLoaded(slot, c.name);
        const SampleSlot& s = song.sampleTable[slot];
        EXPECT_EQ(+s.length, 1001u);
        EXPECT_EQ(+s.rate, c.rate);
        EXPECT_EQ(+s.loopStart, -1);
        EXPECT_EQ(song.sampleBlocks[slot]->loops, 0);
        const uint8_t* pcm = song.sampleBlocks[slot]->data();
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_EQ(pcm[i], static_cast<uint8_t>((left[i] >> 8) + 128)) << "frame " << i;
        // The wider reader, which these files never reach, gives the same bytes: both keep the
        // top eight bits rounded down.
        const Bytes file = hostContent(c.name);
        MemoryInput input(file);
        SampleSlot wider = {};
        SampleBlock* block = nullptr;
        ASSERT_EQ(readSoundFile(input, file.size(), wider, block, hostMemory), ImportFailure::None);
        EXPECT_EQ(+wider.rate, c.rate);
        ASSERT_EQ(+wider.length, 1001u);
        EXPECT_EQ(std::memcmp(block->data(), pcm, 1001), 0);
        std::free(block);
        ++slot;
    }
    EXPECT_TRUE(front.scriptDone());
    EXPECT_FALSE(front.screenContains("ATTENTION"));
}

TEST_F(SampleImport, AiffMarkerWrittenBySoxStartsTheLoop) {
    // sox keeps an instrument loop of its input as the first marker of the AIFF it writes.
    ASSERT_TRUE(test::sox("-r 22050 -n -b 16 PLAIN.AIF synth 5000s sine 440"));
    Bytes plain = hostContent("PLAIN.AIF");
    ASSERT_GT(plain.size(), 12u);
    Bytes instrument = {60, 0, 0, 127, 0, 127, 0, 0};
    test::putBe(instrument, 1, 2);  // sustain loop: forward, markers 1 to 1
    test::putBe(instrument, 1, 2);
    test::putBe(instrument, 1, 2);
    instrument.resize(20, 0);
    const Bytes chunks = Bytes(plain.begin() + 12, plain.end()) + test::markChunk(1, 1000) +
                         test::chunk("INST", instrument);
    hostFile("SOURCE.AIF", test::aiffFile(chunks));
    ASSERT_TRUE(test::sox("SOURCE.AIF LOOP.AIF"));
    ASSERT_NE(hostContent("LOOP.AIF").size(), 0u);

    ASSERT_EQ(importSampleFile("LOOP.AIF", 3), 1);
    expectLoaded(3, "LOOP.AIF");
    EXPECT_EQ(+song.sampleTable[3].length, 5000u);
    EXPECT_EQ(+song.sampleTable[3].loopStart, 1000);
    EXPECT_EQ(song.sampleBlocks[3]->loops, 1);
    EXPECT_EQ(song.sampleBlocks[3]->loopStart, 1000u);
}

// The first loop of a WAV smpl chunk, through libsndfile: from its start to its end, which the
// chunk gives as its last frame; the frames behind it are never heard and are not kept.
TEST_F(SampleImport, WavSmplLoopRunsToItsEndAndTheTailIsCut) {
    const struct {
        const char* name;
        uint32_t start, last;
        uint32_t length;
        int32_t loopStart;
    } cases[] = {
        {"LOOP.WAV", 1000, 3999, 4000, 1000},
        {"PAST.WAV", 1000, 9999, 5000, 1000},  // an end beyond the data: the loop runs to it
        {"TIGHT.WAV", 1000, 1031, 5000, -1},   // 32 frames: too short, as for AIFF markers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 24-bit, so that the WAV reader hands it on.
        Bytes data;
        for (uint32_t i = 0; i < 5000; ++i) test::putLe(data, i * 3331, 3);
        Bytes smpl(28, 0);
        test::putLe(smpl, 1, 4);  // one loop
        test::putLe(smpl, 0, 4);
        for (uint32_t field : {0u, 0u, c.start, c.last, 0u, 0u}) test::putLe(smpl, field, 4);
        Bytes file = test::wavFile(1, 22050, 24, data) + Bytes{'s', 'm', 'p', 'l'};
        test::putLe(file, smpl.size(), 4);
        file = file + smpl;
        hostFile(c.name, file);
        ASSERT_EQ(importSampleFile(c.name, 2), 1);
        expectLoaded(2, c.name);
        EXPECT_EQ(+song.sampleTable[2].length, c.length);
        EXPECT_EQ(+song.sampleTable[2].loopStart, c.loopStart);
        EXPECT_EQ(song.sampleBlocks[2]->loops, c.loopStart < 0 ? 0 : 1);
        EXPECT_EQ(song.sampleBlocks[2]->loopStart, c.loopStart < 0 ? 0u : c.start);
        EXPECT_EQ(song.sampleBlocks[2]->data()[c.length - 1],
                  static_cast<uint8_t>(((c.length - 1) * 3331 >> 16) + 128));
        test::releaseSamples();
        setNewSong(song);
    }
}

TEST_F(SampleImport, RefusalsShowTheirMessageAndLeaveTheSlotEmpty) {
    // Each is broken for libsndfile as well, which reads every well-made file of another kind,
    // so the first reader's message stands.
    hostFile("CODEC.WAV", test::wavFile(1, 22050, 16, Bytes(40, 0), 0x1234));
    hostFile("DEEP.WAV", test::wavFile(1, 22050, 40, Bytes(40, 0)));
    hostFile("NONE.WAV", test::wavFile(0, 22050, 8, Bytes(30, 0)));
    // More than the program's heap holds, whatever the file itself holds.
    hostFile("HUGE.WAV", test::wavFile(1, 22050, 16, Bytes(30, 0), 1, 0xFFFFFF00));
    hostFile("TEXT.AIF", Bytes{'h', 'e', 'l', 'l', 'o'});
    hostFile("NONE.AIF", test::aiffFile(test::commChunk(0, 8, test::extended(22050), 10) +
                                        test::ssndChunk(Bytes(40, 0))));
    hostFile("DEEP.AIF", test::aiffFile(test::commChunk(1, 40, test::extended(22050), 10) +
                                        test::ssndChunk(Bytes(40, 0))));
    hostFile("NOISE.FLA", Bytes{'f', 'L', 'a', 'C', 0, 0, 0, 0, 1, 2, 3, 4});
    const struct {
        const char* name;
        const char* line3;
        const char* line4;
    } cases[] = {
        {"MISSING.WAV", "This file is no WAV-file!!!", ""},
        {"CODEC.WAV", "The format of this file is not", "supported!!!"},
        {"DEEP.WAV", "Format not supported!!!", ""},
        {"NONE.WAV", "Format not supported:", "Too many channels!!!"},
        {"HUGE.WAV", "This file is too big!!!", "Low on memory!!!"},
        {"TEXT.AIF", "This file is no AIFF-file!!!", ""},
        {"NONE.AIF", "Format not supported:", "Too many channels!!!"},
        {"DEEP.AIF", "Format not supported:", "no 16bit File!!!"},
        {"NOISE.FLA", "The format of this file is not", "supported!!!"},
        {"MISSING.OGG", "The format of this file is not", "supported!!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        front.queueWaitFor("ATTENTION !!!").queueCall([&](Console&) {
            EXPECT_EQ(front.text(22, 10, 37), (c.name + std::string(37, ' ')).substr(0, 37));
            EXPECT_EQ(front.text(22, 11, 37), std::string(37, ' '));
            EXPECT_EQ(front.text(22, 12, 37), (c.line3 + std::string(37, ' ')).substr(0, 37));
            EXPECT_EQ(front.text(22, 13, 37), (c.line4 + std::string(37, ' ')).substr(0, 37));
            shown = true;
        });
        front.queueKey(PcKey::Enter);
        EXPECT_EQ(importSampleFile(c.name, 5), 0);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(front.scriptDone());
        expectEmpty(5);
    }
}

TEST_F(SampleImport, OnlySoundFileNamesAreImported) {
    hostFile("SONG.TNB", test::wavFile(1, 8000, 8, {1, 2, 3}));
    fillScreenPattern(screen);
    EXPECT_EQ(importSampleFile("SONG.TNB", 0), 0);
    EXPECT_EQ(importSampleFile("", 0), 0);
    EXPECT_TRUE(screenShowsPattern(screen)) << "no message for a name that is not a sample";
    expectEmpty(0);
}

}  // namespace
}  // namespace tb
