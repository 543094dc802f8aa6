// The song's history: every change a user makes, kept as the bytes it changed, so that it can be
// undone and redone. A change is recorded by a History::Change that lives across the mutation:
// built before it with the memory the change may touch, it takes the "after" itself when it
// ends, so no change can be half recorded. What did not change makes no step.
//
// The history holds what changed, never a copy of the song: the Cells of a paste, an OrderList
// before and after an insert, the fields and the bytes of a sample that was erased. It keeps as
// many steps as fit in its byte budget and drops the oldest ones beyond it.
//
// Restoring runs on the program thread while it holds the processor and does nothing that lets
// go of it (no DOS call, no wait for input, no port), so the sequencer, which runs only under
// the processor, sees a Cell, an OrderList or a sample either as it was or as it is restored,
// never half of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

#include "song/song.h"

namespace tb {

// Where a change was made, so that undo and redo can show it again: the page (its page code)
// and the page's cursor. Each page says what its fields mean for it.
struct EditPlace {
    int page = 0;
    int32_t sequence = 0;
    int32_t cursorColumn = 0;
    int32_t cursorRow = 0;
    int32_t windowTop = 0;
};

// count pieces of size bytes, each stride bytes after the one before: one Cell, a track's Cells
// over some Steps (4 bytes every 16), a whole Sequence, a byte of the header or a page's field.
struct Span {
    void* start;
    uint32_t size;
    uint32_t count = 1;
    uint32_t stride = 0;
};

// The Cells of track t at Steps step to step + count - 1 of a Sequence (cut at Step 63).
Span trackCells(Song& s, int sequence, int step, int track, int count);
Span wholeSequence(Song& s, int sequence);
template <class T>
Span field(T& value) {
    return {&value, sizeof value};
}

// What putting a sample back needs of the sound engine: a block, its registration, the
// driver's notice. A block leaves the table (detach, notify) before it is freed.
struct SampleEngine {
    SampleBlock* (*allocate)(uint32_t length);
    void (*attach)(int slot, SampleBlock* block);
    void (*detach)(int slot);
    void (*notify)();
    void (*release)(SampleBlock* block);
};

class History {
  public:
    static constexpr size_t DEFAULT_BUDGET = size_t{64} << 20;

    explicit History(Song& song, size_t budget = DEFAULT_BUDGET);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    struct Step;

    // One change in the making; becomes a step when it ends. Moving it hands the change on.
    class Change {
      public:
        Change(Change&& other) noexcept;
        Change& operator=(Change&&) = delete;
        ~Change();

      private:
        friend class History;
        Change(History& history, std::unique_ptr<Step> step);
        History* history_;
        std::unique_ptr<Step> step_;
    };

    // A change of the bytes of spans; what is the word undo and redo name it by ("note").
    [[nodiscard]] Change change(const char* what, const EditPlace& place,
                                std::initializer_list<Span> spans);
    // A change of slot 0-127 of the song that may replace its block (load, erase, downsample): its
    // fields and its PCM are kept before and after. The block that leaves the slot is the
    // caller's to free, as without a history.
    [[nodiscard]] Change sampleChange(const char* what, const EditPlace& place, int slot);

    enum class Outcome { Done, Nothing, OutOfMemory };
    struct Result {
        Outcome outcome = Outcome::Nothing;
        const char* what = nullptr;
        EditPlace place;
    };
    // The newest step put back as it was before, or the last undone one done again. A sample
    // that cannot get its block back leaves the song and the history as they were.
    Result undo(const SampleEngine& engine);
    Result redo(const SampleEngine& engine);

    // A new song, loaded or emptied: nothing before it can be undone.
    void clear();

    bool canUndo() const { return applied_ > 0; }
    bool canRedo() const { return applied_ < steps_.size(); }
    size_t undoSteps() const { return applied_; }
    size_t redoSteps() const { return steps_.size() - applied_; }
    // What the steps take, in bytes, as counted against the budget.
    size_t bytes() const { return bytes_; }
    size_t budget() const { return budget_; }

  private:
    void commit(std::unique_ptr<Step> step);
    bool apply(Step& step, bool after, const SampleEngine& engine);
    void dropFrom(size_t first);

    Song& song_;
    size_t budget_;
    size_t bytes_ = 0;
    // Steps [0, applied_) are in the song and can be undone; the rest were undone and can be
    // redone until a new change drops them.
    std::deque<std::unique_ptr<Step>> steps_;
    size_t applied_ = 0;
};

// The program's one history, of the program's one Song.
extern History songHistory;

}  // namespace tb
