// Importing a 100 MB 16-bit stereo WAV file against a plain read of the same file into a fresh
// buffer: the import reads it in one piece and converts it in place in one pass, so it should
// stay within twice the read. Both report bytes per second of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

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

void BM_ImportWav(benchmark::State& state) {
    bigWav();
    tb::dos::Dos dos;
    tb::dos::CurrentDos currentDos(dos);
    tb::Machine machine;
    tb::ProgramThread program(machine);
    tb::setNewSong(tb::song);
    for (auto _ : state) {
        if (tb::importWav("BIG.WAV", 0) != 1) {
            state.SkipWithError("the import failed");
            break;
        }
        state.PauseTiming();
        tb::detachSample(0);
        tb::freeSampleBlock(tb::song.sampleBlocks[0]);
        tb::setNewSong(tb::song);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{DATA_BYTES + 44});
}
BENCHMARK(BM_ImportWav)->Unit(benchmark::kMillisecond)->UseRealTime();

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
