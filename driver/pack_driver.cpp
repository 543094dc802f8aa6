// Packs the linked driver into sb.drv:
//   pack_driver <driver.elf> <driver.bin> <sb.drv>
// driver.elf is the link (with --emit-relocs), driver.bin its objcopy -O binary image. The file
// layout is described in driver/README.md.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/elf_image.h"
#include "driver/file_checksum.h"

namespace {

bool readFile(const char* name, std::vector<uint8_t>& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void chunk(std::vector<uint8_t>& out, const char* tag, uint32_t value) {
    out.insert(out.end(), tag, tag + 4);
    put32(out, value);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "pack_driver: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: pack_driver <driver.elf> <driver.bin> <sb.drv>");
    std::vector<uint8_t> elfFile, image;
    if (!readFile(argv[1], elfFile)) return fail(std::string("cannot read ") + argv[1]);
    if (!readFile(argv[2], image)) return fail(std::string("cannot read ") + argv[2]);

    tb::drv::DriverElf elf;
    std::string error;
    if (!tb::drv::readDriverElf(elfFile, elf, error))
        return fail(argv[1] + std::string(": ") + error);
    if (image.size() > elf.codeEnd)
        return fail("the binary image runs past the code pages; .bss must come last");
    // objcopy stops where the last contents end; .bss and the rest of the code pages are zeros.
    image.resize(elf.imageEnd, 0);

    tb::DriverHeader header;
    if (image.size() < sizeof header) return fail("the image is shorter than its header");
    std::memcpy(&header, image.data(), sizeof header);
    if (header.entryPoint < elf.codeStart || header.entryPoint >= elf.codeEnd)
        return fail("the header's entry point does not lie in the code");
    if (elf.relocations.empty() || elf.relocations.front() != 0)
        return fail("the header's entry point is not relocated");

    std::vector<uint8_t> out;
    chunk(out, "QDRV", 0);
    chunk(out, "HASH", 4);
    put32(out, 0);  // filled in once the rest is there
    chunk(out, "PROT", 8);
    put32(out, elf.codeStart);
    put32(out, elf.codeEnd - elf.codeStart);
    chunk(out, "CODE", static_cast<uint32_t>(image.size()));
    out.insert(out.end(), image.begin(), image.end());
    chunk(out, "RLOC", static_cast<uint32_t>(elf.relocations.size() * 4));
    for (uint32_t offset : elf.relocations) put32(out, offset);
    const uint32_t checksum = tb::driverFileChecksum(out.data() + tb::DRIVER_CHECKED_FROM,
                                                     out.size() - tb::DRIVER_CHECKED_FROM);
    for (int i = 0; i < 4; ++i)
        out[tb::DRIVER_CHECKSUM_AT + 8 + i] = static_cast<uint8_t>(checksum >> (8 * i));

    const std::string temporary = std::string(argv[3]) + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()),
                   static_cast<std::streamsize>(out.size()));
        if (!file) return fail("cannot write " + temporary);
    }
    // Renamed into place so that a running program never finds half a driver.
    if (std::rename(temporary.c_str(), argv[3]) != 0)
        return fail(std::string("cannot write ") + argv[3]);
    return 0;
}
