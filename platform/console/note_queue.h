// Note-ons from a musical keyboard on their way to the program, beside the keyboard buffer: MIDI
// threads put them in, the program thread takes them out, and neither ever waits for the other.
// Each push wakes the frontend's wait for input, as a key does.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tb {

class Frontend;

struct NoteOn {
    uint8_t note = 0;      // MIDI note number, 60 being middle C
    uint8_t velocity = 0;  // 1-127
    std::chrono::steady_clock::time_point arrival;
};

class NoteQueue {
  public:
    static constexpr size_t CAPACITY = 256;

    NoteQueue();
    NoteQueue(const NoteQueue&) = delete;
    NoteQueue& operator=(const NoteQueue&) = delete;

    // Any thread, never blocking. False when the program has left CAPACITY notes unread: the
    // note is dropped rather than anyone kept waiting.
    bool push(const NoteOn& note);
    // The program thread only.
    bool empty() const;
    bool peek(NoteOn& note) const;
    bool pop(NoteOn& note);

    // The frontend whose wait for input a push ends; null for none. Set from the program thread.
    void setWaker(Frontend* frontend) { waker_.store(frontend, std::memory_order_release); }

  private:
    struct Slot {
        std::atomic<size_t> sequence{0};
        NoteOn note;
    };
    std::array<Slot, CAPACITY> slots_;
    std::atomic<size_t> pushAt_{0};
    size_t popAt_ = 0;
    std::atomic<Frontend*> waker_{nullptr};
};

}  // namespace tb
