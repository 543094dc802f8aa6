// tonebird-render as a whole process: a four-voice song, every Step of every track a note on
// a looping sample, rendered to a WAV file at the driver's rate. Reports the multiple of real
// time (seconds of music per second of wall time, process start and WAV writing included).
//
// Stems (--stems, one file per track) against the single file, pair by pair; and the single
// file in each output format.
//
// Against the peer: the same song written as a four-channel S3M module and rendered by
// openmpt123 with linear interpolation into the same output (16-bit mono at 44100 Hz, no
// dither), the two processes timed in turn, pair by pair, so that the machine's load falls on
// both alike. Skipped when openmpt123 is not installed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/tnb_format.h"

namespace {

namespace fs = std::filesystem;
using namespace tb;

constexpr uint32_t SAMPLE_LENGTH = 20000;
constexpr int32_t LOOP_START = 2000;
constexpr uint32_t SAMPLE_RATE = 8363;
constexpr int ORDERS = 16;
constexpr int SEQUENCES = 4;

// 16 OrderList entries of 64 Steps at tempo 125 (120 ms a Step): about two minutes. The notes
// span four octaves from half the samples' rate, all below the highest pitch a voice plays.
struct BenchSong {
    BenchSong() : song(std::make_unique<Song>()) {
        setNewSong(*song);
        song->header.tempo = 125;
        for (int slot = 0; slot < 4; ++slot) {
            SampleSlot& s = song->sampleTable[slot];
            std::snprintf(s.name, sizeof s.name, "WAVE%d.WAV", slot);
            s.length = SAMPLE_LENGTH;
            s.loopStart = LOOP_START;
            s.rate = SAMPLE_RATE;
            blocks.emplace_back(new uint8_t[sizeof(SampleBlock) + SAMPLE_LENGTH]());
            auto* block = reinterpret_cast<SampleBlock*>(blocks.back().get());
            block->length = SAMPLE_LENGTH;
            const double period = 20.0 + 7.0 * slot;
            for (uint32_t i = 0; i < SAMPLE_LENGTH; ++i)
                block->data()[i] =
                    static_cast<uint8_t>(128 + 90 * std::sin(2 * M_PI * i / period) *
                                                   (slot % 2 ? 1.0 : std::cos(i / 900.0)));
            song->sampleBlocks[slot] = block;
        }
        for (int q = 0; q < SEQUENCES; ++q)
            for (int step = 0; step < STEP_COUNT; ++step)
                for (int t = 0; t < TRACK_COUNT; ++t)
                    cellAt(*song, q, step, t) = {
                        static_cast<uint8_t>(NOTE_FIRST + (step * 5 + t * 7 + q * 3) % 48),
                        static_cast<uint8_t>(80 + t * 10), static_cast<uint8_t>(t), 0};
        for (int i = 0; i < ORDERS; ++i)
            song->orderList.entries[i] = static_cast<uint8_t>(i % SEQUENCES);
        song->orderList.entries[ORDERS] = ORDER_END;
    }

    std::unique_ptr<Song> song;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
};

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

bool writeTnb(const fs::path& path, Song& song) {
    prepareTnbHeader(song);
    MemoryOutput out;
    return writeTnbSong(out, song) && writeFile(path, out.bytes());
}

// The bench song as a Scream Tracker 3 module: unsigned 8-bit samples whose middle-C rate is the
// slot's rate, speed 6 at the song's tempo (one row a Step), note 24 as middle C, velocity / 2
// as the volume.
class S3mWriter {
  public:
    std::vector<uint8_t> write(const BenchSong& bench) {
        const Song& song = *bench.song;
        bytes_.assign(96, 0);
        std::memcpy(bytes_.data(), "BENCH", 5);
        bytes_[28] = 0x1A;
        bytes_[29] = 16;  // a module
        put16(32, ORDERS + 2);
        put16(34, 4);
        put16(36, SEQUENCES);
        put16(40, 0x1320);
        put16(42, 2);  // unsigned samples
        std::memcpy(bytes_.data() + 44, "SCRM", 4);
        bytes_[48] = 64;
        bytes_[49] = 6;
        bytes_[50] = song.header.tempo;
        bytes_[51] = 0x30;  // mono
        for (int c = 0; c < 32; ++c) bytes_[64 + c] = c < 4 ? static_cast<uint8_t>(c) : 255;
        for (int i = 0; i < ORDERS; ++i) bytes_.push_back(song.orderList.entries[i]);
        bytes_.push_back(255);
        bytes_.push_back(255);
        const size_t pointers = bytes_.size();
        bytes_.resize(pointers + 2 * (4 + SEQUENCES));
        size_t instruments[4];
        for (int slot = 0; slot < 4; ++slot) {
            instruments[slot] = paragraph();
            put16(pointers + 2 * slot, static_cast<uint16_t>(instruments[slot] / 16));
            bytes_.resize(instruments[slot] + 80);
        }
        for (int q = 0; q < SEQUENCES; ++q) {
            const size_t at = paragraph();
            put16(pointers + 8 + 2 * q, static_cast<uint16_t>(at / 16));
            bytes_.resize(at + 2);
            for (int step = 0; step < STEP_COUNT; ++step) {
                for (int t = 0; t < TRACK_COUNT; ++t) {
                    const Cell& cell = song.sequences[q].steps[step].cells[t];
                    const int semitones = cell.note - NOTE_BASE + 48;  // from C-0
                    bytes_.push_back(static_cast<uint8_t>(t | 32 | 64));
                    bytes_.push_back(static_cast<uint8_t>((semitones / 12) << 4 | semitones % 12));
                    bytes_.push_back(static_cast<uint8_t>(cell.sample + 1));
                    bytes_.push_back(
                        static_cast<uint8_t>(std::lround(cell.velocity / 2 * 64.0 / 63)));
                }
                bytes_.push_back(0);
            }
            put16(at, static_cast<uint16_t>(bytes_.size() - at));
        }
        for (int slot = 0; slot < 4; ++slot) {
            const SampleSlot& s = song.sampleTable[slot];
            const size_t data = paragraph();
            const size_t in = instruments[slot];
            bytes_[in] = 1;  // a sample
            std::memcpy(bytes_.data() + in + 1, s.name, std::strlen(s.name));
            bytes_[in + 13] = static_cast<uint8_t>(data / 16 >> 16);
            put16(in + 14, static_cast<uint16_t>(data / 16));
            put32(in + 16, s.length);
            put32(in + 20, static_cast<uint32_t>(s.loopStart));
            put32(in + 24, s.length);
            bytes_[in + 28] = 64;
            bytes_[in + 31] = 1;  // loops
            put32(in + 32, s.rate);
            std::memcpy(bytes_.data() + in + 76, "SCRS", 4);
            const uint8_t* pcm = song.sampleBlocks[slot]->data();
            bytes_.insert(bytes_.end(), pcm, pcm + s.length);
        }
        return bytes_;
    }

  private:
    // The next offset on a 16-byte boundary, the file padded up to it.
    size_t paragraph() {
        bytes_.resize((bytes_.size() + 15) / 16 * 16);
        return bytes_.size();
    }
    void put16(size_t at, uint16_t v) {
        bytes_[at] = static_cast<uint8_t>(v);
        bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void put32(size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v));
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    }

    std::vector<uint8_t> bytes_;
};

// A temporary folder holding the bench song, removed at the end.
class SongFolder {
  public:
    SongFolder() {
        std::string pattern = (fs::temp_directory_path() / "tbbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        dir_ = pattern;
        BenchSong bench;
        ok_ = writeTnb(tnb(), *bench.song) && writeFile(s3m(), S3mWriter().write(bench));
    }
    ~SongFolder() {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    bool ok() const { return ok_; }
    fs::path tnb() const { return dir_ / "BENCH.TNB"; }
    fs::path s3m() const { return dir_ / "bench.s3m"; }
    fs::path wav() const { return dir_ / "bench.wav"; }

  private:
    fs::path dir_;
    bool ok_ = false;
};

// Seconds of wall time of one process, spawned directly (a shell in between would be timed too);
// negative when it failed.
double timeProcess(const std::vector<std::string>& arguments, bool searchPath) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = -1;
    const int spawned = searchPath
                            ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                            : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    if (spawned == 0) waitpid(pid, &status, 0);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

std::vector<std::string> renderCommand(const SongFolder& folder) {
    return {TONEBIRD_RENDER, folder.tnb().string(), folder.wav().string()};
}

// The stems of the bench song beside its WAV: bench-1.wav ... bench-4.wav.
std::vector<std::string> stemsCommand(const SongFolder& folder) {
    return {TONEBIRD_RENDER, "--stems", folder.tnb().string(), folder.wav().string()};
}

void removeOutputs(const SongFolder& folder) {
    std::error_code ignored;
    fs::remove(folder.wav(), ignored);
    for (int t = 1; t <= 4; ++t)
        fs::remove(folder.wav().parent_path() / ("bench-" + std::to_string(t) + ".wav"), ignored);
}

// Two processes timed in turn, pair by pair, so that the machine's load falls on both alike; the
// iteration's time is the pair's.
struct PairedRuns {
    std::vector<double> ratios;  // second / first, one a pair
    double first = 0, second = 0;

    // False when either run failed.
    bool add(benchmark::State& state, double a, double b) {
        if (a < 0 || b < 0) return false;
        state.SetIterationTime(a + b);
        first += a;
        second += b;
        ratios.push_back(b / a);
        return true;
    }
    double count() const { return static_cast<double>(ratios.size()); }
    double medianRatio() const {
        std::vector<double> sorted = ratios;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// 16-bit mono at 44100 Hz behind a 44-byte header.
double wavSeconds(const fs::path& path) {
    return static_cast<double>(fs::file_size(path) - 44) / 2 / 44100;
}

void BM_RenderFourVoiceSong(benchmark::State& state) {
    const SongFolder folder;
    if (!folder.ok()) {
        state.SkipWithError("cannot write the song");
        return;
    }
    double wall = 0, music = 0;
    for (auto _ : state) {
        const double elapsed = timeProcess(renderCommand(folder), false);
        if (elapsed < 0) {
            state.SkipWithError("tonebird-render failed");
            break;
        }
        state.SetIterationTime(elapsed);
        wall += elapsed;
        music += wavSeconds(folder.wav());
    }
    if (wall > 0) {
        state.counters["music_s"] = music / static_cast<double>(state.iterations());
        state.counters["x_realtime"] = music / wall;
    }
}
BENCHMARK(BM_RenderFourVoiceSong)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// Each iteration renders the song once with each program; the time is the sum of the pair. The
// ratio is the median of the pairs' ratios (peer time / our time). Argument 0: both write a new
// file (the outputs are removed, untimed, before each run); 1: both replace their last output,
// for which ours waits until the new WAV is on the disk.
void BM_RenderAgainstPeer(benchmark::State& state) {
    const bool replacing = state.range(0) == 1;
    const SongFolder folder;
    if (!folder.ok()) {
        state.SkipWithError("cannot write the song");
        return;
    }
    const std::vector<std::string> peer = {
        "openmpt123",         "--render", "--force",  "--quiet", "--no-float",   "--filter", "2",
        "--channels",         "1",        "--dither", "0",       "--samplerate", "44100",    "--",
        folder.s3m().string()};
    if (timeProcess(peer, true) < 0) {
        state.SkipWithError("openmpt123 is not installed or cannot render the song");
        return;
    }
    PairedRuns runs;
    const fs::path peerWav = folder.s3m().string() + ".wav";
    for (auto _ : state) {
        if (!replacing) {
            state.PauseTiming();
            fs::remove(folder.wav());
            fs::remove(peerWav);
            state.ResumeTiming();
        }
        const double a = timeProcess(renderCommand(folder), false);
        const double b = timeProcess(peer, true);
        if (!runs.add(state, a, b)) {
            state.SkipWithError(a < 0 ? "tonebird-render failed" : "openmpt123 failed");
            break;
        }
    }
    if (runs.ratios.empty()) return;
    state.counters["peer_ratio"] = runs.medianRatio();
    state.counters["ours_x_realtime"] = wavSeconds(folder.wav()) * runs.count() / runs.first;
    state.counters["peer_x_realtime"] = wavSeconds(peerWav) * runs.count() / runs.second;
}
BENCHMARK(BM_RenderAgainstPeer)
    ->ArgName("replacing")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5);

// Each iteration renders the song once into one WAV and once into its four stems; the time is the
// sum of the pair, the ratio the median of the pairs' ratios (stems / single). Argument 0: both
// write new files; 1: both replace their last outputs (one fsync for the WAV, four for the stems).
void BM_RenderStemsAgainstSingle(benchmark::State& state) {
    const bool replacing = state.range(0) == 1;
    const SongFolder folder;
    if (!folder.ok()) {
        state.SkipWithError("cannot write the song");
        return;
    }
    PairedRuns runs;
    for (auto _ : state) {
        if (!replacing) {
            state.PauseTiming();
            removeOutputs(folder);
            state.ResumeTiming();
        }
        const double a = timeProcess(renderCommand(folder), false);
        if (!replacing) {
            state.PauseTiming();
            removeOutputs(folder);
            state.ResumeTiming();
        }
        const double b = timeProcess(stemsCommand(folder), false);
        if (!runs.add(state, a, b)) {
            state.SkipWithError("tonebird-render failed");
            break;
        }
    }
    if (runs.ratios.empty()) return;
    state.counters["stems_ratio"] = runs.medianRatio();
    state.counters["single_ms"] = runs.first / runs.count() * 1e3;
    state.counters["stems_ms"] = runs.second / runs.count() * 1e3;
}
BENCHMARK(BM_RenderStemsAgainstSingle)
    ->ArgName("replacing")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4);

// The single file in each format, replacing its last output: the multiple of real time.
void BM_RenderFormat(benchmark::State& state) {
    static const char* const extensions[] = {".wav", ".flac", ".ogg", ".opus"};
    const char* extension = extensions[state.range(0)];
    state.SetLabel(extension);
    const SongFolder folder;
    if (!folder.ok()) {
        state.SkipWithError("cannot write the song");
        return;
    }
    // The song's length, from its WAV.
    if (timeProcess(renderCommand(folder), false) < 0) {
        state.SkipWithError("tonebird-render failed");
        return;
    }
    const double music = wavSeconds(folder.wav());
    const fs::path out = folder.wav().replace_extension(extension);
    double wall = 0;
    for (auto _ : state) {
        const double elapsed =
            timeProcess({TONEBIRD_RENDER, folder.tnb().string(), out.string()}, false);
        if (elapsed < 0) {
            state.SkipWithError("tonebird-render failed");
            break;
        }
        state.SetIterationTime(elapsed);
        wall += elapsed;
    }
    if (wall > 0) {
        state.counters["x_realtime"] = music * static_cast<double>(state.iterations()) / wall;
        state.counters["kbytes"] = static_cast<double>(fs::file_size(out)) / 1024;
    }
}
BENCHMARK(BM_RenderFormat)
    ->ArgName("format")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
