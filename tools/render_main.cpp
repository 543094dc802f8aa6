// tonebird-render [options] SONG.TNB OUT.{wav,flac,ogg,opus}: see renderUsage.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tools/render.h"

// Exit status 2 means the arguments were refused, 1 that the render failed, and 0 success or
// --help. Reasons go to stderr, the usage text to stdout.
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
    // On a terminal the user sees how far it is and what came of it; in a pipeline silence is
    // success.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    tb::ProgressLine line;
    tb::RenderProgress progress;
    // Off a terminal progress stays an empty std::function; calling one throws
    // std::bad_function_call, so it has to be tested before use.
    if (terminal)
        progress = [&](const std::string& path, int file, int files, double done) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            const std::string text = line.update(elapsed.count(), path, file, files, done);
            if (text.empty()) return;
            std::fputs(text.c_str(), stderr);
            std::fflush(stderr);
        };
    tb::RenderResult result;
    const bool ok = tb::renderSong(options, progress, result, error);
    // The bar has to be taken back before the error is printed, or the message would land on its
    // line; null tells end that the render failed.
    if (terminal) std::fputs(line.end(ok ? &result : nullptr).c_str(), stderr);
    if (!ok) {
        std::fprintf(stderr, "tonebird-render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
