// A sample-block heap for tests of the reader: counts live blocks, records what is registered
// under each slot, and can be told to refuse from some block on.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "song/song.h"
#include "song/tnb_format.h"

namespace tb {

class BlockHeap {
  public:
    int failAfter = -1;  // blocks given before it refuses; -1 never refuses
    SampleBlock* attached[SLOT_COUNT] = {};
    std::vector<SampleBlock*> released;

    BlockHeap() { current() = this; }
    ~BlockHeap() {
        for (void* block : live_) std::free(block);
        current() = nullptr;
    }
    BlockHeap(const BlockHeap&) = delete;
    BlockHeap& operator=(const BlockHeap&) = delete;

    SampleBlockOps ops() const { return {&allocate, &attach, &release}; }
    size_t liveBlocks() const { return live_.size(); }
    int attachedCount() const {
        int n = 0;
        for (SampleBlock* block : attached) n += block != nullptr;
        return n;
    }

    // Puts a sample into a slot as an import would: the slot, then a registered block.
    void fillSlot(Song& song, int slot, const std::vector<uint8_t>& pcm, int32_t loopStart) {
        SampleSlot& s = song.sampleTable[slot];
        std::memset(&s, 0, sizeof s);
        std::snprintf(s.name, sizeof s.name, "S%d.WAV", slot);
        s.length = static_cast<uint32_t>(pcm.size());
        s.loopStart = loopStart;
        s.rate = 8363;
        SampleBlock* block = allocate(s.length);
        block->length = s.length;
        block->loopStart = loopStart < 0 ? 0 : static_cast<uint32_t>(loopStart);
        block->loops = loopStart >= 0;
        if (!pcm.empty()) std::memcpy(block->data(), pcm.data(), pcm.size());
        song.sampleBlocks[slot] = block;
        attach(slot, block);
    }

  private:
    static BlockHeap*& current() {
        static BlockHeap* heap = nullptr;
        return heap;
    }
    static SampleBlock* allocate(uint32_t length) {
        BlockHeap& heap = *current();
        if (heap.failAfter == 0) return nullptr;
        if (heap.failAfter > 0) --heap.failAfter;
        // Marker bytes, so that anything the reader forgets to fill shows.
        void* block = std::malloc(size_t{length} + sizeof(SampleBlock));
        if (block == nullptr) return nullptr;
        std::memset(block, 0xEE, size_t{length} + sizeof(SampleBlock));
        heap.live_.insert(block);
        return static_cast<SampleBlock*>(block);
    }
    static void attach(int slot, SampleBlock* block) { current()->attached[slot] = block; }
    static void release(int slot, SampleBlock* block) {
        BlockHeap& heap = *current();
        heap.attached[slot] = nullptr;
        heap.released.push_back(block);
        heap.live_.erase(block);
        std::free(block);
    }

    std::set<void*> live_;
};

}  // namespace tb
