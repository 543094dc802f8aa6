/*
 * Gives memory the behaviour of a file: reads stop at the end, writes grow the buffer.
 */
#include "song/byte_io.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tb {

uint32_t MemoryInput::readAt(uint64_t position, void* buffer, uint32_t size) {
    if (position >= bytes_.size()) return 0;
    const uint64_t available = bytes_.size() - position;
    // At position 8 of 10 bytes, a request for 4 gives 2.
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(size, available));
    std::memcpy(buffer, bytes_.data() + position, count);
    return count;
}

bool MemoryOutput::write(const void* data, uint32_t size) {
    const size_t end = static_cast<size_t>(position_) + size;
    if (end > std::numeric_limits<uint32_t>::max()) return false;
    if (end > bytes_.size()) bytes_.resize(end);
    if (size != 0) std::memcpy(bytes_.data() + position_, data, size);
    position_ = static_cast<uint32_t>(end);
    return true;
}

bool MemoryOutput::seek(uint32_t position) {
    // A position past the end is accepted; the next write fills the gap with zeros.
    position_ = position;
    return true;
}

}  // namespace tb
