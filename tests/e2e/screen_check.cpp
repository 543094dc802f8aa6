// The window's screen for the end-to-end scripts, from the dump the window writes after each
// frame (TONEBIRD_SCREEN_DUMP):
//   tb_screen_check text DUMP          the 25 rows of cells as UTF-8 text
//   tb_screen_check compare DUMP XWD   a screenshot of the window (xwd) against the cells,
//                                      drawn with the window's own font, palette and cursor;
//                                      status 1 and the differing cells named when they differ
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/frontend/screen_dump.h"
#include "platform/frontend/text_frame.h"
#include "platform/frontend/window.h"
#include "tests/support/screenshot.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: tb_screen_check text DUMP | compare DUMP XWD\n");
    return 2;
}

int printText(const tb::ScreenDump& dump) {
    for (int row = 0; row < tb::SCREEN_ROWS; ++row) {
        std::string codes;
        for (int column = 0; column < tb::SCREEN_COLUMNS; ++column)
            codes += char(dump.cells[row * 160 + column * 2]);
        std::printf("%s\n", tb::cp437ToUtf8(codes).c_str());
    }
    return 0;
}

int compare(const tb::ScreenDump& dump, const std::string& shotPath) {
    tb::Cp437Font font;
    std::string error;
    if (!tb::loadUnifontHex(tb::WindowFrontend::defaultFontPath(), font, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    tb::test::Picture shot;
    if (!tb::test::readXwd(shotPath, shot, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::vector<uint32_t> frame(tb::FRAME_WIDTH * tb::FRAME_HEIGHT);
    tb::renderFrame(dump.cells, font, dump.state, frame.data());
    const auto differences = tb::test::differentCells(shot, frame.data());
    if (differences.empty()) return 0;
    std::fprintf(stderr, "the %d x %d window, frame %llu: %s\n", shot.width, shot.height,
                 static_cast<unsigned long long>(dump.frame),
                 tb::test::describeDifferences(differences, dump.cells).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    tb::ScreenDump dump;
    std::string error;
    if (!tb::readScreenDump(argv[2], dump, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (std::strcmp(argv[1], "text") == 0 && argc == 3) return printText(dump);
    if (std::strcmp(argv[1], "compare") == 0 && argc == 4) return compare(dump, argv[3]);
    return usage();
}
