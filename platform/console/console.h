// The PC's console as the program sees it: colour text memory, the video BIOS, the keyboard
// BIOS buffer with the DOS console input on top, and the mouse driver. A frontend shows page 0
// and turns host input into keystrokes and mouse state; see frontend.h.
#pragma once

#include <cstdint>
#include <deque>

namespace tb {

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_PAGE_SIZE = 4096;
constexpr int SCREEN_PAGE_COUNT = 4;
constexpr int SCREEN_CELL_BYTES = SCREEN_COLUMNS * SCREEN_ROWS * 2;  // 4000

class Frontend;

class Console {
  public:
    // Text memory: cell (c, r) of page p at p * 4096 + r * 160 + c * 2, character then attribute.
    uint8_t textMemory[SCREEN_PAGE_COUNT * SCREEN_PAGE_SIZE] = {};
    uint8_t* cell(int page, int column, int row) {
        return textMemory + page * SCREEN_PAGE_SIZE + row * 160 + column * 2;
    }

    // Video BIOS.
    void setVideoMode(uint8_t mode);  // 03h: 80 x 25 colour text, clears the screen
    void setCursorPosition(int column, int row);
    void setCursorShape(uint8_t start, uint8_t end);  // bit 5 of start hides the cursor
    int cursorColumn() const { return cursorColumn_; }
    int cursorRow() const { return cursorRow_; }
    bool cursorVisible() const { return (cursorStart_ & 0x20) == 0; }

    // Keyboard: BIOS-style keystrokes, scan code * 256 + character (0xE0 for the grey block).
    void pushKey(uint16_t keystroke);
    bool keyWaiting();       // DOS 0Bh; polls the frontend
    uint8_t readChar();      // DOS 08h; a key without a character gives 0, then its scan code
    uint16_t readKeyCode();  // BIOS 10h

    // Mouse driver (int 33h).
    int16_t mouseReset();  // 0xFFFF (-1) when a mouse is present, else 0
    void mouseShow();
    void mouseHide();
    bool mousePointerShown() const { return pointerLevel_ >= 0 && mousePresent_; }
    int mouseColumn();
    int mouseRow();
    uint16_t mouseButtons();
    // Set by the frontend.
    void setMouseAvailable(bool available) { mouseAvailable_ = available; }
    void setMouseState(int column, int row, uint16_t buttons);

    // The frontend that pumps host events and shows page 0; none for a bare console in tests.
    void setFrontend(Frontend* frontend) { frontend_ = frontend; }
    Frontend* frontend() const { return frontend_; }
    // Counts changes to what a frontend shows, so it can skip presenting an unchanged screen.
    // Text memory writes are not tracked: frontends compare page 0 with what they last sent.

  private:
    void poll(bool mayWait);

    Frontend* frontend_ = nullptr;
    int cursorColumn_ = 0;
    int cursorRow_ = 0;
    uint8_t cursorStart_ = 0x06;
    uint8_t cursorEnd_ = 0x07;
    std::deque<uint16_t> keys_;
    int pendingScan_ = -1;  // second byte of readChar for a key without a character
    bool mouseAvailable_ = false;
    bool mousePresent_ = false;
    int pointerLevel_ = -1;
    int mouseColumn_ = 0;
    int mouseRow_ = 0;
    uint16_t mouseButtons_ = 0;
};

// The console the program draws on and reads from; tests install their own.
Console& console();
void setConsole(Console* console);

}  // namespace tb
