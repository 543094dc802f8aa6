/*
 * Moves samples through a circular buffer whose two positions keep counting up; the mask turns
 * them into indices only for the copy. write and read each load their own counter relaxed and the
 * other side's with acquire, copy in up to two pieces, then publish their progress with release.
 */
#include "platform/card/audio_ring.h"

#include <algorithm>
#include <cstring>

namespace tb {

namespace {
size_t powerOfTwoAtLeast(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}
}  // namespace

AudioRing::AudioRing(size_t capacity)
    : buffer_(new int16_t[powerOfTwoAtLeast(std::max<size_t>(capacity, 2))]()),
      mask_(powerOfTwoAtLeast(std::max<size_t>(capacity, 2)) - 1) {}

size_t AudioRing::write(const int16_t* samples, size_t count) {
    const size_t head = written_.load(std::memory_order_relaxed);
    const size_t tail = taken_.load(std::memory_order_acquire);
    const size_t n = std::min(count, capacity() - (head - tail));
    // With capacity 8, head 14 and tail 9, three samples fit: two go to slots 6 and 7, the third
    // to slot 0.
    const size_t at = head & mask_;
    const size_t first = std::min(n, capacity() - at);
    std::memcpy(&buffer_[at], samples, first * sizeof(int16_t));
    std::memcpy(&buffer_[0], samples + first, (n - first) * sizeof(int16_t));
    written_.store(head + n, std::memory_order_release);
    return n;
}

size_t AudioRing::read(int16_t* samples, size_t count) {
    const size_t tail = taken_.load(std::memory_order_relaxed);
    const size_t head = written_.load(std::memory_order_acquire);
    const size_t n = std::min(count, head - tail);
    const size_t at = tail & mask_;
    const size_t first = std::min(n, capacity() - at);
    std::memcpy(samples, &buffer_[at], first * sizeof(int16_t));
    std::memcpy(samples + first, &buffer_[0], (n - first) * sizeof(int16_t));
    // Stored after both copies, since an earlier store would let write reuse slots still being
    // read.
    taken_.store(tail + n, std::memory_order_release);
    return n;
}

size_t AudioRing::size() const {
    // Taken first: written only grows, so the difference never goes below zero.
    const size_t tail = taken_.load(std::memory_order_acquire);
    return written_.load(std::memory_order_acquire) - tail;
}

}  // namespace tb
