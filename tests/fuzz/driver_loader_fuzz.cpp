// Whatever the bytes, the checks either refuse the file or give parts that lie inside it, and
// relocating the image then stays inside the image.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/driver_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tb::DriverFileLayout layout;
    if (!tb::parseDriverFile(data, size, layout)) return 0;
    if (layout.imageOffset + layout.imageLength > size ||
        layout.tableOffset + static_cast<size_t>(layout.tableCount) * 4 > size ||
        layout.imageLength < sizeof(tb::DriverHeader) ||
        layout.codeStart + static_cast<uint64_t>(layout.codeLength) >
            (static_cast<uint64_t>(layout.imageLength) + tb::DRIVER_PAGE_SIZE - 1) /
                tb::DRIVER_PAGE_SIZE * tb::DRIVER_PAGE_SIZE)
        std::abort();
    // Exactly as long as the image, so that a write past it shows under AddressSanitizer.
    std::vector<uint8_t> image(data + layout.imageOffset,
                               data + layout.imageOffset + layout.imageLength);
    const uint32_t base = 0x00400000;
    tb::relocateImage(image.data(), data + layout.tableOffset, layout.tableCount, base);
    uint32_t entry = 0;
    std::memcpy(&entry, image.data(), 4);
    (void)tb::entryInCode(layout, entry, base);
    return 0;
}
