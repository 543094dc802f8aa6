// tonebird-render [--rate HZ] [--seconds S] [--sequence N] [--block FRAMES] SONG.TNB OUT.WAV
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/render.h"

namespace {

constexpr int BAR_WIDTH = 40;

void drawProgress(double done) {
    const int filled = static_cast<int>(done * BAR_WIDTH + 0.5);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(BAR_WIDTH, '.');
    std::fprintf(stderr, "\rrendering [%s] %3d%%", bar.c_str(), static_cast<int>(done * 100));
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    tb::RenderOptions options;
    std::string error;
    if (!tb::parseRenderArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "tonebird-render: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(tb::renderUsage().c_str(), stdout);
        return 0;
    }
    const bool terminal = isatty(STDERR_FILENO) == 1;
    tb::RenderResult result;
    const bool ok = tb::renderSong(options, terminal ? tb::RenderProgress(drawProgress) : nullptr,
                                   result, error);
    if (terminal) std::fputs("\n", stderr);
    if (!ok) {
        std::fprintf(stderr, "tonebird-render: %s\n", error.c_str());
        return 1;
    }
    // On a terminal the user sees what came of it; in a pipeline silence is success.
    if (terminal)
        std::fprintf(stderr, "wrote %.1f s to %s\n",
                     result.rate > 0 ? double(result.frames) / result.rate : result.seconds,
                     options.wavPath.c_str());
    return 0;
}
