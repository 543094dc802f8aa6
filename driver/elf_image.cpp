/*
 * Turns the bytes of a linked ELF file into a DriverElf in two passes over the section headers.
 * The first pass refuses sections an image cannot hold and picks the three layout symbols out of
 * the symbol tables; the second collects relocations and judges each by those bounds, so the
 * passes cannot be swapped. File contents are reached through readAt and nameAt, which check
 * offsets against the file size.
 */
#include "driver/elf_image.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace tb::drv {

namespace {

constexpr uint32_t PAGE = 4096;

template <typename T>
bool readAt(const std::vector<uint8_t>& file, uint64_t offset, T& value) {
    // Subtracting after the first test keeps this from wrapping, as offset + sizeof(T) could for a
    // huge offset taken from a damaged header.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    // Copied rather than cast, since a file offset need not be aligned for T.
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return true;
}

std::string nameAt(const std::vector<uint8_t>& file, const Elf64_Shdr& strings, uint32_t offset) {
    std::string name;
    // Stops at the end of the file or of the string table, so a name without a terminator is cut
    // there and an offset outside gives an empty name.
    for (uint64_t p = strings.sh_offset + offset;
         p < file.size() && p < strings.sh_offset + strings.sh_size; ++p) {
        if (file[p] == 0) break;
        name.push_back(static_cast<char>(file[p]));
    }
    return name;
}

// Relocations the linker resolved relative to the instruction pointer: right at any load address.
bool pcRelative(uint32_t type) {
    switch (type) {
        case R_X86_64_NONE:
        case R_X86_64_PC8:
        case R_X86_64_PC16:
        case R_X86_64_PC32:
        case R_X86_64_PC64:
        case R_X86_64_PLT32:
        case R_X86_64_GOTPCREL:
        case R_X86_64_GOTPCRELX:
        case R_X86_64_REX_GOTPCRELX:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool readDriverElf(const std::vector<uint8_t>& file, DriverElf& elf, std::string& error) {
    // Clears what an earlier call left. After a false return elf may be partly filled.
    elf = DriverElf{};
    Elf64_Ehdr header;
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_machine != EM_X86_64 ||
        header.e_shentsize != sizeof(Elf64_Shdr)) {
        error = "not a 64-bit x86 ELF file";
        return false;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!readAt(file, header.e_shoff + i * sizeof(Elf64_Shdr), sections[i])) {
            error = "section table cut short";
            return false;
        }
    }
    if (header.e_shstrndx >= sections.size()) {
        error = "no section names";
        return false;
    }
    const Elf64_Shdr& names = sections[header.e_shstrndx];

    bool haveStart = false, haveEnd = false, haveImageEnd = false;
    for (const Elf64_Shdr& s : sections) {
        const std::string name = nameAt(file, names, s.sh_name);
        // A relocation section that is itself loaded is meant for a dynamic linker; those kept by
        // the link lack SHF_ALLOC and pass. The named sections are refused only when they have
        // contents, so an empty .got does no harm.
        if (s.sh_type == SHT_DYNAMIC || s.sh_type == SHT_DYNSYM ||
            ((s.sh_type == SHT_RELA || s.sh_type == SHT_REL) && (s.sh_flags & SHF_ALLOC)) ||
            (s.sh_size != 0 &&
             (name == ".got" || name == ".got.plt" || name == ".plt" || name == ".init_array" ||
              name == ".fini_array" || name == ".ctors" || name == ".dtors" || name == ".tdata" ||
              name == ".tbss" || name == ".interp"))) {
            error = "section " + name + " cannot be part of a driver image";
            return false;
        }
        if (s.sh_type != SHT_SYMTAB || s.sh_entsize != sizeof(Elf64_Sym) ||
            s.sh_link >= sections.size())
            continue;
        // For a symbol table, sh_link is the index of the section holding its names.
        const Elf64_Shdr& strings = sections[s.sh_link];
        for (uint64_t off = 0; off + sizeof(Elf64_Sym) <= s.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            if (!readAt(file, s.sh_offset + off, sym)) break;
            const std::string symbol = nameAt(file, strings, sym.st_name);
            const auto value = static_cast<uint32_t>(sym.st_value);
            if (symbol == "__code_start") elf.codeStart = value, haveStart = true;
            if (symbol == "__code_end") elf.codeEnd = value, haveEnd = true;
            if (symbol == "__image_end") elf.imageEnd = value, haveImageEnd = true;
        }
    }
    if (!haveStart || !haveEnd || !haveImageEnd) {
        error = "the layout symbols __code_start, __code_end and __image_end are missing";
        return false;
    }
    // Code must fill whole pages: 0x1000 to 0x3000 passes, while an end of 0x3010 or an empty
    // range is refused.
    if (elf.codeStart % PAGE != 0 || elf.codeEnd % PAGE != 0 || elf.codeEnd <= elf.codeStart ||
        elf.imageEnd < elf.codeEnd) {
        error = "code does not lie on pages of its own";
        return false;
    }

    for (const Elf64_Shdr& s : sections) {
        // Tested before the target is looked up, so REL is refused for debug sections too.
        if (s.sh_type == SHT_REL) {
            error = "REL relocations are not expected on x86-64";
            return false;
        }
        if (s.sh_type != SHT_RELA || s.sh_info >= sections.size()) continue;
        // For a relocation section, sh_info is the index of the section it patches.
        const Elf64_Shdr& target = sections[s.sh_info];
        const std::string targetName = nameAt(file, names, target.sh_name);
        // Relocations of sections that are not loaded (debug information) do not matter.
        if (!(target.sh_flags & SHF_ALLOC)) continue;
        for (uint64_t off = 0; off + sizeof(Elf64_Rela) <= s.sh_size; off += sizeof(Elf64_Rela)) {
            Elf64_Rela rela;
            if (!readAt(file, s.sh_offset + off, rela)) break;
            const uint32_t type = ELF64_R_TYPE(rela.r_info);
            if (pcRelative(type)) continue;
            // The loader adds a 32-bit address to a uint32; for a 64-bit field the low half takes
            // it, as the image lies below 4 GiB and the field's value is an image offset.
            if ((type == R_X86_64_32 || type == R_X86_64_64) && rela.r_offset + 4 <= elf.imageEnd &&
                !(rela.r_offset >= elf.codeStart && rela.r_offset < elf.codeEnd)) {
                // With code at 0x1000 to 0x3000 and the image end at 0x5000, a field at 0x4FFC is
                // taken because its four bytes end exactly at 0x5000; 0x4FFD runs past the end and
                // 0x1010 lies in code, so both are errors.
                elf.relocations.push_back(static_cast<uint32_t>(rela.r_offset));
                continue;
            }
            error = "relocation of type " + std::to_string(type) + " at offset " +
                    std::to_string(rela.r_offset) + " in " + targetName +
                    " cannot be applied by the loader (code is never written)";
            return false;
        }
    }
    // A repeated offset would have the load address added twice. unique drops only neighbours,
    // hence the sort first: 0x4008, 0x3010, 0x4008 becomes 0x3010, 0x4008.
    std::sort(elf.relocations.begin(), elf.relocations.end());
    elf.relocations.erase(std::unique(elf.relocations.begin(), elf.relocations.end()),
                          elf.relocations.end());
    return true;
}

}  // namespace tb::drv
