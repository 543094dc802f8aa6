// Files opened through the DOS services as input of the file readers (songs, samples) and as
// output of the song writer.
#pragma once

#include <cstdint>

#include "song/tnb_format.h"

namespace tb {

class DosFileInput final : public ByteInput {
  public:
    // A handle of -1 (a file that did not open) reads nothing.
    explicit DosFileInput(int handle) : handle_(handle) {}

    uint32_t readAt(uint64_t position, void* buffer, uint32_t size) override;

  private:
    int handle_;
};

class DosFileOutput final : public ByteOutput {
  public:
    explicit DosFileOutput(int handle) : handle_(handle) {}

    bool write(const void* data, uint32_t size) override;
    bool seek(uint32_t position) override;

  private:
    int handle_;
};

}  // namespace tb
