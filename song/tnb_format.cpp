#include "song/tnb_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tb {

SongHeader readTnbHeader(ByteInput& input) {
    SongHeader header;
    std::memset(&header, 0, sizeof header);
    input.readAt(0, &header, sizeof header);
    return header;
}

TnbHeaderCheck checkTnbHeader(const SongHeader& header) {
    if (std::memcmp(header.magic, TNB_MAGIC, sizeof TNB_MAGIC) != 0) return TnbHeaderCheck::NotTnb;
    if (header.version != TNB_VERSION) return TnbHeaderCheck::BadVersion;
    return TnbHeaderCheck::Ok;
}

void releaseSongBlocks(Song& target, const SampleBlockOps& ops) {
    for (int i = 0; i < SONG_SLOT_COUNT; ++i) {
        if (target.sampleBlocks[i] == nullptr) continue;
        ops.release(i, target.sampleBlocks[i]);
        target.sampleBlocks[i] = nullptr;
    }
}

namespace {

// Everything a load replaces; the header stays as accepted.
void clearForLoad(Song& target) {
    std::memset(target.sequences, 0, sizeof target.sequences);
    std::memset(&target.orderList, 0, sizeof target.orderList);
    target.orderList.entries[0] = ORDER_END;
    std::memset(target.sampleTable, 0, sizeof target.sampleTable);
    for (SampleBlock*& block : target.sampleBlocks) block = nullptr;
}

}  // namespace

TnbReadResult readTnbSong(ByteInput& input, const SongHeader& header, Song& target,
                          const SampleBlockOps& ops, TnbShortfall* shortfall) {
    target.header = header;
    releaseSongBlocks(target, ops);
    clearForLoad(target);
    TnbShortfall lost;
    const auto read = [&](uint64_t position, void* buffer, uint32_t size) {
        const bool whole = input.readAt(position, buffer, size) == size;
        if (!whole) lost.endedEarly = true;
        return whole;
    };

    read(header.orderListOffset, &target.orderList, sizeof target.orderList);
    // The sequencer walks the list up to its terminator; a file without one must not send it
    // past the last entry.
    if (std::find(std::begin(target.orderList.entries), std::end(target.orderList.entries),
                  ORDER_END) == std::end(target.orderList.entries))
        target.orderList.entries[ORDER_LIST_SIZE - 1] = ORDER_END;

    // lastSequence is a byte, so a file may claim up to 256 Sequences; only 128 exist.
    const uint32_t sequenceCount =
        std::min<uint32_t>(uint32_t{header.lastSequence} + 1, SEQUENCE_COUNT);
    read(header.sequencesOffset, target.sequences, sequenceCount * sizeof(Sequence));

    // Slot 128 is the preview slot; a file written by this program ends before it, so only
    // slots 0-127 count towards a file that ended early.
    lost.tableCut = !read(header.sampleTableOffset, target.sampleTable, TNB_SLOT_TABLE_SIZE);
    if (!lost.tableCut)
        input.readAt(uint64_t{header.sampleTableOffset} + TNB_SLOT_TABLE_SIZE,
                     &target.sampleTable[PREVIEW_SLOT], sizeof(SampleSlot));
    // Names are shown as terminated texts; a crafted name must not run into the next fields.
    for (SampleSlot& slot : target.sampleTable) slot.name[sizeof slot.name - 1] = 0;

    for (int i = 0; i < SONG_SLOT_COUNT; ++i) {
        const SampleSlot& slot = target.sampleTable[i];
        if (!slotInUse(slot)) continue;
        SampleBlock* block =
            slot.length <= std::numeric_limits<uint32_t>::max() - sizeof(SampleBlock)
                ? ops.allocate(slot.length)
                : nullptr;
        if (block == nullptr) {
            releaseSongBlocks(target, ops);
            clearForLoad(target);
            // The step length of the sequencer is set from the tempo only on success; the
            // empty song must play at the tempo it shows.
            target.header.tempo = DEFAULT_TEMPO;
            return TnbReadResult::OutOfMemory;
        }
        std::memset(block, 0, sizeof(SampleBlock));
        // What the file does not hold plays as silence, never as old heap contents.
        std::memset(block->data(), SAMPLE_SILENCE, slot.length);
        if (!read(uint64_t{header.sampleDataOffset} + slot.dataOffset, block->data(), slot.length))
            ++lost.samplesCut;
        block->length = slot.length;
        if (slot.loopStart == -1) {
            block->loopStart = 0;
            block->loops = 0;
        } else {
            block->loopStart = static_cast<uint32_t>(slot.loopStart);
            block->loops = 1;
        }
        block->reserved = 0;
        target.sampleBlocks[i] = block;
        ops.attach(i, block);
    }
    if (shortfall != nullptr) *shortfall = lost;
    return TnbReadResult::Ok;
}

void prepareTnbHeader(Song& saved) {
    std::memcpy(saved.header.magic, TNB_MAGIC, sizeof TNB_MAGIC);
    saved.header.version = TNB_VERSION;
    saved.header.orderListOffset = 0;
    saved.header.sequencesOffset = 0;
    saved.header.sampleTableOffset = 0;
    saved.header.sampleDataOffset = 0;
    saved.header.lastSequence = findLastSequence(saved);
}

namespace {

// Counts the file position as the writer goes; a song whose samples would pass the 32-bit
// offsets of the format cannot be written.
class PositionedOutput {
  public:
    explicit PositionedOutput(ByteOutput& output) : output_(output) {}

    bool write(const void* data, uint64_t size) {
        if (position_ + size > std::numeric_limits<uint32_t>::max()) return false;
        if (!output_.write(data, static_cast<uint32_t>(size))) return false;
        position_ += size;
        return true;
    }
    uint32_t position() const { return static_cast<uint32_t>(position_); }

  private:
    ByteOutput& output_;
    uint64_t position_ = 0;
};

}  // namespace

bool writeTnbSong(ByteOutput& output, Song& saved) {
    PositionedOutput out(output);
    SongHeader& header = saved.header;
    if (!out.write(&header, sizeof header)) return false;

    header.orderListOffset = out.position();
    if (!out.write(&saved.orderList, sizeof saved.orderList)) return false;

    header.sequencesOffset = out.position();
    if (!out.write(saved.sequences, (uint64_t{header.lastSequence} + 1) * sizeof(Sequence)))
        return false;

    header.sampleDataOffset = out.position();
    for (int i = 0; i < SONG_SLOT_COUNT; ++i) {
        SampleSlot& slot = saved.sampleTable[i];
        if (!slotInUse(slot)) continue;
        slot.dataOffset = out.position() - header.sampleDataOffset;
        const SampleBlock* block = saved.sampleBlocks[i];
        if (block != nullptr) {
            if (!out.write(block->data(), block->length)) return false;
        } else {
            // An in-use slot always has a block; should one be missing, its length in silence
            // keeps the file readable.
            uint8_t chunk[4096];
            std::memset(chunk, SAMPLE_SILENCE, sizeof chunk);
            for (uint32_t left = slot.length; left > 0;) {
                const uint32_t n = std::min<uint32_t>(left, sizeof chunk);
                if (!out.write(chunk, n)) return false;
                left -= n;
            }
        }
    }

    header.sampleTableOffset = out.position();
    if (!out.write(saved.sampleTable, TNB_SLOT_TABLE_SIZE)) return false;

    return output.seek(0) && output.write(&header, sizeof header);
}

}  // namespace tb
