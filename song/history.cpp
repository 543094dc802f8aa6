/*
 * Keeps undo and redo steps as raw copies of song memory before and after each edit. change or
 * sampleChange takes the old bytes and returns a Change; the caller edits the song while holding
 * it, and its destructor commits the new bytes. The steps lie in one list where applied_ splits
 * those that can be undone from those that can be redone. undo and redo copy one side back through
 * apply and move that split by one.
 */
#include "song/history.h"

#include <algorithm>
#include <cstring>

namespace tb {

History songHistory(song);

namespace {

// A span as it lies in a step's bytes.
struct Piece {
    // Points straight into the song, so that memory must stay in place as long as the step is
    // kept.
    uint8_t* start;
    uint32_t size;
    uint32_t count;
    uint32_t stride;
};

size_t pieceBytes(const Piece& p) {
    return size_t{p.size} * p.count;
}

void gather(const Piece& p, uint8_t* to) {
    // Packs items that lie stride bytes apart into one unbroken run; scatter does the reverse.
    for (uint32_t i = 0; i < p.count; ++i)
        std::memcpy(to + size_t{i} * p.size, p.start + size_t{i} * p.stride, p.size);
}

void scatter(const Piece& p, const uint8_t* from) {
    for (uint32_t i = 0; i < p.count; ++i)
        std::memcpy(p.start + size_t{i} * p.stride, from + size_t{i} * p.size, p.size);
}

// A slot as it was at one moment: its fields, and its block's header and PCM when it had one.
struct SampleVersion {
    SampleSlot slot;
    std::unique_ptr<uint8_t[]> block;
    size_t blockBytes = 0;

    void take(const Song& s, int number) {
        slot = s.sampleTable[number];
        const SampleBlock* b = s.sampleBlocks[number];
        block.reset();
        blockBytes = 0;
        // An empty slot is recorded as a null block with blockBytes 0, which the comparison and
        // apply rely on.
        if (b == nullptr) return;
        blockBytes = sizeof(SampleBlock) + size_t{b->length};
        block = std::make_unique_for_overwrite<uint8_t[]>(blockBytes);
        std::memcpy(block.get(), b, blockBytes);
    }

    bool operator==(const SampleVersion& other) const {
        return std::memcmp(&slot, &other.slot, sizeof slot) == 0 &&
               blockBytes == other.blockBytes &&
               (blockBytes == 0 || std::memcmp(block.get(), other.block.get(), blockBytes) == 0);
    }
};

}  // namespace

struct History::Step {
    // Only the pointer is kept, so the text must outlive the step, as a literal does.
    const char* what;
    EditPlace place;
    // The pieces, then the bytes of every piece before the change, then after it.
    std::unique_ptr<uint8_t[]> data;
    uint32_t pieceCount = 0;
    size_t spanBytes = 0;
    int slot = -1;                            // a sample step's slot, -1 for none
    std::unique_ptr<SampleVersion[]> sample;  // before and after

    const Piece* pieces() const { return reinterpret_cast<const Piece*>(data.get()); }
    uint8_t* bytes(bool after) {
        // With 2 pieces and 12 span bytes, the old bytes start after two Piece records and the new
        // ones 12 bytes further on.
        return data.get() + sizeof(Piece) * pieceCount + (after ? spanBytes : 0);
    }
    void takeSpans(bool after) {
        uint8_t* to = bytes(after);
        for (uint32_t i = 0; i < pieceCount; ++i) {
            gather(pieces()[i], to);
            to += pieceBytes(pieces()[i]);
        }
    }
    void putSpans(bool after) {
        const uint8_t* from = bytes(after);
        for (uint32_t i = 0; i < pieceCount; ++i) {
            scatter(pieces()[i], from);
            from += pieceBytes(pieces()[i]);
        }
    }
    // What the step costs against the budget: itself, its place in the list, its bytes.
    size_t cost() const {
        // bytes_ is raised and later lowered by this sum, so a step in the list must not change in
        // size.
        size_t n = sizeof(Step) + sizeof(void*) + sizeof(Piece) * pieceCount + 2 * spanBytes;
        if (sample) n += 2 * sizeof(SampleVersion) + sample[0].blockBytes + sample[1].blockBytes;
        return n;
    }
};

Span trackCells(Song& s, int sequence, int step, int track, int count) {
    // If 4 steps remain from step on, a count of 8 becomes 4. step must not exceed STEP_COUNT, or
    // the clamp's bounds would be reversed.
    const int n = std::clamp(count, 0, STEP_COUNT - step);
    // Step is the song's own type here, not History::Step; the stride leads to the same track's
    // cell in the next step.
    return {&cellAt(s, sequence, step, track), sizeof(Cell), static_cast<uint32_t>(n),
            sizeof(Step)};
}

Span wholeSequence(Song& s, int sequence) {
    return {&s.sequences[sequence], sizeof(Sequence)};
}

History::History(Song& song, size_t budget) : song_(song), budget_(budget) {}

History::~History() = default;

History::Change::Change(History& history, std::unique_ptr<Step> step)
    : history_(&history), step_(std::move(step)) {}

// Moving leaves the other step_ null, so a step is committed once, by its last holder.
History::Change::Change(Change&& other) noexcept
    : history_(other.history_), step_(std::move(other.step_)) {}

History::Change::~Change() {
    if (step_) history_->commit(std::move(step_));
}

History::Change History::change(const char* what, const EditPlace& place,
                                std::initializer_list<Span> spans) {
    auto step = std::make_unique<Step>();
    step->what = what;
    step->place = place;
    step->pieceCount = static_cast<uint32_t>(spans.size());
    for (const Span& span : spans) step->spanBytes += size_t{span.size} * span.count;
    step->data = std::make_unique_for_overwrite<uint8_t[]>(sizeof(Piece) * step->pieceCount +
                                                           2 * step->spanBytes);
    auto* piece = reinterpret_cast<Piece*>(step->data.get());
    // A stride of 0 stands for items lying side by side and is replaced by the item size.
    for (const Span& span : spans)
        *piece++ = {static_cast<uint8_t*>(span.start), span.size, span.count,
                    span.stride == 0 ? span.size : span.stride};
    step->takeSpans(false);
    return Change(*this, std::move(step));
}

History::Change History::sampleChange(const char* what, const EditPlace& place, int slot) {
    // Without spans there are no bytes to compare, so the two sample versions alone decide whether
    // anything changed.
    Change change = this->change(what, place, {});
    change.step_->slot = slot;
    change.step_->sample = std::make_unique<SampleVersion[]>(2);
    change.step_->sample[0].take(song_, slot);
    return change;
}

void History::commit(std::unique_ptr<Step> step) {
    step->takeSpans(true);
    bool changed = std::memcmp(step->bytes(false), step->bytes(true), step->spanBytes) != 0;
    if (step->sample) {
        step->sample[1].take(song_, step->slot);
        changed = changed || !(step->sample[0] == step->sample[1]);
    }
    // An edit that changed nothing is dropped here, before the steps waiting for redo are
    // discarded.
    if (!changed) return;
    // With 5 steps of which 3 are applied, the last 2 go and the new one becomes the fourth.
    dropFrom(applied_);
    bytes_ += step->cost();
    steps_.push_back(std::move(step));
    ++applied_;
    // Oldest first; a step larger than the whole budget goes too, for nothing older than it
    // could be undone past it.
    while (bytes_ > budget_ && !steps_.empty()) {
        // The cost is read before the step is destroyed. All steps are applied at this point, so
        // applied_ cannot fall below zero.
        bytes_ -= steps_.front()->cost();
        steps_.pop_front();
        --applied_;
    }
}

void History::dropFrom(size_t first) {
    for (size_t i = first; i < steps_.size(); ++i) bytes_ -= steps_[i]->cost();
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(first), steps_.end());
}

bool History::apply(Step& step, bool after, const SampleEngine& engine) {
    // The new block first: when there is none to be had, nothing has changed yet.
    SampleBlock* fresh = nullptr;
    const SampleVersion* version = step.sample ? &step.sample[after ? 1 : 0] : nullptr;
    if (version && version->block) {
        // blockBytes includes the header, while allocate is asked for the PCM length alone; the
        // copy below then fills in both.
        fresh = engine.allocate(static_cast<uint32_t>(version->blockBytes - sizeof(SampleBlock)));
        if (fresh == nullptr) return false;
        std::memcpy(fresh, version->block.get(), version->blockBytes);
    }
    step.putSpans(after);
    if (!version) return true;
    const int s = step.slot;
    if (SampleBlock* old = song_.sampleBlocks[s]) {
        // The engine has to let go of the old block before its memory is released.
        engine.detach(s);
        engine.notify();
        engine.release(old);
    }
    song_.sampleTable[s] = version->slot;
    // fresh is null when the version had no block, which leaves the slot empty.
    song_.sampleBlocks[s] = fresh;
    if (fresh) {
        engine.attach(s, fresh);
        engine.notify();
    }
    return true;
}

History::Result History::undo(const SampleEngine& engine) {
    if (applied_ == 0) return {};
    // With applied_ at 3, undo takes index 2 and redo would take index 3. On failure applied_
    // stays put, so the same step can be tried again.
    Step& step = *steps_[applied_ - 1];
    if (!apply(step, false, engine)) return {Outcome::OutOfMemory, step.what, step.place};
    --applied_;
    return {Outcome::Done, step.what, step.place};
}

History::Result History::redo(const SampleEngine& engine) {
    if (applied_ == steps_.size()) return {};
    Step& step = *steps_[applied_];
    if (!apply(step, true, engine)) return {Outcome::OutOfMemory, step.what, step.place};
    ++applied_;
    return {Outcome::Done, step.what, step.place};
}

void History::clear() {
    dropFrom(0);
    applied_ = 0;
}

}  // namespace tb
