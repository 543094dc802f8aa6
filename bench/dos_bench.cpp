// What the directory browser costs on a large directory of long host names: every name needs
// an alias, and every lookup lists the directory again.
#include <benchmark/benchmark.h>

#include "bench/long_names_directory.h"
#include "platform/dos/dos.h"

namespace {

using tb::bench::LongNamesDirectory;

// The browser's scan: directories with "*.*", then the files of one pattern.
void BM_ScanDirectory(benchmark::State& state) {
    LongNamesDirectory directory(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int entries = 0;
        tb::dos::FindData data;
        for (bool more = tb::dos::findFirst("*.*", tb::dos::ATTR_DIRECTORY, data); more;
             more = tb::dos::findNext(data))
            ++entries;
        for (bool more = tb::dos::findFirst("*.TNB", 0, data); more; more = tb::dos::findNext(data))
            ++entries;
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanDirectory)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Opening one file by its alias.
void BM_OpenByAlias(benchmark::State& state) {
    LongNamesDirectory directory(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const int handle = tb::dos::open("DRUMLO~1.TNB", tb::dos::OpenMode::Read);
        if (handle < 0) state.SkipWithError("alias did not open");
        tb::dos::close(handle);
    }
}
BENCHMARK(BM_OpenByAlias)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
