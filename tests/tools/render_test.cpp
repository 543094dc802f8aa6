// tonebird-render as a user runs it: song files written for the test, the WAV it leaves, the
// lines it prints and its exit codes.
#include "tools/render.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "song/song.h"
#include "song/tnb_format.h"
#include "tests/support/frequency.h"
#include "tests/support/temp_folder.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct Wav {
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    std::vector<int16_t> samples;
};

template <typename T>
T fieldAt(const std::string& bytes, size_t position) {
    T value;
    std::memcpy(&value, bytes.data() + position, sizeof value);
    return value;
}

// The canonical 44-byte header the card's WAV sink writes, then the data.
bool readWav(const fs::path& path, Wav& wav) {
    const std::string bytes = test::readFile(path);
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(8, 8, "WAVEfmt ") != 0 || bytes.compare(36, 4, "data") != 0)
        return false;
    wav.format = fieldAt<uint16_t>(bytes, 20);
    wav.channels = fieldAt<uint16_t>(bytes, 22);
    wav.rate = fieldAt<uint32_t>(bytes, 24);
    wav.bits = fieldAt<uint16_t>(bytes, 34);
    const uint32_t dataBytes = fieldAt<uint32_t>(bytes, 40);
    if (dataBytes != bytes.size() - 44 || fieldAt<uint32_t>(bytes, 4) != bytes.size() - 8)
        return false;
    wav.samples.resize(dataBytes / 2);
    std::memcpy(wav.samples.data(), bytes.data() + 44, dataBytes);
    return true;
}

// One period of a sine is 50 frames: at its rate of 22050 Hz the sample sounds at 441 Hz.
constexpr uint32_t SAMPLE_RATE = 22050;
constexpr int PERIOD = 50;
constexpr uint32_t SAMPLE_FRAMES = 2205;  // 100 ms at the sample's own rate

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        song = std::make_unique<Song>();
        setNewSong(*song);
    }
    void TearDown() override { clearSong(); }

    void clearSong() {
        for (SampleBlock*& block : song->sampleBlocks) std::free(std::exchange(block, nullptr));
        setNewSong(*song);
    }

    void addSample(int slot, const std::vector<uint8_t>& pcm, uint32_t rate, int32_t loopStart) {
        SampleSlot& s = song->sampleTable[slot];
        std::strcpy(s.name, "TONE.WAV");
        s.length = static_cast<uint32_t>(pcm.size());
        s.loopStart = loopStart;
        s.rate = rate;
        auto* block = static_cast<SampleBlock*>(std::calloc(1, sizeof(SampleBlock) + pcm.size()));
        block->length = s.length;
        std::memcpy(block->data(), pcm.data(), pcm.size());
        song->sampleBlocks[slot] = block;
    }
    static std::vector<uint8_t> sine(size_t frames, double cyclesPerFrame) {
        std::vector<uint8_t> pcm(frames);
        for (size_t i = 0; i < frames; ++i)
            pcm[i] = static_cast<uint8_t>(std::lround(
                128 + 100 * std::sin(2 * M_PI * cyclesPerFrame * static_cast<double>(i))));
        return pcm;
    }
    void addSine(int slot) { addSample(slot, sine(SAMPLE_FRAMES, 1.0 / PERIOD), SAMPLE_RATE, -1); }

    // Sequence 0: C-1 on track 0 at Step 0, C-2 on track 1 at Step 4, and eight Steps long.
    void writeTwoNoteSong(const fs::path& path, std::initializer_list<uint8_t> orders) {
        addSine(0);
        cellAt(*song, 0, 0, 0) = {NOTE_BASE, 127, 0, 0};
        cellAt(*song, 0, 4, 1) = {NOTE_BASE + 12, 127, 0, 0};
        cellAt(*song, 0, 8, 0) = {NOTE_END, 0, 0, 0};
        int i = 0;
        for (uint8_t entry : orders) song->orderList.entries[i++] = entry;
        writeSong(path);
    }
    void writeSong(const fs::path& path) {
        prepareTnbHeader(*song);
        MemoryOutput out;
        ASSERT_TRUE(writeTnbSong(out, *song));
        test::writeFile(path, out.bytes());
    }

    Outcome render(const std::string& arguments, const std::string& environment = "") const {
        Outcome run;
        const fs::path out = dir / "stdout", err = dir / "stderr";
        // A render that hangs (on a FIFO, say) fails the test instead of stopping it.
        const std::string command = environment + " timeout -s KILL 300 '" + TONEBIRD_RENDER +
                                    "' " + arguments + " >'" + out.string() + "' 2>'" +
                                    err.string() + "'";
        const int status = std::system(command.c_str());
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = test::readFile(out);
        run.err = test::readFile(err);
        return run;
    }
    std::string path(const char* name) const { return "'" + (dir / name).string() + "'"; }
    std::string path(const fs::path& where) const { return "'" + where.string() + "'"; }

    // Every entry of the test's folder but the captured output, with what it is and holds (the
    // song files by their size only).
    std::vector<std::string> folder() const {
        std::vector<std::string> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name == "stdout" || name == "stderr") continue;
            struct stat st;
            lstat(entry.path().c_str(), &st);
            std::string what = name + " mode " + std::to_string(st.st_mode);
            if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(entry.path()).string();
            if (S_ISREG(st.st_mode))
                what += " " + (st.st_size > 100 ? std::to_string(st.st_size)
                                                : test::readFile(entry.path()));
            entries.push_back(what);
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    void expectOneLineFailure(const Outcome& run, const char* says) const {
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.err.rfind("tonebird-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }

    test::TempFolder scratch;
    const fs::path dir = scratch.path();
    std::unique_ptr<Song> song;
};

// The first frame from `from` on that sounds: louder than the ringing a rate conversion leaves
// around an onset (the notes here rise by hundreds a frame).
size_t onsetFrom(const std::vector<int16_t>& samples, size_t from) {
    while (from < samples.size() && std::abs(samples[from]) <= 64) ++from;
    return from;
}

// The pitch of frames frames from from on.
double frequencyAt(const Wav& wav, size_t from, size_t frames) {
    if (from >= wav.samples.size()) return 0;
    frames = std::min(frames, wav.samples.size() - from);
    return test::frequencyOf(std::span(wav.samples).subspan(from, frames), wav.rate);
}

TEST_F(RenderTest, NotesStartAtTheirStepsWithTheirPitches) {
    struct Case {
        const char* what;
        std::initializer_list<uint8_t> orders;
        const char* options;
        uint32_t rate;
    };
    // Sequence 1 is empty: with --sequence 0 only Sequence 0 may sound.
    const Case cases[] = {
        {"the song", {0, ORDER_END}, "", 44100},
        {"one pass of a Sequence", {1, ORDER_END}, "--sequence 0", 44100},
        {"at another rate", {0, ORDER_END}, "--rate 22050", 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearSong();
        writeTwoNoteSong(dir / "TWO.TNB", c.orders);
        const Outcome run =
            render(std::string(c.options) + " " + path("TWO.TNB") + " " + path("two.wav"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Wav wav;
        ASSERT_TRUE(readWav(dir / "two.wav", wav));
        EXPECT_EQ(wav.format, 1);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_EQ(wav.channels, 1);
        ASSERT_EQ(wav.rate, c.rate);
        const double scale = c.rate / 44100.0;

        // Tempo 120 is 12.5 callbacks a Step: Step 0 falls due at callback 13, Step 4 at
        // callback 63, every 441 frames; the driver's two buffer halves come on top.
        const size_t first = onsetFrom(wav.samples, 0);
        EXPECT_GE(first, 13 * 441 * scale);
        EXPECT_LE(first, (13 * 441 + 2 * 192 + 2) * scale);
        // The first note is 4410 frames long; then there is silence until the second.
        const size_t second = onsetFrom(wav.samples, first + static_cast<size_t>(4500 * scale));
        EXPECT_NEAR(static_cast<double>(second - first), 50 * 441 * scale, 2);
        EXPECT_NEAR(frequencyAt(wav, first, 1764 * scale), 441, 441 * 0.01);
        EXPECT_NEAR(frequencyAt(wav, second, 1764 * scale), 882, 882 * 0.01);
        // Nothing after the second note and the fade of its last sample: not the next pass,
        // nor Sequence 1.
        const size_t after = second + static_cast<size_t>((2205 + 64) * scale) + 10;
        EXPECT_EQ(onsetFrom(wav.samples, after), wav.samples.size());
        // Eight Steps: the song is over when Step 8 would fall due, at callback 113.
        EXPECT_GE(wav.samples.size(), (113 * 441 + 2 * 192) * scale);
        EXPECT_LE(wav.samples.size(), (113 * 441 + 2 * 192 + 441 + 1323 + 441) * scale);
    }
}

// The level of one frequency in [from, from + frames), through a Hann window.
double levelAt(const Wav& wav, double frequency, size_t from, size_t frames) {
    double re = 0, im = 0, weights = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / frames);
        const double phase = 2 * M_PI * frequency * static_cast<double>(i) / wav.rate;
        re += w * wav.samples[from + i] * std::cos(phase);
        im += w * wav.samples[from + i] * std::sin(phase);
        weights += w;
    }
    return 2 * std::hypot(re, im) / weights;
}

// --rate converts with a band-limited filter: a tone above the new Nyquist frequency leaves no
// alias, and tones below it keep their level. The tones loop in 441 frames at 44100 Hz, so the
// voice plays them sample for sample.
TEST_F(RenderTest, OtherRatesNeitherAliasNorDull) {
    const auto toneLevel = [&](double tone, uint32_t rate, double measured) {
        clearSong();
        addSample(0, sine(441, tone / 44100), 44100, 0);
        cellAt(*song, 0, 0, 0) = {NOTE_BASE, 127, 0, 0};
        song->orderList.entries[0] = 0;
        writeSong(dir / "TONE.TNB");
        const Outcome run = render("--seconds 1 --rate " + std::to_string(rate) + " " +
                                   path("TONE.TNB") + " " + path("tone.wav"));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        Wav wav;
        if (!readWav(dir / "tone.wav", wav) || wav.rate != rate) return 0.0;
        // The note sounds from 0.14 s on: half a second after that.
        return levelAt(wav, measured, rate * 3 / 10, rate / 2);
    };
    const auto db = [](double level, double reference) {
        return 20 * std::log10(level / reference);
    };
    const double loud = toneLevel(16000, 44100, 16000);
    EXPECT_NEAR(loud, 100 * 63, 100);
    EXPECT_LT(db(toneLevel(16000, 22050, 22050 - 16000), loud), -60);
    EXPECT_NEAR(db(toneLevel(1000, 22050, 1000), toneLevel(1000, 44100, 1000)), 0, 0.5);
    for (const double tone : {1000.0, 10000.0, 16000.0}) {
        SCOPED_TRACE(tone);
        EXPECT_NEAR(db(toneLevel(tone, 48000, tone), toneLevel(tone, 44100, tone)), 0, 0.5);
    }
}

// The driver's block only changes how often the machine is interrupted: the WAV is the same to
// the byte, from blocks shorter than the program's own to the longest, capped or to the end,
// at the driver's rate or another.
TEST_F(RenderTest, TheDriversBlockDoesNotChangeTheWav) {
    writeTwoNoteSong(dir / "TWO.TNB", {0, 0, ORDER_END});
    for (const char* options : {"", "--seconds 1.3", "--rate 22050"}) {
        SCOPED_TRACE(options);
        std::string first;
        for (const char* block : {"64", "16", "100", "2048", "8192"}) {
            SCOPED_TRACE(block);
            const Outcome run = render(std::string(options) + " --block " + block + " " +
                                       path("TWO.TNB") + " " + path("two.wav"));
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::string wav = test::readFile(dir / "two.wav");
            if (first.empty()) first = wav;
            ASSERT_EQ(wav.size(), first.size());
            EXPECT_TRUE(wav == first);
        }
    }
}

TEST_F(RenderTest, SecondsCapTheLength) {
    writeTwoNoteSong(dir / "TWO.TNB", {0, 0, 0, ORDER_END});
    const Outcome run = render("--seconds 0.5 " + path("TWO.TNB") + " " + path("cut.wav"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Wav wav;
    ASSERT_TRUE(readWav(dir / "cut.wav", wav));
    EXPECT_EQ(wav.samples.size(), 22050u);
}

TEST_F(RenderTest, HelpExplainsTheUsage) {
    const Outcome run = render("--help");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: tonebird-render [--rate HZ] [--seconds S] [--sequence N] "
                            "[--block FRAMES]\n                       SONG.TNB OUT.WAV\n",
                            0),
              0u);
    EXPECT_EQ(run.err, "");
}

TEST_F(RenderTest, BadArgumentsAndBadFilesGiveOneLineAndAFailure) {
    writeTwoNoteSong(dir / "GOOD.TNB", {0, ORDER_END});
    test::writeFile(dir / "TEXT.TNB", "not a song");
    const std::string good = test::readFile(dir / "GOOD.TNB");
    std::string v2 = good;
    v2[12] = 2;
    test::writeFile(dir / "V2.TNB", v2);
    // A copy that stopped part-way would render to silence where its samples were.
    test::writeFile(dir / "CUT.TNB", good.substr(0, good.size() - 1000));
    clearSong();
    writeSong(dir / "EMPTY.TNB");

    struct Case {
        std::string arguments;
        const char* says;
    };
    const std::string out = path("out.wav");
    const Case cases[] = {
        {"", "a song file and a WAV file are needed"},
        {path("GOOD.TNB"), "a song file and a WAV file are needed"},
        {path("GOOD.TNB") + " " + out + " extra", "too many files"},
        {"--loud " + path("GOOD.TNB") + " " + out, "unknown option --loud"},
        {"--rate 44.1k " + path("GOOD.TNB") + " " + out, "--rate must be"},
        {"--rate 200000 " + path("GOOD.TNB") + " " + out, "--rate must be"},
        {"--seconds -3 " + path("GOOD.TNB") + " " + out, "--seconds must be"},
        {"--sequence 128 " + path("GOOD.TNB") + " " + out, "--sequence must be"},
        {"--block 15 " + path("GOOD.TNB") + " " + out, "--block must be"},
        {"--block 8193 " + path("GOOD.TNB") + " " + out, "--block must be"},
        {path("GOOD.TNB") + " " + out + " --seconds", "--seconds needs a value"},
        {path("MISSING.TNB") + " " + out, "cannot read"},
        {path("TEXT.TNB") + " " + out, "is no TNB song file"},
        {path("V2.TNB") + " " + out, "TNB version 2 is not supported"},
        {path("CUT.TNB") + " " + out, "ends early, cut short: its sample table is missing"},
        {path("EMPTY.TNB") + " " + out, "has nothing to play"},
        {path("GOOD.TNB") + " " + path("no/such/dir/out.wav"), "cannot write"},
        {path("GOOD.TNB") + " " + path("./GOOD.TNB"), "is the song file itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = render(c.arguments);
        expectOneLineFailure(run, c.says);
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
    EXPECT_EQ(test::readFile(dir / "GOOD.TNB"), good);
}

// The tool once removed or emptied whatever path it had failed to write, devices and links
// included, and opened FIFOs for writing without end.
TEST_F(RenderTest, AFailedRenderLeavesTheOutputPathAsItWas) {
    writeTwoNoteSong(dir / "GOOD.TNB", {0, ORDER_END});
    clearSong();
    writeSong(dir / "EMPTY.TNB");
    fs::create_symlink("/dev/full", dir / "full.wav");
    fs::create_symlink("/dev/zero", dir / "zero.wav");
    ASSERT_EQ(mkfifo((dir / "fifo.wav").c_str(), 0644), 0);
    test::writeFile(dir / "old.wav", "an old render");
    fs::create_symlink("old.wav", dir / "link.wav");
    const std::vector<std::string> before = folder();

    struct Case {
        const char* song;
        const char* wav;
        const char* says;
    };
    const Case cases[] = {
        {"GOOD.TNB", "full.wav", "is not a regular file"},
        {"EMPTY.TNB", "full.wav", "is not a regular file"},
        {"GOOD.TNB", "zero.wav", "is not a regular file"},
        {"GOOD.TNB", "fifo.wav", "is not a regular file"},
        {"EMPTY.TNB", "fifo.wav", "is not a regular file"},
        {"EMPTY.TNB", "old.wav", "has nothing to play"},
        {"EMPTY.TNB", "link.wav", "has nothing to play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.song) + " to " + c.wav);
        expectOneLineFailure(render(path(c.song) + " " + path(c.wav)), c.says);
        EXPECT_EQ(folder(), before);
    }
}

TEST_F(RenderTest, ARenderReplacesAnOldWavInPlace) {
    writeTwoNoteSong(dir / "GOOD.TNB", {0, ORDER_END});
    test::writeFile(dir / "old.wav", "an old render");
    fs::permissions(dir / "old.wav",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("old.wav", dir / "link.wav");
    ASSERT_EQ(render(path("GOOD.TNB") + " " + path("link.wav")).exitCode, 0);
    // The link stays a link; the file it leads to is the new WAV, with the old one's rights.
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    Wav wav;
    EXPECT_TRUE(readWav(dir / "old.wav", wav));
    EXPECT_EQ(fs::status(dir / "old.wav").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folder().size(), 3u) << "no file left beside the WAV";
}

// The tool once read any input to its end: /dev/zero until memory ran out, a FIFO for ever.
TEST_F(RenderTest, InputThatIsNoSongFileIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo((dir / "FIFO.TNB").c_str(), 0644), 0);
    // Sparse: larger than the 32-bit offsets of a song file can reach, without using the disk.
    test::writeFile(dir / "HUGE.TNB", "TONEBIRD 1.0");
    fs::resize_file(dir / "HUGE.TNB", uint64_t{5} << 30);

    struct Case {
        std::string song;
        const char* says;
    };
    const Case cases[] = {
        {"/dev/zero", "is not a regular file"},
        {path("FIFO.TNB"), "is not a regular file"},
        {path("HUGE.TNB"), "is larger than any song file can be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        expectOneLineFailure(render(c.song + " " + path("out.wav")), c.says);
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

// The card once sat where BLASTER said: values the driver could not use gave a WAV of silence,
// or one of the wrong length, and status 0.
TEST_F(RenderTest, BlasterDoesNotMoveTheRenderersCard) {
    writeTwoNoteSong(dir / "TWO.TNB", {0, ORDER_END});
    ASSERT_EQ(render(path("TWO.TNB") + " " + path("plain.wav")).exitCode, 0);
    const std::string plain = test::readFile(dir / "plain.wav");
    for (const char* blaster : {"A000 I7 D1", "A220 I7 D4", "A220 I16 D8", "A220 I0 D1"}) {
        SCOPED_TRACE(blaster);
        const Outcome run = render(path("TWO.TNB") + " " + path("odd.wav"),
                                   "BLASTER='" + std::string(blaster) + "'");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(test::readFile(dir / "odd.wav") == plain);
    }
}

// The last word on a WAV: one that is silent where the song has notes, or of another length than
// the song's, is a failure (the tool once said 0 to both).
TEST(RenderShortfall, SilenceOrTheWrongLengthIsAFailure) {
    struct Case {
        const char* what;
        RenderOutcome outcome;
        const char* says;  // nullptr: a good WAV
    };
    const Case cases[] = {
        {"a song as it should be", {false, true, true, true, 16.0, 16.06}, nullptr},
        {"silence as the song has it", {false, true, false, false, 16.0, 16.06}, nullptr},
        {"cut short by --seconds", {true, false, true, false, 1.0, 1.0}, nullptr},
        {"silence where notes are", {false, true, true, false, 16.0, 16.06}, "only silence"},
        {"four times too long", {false, true, true, true, 16.0, 63.0}, "played 63.00 s"},
        {"too short", {false, true, true, true, 16.0, 10.0}, "played 10.00 s"},
        {"the song never ended", {false, false, true, true, 0.5, 601.0}, "did not end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = renderShortfall(c.outcome);
        if (c.says == nullptr) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        }
    }
}

}  // namespace
}  // namespace tb
