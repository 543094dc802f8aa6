/*
 * Checks the driver loader from file bytes to callable code. The fixture writes a file into a
 * temporary folder, runs loadDriver on it and keeps both the entry it returns and the text it
 * printed. One good file is followed through header, relocation and page protection; the refused
 * ones each break either the chunk structure or the checksum, and must give a null entry and the
 * same message. The last test calls the parsing helpers directly on bytes in memory, with no file
 * or Machine.
 */
#include "sound/driver_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/machine.h"
#include "sound/driver_interface.h"
#include "sound/driver_services.h"
#include "tests/sound/chain_fixture.h"
#include "tests/sound/driver_file.h"

namespace tb {
namespace {

using test::chunk;
using test::u32s;

// The permissions ("r-xp", ...) of the mapping that holds address, from the kernel's view.
std::string protectionAt(const void* address) {
    // Asking the kernel shows what protection is really in force, whatever the loader believes it
    // has set.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto a = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        uintptr_t start = 0, end = 0;
        // Four permission letters and the closing NUL; the %4s below keeps sscanf within them.
        char perms[5] = {};
        // The end of a mapping is exclusive, so an address equal to it belongs to the next line.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3 && a >= start &&
            a < end)
            return perms;
    }
    // An address in no mapping gives an empty string, which fails the comparison with any expected
    // permissions.
    return "";
}

class DriverLoaderTest : public ::testing::Test {
  protected:
    // The services state is global, so it is reset here; otherwise a data selector learnt in an
    // earlier test could satisfy the check in this one.
    DriverLoaderTest() : program(m) { resetDriverServices(); }

    // Loads sb.drv of the current directory; what the loader printed lands in printed.
    DriverCall loadFile(uint16_t port = 0x220, uint8_t irq = 7, uint8_t dma = 1) {
        ::testing::internal::CaptureStdout();
        // Asks in capitals for a file stored as sb.drv, so each load also depends on the name
        // being matched without regard to case.
        DriverCall entry = loadDriver("SB.DRV", port, irq, dma);
        printed = ::testing::internal::GetCapturedStdout();
        return entry;
    }
    DriverCall load(const std::vector<uint8_t>& bytes, uint16_t port = 0x220, uint8_t irq = 7,
                    uint8_t dma = 1) {
        test::writeFile(path, bytes);
        return loadFile(port, irq, dma);
    }

    Machine m{ClockKind::Manual};
    ProgramThread program;
    // Must stay above path, whose initialiser reads the folder's location: members are initialised
    // in the order of declaration.
    test::DriverFolder folder{false};
    const std::string path = (folder.path() / "sb.drv").string();
    std::string printed;
};

TEST_F(DriverLoaderTest, LoadsSkippingOtherChunksFillsTheHeaderRelocatesAndProtects) {
    DriverCall entry = load(test::sealed(test::goodDriverFile()), 0x240, 10, 3);
    ASSERT_NE(entry, nullptr) << printed;
    EXPECT_EQ(printed, "");
    // The entry is the address of the first code byte, which lies CODE_AT into the image, so
    // subtracting that gives the start of the image.
    auto* image = reinterpret_cast<uint8_t*>(entry) - test::CODE_AT;
    const uint32_t base = address32(image);
    ASSERT_NE(base, 0u);
    // Protection is set by whole pages, so the image has to start on a page boundary for its data
    // and code pages to be separable.
    EXPECT_EQ(base % test::PAGE, 0u);

    DriverHeader header;
    std::memcpy(&header, image, sizeof header);
    // The file holds the bare offset 4096 here; relocation entry 0 has turned it into an address.
    // The unary plus passes a value, so EXPECT_EQ binds no reference to the header field.
    EXPECT_EQ(+header.entryPoint, base + test::CODE_AT);
    EXPECT_EQ(+header.dataSelector, m.dataSelector());
    const FarAddress services = farAddressOf(&driverServices);
    EXPECT_EQ(+header.servicesOffset, services.offset);
    EXPECT_EQ(+header.servicesSelector, services.selector);
    EXPECT_EQ(+header.port, 0x240);
    EXPECT_EQ(+header.irq, 10);
    EXPECT_EQ(+header.dma, 3);
    // The services routine learnt the data selector before the header was filled.
    EXPECT_EQ(driverServicesState().dataSelector, m.dataSelector());

    uint32_t pointer = 0;
    std::memcpy(&pointer, image + test::DATA_POINTER_AT, 4);
    EXPECT_EQ(pointer, base + 0x40);

    // Code read+execute, data read+write, never both writable and executable.
    EXPECT_EQ(protectionAt(image).substr(0, 3), "rw-");
    EXPECT_EQ(protectionAt(image + test::CODE_AT).substr(0, 3), "r-x");
#if defined(__x86_64__)
    // Runs the loaded page for real, which is possible only where its x86-64 instruction bytes can
    // execute.
    DriverRegs regs{};
    entry(&regs);
    EXPECT_EQ(regs.ebx, 0x1234u);
#endif
}

TEST_F(DriverLoaderTest, RefusesBrokenFilesLikeOneWithoutTheMagic) {
    const std::vector<uint8_t> image = test::tinyImage();
    const std::vector<uint8_t> prot = test::protChunkBody();
    auto file = [&](auto&& build) {
        std::vector<uint8_t> f;
        build(f);
        return f;
    };
    // The sound beginning shared by many cases, so that what each one appends is the only thing
    // wrong with it.
    auto head = [&](std::vector<uint8_t>& f) {
        chunk(f, "QDRV", 0);
        chunk(f, "PROT", prot);
    };
    // Source of the two cut files. The image body starts at byte 56, so the first 2060 bytes keep
    // 2004 of its 8192; dropping the last 8 bytes removes the five trailing letters and 3 bytes of
    // the table.
    const std::vector<uint8_t> good = test::goodDriverFile();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty file", {}},
        {"wrong magic", file([&](auto& f) {
             chunk(f, "XDRV", 0);
             chunk(f, "PROT", prot);
             chunk(f, "CODE", image);
             chunk(f, "RLOC", u32s({0}));
         })},
        {"cut inside the first header", {'Q', 'D', 'R'}},
        {"only the magic", file([&](auto& f) { chunk(f, "QDRV", 0); })},
        {"no image chunk", file([&](auto& f) {
             head(f);
             chunk(f, "RLOC", u32s({0}));
         })},
        {"image cut short", std::vector<uint8_t>(good.begin(), good.begin() + 60 + 2000)},
        {"no relocation chunk", file([&](auto& f) {
             head(f);
             chunk(f, "CODE", image);
             chunk(f, "XTRA", {1, 2});
         })},
        {"relocation table cut short", std::vector<uint8_t>(good.begin(), good.end() - 8)},
        {"a skipped body runs past the end", file([&](auto& f) {
             // The skipped body would start at byte 8232. Adding 0xFFFFFFF0 in 32 bits wraps to
             // 8216, a position inside the file, so a wrapped sum would look valid.
             head(f);
             chunk(f, "CODE", image);
             chunk(f, "XTRA", 0xFFFFFFF0u);
         })},
        {"relocation entry without room for 4 bytes", file([&](auto& f) {
             // Offset 8189 plus 4 bytes ends at 8193, one past the 8192-byte image; 8188 is the
             // last offset that fits.
             head(f);
             chunk(f, "CODE", image);
             chunk(f, "RLOC", u32s({0, 2 * test::PAGE - 3}));
         })},
        {"relocation entry far outside", file([&](auto& f) {
             // Adding 4 to 0xFFFFFFFE wraps to 2 in 32 bits, which would pass a plain comparison
             // with the image length.
             head(f);
             chunk(f, "CODE", image);
             chunk(f, "RLOC", u32s({0, 0xFFFFFFFEu}));
         })},
        {"image too short for its header", file([&](auto& f) {
             chunk(f, "QDRV", 0);
             chunk(f, "PROT", test::protChunkBody(0, test::PAGE));
             chunk(f, "CODE", std::vector<uint8_t>(17, 0));
             chunk(f, "RLOC", u32s({0}));
         })},
        {"empty relocation table: the entry stays an offset", file([&](auto& f) {
             // Without an entry for offset 0 the entry point stays 4096, which is no address
             // inside the loaded code.
             head(f);
             chunk(f, "CODE", image);
             chunk(f, "RLOC", 0);
         })},
        {"no protection chunk", file([&](auto& f) {
             chunk(f, "QDRV", 0);
             chunk(f, "CODE", image);
             chunk(f, "RLOC", u32s({0}));
         })},
        {"code beyond the image", file([&](auto& f) {
             // The code would run from 4096 to 12288, but the image ends at 8192.
             chunk(f, "QDRV", 0);
             chunk(f, "PROT", test::protChunkBody(test::PAGE, 2 * test::PAGE));
             chunk(f, "CODE", image);
             chunk(f, "RLOC", u32s({0}));
         })},
        {"entry outside the code", file([&](auto& f) {
             head(f);
             std::vector<uint8_t> bad = image;
             // The entry 0x1000 is stored low byte first as 00 10 00 00, so two bytes are enough
             // to change it.
             bad[0] = 0x10;
             bad[1] = 0x00;  // offset 0x10: in the data page
             chunk(f, "CODE", bad);
             chunk(f, "RLOC", u32s({0}));
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a good checksum: the structure alone is what is refused.
        EXPECT_EQ(load(test::sealed(c.bytes)), nullptr);
        EXPECT_EQ(printed, "Not a Corvane Driver.\n");
    }
    // No file, or no regular file: a FIFO would block start-up for ever on its first read.
    std::filesystem::remove(path);
    EXPECT_EQ(loadFile(), nullptr);
    EXPECT_EQ(printed, "Not a Corvane Driver.\n");
    // Works only because the regular file was removed above: mkfifo fails on a path that exists.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(loadFile(), nullptr);
    EXPECT_EQ(printed, "Not a Corvane Driver.\n");
}

TEST_F(DriverLoaderTest, ReadsTheFileWithTheProcessorReleased) {
    // Written without a checksum chunk, and the result of the load is ignored: only the reading
    // itself is under test.
    test::writeFile(path, test::goodDriverFile());
    int reads = 0;
    int readsHoldingTheProcessor = 0;
    folder.dos.host.probe = [&] {
        ++reads;
        if (m.holdsProcessor()) ++readsHoldingTheProcessor;
    };
    loadFile();
    // Without at least one read, the zero count below would prove nothing.
    EXPECT_GE(reads, 1);
    EXPECT_EQ(readsHoldingTheProcessor, 0);
}

// A driver with damaged code but an intact structure once loaded, and crashed at its first call.
TEST_F(DriverLoaderTest, RefusesDamageTheChecksumShows) {
    const std::vector<uint8_t> good = test::goodDriverFile();
    const size_t image = 8 + 11 + 16 + 13 + 8;  // the CODE body in the file
    // Ties the summed offsets to the real layout: a change to goodDriverFile stops the test here
    // instead of damaging some other byte.
    ASSERT_EQ(std::memcmp(&good[image - 8], "CODE", 4), 0);
    const size_t table = good.size() - 5 - 8;  // the RLOC body, before the trailing bytes
    ASSERT_EQ(std::memcmp(&good[table - 8], "RLOC", 4), 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Takes an offset in the unsealed file, at or after DRIVER_CHECKSUM_AT. The byte is changed
    // after sealing, so the stored checksum still describes the undamaged file.
    auto damaged = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> f = test::sealed(good);
        f[at + 12] = value;  // 12: the checksum chunk in front
        return f;
    };
    // Each damage leaves a well-formed file. The entry becomes 0x1001, still in the code, and the
    // second relocation changes from 0x20 to 0x1020, still within the image.
    const Case cases[] = {
        {"no checksum chunk", good},
        {"entry point off by one", damaged(image, static_cast<uint8_t>(good[image] + 1))},
        {"a relocation into the code", damaged(table + 5, 0x10)},
        {"a bit flipped in the code",
         damaged(image + test::CODE_AT, good[image + test::CODE_AT] ^ 4)},
        {"a bit flipped in the trailing bytes", damaged(good.size() - 1, good.back() ^ 1)},
        {"a bit flipped in the checksum",
         [&] {
             std::vector<uint8_t> f = test::sealed(good);
             // Skips the tag and length of the checksum chunk to reach the first byte of the sum.
             f[DRIVER_CHECKSUM_AT + 8] ^= 0x80;
             return f;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFileLayout layout;
        // The parser has to accept the file, or the refusal below could come from the structure
        // and say nothing about the checksum.
        EXPECT_TRUE(parseDriverFile(c.bytes.data(), c.bytes.size(), layout)) << "intact structure";
        EXPECT_EQ(load(c.bytes), nullptr);
        EXPECT_EQ(printed, "Not a Corvane Driver.\n");
    }
}

TEST(DriverFile, RecognisesChunksByTheirFirstLetterAndLeavesAnEmptyTableAlone) {
    std::vector<uint8_t> f;
    chunk(f, "Qxyz", 0);
    chunk(f, "Rnot", {9, 9, 9, 9});  // before the image an "R" chunk is just skipped
    chunk(f, "PROT", test::protChunkBody());
    chunk(f, "Cimg", test::tinyImage());
    chunk(f, "Rtab", 0);
    DriverFileLayout layout;
    ASSERT_TRUE(parseDriverFile(f.data(), f.size(), layout));
    // Qxyz takes 8 bytes, Rnot 8 + 4, PROT 8 + 8, and the header of Cimg 8: the image starts at
    // 44.
    EXPECT_EQ(layout.imageOffset, 8u + 12u + 16u + 8u);
    EXPECT_EQ(layout.imageLength, 2 * test::PAGE);
    EXPECT_EQ(layout.tableCount, 0u);
    EXPECT_EQ(layout.codeStart, test::CODE_AT);
    EXPECT_EQ(layout.codeLength, test::PAGE);
    std::vector<uint8_t> image(
        f.begin() + static_cast<long>(layout.imageOffset),
        f.begin() + static_cast<long>(layout.imageOffset) + layout.imageLength);
    const std::vector<uint8_t> before = image;
    // With a count of 0 no byte may change, although the base is not zero.
    relocateImage(image.data(), f.data() + layout.tableOffset, layout.tableCount, 0x100000);
    EXPECT_EQ(image, before);
    // The code occupies 0x101000 up to but not including 0x102000. A bare offset lies below it,
    // the first byte is inside, and the end is already outside.
    EXPECT_FALSE(entryInCode(layout, 0x1000, 0x100000));
    EXPECT_TRUE(entryInCode(layout, 0x101000, 0x100000));
    EXPECT_FALSE(entryInCode(layout, 0x102000, 0x100000));
}

}  // namespace
}  // namespace tb
