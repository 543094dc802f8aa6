// The directory browser's scan of a large directory, as the File page and the sample loading
// page run it on entry and after every change of directory: the page answers no key meanwhile.
#include <benchmark/benchmark.h>

#include "bench/long_names_directory.h"
#include "platform/console/console.h"
#include "tests/tui/browser_page.h"
#include "tui/browser.h"

namespace {

constexpr const char* SONGS[] = {"*.TNB"};
constexpr const char* SOUNDS[] = {"*.WAV", "*.AIF"};

// The scan and the first drawing of the list, from a key press to the page waiting again.
void BM_BrowserScan(benchmark::State& state, tb::FilePatterns patterns) {
    tb::bench::LongNamesDirectory directory(static_cast<int>(state.range(0)));
    tb::Console console;
    tb::setConsole(&console);
    tb::BrowserPage page;
    for (auto _ : state) {
        tb::scanDirectory(page, patterns);
        tb::drawList(page);
        benchmark::DoNotOptimize(page.entryCount);
    }
    tb::setConsole(nullptr);
    state.counters["entries"] = page.entryCount;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_BrowserScan, songs, tb::FilePatterns(SONGS))
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BrowserScan, sounds, tb::FilePatterns(SOUNDS))
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
