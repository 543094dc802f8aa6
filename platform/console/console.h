// The PC's console as the program sees it: colour text memory, the video BIOS, the keyboard
// BIOS buffer with the DOS console input on top, and the mouse driver. A frontend shows page 0
// and turns host input into keystrokes and mouse state; see frontend.h.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/console/note_queue.h"

namespace tb {

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_PAGE_SIZE = 4096;
constexpr int SCREEN_PAGE_COUNT = 4;
constexpr int SCREEN_CELL_BYTES = SCREEN_COLUMNS * SCREEN_ROWS * 2;  // 4000

class Frontend;

// What the program asked for when the console let its frontend pump.
enum class ConsolePoll : uint8_t { Keyboard, MouseButtons, MousePosition };

class Console {
  public:
    // Text memory: cell (c, r) of page p at p * 4096 + r * 160 + c * 2, character then attribute.
    uint8_t textMemory[SCREEN_PAGE_COUNT * SCREEN_PAGE_SIZE] = {};
    uint8_t* cell(int page, int column, int row) {
        return textMemory + page * SCREEN_PAGE_SIZE + row * 160 + column * 2;
    }
    const uint8_t* cell(int page, int column, int row) const {
        return textMemory + page * SCREEN_PAGE_SIZE + row * 160 + column * 2;
    }

    // Video BIOS.
    void setVideoMode(uint8_t mode);  // 03h: 80 x 25 colour text, clears the screen
    uint8_t videoMode() const { return videoMode_; }
    void setCursorPosition(int column, int row);
    void setCursorShape(uint8_t start, uint8_t end);  // bit 5 of start hides the cursor
    int cursorColumn() const { return cursorColumn_; }
    int cursorRow() const { return cursorRow_; }
    uint8_t cursorStart() const { return cursorStart_; }
    uint8_t cursorEnd() const { return cursorEnd_; }
    bool cursorVisible() const { return (cursorStart_ & 0x20) == 0; }

    // Keyboard: BIOS-style keystrokes, scan code * 256 + character (0xE0 for the grey block).
    void pushKey(uint16_t keystroke);
    bool keyWaiting();         // DOS 0Bh; polls the frontend; does not consume
    uint8_t readChar();        // DOS 08h; a key without a character gives 0, then its scan code
    uint16_t readKeyCode();    // BIOS 10h, as the program's KeyCode (see keystroke.h)
    uint16_t readKeystroke();  // BIOS 10h as it stands, scan code and character
    // Keystrokes in the BIOS buffer, oldest first; the DOS byte readChar still owes is not one.
    const std::deque<uint16_t>& bufferedKeys() const { return keys_; }

    // Note-ons from a musical keyboard, filled by the MIDI input's threads. A note the program
    // has left unread for NOTE_STALE (it was in a dialog, which takes no notes) is dropped
    // rather than played late.
    static constexpr std::chrono::milliseconds NOTE_STALE{500};
    NoteQueue& notes() { return notes_; }
    bool noteWaiting();
    bool readNote(NoteOn& note);

    // Mouse driver (int 33h).
    int16_t mouseReset();  // 0xFFFF (-1) when a mouse is present, else 0
    void mouseShow();
    void mouseHide();
    bool mousePresent() const { return mousePresent_; }
    bool mousePointerShown() const { return pointerLevel_ >= 0 && mousePresent_; }
    int mouseColumn();
    int mouseRow();
    uint16_t mouseButtons();
    // Set by the frontend.
    void setMouseAvailable(bool available) { mouseAvailable_ = available; }
    void setMouseState(int column, int row, uint16_t buttons);
    // The state the frontend last set, whether or not the driver is reset (no poll).
    int hostMouseColumn() const { return mouseColumn_; }
    int hostMouseRow() const { return mouseRow_; }
    uint16_t hostMouseButtons() const { return mouseButtons_; }

    // The frontend that pumps host events and shows page 0; none for a bare console in tests.
    void setFrontend(Frontend* frontend) {
        frontend_ = frontend;
        notes_.setWaker(frontend);
    }
    Frontend* frontend() const { return frontend_; }
    // What the poll in progress asks for, and how often the program has read the buttons: a
    // scripted frontend holds a press until the program has seen it.
    ConsolePoll pollKind() const { return pollKind_; }
    uint64_t mouseButtonReads() const { return mouseButtonReads_; }
    // How many times the program has looked at its input through the frontend.
    uint64_t polls() const { return polls_; }
    // Runs at every look at the input, on the program thread with the processor held, before
    // the frontend pumps: the program's own work while it waits (the recovery copy, the end on
    // a signal). Empty for none.
    void setPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }

  private:
    void poll(ConsolePoll kind, bool mayWait);
    uint16_t waitForKeystroke(const char* reader);
    bool readNote(NoteOn& note, bool take);

    Frontend* frontend_ = nullptr;
    uint8_t videoMode_ = 0x03;
    int cursorColumn_ = 0;
    int cursorRow_ = 0;
    uint8_t cursorStart_ = 0x06;
    uint8_t cursorEnd_ = 0x07;
    std::deque<uint16_t> keys_;
    NoteQueue notes_;
    int pendingScan_ = -1;  // second byte of readChar for a key without a character
    bool mouseAvailable_ = false;
    bool mousePresent_ = false;
    int pointerLevel_ = -1;
    int mouseColumn_ = 0;
    int mouseRow_ = 0;
    uint16_t mouseButtons_ = 0;
    ConsolePoll pollKind_ = ConsolePoll::Keyboard;
    uint64_t mouseButtonReads_ = 0;
    uint64_t polls_ = 0;
    std::function<void()> pollHook_;
};

// The console the program draws on and reads from; tests install their own.
Console& console();
void setConsole(Console* console);

}  // namespace tb
