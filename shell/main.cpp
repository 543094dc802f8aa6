// Tonebird: a four-track sample tracker for the 80 x 25 colour text screen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/card/sound_output.h"
#include "platform/console/console.h"
#include "platform/dos/dos_state.h"
#include "platform/frontend/notice_frontend.h"
#include "platform/frontend/terminal.h"
#include "platform/frontend/window.h"
#include "platform/frontend/window_settings.h"
#include "platform/machine/machine.h"
#include "platform/midi/midi_input.h"
#include "platform/session/ending.h"
#include "platform/session/recovery_store.h"
#include "shell/shell.h"
#include "sound/blaster.h"

namespace {

constexpr const char* USAGE =
    "Usage: tonebird [--terminal | --window]\n"
    "Tonebird 1.0, a four-track sample tracker for the 80 x 25 colour text screen.\n"
    "It runs in the terminal it is started from (80 x 25 or larger); started without a\n"
    "terminal, or with --window, it opens a window of its own.\n"
    "F1 File, F2 Song, F3 Sequence, F4 Samples, F12 help on every page, Alt+X to end.\n"
    "Sound settings come from the BLASTER environment variable; sb.drv is the sound driver.\n"
    "A MIDI keyboard plays and enters notes; TONEBIRD_MIDI chooses its ports (all, off, a name).\n";

// The setting in settings.conf that keeps the audio device's buffer as it grew.
constexpr const char* AUDIO_BUFFER_KEY = "audio_buffer";
constexpr auto BUFFER_NOTICE_LASTS = std::chrono::seconds(5);

uint16_t savedBufferFrames(const std::string& settingsPath) {
    if (settingsPath.empty()) return 0;
    const std::string value =
        tb::settingValue(tb::readSettingsText(settingsPath), AUDIO_BUFFER_KEY);
    if (value.empty() || value.size() > 5 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<uint16_t>(std::stoul(value));
}

}  // namespace

int main(int argc, char** argv) {
    enum class Screen { Automatic, Terminal, Window } wanted = Screen::Automatic;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--terminal") == 0) {
            wanted = Screen::Terminal;
            continue;
        }
        if (std::strcmp(argv[i], "--window") == 0) {
            wanted = Screen::Window;
            continue;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Tonebird 1.0");
            return 0;
        }
        std::fprintf(stderr, "tonebird: unknown argument \"%s\" (see --help)\n", argv[i]);
        return 2;
    }
    // A terminal when there is one (also over SSH), else a window: started from a desktop
    // menu there is no terminal to take.
    const std::string terminalUnusable = tb::TerminalFrontend::unusableReason();
    std::unique_ptr<tb::WindowFrontend> window;
    const bool desktop =
        std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (wanted == Screen::Window ||
        (wanted == Screen::Automatic && !terminalUnusable.empty() && desktop)) {
        window = std::make_unique<tb::WindowFrontend>(tb::WindowFrontend::defaultFontPath(),
                                                      tb::windowSettingsPath());
        const std::string windowUnusable = window->unusableReason();
        if (!windowUnusable.empty()) {
            const std::string& reason =
                wanted == Screen::Window ? windowUnusable : terminalUnusable;
            std::fprintf(stderr, "tonebird: %s\n", reason.c_str());
            return 1;
        }
    } else if (!terminalUnusable.empty()) {
        std::fprintf(stderr, "tonebird: %s\n", terminalUnusable.c_str());
        return 1;
    }

    // A closed terminal, a dropped connection or a kill ends the program only once the song's
    // recovery copy is up to date.
    tb::ending::install();
    tb::RecoveryStore recoveryStore(tb::RecoveryStore::folderFromEnvironment());
    std::string recoveryError;
    if (!recoveryStore.open(recoveryError))
        std::fprintf(stderr, "tonebird: no recovery copies of the song: %s\n",
                     recoveryError.c_str());

    tb::dos::Dos dos;
    tb::dos::CurrentDos currentDos(dos);
    tb::Machine machine(tb::ClockKind::RealTime);
    tb::ProgramThread programThread(machine);
    // The card sits where BLASTER says, as the driver will be told, and plays to the host's
    // audio device (or, without one, says so here, before the terminal is taken).
    const tb::BlasterSettings blaster = tb::parseBlaster(std::getenv("BLASTER"));
    const std::string settingsPath = tb::programSettingsPath();
    tb::SoundOutput soundOutput(machine, {blaster.port, blaster.irq, blaster.dma},
                                savedBufferFrames(settingsPath));
    tb::Console console;
    tb::setConsole(&console);
    // The terminal is taken (and the window opened) only when the shell first sets the text
    // mode, so what the sound start-up prints stays readable once the program has ended.
    std::optional<tb::TerminalFrontend> terminal;
    if (!window) terminal.emplace();
    tb::NoticeFrontend notices(window ? static_cast<tb::Frontend&>(*window) : *terminal);
    // While the program waits for input: the device rests with the card, and a buffer that had
    // to grow is said on the bottom line and kept for the next start.
    notices.setBeforePump([&] {
        const uint16_t grown = soundOutput.service();
        if (grown == 0) return;
        notices.show("Sound buffer " + std::to_string(grown) + " frames: the system was too slow",
                     BUFFER_NOTICE_LASTS);
        std::string error;
        if (!settingsPath.empty() &&
            !tb::writeSetting(settingsPath, AUDIO_BUFFER_KEY, std::to_string(grown), error))
            notices.show("Sound buffer " + std::to_string(grown) + " frames, not kept: " + error,
                         BUFFER_NOTICE_LASTS);
    });
    console.setFrontend(&notices);
    // Notes from MIDI keyboards come in on threads of their own from here on; they stop before
    // the screen is given back, and what was read from is said after it.
    tb::MidiInput midi(console.notes(), std::getenv(tb::MIDI_SETTING));

    {
        // The page objects live from here until the shell has returned and the sound engine
        // has stopped; the members are built in order and destroyed in reverse.
        std::optional<tb::Pages> pages;
        pages.emplace();
        tb::runShell(*pages,
                     soundOutput.audible() ? std::nullopt : std::optional(soundOutput.reason()),
                     &recoveryStore);
    }

    midi.stop();
    if (terminal) terminal->release();
    if (window) window->close();
    console.setFrontend(nullptr);
    tb::setConsole(nullptr);
    tb::ending::uninstall();
    const std::string midiReport = midi.report();
    if (!midiReport.empty()) std::fprintf(stderr, "%s\n", midiReport.c_str());
    return 0;
}
