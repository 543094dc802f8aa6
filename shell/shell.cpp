#include "shell/shell.h"

#include "platform/dos/dos.h"
#include "sound/driver_interface.h"
#include "sound/sound_engine.h"
#include "tui/dialogs.h"
#include "tui/screen.h"

namespace tb {

std::string startDirectory;
unsigned startDrive = 0;
PageCode previousPage = PAGE_SEQUENCE;

namespace {

void startUp() {
    if (!dos::currentDirectory(startDirectory)) startDirectory.clear();
    startDrive = dos::currentDrive();
    startSoundEngine();
    setTextMode();
    setColor(0, 0);
    clearScreen();
    hideCursor();
    setCursorPos(0, 0);
    mouseReset();
    // What the loader said went to the terminal, which a window or the full screen hides.
    if (driverEntry == nullptr) {
        showMessage("The sound driver SB.DRV did not load", "(looked for in the current folder",
                    "and beside the program): Tonebird", "runs without sound.");
    }
}

void shutDown() {
    // A failed change leaves things as they are; there is nobody left to tell.
    dos::setCurrentDrive(static_cast<uint8_t>(startDrive));
    if (!startDirectory.empty()) dos::changeDirectory(startDirectory.c_str());
    setCursorPos(0, 24);
    showCursor();
    setColor(7, 0);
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

void runShell(Pages& pages) {
    startUp();
    switchPages([&pages](PageCode code) { return runPage(pages, code); });
    shutDown();
}

}  // namespace tb
