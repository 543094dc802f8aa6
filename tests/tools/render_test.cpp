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
#include "tests/support/command_output.h"
#include "tests/support/frequency.h"
#include "tests/support/host_tools.h"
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

// The samples of a WAV file; none when it is not one.
std::vector<int16_t> wavSamples(const fs::path& path) {
    Wav wav;
    return readWav(path, wav) ? wav.samples : std::vector<int16_t>{};
}

// The 16-bit mono samples a decoder wrote as raw little-endian PCM to raw, after command ran.
std::vector<int16_t> decoded(const std::string& command, const fs::path& raw) {
    fs::remove(raw);
    const std::string said = test::commandOutput(command + " 2>&1");
    const std::string bytes = fs::exists(raw) ? test::readFile(raw) : std::string();
    EXPECT_FALSE(bytes.empty()) << command << ": " << said;
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Pearson's correlation of two signals over the length of the shorter.
double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    const size_t n = std::min(a.size(), b.size());
    if (n == 0) return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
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

    // environment: assignments or shell commands before the render; program: what runs it.
    Outcome render(const std::string& arguments, const std::string& environment = "",
                   const std::string& program = TONEBIRD_RENDER) const {
        Outcome run;
        const fs::path out = dir / "stdout", err = dir / "stderr";
        // A render that hangs (on a FIFO, say) fails the test instead of stopping it.
        const std::string command = environment + " timeout -s KILL 300 '" + program + "' " +
                                    arguments + " >'" + out.string() + "' 2>'" + err.string() + "'";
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

// The driver's block only changes how often the machine is interrupted: the output is the same to
// the byte, from blocks shorter than the program's own to the longest, capped or to the end,
// at the driver's rate or another, each stem and the compressed files as much as the WAV.
TEST_F(RenderTest, TheDriversBlockDoesNotChangeTheWav) {
    writeTwoNoteSong(dir / "TWO.TNB", {0, 0, ORDER_END});
    struct Case {
        const char* options;
        std::vector<const char*> files;  // what the render writes
    };
    const Case cases[] = {
        {"", {"two.wav"}},
        {"--seconds 1.3", {"two.wav"}},
        {"--rate 22050", {"two.wav"}},
        {"--stems", {"two-1.wav", "two-2.wav", "two-3.wav", "two-4.wav"}},
        {"", {"two.flac"}},
        {"", {"two.ogg"}},
        {"", {"two.opus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.files[0]);
        const std::string out = c.options == std::string("--stems") ? "two.wav" : c.files[0];
        std::string first;
        for (const char* block : {"64", "16", "100", "2048", "8192"}) {
            SCOPED_TRACE(block);
            const Outcome run = render(std::string(c.options) + " --block " + block + " " +
                                       path("TWO.TNB") + " " + path(out.c_str()));
            ASSERT_EQ(run.exitCode, 0) << run.err;
            std::string written;
            for (const char* file : c.files) written += test::readFile(dir / file) + "|";
            if (first.empty()) first = written;
            ASSERT_EQ(written.size(), first.size());
            EXPECT_TRUE(written == first);
        }
    }
}

// Each stem is its track alone with the timing of the whole song, so that the four add up to the
// full render sample for sample; --tracks gives the same sound as the stems of those tracks. The
// song: three tracks of sines that together stay below full scale, and a fourth whose one note
// has velocity 1, volume 0: a track never heard, whose stem is silence.
TEST_F(RenderTest, StemsAreTheTracksAloneAndAddUpToTheMix) {
    // 44 whole periods, looping: the notes ring on into each other.
    addSample(0, sine(44 * PERIOD, 1.0 / PERIOD), SAMPLE_RATE, 0);
    cellAt(*song, 0, 0, 0) = {NOTE_BASE, 127, 0, 0};
    cellAt(*song, 0, 2, 1) = {NOTE_BASE + 7, 127, 0, 0};
    cellAt(*song, 0, 4, 2) = {NOTE_BASE + 12, 120, 0, 0};
    cellAt(*song, 0, 1, 3) = {NOTE_BASE + 3, 1, 0, 0};
    cellAt(*song, 0, 8, 0) = {NOTE_END, 0, 0, 0};
    song->orderList.entries[0] = 0;
    song->orderList.entries[1] = ORDER_END;
    writeSong(dir / "FOUR.TNB");

    ASSERT_EQ(render(path("FOUR.TNB") + " " + path("full.wav")).exitCode, 0);
    const std::vector<int16_t> full = wavSamples(dir / "full.wav");
    ASSERT_FALSE(full.empty());
    // The premise: nowhere does the mix reach full scale.
    const auto loudest = [](const std::vector<int16_t>& samples) {
        int most = 0;
        for (const int16_t sample : samples) most = std::max(most, std::abs(int{sample}));
        return most;
    };
    EXPECT_GT(loudest(full), 12000);
    EXPECT_LT(loudest(full), 32767);

    const std::vector<std::string> before = folder();
    const Outcome run = render("--stems " + path("FOUR.TNB") + " " + path("mix.wav"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(folder().size(), before.size() + 4) << "the four stems and nothing else";
    std::vector<std::vector<int16_t>> stems;
    for (int t = 1; t <= 4; ++t) {
        SCOPED_TRACE(t);
        stems.push_back(wavSamples(dir / ("mix-" + std::to_string(t) + ".wav")));
        ASSERT_EQ(stems.back().size(), full.size());
        // Tracks 1-3 are heard, the fourth is silence of the song's length.
        EXPECT_EQ(loudest(stems.back()) > 1000, t < 4);
    }
    size_t unequal = 0;
    for (size_t i = 0; i < full.size(); ++i)
        unequal += stems[0][i] + stems[1][i] + stems[2][i] + stems[3][i] != full[i];
    EXPECT_EQ(unequal, 0u);

    ASSERT_EQ(render("--tracks 2 " + path("FOUR.TNB") + " " + path("two.wav")).exitCode, 0);
    EXPECT_TRUE(test::readFile(dir / "two.wav") == test::readFile(dir / "mix-2.wav"));
    ASSERT_EQ(render("--tracks=3,1 " + path("FOUR.TNB") + " " + path("odd.wav")).exitCode, 0);
    const std::vector<int16_t> odd = wavSamples(dir / "odd.wav");
    ASSERT_EQ(odd.size(), full.size());
    unequal = 0;
    for (size_t i = 0; i < full.size(); ++i) unequal += stems[0][i] + stems[2][i] != odd[i];
    EXPECT_EQ(unequal, 0u);

    // Stems of some tracks only; the number goes before the ending of the file's own name.
    fs::create_directory(dir / "take.2");
    ASSERT_EQ(
        render("--stems --tracks 3 " + path("FOUR.TNB") + " " + path("take.2/mix.flac")).exitCode,
        0);
    EXPECT_TRUE(fs::exists(dir / "take.2/mix-3.flac"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "take.2"), fs::directory_iterator()), 1);
}

// FLAC holds the WAV's samples exactly, as both sox and flac decode them; Ogg Vorbis and Opus
// sound as the WAV does, over the same length, and --quality trades size for fidelity.
TEST_F(RenderTest, EveryFormatHoldsTheSound) {
    TB_REQUIRE_TOOLS("sox", "flac", "opusdec");
    writeTwoNoteSong(dir / "TWO.TNB", {0, 0, ORDER_END});
    const auto renderTo = [&](const std::string& options, const char* file) {
        const Outcome run = render(options + " " + path("TWO.TNB") + " " + path(file));
        EXPECT_EQ(run.exitCode, 0) << file << ": " << run.err;
        EXPECT_EQ(run.err, "");
    };
    renderTo("", "two.wav");
    renderTo("", "two.flac");
    renderTo("", "two.ogg");
    renderTo("", "two.opus");
    renderTo("--rate 48000", "two48.wav");
    const std::vector<int16_t> wav = wavSamples(dir / "two.wav");
    const std::vector<int16_t> wav48 = wavSamples(dir / "two48.wav");
    ASSERT_GT(wav.size(), 44100u);

    const fs::path raw = dir / "decoded.raw";
    const std::string toRaw = " -t raw -e signed-integer -b 16 -c 1 " + path(raw);
    EXPECT_TRUE(decoded("sox " + path("two.flac") + toRaw, raw) == wav);
    EXPECT_TRUE(decoded("flac -d -s --force-raw-format --endian=little --sign=signed -o " +
                            path(raw) + " " + path("two.flac"),
                        raw) == wav);
    EXPECT_EQ(test::commandOutput("soxi -r " + path("two.flac")), "44100\n");

    const std::vector<int16_t> vorbis = decoded("sox " + path("two.ogg") + toRaw, raw);
    EXPECT_EQ(vorbis.size(), wav.size());
    EXPECT_GT(correlation(vorbis, wav), 0.99);

    // sox reads no Opus; opusdec decodes it at the stream's 48000 Hz.
    const std::vector<int16_t> opus =
        decoded("opusdec --quiet --rate 48000 " + path("two.opus") + " " + path("opus.wav") +
                    " && sox " + path("opus.wav") + toRaw,
                raw);
    EXPECT_EQ(opus.size(), wav48.size());
    EXPECT_GT(correlation(opus, wav48), 0.99);

    // Noise takes all the bits it is given: the size follows the quality.
    clearSong();
    std::vector<uint8_t> noise(8000);
    uint32_t seed = 1;
    for (uint8_t& sample : noise)
        sample = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    addSample(0, noise, 44100, 0);
    cellAt(*song, 0, 0, 0) = {NOTE_BASE, 127, 0, 0};
    cellAt(*song, 0, 16, 0) = {NOTE_END, 0, 0, 0};
    song->orderList.entries[0] = 0;
    song->orderList.entries[1] = ORDER_END;
    writeSong(dir / "NOISE.TNB");
    for (const std::string extension : {".ogg", ".opus"}) {
        SCOPED_TRACE(extension);
        uintmax_t sizes[2] = {};
        for (int q = 0; q < 2; ++q) {
            const fs::path file = dir / ((q ? "high" : "low") + extension);
            const Outcome run = render(std::string("--quality ") + (q ? "10 " : "0 ") +
                                       path("NOISE.TNB") + " " + path(file));
            EXPECT_EQ(run.exitCode, 0) << run.err;
            if (fs::exists(file)) sizes[q] = fs::file_size(file);
        }
        EXPECT_GT(sizes[1], 3 * sizes[0]);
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
                            "[--block FRAMES]\n                       [--tracks LIST] [--stems] "
                            "[--quality Q] SONG.TNB OUT\n",
                            0),
              0u);
    EXPECT_NE(run.out.find("(song.wav gives song-1.wav ... song-4.wav)"), std::string::npos);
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
    fs::create_symlink("GOOD.TNB", dir / "same.wav");

    struct Case {
        std::string arguments;
        const char* says;
    };
    const std::string out = path("out.wav");
    const char* formats = "the output's format goes by its ending, which must be .wav, .flac, .ogg";
    const Case cases[] = {
        {"", "a song file and an output file are needed"},
        {path("GOOD.TNB"), "a song file and an output file are needed"},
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
        {path("GOOD.TNB") + " " + path("same.wav"), "is the song file itself"},
        {path("GOOD.TNB") + " " + path("out.mp4"), formats},
        {path("GOOD.TNB") + " " + path("out.Wav.mp4"), formats},
        {path("GOOD.TNB") + " " + path("out"), formats},
        {path("GOOD.TNB") + " " + path("wav"), formats},
        // Before the song is even read.
        {path("MISSING.TNB") + " " + path("out.mp4"), formats},
        {"--tracks 5 " + path("GOOD.TNB") + " " + out, "--tracks must be track numbers 1-4"},
        {"--tracks 1,,2 " + path("GOOD.TNB") + " " + out, "--tracks must be"},
        {"--tracks= " + path("GOOD.TNB") + " " + out, "--tracks must be"},
        {"--tracks 0 " + path("GOOD.TNB") + " " + out, "--tracks must be"},
        {"--quality 11 " + path("GOOD.TNB") + " " + path("out.ogg"), "--quality must be"},
        {"--quality 5 " + path("GOOD.TNB") + " " + out, "--quality is for .ogg and .opus"},
        {"--quality 5 " + path("GOOD.TNB") + " " + path("out.flac"), "--quality is for"},
        {"--stems=yes " + path("GOOD.TNB") + " " + out, "--stems takes no value"},
        {"--rate 44100 " + path("GOOD.TNB") + " " + path("out.opus"),
         "--rate of an .opus file must be 8000, 12000, 16000, 24000 or 48000"},
        {"--stems " + path("EMPTY.TNB") + " " + out, "has nothing to play"},
    };
    const std::vector<std::string> before = folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = render(c.arguments);
        expectOneLineFailure(run, c.says);
        EXPECT_EQ(folder(), before);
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

    // Of stems, one target that cannot be written stops them all before the first is rendered.
    ASSERT_EQ(mkfifo((dir / "mix-3.wav").c_str(), 0644), 0);
    fs::create_symlink("GOOD.TNB", dir / "tune-2.flac");
    const std::vector<std::string> stemsBefore = folder();
    expectOneLineFailure(render("--stems " + path("GOOD.TNB") + " " + path("mix.wav")),
                         "mix-3.wav is not a regular file");
    EXPECT_EQ(folder(), stemsBefore);
    expectOneLineFailure(render("--stems " + path("GOOD.TNB") + " " + path("tune.flac")),
                         "tune-2.flac is the song file itself");
    EXPECT_EQ(folder(), stemsBefore);
}

// A file that cannot be written to its end (here the process's file size limit) fails the render
// in every format, and leaves the file it would replace as it was, and nothing beside it. Of
// stems, none is put in place unless all are complete: the silent first stem is small enough to
// be written, the second is not.
TEST_F(RenderTest, AWriteThatFailsLeavesEveryFormatAsItWas) {
    writeTwoNoteSong(dir / "TWO.TNB", {0, 0, ORDER_END});
    // Eight blocks of 512 bytes, and the signal the limit sends ignored: write() fails instead.
    const std::string limit = "ulimit -f 8; trap '' XFSZ;";
    for (const char* file : {"old.wav", "old.flac", "old.ogg", "old.opus"}) {
        SCOPED_TRACE(file);
        test::writeFile(dir / file, "an old render");
        const std::vector<std::string> before = folder();
        const Outcome run = render(path("TWO.TNB") + " " + path(file), limit);
        expectOneLineFailure(run, (std::string("cannot write ") + (dir / file).string()).c_str());
        EXPECT_EQ(folder(), before);
    }
    clearSong();
    addSine(0);
    cellAt(*song, 0, 0, 1) = {NOTE_BASE, 127, 0, 0};
    song->orderList.entries[0] = 0;
    song->orderList.entries[1] = ORDER_END;
    writeSong(dir / "SECOND.TNB");
    test::writeFile(dir / "mix-1.flac", "an old stem");
    test::writeFile(dir / "mix-2.flac", "an old stem");
    const std::vector<std::string> before = folder();
    const Outcome run =
        render("--stems --tracks 1,2 " + path("SECOND.TNB") + " " + path("mix.flac"), limit);
    expectOneLineFailure(run, "mix-2.flac");
    EXPECT_EQ(folder(), before);
    // Without the limit the same stems are written, the first of them silent.
    ASSERT_EQ(
        render("--stems --tracks 1,2 " + path("SECOND.TNB") + " " + path("mix.flac")).exitCode, 0);
    EXPECT_LT(fs::file_size(dir / "mix-1.flac"), 4096u);
    EXPECT_GT(fs::file_size(dir / "mix-2.flac"), 4096u);
}

TEST_F(RenderTest, ARenderReplacesAnOldFileInPlace) {
    writeTwoNoteSong(dir / "GOOD.TNB", {0, ORDER_END});
    const auto rights = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    for (const std::string extension : {".wav", ".flac", ".ogg"}) {
        SCOPED_TRACE(extension);
        const fs::path old = dir / ("old" + extension), link = dir / ("link" + extension);
        test::writeFile(old, "an old render");
        fs::permissions(old, rights);
        fs::create_symlink(old.filename(), link);
        ASSERT_EQ(render(path("GOOD.TNB") + " " + path(link)).exitCode, 0);
        // The link stays a link; the file it leads to is the new one, with the old one's rights.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_GT(fs::file_size(old), 1000u);
        EXPECT_EQ(fs::status(old).permissions(), rights);
    }
    Wav wav;
    EXPECT_TRUE(readWav(dir / "old.wav", wav));
    EXPECT_EQ(folder().size(), 7u) << "no file left beside the outputs";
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

// On a terminal: the stems' lines after the render, and before them at most a progress bar that
// was taken back (a render of more than a second shows one).
TEST_F(RenderTest, ATerminalSeesWhatWasWrittenPerFile) {
    TB_REQUIRE_TOOLS("script");
    writeTwoNoteSong(dir / "TWO.TNB", {0, ORDER_END});
    const std::string command = "'" + std::string(TONEBIRD_RENDER) + "' --stems " +
                                path("TWO.TNB") + " " + path("song.flac");
    const Outcome run = render("-qec " + test::shellQuote(command) + " /dev/null", "", "script");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::string shown = run.out;
    if (const size_t cleared = shown.rfind("\r\033[K"); cleared != std::string::npos)
        shown.erase(0, cleared + 4);
    std::string expected;
    for (int t = 1; t <= 4; ++t)
        expected +=
            "wrote 1.2 s to " + (dir / ("song-" + std::to_string(t) + ".flac")).string() + "\r\n";
    EXPECT_EQ(shown, expected);
}

TEST(RenderProgressLine, ShowsABarAfterASecondAndEndsWithTheFilesWritten) {
    RenderResult result;
    result.files = {{"song-1.flac", 1332000, 44100}, {"song-2.flac", 1332000, 44100}};
    {
        ProgressLine quick;
        EXPECT_EQ(quick.update(0.4, "song-1.flac", 1, 2, 0.5), "");
        EXPECT_EQ(quick.update(0.9, "song-2.flac", 2, 2, 1.0), "");
        EXPECT_EQ(quick.end(&result), "wrote 30.2 s to song-1.flac\nwrote 30.2 s to song-2.flac\n");
        EXPECT_EQ(quick.end(nullptr), "");
    }
    ProgressLine slow;
    EXPECT_EQ(slow.update(0.5, "song-1.flac", 1, 2, 0.3), "");
    EXPECT_EQ(slow.update(1.1, "song-1.flac", 1, 2, 0.5),
              "\r\033[Krendering song-1.flac (1 of 2) [####################"
              "....................]  50%");
    // Once shown, it follows every step, the next file's too.
    EXPECT_EQ(slow.update(1.2, "song-2.flac", 2, 2, 0.0),
              "\r\033[Krendering song-2.flac (2 of 2) [........................................]   "
              "0%");
    EXPECT_EQ(slow.end(&result),
              "\r\033[Kwrote 30.2 s to song-1.flac\nwrote 30.2 s to song-2.flac\n");
    EXPECT_EQ(slow.end(nullptr), "\r\033[K");
    ProgressLine one;
    EXPECT_EQ(one.update(2, "out.wav", 1, 1, 1.0),
              "\r\033[Krendering out.wav [########################################] 100%");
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
