#include "shell/shell.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/text_wrap.h"
#include "platform/dos/dos.h"
#include "platform/session/ending.h"
#include "shell/recovery.h"
#include "sound/driver_interface.h"
#include "sound/sound_engine.h"
#include "tui/colours.h"
#include "tui/dialogs.h"
#include "tui/screen.h"

namespace tb {

std::string startDirectory;
unsigned startDrive = 0;
PageCode previousPage = PAGE_SEQUENCE;

namespace {

// The widest line a message box holds inside its frame, and its number of lines.
constexpr size_t BOX_LINE = 36;
constexpr size_t BOX_LINES = 4;

// The terminal's line about the missing audio device, in the box's lines: the host's reason
// is shortened at a word until the whole sentence fits.
std::vector<std::string> noAudioDeviceLines(const std::string& reason) {
    std::vector<std::string> words;
    std::string printable = reason;
    // The reason comes from the host's audio system: nothing in it may act as a control code.
    for (char& c : printable) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    for (size_t at = 0; at < printable.size();) {
        const size_t end = std::min(printable.find(' ', at), printable.size());
        if (end > at) words.push_back(printable.substr(at, end - at));
        at = end + 1;
    }
    bool shortened = false;
    for (;;) {
        std::string said;
        for (const std::string& word : words) said += (said.empty() ? "" : " ") + word;
        if (shortened) said += "...";
        std::vector<std::string> lines =
            wrapWords("No audio device (" + said + "): Tonebird runs without sound.", BOX_LINE);
        if (lines.size() <= BOX_LINES || words.empty()) return lines;
        words.pop_back();
        shortened = true;
    }
}

void startUp(const std::optional<std::string>& noAudioDevice) {
    if (!dos::currentDirectory(startDirectory)) startDirectory.clear();
    startDrive = dos::currentDrive();
    startSoundEngine();
    setTextMode();
    setColor(ATTR_BLACK);
    clearScreen();
    hideCursor();
    setCursorPos(0, 0);
    mouseReset();
    // What the sound start-up said went to the terminal, which a window or the full screen
    // hides.
    if (driverEntry == nullptr) {
        showMessage("The sound driver SB.DRV did not load", "(looked for in the current folder",
                    "and beside the program): Tonebird", "runs without sound.");
    }
    if (noAudioDevice) {
        std::vector<std::string> lines = noAudioDeviceLines(*noAudioDevice);
        lines.resize(BOX_LINES);
        showMessage(lines[0].c_str(), lines[1].c_str(), lines[2].c_str(), lines[3].c_str());
    }
}

void shutDown() {
    // A failed change leaves things as they are; there is nobody left to tell.
    dos::setCurrentDrive(static_cast<uint8_t>(startDrive));
    if (!startDirectory.empty()) dos::changeDirectory(startDirectory.c_str());
    setCursorPos(0, 24);
    showCursor();
    setColor(ATTR_DOS);
    clearScreen();
    stopSoundEngine();
}

PageCode runPage(Pages& pages, PageCode code) {
    switch (code) {
        case PAGE_FILE:
            return pages.filePage.run();
        case PAGE_SONG:
            return pages.songPage.run();
        case PAGE_SEQUENCE:
            return pages.sequencePage.run();
        default:
            return pages.samplesPage.run();
    }
}

}  // namespace

void switchPages(const std::function<PageCode(PageCode)>& runPage) {
    PageCode code = PAGE_SEQUENCE;
    for (;;) {
        if (code >= PAGE_FILE && code <= PAGE_SAMPLES) {
            previousPage = code;
            code = runPage(code);
        } else if (code == PAGE_ABOUT) {
            showAbout();
            code = previousPage;
        } else {
            code = PAGE_FILE;
        }
        if (code == PAGE_EXIT) {
            if (confirmExit() == 1) break;
            code = previousPage;
        }
    }
}

void runShell(Pages& pages, const std::optional<std::string>& noAudioDevice,
              RecoveryStore* recoveryStore) {
    // From the first box on, a signal ends the program at its next look at the input.
    std::optional<SongRecovery> recovery;
    if (recoveryStore != nullptr && recoveryStore->isOpen()) recovery.emplace(*recoveryStore);
    console().setPollHook([&recovery] {
        if (const int signal = ending::requested()) {
            if (recovery) recovery->writeBeforeEnd();
            ending::endBySignal(signal);
        }
        if (recovery) recovery->poll();
    });
    startUp(noAudioDevice);
    std::string folder;
    // The restored song belongs in its folder: the File page opens there, and F7 saves there.
    if (recovery && recovery->offerRestore(folder) && !folder.empty() &&
        dos::changeDirectory(folder.c_str()))
        pages.filePage.browser.directory = folder;
    switchPages([&pages](PageCode code) { return runPage(pages, code); });
    console().setPollHook({});
    if (recovery) recovery->endCleanly();
    shutDown();
}

}  // namespace tb
