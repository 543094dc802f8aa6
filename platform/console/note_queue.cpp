#include "platform/console/note_queue.h"

#include "platform/console/frontend.h"

namespace tb {

// A bounded queue for many producers and one consumer: each slot's sequence number says whose
// turn it is, so a producer claims a slot with one compare-and-swap and publishes it with one
// store, and the consumer reads only slots whose publication it has seen.
NoteQueue::NoteQueue() {
    for (size_t i = 0; i < CAPACITY; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
}

bool NoteQueue::push(const NoteOn& note) {
    size_t at = pushAt_.load(std::memory_order_relaxed);
    Slot* slot;
    for (;;) {
        slot = &slots_[at % CAPACITY];
        const size_t sequence = slot->sequence.load(std::memory_order_acquire);
        const auto lag = static_cast<std::ptrdiff_t>(sequence - at);
        if (lag == 0) {
            if (pushAt_.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) break;
        } else if (lag < 0) {
            return false;  // full: the slot still holds a note CAPACITY pushes old
        } else {
            at = pushAt_.load(std::memory_order_relaxed);
        }
    }
    slot->note = note;
    slot->sequence.store(at + 1, std::memory_order_release);
    if (Frontend* frontend = waker_.load(std::memory_order_acquire)) frontend->wake();
    return true;
}

bool NoteQueue::empty() const {
    NoteOn note;
    return !peek(note);
}

bool NoteQueue::peek(NoteOn& note) const {
    const Slot& slot = slots_[popAt_ % CAPACITY];
    if (slot.sequence.load(std::memory_order_acquire) != popAt_ + 1) return false;
    note = slot.note;
    return true;
}

bool NoteQueue::pop(NoteOn& note) {
    Slot& slot = slots_[popAt_ % CAPACITY];
    if (slot.sequence.load(std::memory_order_acquire) != popAt_ + 1) return false;
    note = slot.note;
    slot.sequence.store(popAt_ + CAPACITY, std::memory_order_release);
    ++popAt_;
    return true;
}

}  // namespace tb
