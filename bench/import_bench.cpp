// Importing a 100 MB 16-bit stereo WAV file against a plain read of the same file into a fresh
// buffer: the import reads it in one piece and converts it in place in one pass, so it should
// stay within twice the read. And importing a 100 MB FLAC file through libsndfile against the
// flac tool decoding it to /dev/null, which it should stay within 1.5 times of. All report bytes
// per second of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_state.h"
#include "platform/machine/machine.h"
#include "samples/sample_import.h"
#include "song/song.h"
#include "sound/voices.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t DATA_BYTES = 100u << 20;

// A folder of its own, current while it lives, holding the WAV file.
class BigWav {
  public:
    BigWav() {
        std::string pattern = (fs::temp_directory_path() / "tbimportbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(root_);
        std::ofstream out("BIG.WAV", std::ios::binary);
        const auto le = [&](uint32_t v, int n) {
            for (int i = 0; i < n; ++i) out.put(static_cast<char>(v >> (8 * i)));
        };
        out.write("RIFF", 4);
        le(36 + DATA_BYTES, 4);
        out.write("WAVEfmt ", 8);
        le(16, 4), le(1, 2), le(2, 2), le(44100, 4), le(44100 * 4, 4), le(4, 2), le(16, 2);
        out.write("data", 4);
        le(DATA_BYTES, 4);
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + i / 977);
        for (uint32_t done = 0; done < DATA_BYTES; done += chunk.size())
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    ~BigWav() {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    BigWav(const BigWav&) = delete;
    BigWav& operator=(const BigWav&) = delete;

  private:
    fs::path root_, previous_;
};

BigWav& bigWav() {
    static BigWav wav;
    return wav;
}

// The flac tool's own encoding of 16-bit stereo pink noise under a sweep, about 18 minutes that
// make a file of about 100 MB, in the same folder.
constexpr const char* BIG_FLAC = "BIG.FLA";
uint64_t bigFlac() {
    bigWav();
    static const uint64_t size = [] {
        const int status = std::system(
            "sox -n -r 44100 -c 2 -b 16 -t wav - synth 1060 pinknoise sine 200-4000 gain -8 "
            "2>/dev/null | flac -s -f --ignore-chunk-sizes -o BIG.FLA -");
        std::error_code error;
        const uintmax_t bytes = fs::file_size(BIG_FLAC, error);
        return status == 0 && !error ? static_cast<uint64_t>(bytes) : 0;
    }();
    return size;
}

// Imports the file into slot 0 as the loading page does, on a machine and a DOS of its own.
void importRuns(benchmark::State& state, const char* name, int64_t fileBytes) {
    tb::dos::Dos dos;
    tb::dos::CurrentDos currentDos(dos);
    tb::Machine machine;
    tb::ProgramThread program(machine);
    tb::setNewSong(tb::song);
    for (auto _ : state) {
        if (tb::importSampleFile(name, 0) != 1) {
            state.SkipWithError("the import failed");
            break;
        }
        state.PauseTiming();
        tb::detachSample(0);
        tb::freeSampleBlock(tb::song.sampleBlocks[0]);
        tb::setNewSong(tb::song);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
}

void BM_ImportWav(benchmark::State& state) {
    bigWav();
    importRuns(state, "BIG.WAV", int64_t{DATA_BYTES + 44});
}
BENCHMARK(BM_ImportWav)->Unit(benchmark::kMillisecond)->UseRealTime();

// The FLAC file's size, or 0 with the benchmark skipped when it could not be made.
uint64_t bigFlacOrSkip(benchmark::State& state) {
    const uint64_t size = bigFlac();
    if (size == 0) state.SkipWithError("sox and flac could not make the FLAC file (scripts/setup)");
    return size;
}

void BM_ImportFlac(benchmark::State& state) {
    const uint64_t size = bigFlacOrSkip(state);
    if (size == 0) return;
    importRuns(state, BIG_FLAC, static_cast<int64_t>(size));
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_ImportFlac)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole flac process, as a user would run it.
void BM_FlacDecoder(benchmark::State& state) {
    const uint64_t size = bigFlacOrSkip(state);
    if (size == 0) return;
    for (auto _ : state) {
        if (std::system("flac -d -s -f -o /dev/null BIG.FLA") != 0) {
            state.SkipWithError("flac failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_FlacDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRead(benchmark::State& state) {
    bigWav();
    const size_t size = DATA_BYTES + 44;
    for (auto _ : state) {
        const int fd = ::open("BIG.WAV", O_RDONLY);
        std::unique_ptr<char[]> buffer(new char[size]);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buffer.get() + done, size - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
        if (done != size) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * int64_t{DATA_BYTES + 44});
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
