#include "sound/driver_loader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/file_checksum.h"
#include "platform/dos/dos.h"
#include "platform/machine/pc.h"
#include "sound/driver_interface.h"
#include "sound/driver_services.h"

namespace tb {

namespace {

constexpr size_t CHUNK_HEADER_SIZE = 8;
// Far more than any driver needs; a bigger file is not read into memory at all.
constexpr size_t MAX_DRIVER_FILE = 16u << 20;

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void writeU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t roundToPages(uint32_t length) {
    return static_cast<uint32_t>((static_cast<uint64_t>(length) + DRIVER_PAGE_SIZE - 1) /
                                 DRIVER_PAGE_SIZE * DRIVER_PAGE_SIZE);
}

// Walks the chunk headers from pos until one whose tag begins with wanted; every other body is
// skipped (and a "PROT" body noted). False when the file ends first or a body runs past it.
bool findChunk(const uint8_t* bytes, size_t size, size_t& pos, char wanted, uint32_t& value,
               DriverFileLayout& layout) {
    while (size - pos >= CHUNK_HEADER_SIZE) {
        const uint8_t* header = bytes + pos;
        value = readU32(header + 4);
        pos += CHUNK_HEADER_SIZE;
        if (value > size - pos) return false;
        if (header[0] == static_cast<uint8_t>(wanted)) return true;
        if (std::memcmp(header, "PROT", 4) == 0 && value >= 8) {
            layout.hasProtection = true;
            layout.codeStart = readU32(bytes + pos);
            layout.codeLength = readU32(bytes + pos + 4);
        }
        pos += value;
    }
    return false;
}

void refuse() {
    std::fputs("Not a Corvane Driver.\n", stdout);
    // Out at once: the screen is taken right after start-up and the line has to be there first.
    std::fflush(stdout);
}

// The whole file through DOS, which opens nothing but regular files (a FIFO named sb.drv
// would hang start-up) and lets go of the processor while the disk works.
bool readFile(const char* dosPath, std::vector<uint8_t>& bytes) {
    const int handle = dos::open(dosPath, dos::OpenMode::Read);
    if (handle < 0) return false;
    const int64_t length = dos::seek(handle, 0, dos::Origin::End);
    bool read = length >= 0 && static_cast<uint64_t>(length) <= MAX_DRIVER_FILE &&
                dos::seek(handle, 0, dos::Origin::Begin) == 0;
    if (read) {
        bytes.resize(static_cast<size_t>(length));
        read = dos::read(handle, bytes.data(), static_cast<uint32_t>(length)) == length;
    }
    dos::close(handle);
    return read;
}

}  // namespace

bool parseDriverFile(const uint8_t* bytes, size_t size, DriverFileLayout& layout) {
    layout = DriverFileLayout{};
    // Only the first letter of each tag counts, as with every chunk.
    if (size < CHUNK_HEADER_SIZE || bytes[0] != 'Q') return false;
    size_t pos = CHUNK_HEADER_SIZE;
    uint32_t value = 0;
    if (!findChunk(bytes, size, pos, 'C', value, layout)) return false;
    layout.imageOffset = pos;
    layout.imageLength = value;
    pos += value;
    if (!findChunk(bytes, size, pos, 'R', value, layout)) return false;
    layout.tableOffset = pos;
    // The entry count is 16 bits wide.
    layout.tableCount = static_cast<uint16_t>(value / 4);

    if (layout.imageLength < sizeof(DriverHeader)) return false;
    for (uint32_t i = 0; i < layout.tableCount; ++i) {
        const uint32_t entry = readU32(bytes + layout.tableOffset + i * 4);
        if (entry > layout.imageLength - 4) return false;
    }
    const uint64_t pages = roundToPages(layout.imageLength);
    return layout.hasProtection && layout.codeLength != 0 &&
           layout.codeStart % DRIVER_PAGE_SIZE == 0 && layout.codeLength % DRIVER_PAGE_SIZE == 0 &&
           static_cast<uint64_t>(layout.codeStart) + layout.codeLength <= pages;
}

bool driverChecksumMatches(const uint8_t* bytes, size_t size) {
    if (size < DRIVER_CHECKED_FROM) return false;
    const uint8_t* chunk = bytes + DRIVER_CHECKSUM_AT;
    return std::memcmp(chunk, DRIVER_CHECKSUM_TAG, 4) == 0 && readU32(chunk + 4) == 4 &&
           readU32(chunk + 8) ==
               driverFileChecksum(bytes + DRIVER_CHECKED_FROM, size - DRIVER_CHECKED_FROM);
}

void relocateImage(uint8_t* image, const uint8_t* table, uint32_t count, uint32_t base) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* field = image + readU32(table + i * 4);
        writeU32(field, readU32(field) + base);
    }
}

bool entryInCode(const DriverFileLayout& layout, uint32_t entry, uint32_t base) {
    const uint32_t offset = entry - base;
    return offset >= layout.codeStart && offset - layout.codeStart < layout.codeLength;
}

DriverCall loadDriver(const char* fileName, uint16_t port, uint8_t irq, uint8_t dma) {
    std::vector<uint8_t> file;
    DriverFileLayout layout;
    if (!readFile(fileName, file) || !parseDriverFile(file.data(), file.size(), layout) ||
        !driverChecksumMatches(file.data(), file.size())) {
        refuse();
        return nullptr;
    }
    const uint32_t mapped = roundToPages(layout.imageLength);
    auto* bytes = static_cast<uint8_t*>(heapAllocatePages(mapped));
    // The image's 32-bit fields have to hold its real addresses.
    if (bytes == nullptr || address32(bytes) == 0) {
        heapFree(bytes);
        const std::string why = memoryFailure();
        std::printf("Not enough memory for the sound driver%s%s.\n", why.empty() ? "" : ": ",
                    why.c_str());
        std::fflush(stdout);
        return nullptr;
    }
    std::memcpy(bytes, file.data() + layout.imageOffset, layout.imageLength);
    std::memset(bytes + layout.imageLength, 0, mapped - layout.imageLength);

    DriverRegs regs{SVC_SET_DATA_SELECTOR, 0, 0, programDataSelector()};
    driverServices(&regs);

    DriverHeader header;
    std::memcpy(&header, bytes, sizeof header);
    const FarAddress services = farAddressOf(&driverServices);
    header.dataSelector = programDataSelector();
    header.servicesOffset = services.offset;
    header.servicesSelector = services.selector;
    header.port = port;
    header.irq = irq;
    header.dma = dma;
    std::memcpy(bytes, &header, sizeof header);

    const uint32_t base = address32(bytes);
    relocateImage(bytes, file.data() + layout.tableOffset, layout.tableCount, base);
    const uint32_t entry = readU32(bytes);
    // An entry the relocation did not turn into an address inside the code would be a jump into
    // nowhere. The code pages become read+execute, all others stay read+write: never both.
    if (!entryInCode(layout, entry, base) ||
        !heapProtect(bytes + layout.codeStart, layout.codeLength, PageAccess::ReadExecute)) {
        heapFree(bytes);
        refuse();
        return nullptr;
    }
    return driverCallAt(FarAddress{entry, 0});
}

}  // namespace tb
