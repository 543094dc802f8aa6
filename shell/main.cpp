// Tonebird: a four-track sample tracker for the 80 x 25 colour text screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/card/sound_output.h"
#include "platform/console/console.h"
#include "platform/frontend/terminal.h"
#include "platform/machine/machine.h"
#include "shell/shell.h"
#include "sound/blaster.h"

namespace {

constexpr const char* USAGE =
    "Usage: tonebird\n"
    "Tonebird 1.0, a four-track sample tracker for the terminal (80 x 25 or larger).\n"
    "F1 File, F2 Song, F3 Sequence, F4 Samples, F12 help on every page, Alt+X to end.\n"
    "Sound settings come from the BLASTER environment variable; sb.drv is the sound driver.\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Tonebird 1.0");
            return 0;
        }
        std::fprintf(stderr, "tonebird: unknown argument \"%s\"; it takes none (see --help)\n",
                     argv[i]);
        return 2;
    }
    const std::string unusable = tb::TerminalFrontend::unusableReason();
    if (!unusable.empty()) {
        std::fprintf(stderr, "tonebird: %s\n", unusable.c_str());
        return 1;
    }

    tb::Machine machine(tb::ClockKind::RealTime);
    tb::ProgramThread programThread(machine);
    // The card sits where BLASTER says, as the driver will be told, and plays to the host's
    // audio device (or, without one, says so here, before the terminal is taken).
    const tb::BlasterSettings blaster = tb::parseBlaster(std::getenv("BLASTER"));
    tb::SoundOutput soundOutput(machine, {blaster.port, blaster.irq, blaster.dma});
    tb::Console console;
    tb::setConsole(&console);
    // It takes the terminal only when the shell first sets the text mode, so what the sound
    // start-up prints stays readable once the program has ended.
    tb::TerminalFrontend frontend;
    console.setFrontend(&frontend);

    {
        // The page objects live from here until the shell has returned and the sound engine
        // has stopped; the members are built in order and destroyed in reverse.
        std::optional<tb::Pages> pages;
        pages.emplace();
        tb::runShell(*pages);
    }

    frontend.release();
    console.setFrontend(nullptr);
    tb::setConsole(nullptr);
    return 0;
}
