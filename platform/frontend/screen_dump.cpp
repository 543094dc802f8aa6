/*
 * Stores a screen as four text lines (magic, frame, cursor, pointer) with the raw cell bytes
 * straight after, and loads it again. The reader takes the fields by position and checks the words
 * between them, so a change to the layout must be made in both functions. Each sets error only
 * when it returns false.
 */
#include "platform/frontend/screen_dump.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tb {

namespace {

// A text head a person can read, then the cells as they stand in text memory.
constexpr const char* MAGIC = "tonebird screen 1";

}  // namespace

bool writeScreenDump(const std::string& path, const ScreenDump& dump, std::string& error) {
    std::ostringstream head;
    head << MAGIC << "\nframe " << dump.frame << "\ncursor " << dump.state.cursorShown << ' '
         << dump.state.cursorColumn << ' ' << dump.state.cursorRow << "\npointer "
         << dump.state.pointerShown << ' ' << dump.state.pointerColumn << ' '
         << dump.state.pointerRow << '\n';
    // Written beside the file and renamed over it: a reader sees the old dump or the new one.
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << head.str();
        out.write(reinterpret_cast<const char*>(dump.cells), SCREEN_CELL_BYTES);
        // Flushed here so that a failed write of buffered bytes shows before the rename; the
        // block's end then closes the file.
        if (!out.flush()) {
            error = "cannot write " + partial;
            return false;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path;
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

bool readScreenDump(const std::string& path, ScreenDump& dump, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string magic, frameWord, cursorWord, pointerWord;
    std::getline(in, magic);
    in >> frameWord >> dump.frame >> cursorWord >> dump.state.cursorShown >>
        dump.state.cursorColumn >> dump.state.cursorRow >> pointerWord >> dump.state.pointerShown >>
        dump.state.pointerColumn >> dump.state.pointerRow;
    // The get comes last and takes just the one newline after the head: skipping whitespace
    // instead would also swallow leading cells bytes such as 0x20 or 0x0A.
    if (!in || magic != MAGIC || frameWord != "frame" || cursorWord != "cursor" ||
        pointerWord != "pointer" || in.get() != '\n') {
        error = path + " is not a screen dump";
        return false;
    }
    const std::string cells{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An exact match, so trailing bytes are refused as well as a short file.
    if (cells.size() != size_t(SCREEN_CELL_BYTES)) {
        error = path + " holds " + std::to_string(cells.size()) + " bytes of cells, not " +
                std::to_string(SCREEN_CELL_BYTES);
        return false;
    }
    // Copied only once the size fits dump.cells; after a failure the cells are untouched, but
    // frame and state may have changed.
    cells.copy(reinterpret_cast<char*>(dump.cells), cells.size());
    return true;
}

}  // namespace tb
