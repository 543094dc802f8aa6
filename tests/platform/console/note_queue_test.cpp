/*
 * Exercises the queue that carries played notes from other threads to the program, both on its own
 * and inside a console. Producers push and retry when refused, and the program pops or reads
 * through the console, which also checks how old a note is.
 */
#include "platform/console/note_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/frontend.h"

namespace tb {
namespace {

// The counter is atomic because several pushing threads may raise it at the same time.
struct CountingFrontend : Frontend {
    std::atomic<int> wakes{0};
    void pump(Console&, bool) override {}
    void wake() override { ++wakes; }
};

// Several MIDI threads at once: every note comes out once, each thread's in its own order, and
// every push wakes the frontend.
TEST(NoteQueue, NotesFromSeveralThreadsComeOutOnceEachInTheirOrder) {
    Console console;
    CountingFrontend frontend;
    console.setFrontend(&frontend);
    constexpr int THREADS = 4, EACH = 1000;
    std::vector<std::thread> producers;
    for (int t = 0; t < THREADS; ++t)
        producers.emplace_back([&, t] {
            // The note number names the thread and the velocity counts its notes modulo 128, so
            // note 300 of a thread has velocity 44. A full queue refuses a push; without the retry
            // the reading loop below would wait forever for the lost note.
            for (int i = 0; i < EACH; ++i) {
                const NoteOn note{static_cast<uint8_t>(t), static_cast<uint8_t>(i % 128),
                                  std::chrono::steady_clock::now()};
                while (!console.notes().push(note)) std::this_thread::yield();
            }
        });
    int next[THREADS] = {};
    for (int taken = 0; taken < THREADS * EACH;) {
        NoteOn note;
        if (!console.notes().pop(note)) continue;
        // Must hold before the note number is used as an index into next.
        ASSERT_LT(note.note, THREADS);
        ASSERT_EQ(note.velocity, next[note.note] % 128) << "thread " << int(note.note);
        ++next[note.note];
        ++taken;
    }
    for (std::thread& producer : producers) producer.join();
    EXPECT_TRUE(console.notes().empty());
    // More wakes than the 4000 notes are allowed, fewer are not.
    EXPECT_GE(frontend.wakes.load(), THREADS * EACH);
    // The frontend is destroyed before the console, so the console must let go of it first.
    console.setFrontend(nullptr);
}

TEST(NoteQueue, AFullQueueDropsTheNewNoteAndKeepsTheOldOnes) {
    NoteQueue queue;
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < NoteQueue::CAPACITY; ++i)
        ASSERT_TRUE(queue.push({static_cast<uint8_t>(i % 128), 1, now}));
    EXPECT_FALSE(queue.push({99, 1, now}));
    NoteOn note;
    // Taking out the oldest note frees one place, and the next push succeeds.
    ASSERT_TRUE(queue.pop(note));
    EXPECT_EQ(note.note, 0);
    EXPECT_TRUE(queue.push({99, 1, now}));
}

// Notes played while the program looked elsewhere (a dialog) are not played late.
TEST(NoteQueue, TheConsoleDropsNotesLeftUnreadTooLong) {
    Console console;
    const auto now = std::chrono::steady_clock::now();
    // One millisecond past the limit, so this note is skipped and the read below gives 62.
    console.notes().push({60, 100, now - Console::NOTE_STALE - std::chrono::milliseconds(1)});
    console.notes().push({62, 90, now});
    NoteOn note;
    ASSERT_TRUE(console.noteWaiting());
    ASSERT_TRUE(console.readNote(note));
    EXPECT_EQ(note.note, 62);
    EXPECT_EQ(note.velocity, 90);
    EXPECT_FALSE(console.noteWaiting());
    EXPECT_FALSE(console.readNote(note));
}

}  // namespace
}  // namespace tb
