// The byte streams the file readers and the song writer work on: the TNB reader and writer, the
// WAV and AIFF readers. A reader never knows whether its bytes come from a DOS file or from
// memory (the render tool, the fuzz targets, the tests).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tb {

// Where a reader takes its bytes from. A read returns how many bytes it gave (fewer at the end
// of the file or on an error, never more than asked); positions are 64-bit so that offsets added
// up from a crafted header cannot wrap round to the start of the file.
class ByteInput {
  public:
    virtual uint32_t readAt(uint64_t position, void* buffer, uint32_t size) = 0;

  protected:
    ~ByteInput() = default;
};

// Where a writer puts its bytes: sequential writes, and a seek back to rewrite a header.
// Both report false on any failure, a short write included.
class ByteOutput {
  public:
    virtual bool write(const void* data, uint32_t size) = 0;
    virtual bool seek(uint32_t position) = 0;

  protected:
    ~ByteOutput() = default;
};

// A file already in memory.
class MemoryInput final : public ByteInput {
  public:
    explicit MemoryInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint32_t readAt(uint64_t position, void* buffer, uint32_t size) override;

  private:
    std::span<const uint8_t> bytes_;
};

// A file built in memory.
class MemoryOutput final : public ByteOutput {
  public:
    bool write(const void* data, uint32_t size) override;
    bool seek(uint32_t position) override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    uint32_t position_ = 0;
};

}  // namespace tb
