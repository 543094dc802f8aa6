// A lock-free ring of 16-bit samples between one producer (the card) and one consumer (the host
// audio callback). Neither side ever waits: a full ring drops what does not fit, an empty one
// gives fewer samples, and the callers count both.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tb {

class AudioRing {
  public:
    // Holds capacity samples, rounded up to a power of two.
    explicit AudioRing(size_t capacity);

    // Producer side: copies as many of count samples as fit; returns how many.
    size_t write(const int16_t* samples, size_t count);
    // Consumer side: takes up to count samples; returns how many.
    size_t read(int16_t* samples, size_t count);
    // Samples waiting; exact on either side for its own view.
    size_t size() const;
    size_t capacity() const { return mask_ + 1; }

  private:
    std::unique_ptr<int16_t[]> buffer_;
    size_t mask_;
    // Running counts; their difference is the fill. Each is written by one side only.
    alignas(64) std::atomic<size_t> written_{0};
    alignas(64) std::atomic<size_t> taken_{0};
};

}  // namespace tb
