#include "platform/console/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/frontend.h"
#include "platform/console/keystroke.h"
#include "platform/machine/pc.h"

namespace tb {

namespace {
Console* currentConsole = nullptr;
}

Console& console() {
    if (currentConsole == nullptr) {
        static Console standard;
        currentConsole = &standard;
    }
    return *currentConsole;
}

void setConsole(Console* console) {
    currentConsole = console;
}

void Console::setVideoMode(uint8_t mode) {
    // Only the colour text mode exists on this display; like a BIOS, ignore any other request.
    if (mode != 0x03) return;
    videoMode_ = mode;
    // Mode 03h clears all of text memory to light grey spaces and homes the cursor.
    for (int i = 0; i < SCREEN_PAGE_COUNT * SCREEN_PAGE_SIZE; i += 2) {
        textMemory[i] = 0x20;
        textMemory[i + 1] = 0x07;
    }
    cursorColumn_ = 0;
    cursorRow_ = 0;
    cursorStart_ = 0x06;
    cursorEnd_ = 0x07;
    if (frontend_ != nullptr) frontend_->videoModeSet(*this, mode);
}

void Console::setCursorPosition(int column, int row) {
    cursorColumn_ = column;
    cursorRow_ = row;
}

void Console::setCursorShape(uint8_t start, uint8_t end) {
    cursorStart_ = start;
    cursorEnd_ = end;
}

void Console::pushKey(uint16_t keystroke) {
    keys_.push_back(keystroke);
}

void Console::poll(ConsolePoll kind, bool mayWait) {
    pollKind_ = kind;
    if (pollHook_) pollHook_();
    if (frontend_ == nullptr) return;
    ++polls_;
    // Interrupts are delivered only while the program thread lets go of the processor, and
    // the program spends its idle time here.
    ProcessorReleased released;
    frontend_->pump(*this, mayWait);
}

bool Console::keyWaiting() {
    const bool waiting = !keys_.empty() || pendingScan_ >= 0;
    poll(ConsolePoll::Keyboard, !waiting);
    return !keys_.empty() || pendingScan_ >= 0;
}

uint16_t Console::waitForKeystroke(const char* reader) {
    while (keys_.empty()) {
        if (frontend_ == nullptr) {
            // Nothing could ever fill the buffer: a test forgot to push the key it meant.
            std::fprintf(stderr,
                         "Console::%s: the keyboard buffer is empty and no frontend "
                         "can fill it\n",
                         reader);
            std::abort();
        }
        poll(ConsolePoll::Keyboard, true);
    }
    const uint16_t keystroke = keys_.front();
    keys_.pop_front();
    return keystroke;
}

uint8_t Console::readChar() {
    if (pendingScan_ >= 0) {
        const auto scan = static_cast<uint8_t>(pendingScan_);
        pendingScan_ = -1;
        poll(ConsolePoll::Keyboard, false);
        return scan;
    }
    const uint16_t keystroke = waitForKeystroke("readChar");
    // DOS reads through the plain BIOS service, which reports the grey block's 0xE0 as 0 too.
    const uint16_t code = keyCodeOf(keystroke);
    if (code > 0xFF) {
        pendingScan_ = code >> 8;
        return 0;
    }
    return static_cast<uint8_t>(code);
}

uint16_t Console::readKeyCode() {
    return keyCodeOf(waitForKeystroke("readKeyCode"));
}

uint16_t Console::readKeystroke() {
    return waitForKeystroke("readKeystroke");
}

bool Console::noteWaiting() {
    NoteOn note;
    return readNote(note, false);
}

bool Console::readNote(NoteOn& note) {
    return readNote(note, true);
}

bool Console::readNote(NoteOn& note, bool take) {
    const auto now = std::chrono::steady_clock::now();
    while (notes_.peek(note)) {
        if (now - note.arrival <= NOTE_STALE) {
            if (take) notes_.pop(note);
            return true;
        }
        notes_.pop(note);
    }
    return false;
}

int16_t Console::mouseReset() {
    poll(ConsolePoll::MousePosition, false);
    mousePresent_ = mouseAvailable_;
    pointerLevel_ = -1;
    if (!mousePresent_) return 0;
    return -1;
}

void Console::mouseShow() {
    if (mousePresent_ && pointerLevel_ < 0) ++pointerLevel_;
}

void Console::mouseHide() {
    if (mousePresent_) --pointerLevel_;
}

int Console::mouseColumn() {
    poll(ConsolePoll::MousePosition, false);
    return mousePresent_ ? mouseColumn_ : 0;
}

int Console::mouseRow() {
    poll(ConsolePoll::MousePosition, false);
    return mousePresent_ ? mouseRow_ : 0;
}

uint16_t Console::mouseButtons() {
    // The click loop waits in keyWaiting; waiting here too would only double its wake-ups,
    // except while a button is held and the program waits for its release. That wait reads no
    // keys, so a key in the buffer must not cut it short: it would spin until the release.
    poll(ConsolePoll::MouseButtons, mouseButtons_ != 0);
    ++mouseButtonReads_;
    return mousePresent_ ? mouseButtons_ : 0;
}

void Console::setMouseState(int column, int row, uint16_t buttons) {
    mouseColumn_ = column < 0 ? 0 : column >= SCREEN_COLUMNS ? SCREEN_COLUMNS - 1 : column;
    mouseRow_ = row < 0 ? 0 : row >= SCREEN_ROWS ? SCREEN_ROWS - 1 : row;
    mouseButtons_ = buttons;
}

}  // namespace tb
