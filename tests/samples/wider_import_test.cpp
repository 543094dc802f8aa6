// Sound files of the kinds the WAV and AIFF readers refuse, made by sox, Python's wave and the
// encoders, imported through the Samples page and its loading page; the saved song's sample
// bytes against sox's decoding of the same file. And the offer of TRANSPOSE -24 after an import
// whose rate takes C-3 past the card.
#include <filesystem>
#include <string>
#include <vector>

#include "song/tnb_format.h"
#include "tests/samples/page_fixture.h"
#include "tests/samples/sample_files.h"
#include "tests/samples/sox.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::operator+;
using test::SamplesPageTest;

constexpr const char* TRANSPOSE_QUESTION = "C-3 would pass the card's 65535 Hz.";

// Python's wave: a 24-bit stereo WAV of values that walk through every bit pattern (the plain
// 44-byte header with 24 bits, which the WAV reader refuses), and a 16-bit stereo WAV with a
// LIST and a bext chunk put between its fmt and data chunks, as editors write them.
constexpr const char* PYTHON_FILES = R"(import struct, sys, wave
def write(name, width, rate, frames):
    w = wave.open(name, 'wb')
    w.setnchannels(2); w.setsampwidth(width); w.setframerate(rate)
    w.writeframes(frames); w.close()
mask = (1 << 24) - 1
write('P24.WAV', 3, 48000, b''.join(
    ((i * 2654435761) & mask).to_bytes(3, 'little') + ((i * 40503) & mask).to_bytes(3, 'little')
    for i in range(6000)))
write('plain.wav', 2, 44100, b''.join(
    struct.pack('<hh', (i * 7919) % 65536 - 32768, -i % 32768) for i in range(7000)))
data = open('plain.wav', 'rb').read()
def chunk(tag, body):
    return tag + struct.pack('<I', len(body)) + body + (b'\0' if len(body) % 2 else b'')
extra = chunk(b'LIST', b'INFOISFT' + struct.pack('<I', 5) + b'test\0\0') + chunk(b'bext', bytes(603))
body = data[12:36] + extra + data[36:]
open('LIST.WAV', 'wb').write(b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WAVE' + body)
)";

// An AIFF-C file of little-endian 16-bit data ("sowt", as Apple's tools write it).
Bytes sowtFile(uint16_t channels, double rate, const Bytes& littleEndianData) {
    Bytes fver;
    test::putBe(fver, 0xA2805140, 4);
    Bytes common;
    test::putBe(common, channels, 2);
    test::putBe(common, littleEndianData.size() / (2 * channels), 4);
    test::putBe(common, 16, 2);
    common = common + test::extended(rate);
    test::putTag(common, "sowt");
    const std::string name = "little-endian";
    common.push_back(static_cast<uint8_t>(name.size()));
    common.insert(common.end(), name.begin(), name.end());
    if (common.size() % 2) common.push_back(0);
    return test::aiffFile(
        test::chunk("FVER", fver) + test::chunk("COMM", common) + test::ssndChunk(littleEndianData),
        "AIFC");
}

// Once the script gets there, the file alone in the folder, and the loading page opened on it:
// it is the second entry, behind "..".
void queueLoadingPageWithOnly(HeadlessFrontend& front, const fs::path& folder, const fs::path& file,
                              const char* listed) {
    front.queueCall([folder, file](Console&) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry);
        fs::copy_file(file, folder / file.filename());
    });
    front.queueKeyCode(KEY_F5).queueWaitFor("LOADING SAMPLE").queueWaitFor(listed);
}

TEST_F(SamplesPageTest, FilesOfEveryKindImportAsSoxDecodesThem) {
    test::TempFolder stage;
    const std::string in = "cd '" + stage.path().string() + "' && ";
    test::writeFile(stage / "make.py", std::string(PYTHON_FILES));
    ASSERT_TRUE(test::shell(in + "python3 make.py"));
    // A sweep, different on the right, which no shift within a codec's delay repeats.
    const std::string sweep = " synth 1 sine 200-2000 sine 3000-300 gain -2";
    ASSERT_TRUE(
        test::sox("-r 44100 -c 2 -n -b 16 '" + (stage / "SWEEP.WAV").string() + "'" + sweep));
    ASSERT_TRUE(test::sox("-r 22050 -c 2 -n -t raw -e signed -b 16 -L '" +
                          (stage / "sowt.raw").string() + "' synth 0.5 sine 500 sine 700 gain -1"));
    test::writeFile(stage / "SOWT.AIF", sowtFile(2, 22050, test::readBytes(stage / "sowt.raw")));

    const struct {
        const char* host;  // the file's name on the host
        const char* dos;   // as the loading page lists it
        std::string make;  // the shell command in the staging folder that makes it
        uint32_t rate;
        // Lossless: 0, and the bytes equal sox's. Lossy: the codec's frame in frames, and the
        // sound the same: correlation above 0.99, the length the source's within one frame.
        int64_t frame = 0;
        uint32_t sourceFrames = 0;
        const char* reference = nullptr;  // what sox decodes, when not the file itself
    } cases[] = {
        {"P24.WAV", "P24.WAV", "true", 48000},
        {"X24.WAV", "X24.WAV", "sox -q -r 44100 -c 2 -n -b 24 X24.WAV synth 0.5 sine 440 sine 1250",
         44100},
        {"F32.WAV", "F32.WAV",
         "sox -q -r 11025 -c 2 -n -e floating-point -b 32 F32.WAV synth 0.5 sine 300 sine 800 gain "
         "-1",
         11025},
        {"LIST.WAV", "LIST.WAV", "true", 44100},
        {"SOWT.AIF", "SOWT.AIF", "true", 22050},
        {"T.W64", "T.W64", "sox -q -r 32000 -n -b 16 -e signed -t w64 T.W64 synth 0.5 sine 330",
         32000},
        {"T.CAF", "T.CAF",
         "sox -q -r 8000 -c 2 -n -b 16 -e signed -t caf T.CAF synth 0.5 sine 330 sine 99", 8000},
        {"drum.flac", "DRUM~1.FLA", "flac -s SWEEP.WAV -o drum.flac", 44100},
        {"deep.flac", "DEEP~1.FLA", "sox -q -r 96000 -n -b 24 deep.flac synth 0.2 sine 1000",
         96000},
        {"T.OGG", "T.OGG", "oggenc -Q SWEEP.WAV -o T.OGG", 44100, 2048, 44100},
        {"voice.opus", "VOICE~1.OPU",
         "opusenc --quiet SWEEP.WAV voice.opus && "
         "opusdec --quiet --float --rate 48000 voice.opus OPUS.REF.WAV",
         48000, 960, 48000, "OPUS.REF.WAV"},
        {"T.MP3", "T.MP3", "lame --quiet SWEEP.WAV T.MP3", 44100, 1152, 44100},
    };
    for (const auto& c : cases) ASSERT_TRUE(test::shell(in + c.make)) << c.host;

    // The cursor on the next slot each time.
    int slot = 0;
    for (const auto& c : cases) {
        queueLoadingPageWithOnly(front, root.path(), stage / c.host, c.dos);
        front.queueClick(3, 6).queueWaitFor("Loading sample:");
        queueCheck(
            [&, c] { EXPECT_EQ(at(32, 9, 12), (c.dos + std::string(12, ' ')).substr(0, 12)); });
        front.queueText("y");
        if (c.rate >= 16384) front.queueWaitFor(TRANSPOSE_QUESTION).queueText("n");
        front.queueWaitFor("TRANSPOSE").queueKeyCode(KEY_DOWN);
        ++slot;
    }
    runPage();

    prepareTnbHeader(song);
    MemoryOutput saved;
    ASSERT_TRUE(writeTnbSong(saved, song));
    slot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const SampleSlot& s = song.sampleTable[slot++];
        ASSERT_STREQ(s.name, c.dos);
        EXPECT_EQ(+s.rate, c.rate);
        EXPECT_EQ(+s.transpose, 0);
        EXPECT_EQ(+s.loopStart, -1);
        const auto* bytes = saved.bytes().data() + song.header.sampleDataOffset + s.dataOffset;
        ASSERT_LE(song.header.sampleDataOffset + s.dataOffset + s.length, saved.bytes().size());
        const std::vector<uint8_t> ours(bytes, bytes + s.length);
        const std::vector<uint8_t> sox =
            test::storedFirstChannel(stage / (c.reference ? c.reference : c.host));
        ASSERT_FALSE(sox.empty());
        if (c.frame == 0) {
            EXPECT_EQ(ours, sox);
        } else {
            EXPECT_NEAR(static_cast<double>(ours.size()), c.sourceFrames, c.frame);
            // sox's MP3 decoder keeps the encoder's delay and padding, which libsndfile's
            // removes: up to a frame each.
            EXPECT_NEAR(static_cast<double>(ours.size()), sox.size(), 2 * c.frame);
            EXPECT_GT(test::alignedCorrelation(ours, sox, 2 * c.frame), 0.99);
        }
    }
}

// TEST on the loading page plays each kind as it plays a WAV, at the file's own rate, and asks
// nothing: the preview is no import into the song.
TEST_F(SamplesPageTest, LoaderTestPlaysEveryKindAtItsRate) {
    test::TempFolder stage;
    const std::string in = "cd '" + stage.path().string() + "' && ";
    ASSERT_TRUE(test::sox("-r 44100 -n -b 16 '" + (stage / "TONE.WAV").string() +
                          "' synth 0.3 sine 440 gain -3"));
    const struct {
        const char* host;
        const char* dos;
        const char* make;
        uint32_t rate;
    } cases[] = {
        {"kick.flac", "KICK~1.FLA", "flac -s TONE.WAV -o kick.flac", 44100},
        {"T.OGG", "T.OGG", "oggenc -Q TONE.WAV -o T.OGG", 44100},
        {"voice.opus", "VOICE~1.OPU", "opusenc --quiet TONE.WAV voice.opus", 48000},
        {"T.MP3", "T.MP3", "lame --quiet TONE.WAV T.MP3", 44100},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(test::shell(in + c.make)) << c.host;
        queueLoadingPageWithOnly(front, root.path(), stage / c.host, c.dos);
        front.queueKeyCode(KEY_DOWN).queueKeyCode(KEY_SPACE);
        front.queueClick(39, 1);  // on nothing: taken once the keys before it are done
        queueCheck([&, c] {
            SCOPED_TRACE(c.host);
            ASSERT_NE(song.sampleBlocks[PREVIEW_SLOT], nullptr);
            EXPECT_STREQ(song.sampleTable[PREVIEW_SLOT].name, c.dos);
            EXPECT_GT(+song.sampleTable[PREVIEW_SLOT].length, 0u);
            EXPECT_EQ(driver.voice(0).command, VOICE_START);
            EXPECT_EQ(+driver.voice(0).sample, PREVIEW_SLOT);
            EXPECT_EQ(+driver.voice(0).pitch, c.rate << 16);
            EXPECT_FALSE(front.screenContains(TRANSPOSE_QUESTION));
        });
        front.queueClick(75, 22).queueWaitFor("TRANSPOSE");  // CANCEL
    }
    runPage();
    EXPECT_EQ(song.sampleTable[0].name[0], 0);
}

// The offer comes once after an import into a slot whose rate makes C-3 pass 65535 Hz, that is
// from 16384 Hz on; Yes sets TRANSPOSE -24, No keeps 0.
TEST_F(SamplesPageTest, ImportAboveTheCardsRateOffersTransposeDownTwoOctaves) {
    const struct {
        const char* name;
        uint32_t rate;
        const char* answer;  // nullptr: no question
        int transpose;
    } cases[] = {
        {"R16384.WAV", 16384, "y", -24},
        {"R16383.WAV", 16383, nullptr, 0},
        {"R44100.WAV", 44100, "n", 0},
    };
    test::TempFolder stage;
    for (const auto& c : cases) {
        test::writeFile(stage / c.name, test::wavFile(1, c.rate, 8, Bytes(100, 200)));
        queueLoadingPageWithOnly(front, root.path(), stage / c.name, c.name);
        front.queueClick(3, 6).queueWaitFor("Loading sample:").queueText("y");
        if (c.answer != nullptr) {
            front.queueWaitFor(TRANSPOSE_QUESTION);
            queueCheck([&, c] {
                EXPECT_EQ(at(22, 10, 10), c.name);
                EXPECT_EQ(at(22, 13, 21), "Set TRANSPOSE to -24?");
            });
            front.queueText(c.answer);
        }
        front.queueWaitFor("TRANSPOSE");
        queueCheck([&] { EXPECT_FALSE(front.screenContains(TRANSPOSE_QUESTION)); });
        front.queueKeyCode(KEY_DOWN);
    }
    runPage();
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(cases[slot].name);
        EXPECT_STREQ(song.sampleTable[slot].name, cases[slot].name);
        EXPECT_EQ(+song.sampleTable[slot].transpose, cases[slot].transpose);
    }
}

}  // namespace
}  // namespace tb
