// Loading "sb.drv": the chunk walk, the image in the 32-bit heap, the DriverHeader and the
// relocation. The checks of the file's bytes are apart from the file reading so that they can be
// driven on their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/abi.h"

namespace tb {

// Where the parts of a driver file lie, all checked to be inside the file and the image.
struct DriverFileLayout {
    size_t imageOffset = 0;  // file offset of the image ("CODE" body)
    uint32_t imageLength = 0;
    size_t tableOffset = 0;   // file offset of the relocation table ("RLOC" body)
    uint32_t tableCount = 0;  // its number of entries
    // From our own "PROT" chunk: the code part of the image, page multiples; the rest is data.
    bool hasProtection = false;
    uint32_t codeStart = 0;
    uint32_t codeLength = 0;
};

// The image's page size, to which the loader rounds its parts.
constexpr uint32_t DRIVER_PAGE_SIZE = 4096;

// Checks a whole driver file. False for a file to refuse: the wrong magic, a chunk that runs past
// the end, no image or relocation chunk, an image too short for its header, a relocation entry
// without room for its 4 bytes inside the image, or protection that does not fit the image.
bool parseDriverFile(const uint8_t* bytes, size_t size, DriverFileLayout& layout);

// Whether the file carries our checksum chunk and its bytes still match it (see
// driver/file_checksum.h): damaged code cannot be told from its structure.
bool driverChecksumMatches(const uint8_t* bytes, size_t size);

// Adds base to the uint32 at each image offset of the table (as checked by parseDriverFile).
void relocateImage(uint8_t* image, const uint8_t* table, uint32_t count, uint32_t base);

// Whether a relocated entry point lies in the image's code, for an image at base.
bool entryInCode(const DriverFileLayout& layout, uint32_t entry, uint32_t base);

// Loads and relocates the driver file at a DOS path and gives it the card settings and the services
// routine; the relocated entry point, or null (after "Not a Corvane Driver." on standard output)
// for a file that parseDriverFile or driverChecksumMatches refuses. The image lives until the
// program ends.
DriverCall loadDriver(const char* dosPath, uint16_t port, uint8_t irq, uint8_t dma);

}  // namespace tb
