// Reads the linked driver (an ELF file linked at address 0 with its relocations kept) for what
// the packer needs: where code and image end, and which 32-bit fields need the load address.
// Host code, used by the packer and by the tests that check the packed file against the link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tb::drv {

struct DriverElf {
    uint32_t codeStart = 0;  // page multiples
    uint32_t codeEnd = 0;
    uint32_t imageEnd = 0;  // the end of .bss
    // Image offsets of the uint32 fields to which the loader must add the image address, sorted.
    std::vector<uint32_t> relocations;
};

// False, with the reason in error, for a file that cannot become a driver image: not a 64-bit
// x86 ELF, missing layout symbols, anything the loader could not relocate (dynamic sections,
// a GOT, absolute relocations other than 32-bit or 64-bit ones), or code outside its pages.
bool readDriverElf(const std::vector<uint8_t>& file, DriverElf& elf, std::string& error);

}  // namespace tb::drv
