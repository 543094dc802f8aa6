/*
 * Moves bytes through an already open DOS handle, which is neither opened nor closed here.
 */
#include "song/dos_file.h"

#include <algorithm>

#include "platform/dos/dos.h"

namespace tb {

namespace {

// Big transfers go in pieces, so that no single DOS call is asked for more than it can count.
constexpr uint32_t TRANSFER_CHUNK = 1 << 20;

}  // namespace

uint32_t DosFileInput::readAt(uint64_t position, void* buffer, uint32_t size) {
    if (handle_ < 0) return 0;
    if (dos::seek(handle_, static_cast<int64_t>(position), dos::Origin::Begin) !=
        static_cast<int64_t>(position))
        return 0;
    uint32_t done = 0;
    while (done < size) {
        const int32_t n = dos::read(handle_, static_cast<uint8_t*>(buffer) + done,
                                    std::min(size - done, TRANSFER_CHUNK));
        // Bytes read before the end or an error still count; a merely short read goes round again
        // for the rest.
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

bool DosFileOutput::write(const void* data, uint32_t size) {
    for (uint32_t done = 0; done < size;) {
        // With 2.5 MB to write, the pieces are 1 MB, 1 MB and 0.5 MB. A failure leaves the earlier
        // pieces written.
        const uint32_t chunk = std::min(size - done, TRANSFER_CHUNK);
        if (dos::write(handle_, static_cast<const uint8_t*>(data) + done, chunk) !=
            static_cast<int32_t>(chunk))
            return false;
        done += chunk;
    }
    return true;
}

bool DosFileOutput::seek(uint32_t position) {
    return dos::seek(handle_, position, dos::Origin::Begin) == position;
}

}  // namespace tb
