// Builds driver files for the loader's tests: chunks of any tag and body, and a tiny image
// whose header is followed, one page in, by code.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "driver/file_checksum.h"
#include "tests/support/temp_folder.h"

namespace tb::test {

inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void chunk(std::vector<uint8_t>& out, const char* tag, uint32_t value,
                  const std::vector<uint8_t>& body = {}) {
    out.insert(out.end(), tag, tag + 4);
    putU32(out, value);
    out.insert(out.end(), body.begin(), body.end());
}

inline void chunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body) {
    chunk(out, tag, static_cast<uint32_t>(body.size()), body);
}

inline std::vector<uint8_t> u32s(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values) putU32(out, v);
    return out;
}

constexpr uint32_t PAGE = 4096;
constexpr uint32_t CODE_AT = PAGE;
// Image offset of a pointer the relocation must turn into an address (points at offset 0x40).
constexpr uint32_t DATA_POINTER_AT = 0x20;

// Two pages: the DriverHeader and data, then code. On x86-64 the code is
//   mov dword [rdi + 4], 0x1234 ; ret
// so a call through the entry sets EBX of the register block to 0x1234.
inline std::vector<uint8_t> tinyImage() {
    std::vector<uint8_t> image(2 * PAGE, 0);
    const uint32_t entry = CODE_AT;
    std::memcpy(&image[0], &entry, 4);
    const uint32_t pointer = 0x40;
    std::memcpy(&image[DATA_POINTER_AT], &pointer, 4);
    const uint8_t code[] = {0xC7, 0x47, 0x04, 0x34, 0x12, 0x00, 0x00, 0xC3};
    std::memcpy(&image[CODE_AT], code, sizeof code);
    return image;
}

inline std::vector<uint8_t> protChunkBody(uint32_t start = CODE_AT, uint32_t length = PAGE) {
    return u32s({start, length});
}

// A good file: magic, other chunks, PROT, CODE, other chunks, RLOC.
inline std::vector<uint8_t> goodDriverFile() {
    std::vector<uint8_t> f;
    chunk(f, "QDRV", 0xDEADBEEF);  // its value is ignored: no body follows
    chunk(f, "NOTE", {'h', 'i', '!'});
    chunk(f, "PROT", protChunkBody());
    chunk(f, "XTRA", {1, 2, 3, 4, 5});
    chunk(f, "CODE", tinyImage());
    chunk(f, "CMNT", {'C', 'x'});  // a second "C" chunk after the image is only skipped
    chunk(f, "RLOC", u32s({0, DATA_POINTER_AT}));
    f.insert(f.end(), {'t', 'r', 'a', 'i', 'l'});  // anything after the table is ignored
    return f;
}

// The file with the checksum chunk the loader asks for, as the packer writes it; files shorter
// than a chunk header stay as they are.
inline std::vector<uint8_t> sealed(const std::vector<uint8_t>& file) {
    if (file.size() < DRIVER_CHECKSUM_AT) return file;
    std::vector<uint8_t> out(file.begin(), file.begin() + DRIVER_CHECKSUM_AT);
    const uint8_t* rest = file.data() + DRIVER_CHECKSUM_AT;
    chunk(out, "HASH", u32s({driverFileChecksum(rest, file.size() - DRIVER_CHECKSUM_AT)}));
    out.insert(out.end(), rest, file.data() + file.size());
    return out;
}

}  // namespace tb::test
