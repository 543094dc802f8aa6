// A small program on the terminal frontend for the end-to-end tests: it draws a frame in the
// PC's box characters and colours and shows the KeyCode of every key and each click, until
// Alt+X. With --cursor it shows the hardware cursor at column 10, row 10; with --window it runs
// in a window instead and also writes each line it shows to standard output.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/frontend/terminal.h"
#include "platform/frontend/window.h"

namespace {

void print(tb::Console& console, int column, int row, uint8_t attribute, const std::string& text) {
    for (size_t i = 0; i < text.size() && column + int(i) < tb::SCREEN_COLUMNS; ++i) {
        uint8_t* cell = console.cell(0, column + int(i), row);
        cell[0] = static_cast<uint8_t>(text[i]);
        cell[1] = attribute;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool cursor = argc > 1 && std::strcmp(argv[1], "--cursor") == 0;
    const bool window = argc > 1 && std::strcmp(argv[1], "--window") == 0;
    std::printf("Printed before the screen was taken.\n");
    std::fflush(stdout);

    tb::Console console;
    tb::TerminalFrontend terminal;
    tb::WindowFrontend windowFrontend;
    if (window) {
        console.setFrontend(&windowFrontend);
    } else {
        console.setFrontend(&terminal);
    }
    console.setVideoMode(0x03);
    print(console, 0, 0, 0x1F, "\xC9" + std::string(78, '\xCD') + "\xBB");
    print(console, 2, 0, 0x1D, " Echo \xB0\xB1\xB2\xDB ");
    print(console, 0, 1, 0x1F, "\xBA" + std::string(78, ' ') + "\xBA");
    print(console, 0, 2, 0x1F, "\xC8" + std::string(78, '\xCD') + "\xBC");
    print(console, 0, 24, 0x4E, "Alt+X ends");
    if (cursor) {
        console.setCursorShape(0x10, 0x0E);
        console.setCursorPosition(10, 10);
    } else {
        console.setCursorShape(0x20, 0x0E);
    }
    const bool mouse = console.mouseReset() != 0;
    print(console, 60, 24, 0x07, mouse ? "mouse" : "no mouse");
    console.mouseShow();

    char line[64];
    for (;;) {
        if (console.keyWaiting()) {
            const uint16_t key = console.readKeyCode();
            std::snprintf(line, sizeof line, "KEY %04X  ", key);
            print(console, 2, 4, 0x1E, line);
            if (window) std::printf("%s\n", line);
            std::fflush(stdout);
            if (key == 0x2D00) break;
        } else if (console.mouseButtons() == 1) {
            const int pressColumn = console.mouseColumn();
            const int pressRow = console.mouseRow();
            while (console.mouseButtons() == 1) {
            }
            std::snprintf(line, sizeof line, "CLICK %d,%d %d,%d   ", pressColumn, pressRow,
                          console.mouseColumn(), console.mouseRow());
            print(console, 2, 5, 0x1E, line);
            if (window) std::printf("%s\n", line);
            std::fflush(stdout);
        }
    }
    console.mouseHide();
    console.setCursorShape(0x10, 0x0E);
    terminal.release();
    windowFrontend.close();
    std::printf("Echo ended.\n");
    return 0;
}
