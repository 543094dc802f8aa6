// A folder of a test's own under the system's temporary folder, gone with all it holds when
// the test ends; and reading and writing whole host files in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tb::test {

class TempFolder {
  public:
    // Throws when the folder cannot be made: the test fails with the reason.
    TempFolder();
    // Leaves the folder if it was entered, then removes it, read-only entries too.
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }
    // Makes the folder the current directory until the object goes.
    void enter();

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

void writeFile(const std::filesystem::path& path, std::string_view content);
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::string readFile(const std::filesystem::path& path);
std::vector<uint8_t> readBytes(const std::filesystem::path& path);

}  // namespace tb::test
