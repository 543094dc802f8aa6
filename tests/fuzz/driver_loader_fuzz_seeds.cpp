// Writes the driver fuzz target's seed corpus into the folder it is given: a good file with
// other chunks between its parts, and a few broken ones.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/sound/driver_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace tb::test;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> good = goodDriverFile();
    writeFile((dir / "good.drv").string(), good);
    writeFile((dir / "cut.drv").string(), std::vector<uint8_t>(good.begin(), good.begin() + 100));
    std::vector<uint8_t> minimal;
    chunk(minimal, "QDRV", 0);
    chunk(minimal, "PROT", protChunkBody(0, PAGE));
    chunk(minimal, "CODE", std::vector<uint8_t>(32, 0));
    chunk(minimal, "RLOC", u32s({0, 4, 8, 28}));
    writeFile((dir / "minimal.drv").string(), minimal);
    std::vector<uint8_t> empty;
    chunk(empty, "QDRV", 0);
    chunk(empty, "PROT", protChunkBody());
    chunk(empty, "CODE", tinyImage());
    chunk(empty, "RLOC", 0);
    writeFile((dir / "empty-table.drv").string(), empty);
    return 0;
}
