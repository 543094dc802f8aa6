/*
 * Gives a test a scratch folder that lasts as long as its object, and reads and writes whole files
 * unaltered. The destructor steps back out of the folder, if enter() was called, before deleting
 * it. The byte versions of the file functions go through the text ones.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tb::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // mkdtemp fills in the six X's in place, so pattern then holds the real path.
    std::string pattern = (fs::temp_directory_path() / "tonebird-test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern + ": " +
                                 std::strerror(errno));
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!previous_.empty()) fs::current_path(previous_, ignored);
    // A test may have taken away write permission to check how it is refused.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // A subfolder gets its rights in the loop body, before the walk steps down into it.
    for (auto& entry : fs::recursive_directory_iterator(path_, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void TempFolder::enter() {
    // Kept from the first call only, so entering twice still leads back to where the test was
    // before.
    if (previous_.empty()) previous_ = fs::current_path();
    fs::current_path(path_);
}

void writeFile(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that cannot be opened gives an empty string, not an exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> readBytes(const fs::path& path) {
    const std::string text = readFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace tb::test
