/*
 * Keeps a snapshot of a Song that can be compared with the live one or turned into a song file
 * later. The fixed parts are copied at once, while each sample block gets a buffer that is filled
 * over repeated copySamples calls or shared with the previous image. Block addresses and the
 * allocation count taken with the snapshot show whether a slot still has the same block. Once
 * nothing is missing, tnbBytes works from the image's own memory.
 */
#include "song/song_image.h"

#include <algorithm>
#include <cstring>

#include "song/tnb_format.h"
#include "sound/voices.h"

namespace tb {

struct SongImage::SampleCopy {
    std::unique_ptr<uint8_t[]> bytes;  // the block's header, then its data
    size_t size = 0;
    // Bytes filled so far from the front; the copy is finished when this equals size.
    size_t copied = 0;
    SampleBlock* block() const { return reinterpret_cast<SampleBlock*>(bytes.get()); }
};

namespace {

// A slot as the Song holds it between saves: dataOffset is the writer's to fill in.
bool sameSlot(const SampleSlot& a, const SampleSlot& b) {
    SampleSlot x = a, y = b;
    x.dataOffset = y.dataOffset = 0;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

std::shared_ptr<SongImage> SongImage::take(const Song& song) {
    auto image = std::make_shared<SongImage>();
    image->song_ = std::make_unique<Song>();
    Song& copy = *image->song_;
    std::memcpy(copy.sequences, song.sequences, sizeof copy.sequences);
    copy.orderList = song.orderList;
    copy.header = song.header;
    std::memcpy(copy.sampleTable, song.sampleTable, sizeof copy.sampleTable);
    std::memcpy(copy.songFileName, song.songFileName, sizeof copy.songFileName);
    image->allocated_ = sampleBlocksAllocated();
    // The Song's own pointers must not stay in the copy, as those blocks can be freed while the
    // image lives on.
    for (int i = 0; i < SLOT_COUNT; ++i) copy.sampleBlocks[i] = nullptr;
    for (int i = 0; i < SONG_SLOT_COUNT; ++i) {
        const SampleBlock* block = song.sampleBlocks[i];
        image->blocks_[i] = block;
        if (block != nullptr) image->headers_[i] = *block;
    }
    return image;
}

std::shared_ptr<SongImage> SongImage::begin(const Song& song, const SongImage* previous) {
    std::shared_ptr<SongImage> image = take(song);
    for (int i = 0; i < SONG_SLOT_COUNT; ++i) {
        const SampleBlock* block = image->blocks_[i];
        if (block == nullptr) continue;
        // Only a finished copy is shared: a partial one would not be counted in missing_, and
        // complete() would be true too early.
        const bool held = previous != nullptr && previous->samples_[i] &&
                          previous->samples_[i]->copied == previous->samples_[i]->size &&
                          previous->blocks_[i] == block &&
                          !sampleBlockNewSince(block, previous->allocated_);
        if (held) {
            image->samples_[i] = previous->samples_[i];
        } else {
            auto sample = std::make_shared<SampleCopy>();
            sample->size = sizeof(SampleBlock) + block->length;
            sample->bytes = std::make_unique_for_overwrite<uint8_t[]>(sample->size);
            image->samples_[i] = std::move(sample);
            ++image->missing_;
        }
        // Points into the buffer, where even the block's header is unset until copySamples has
        // filled it.
        image->song_->sampleBlocks[i] = image->samples_[i]->block();
    }
    return image;
}

bool SongImage::copySamples(const Song& song, size_t budget) {
    // With a budget of 100 and samples of 60 and 80 bytes, the first call copies 60 and 40, the
    // next one the last 40.
    for (int i = 0; i < SONG_SLOT_COUNT && missing_ > 0 && budget > 0; ++i) {
        SampleCopy* sample = samples_[i].get();
        if (sample == nullptr || sample->copied == sample->size) continue;
        // Copied in slices across looks at the input: the block must still be the one it was.
        if (song.sampleBlocks[i] != blocks_[i] || sampleBlockNewSince(blocks_[i], allocated_))
            return false;
        const size_t n = std::min(budget, sample->size - sample->copied);
        std::memcpy(sample->bytes.get() + sample->copied,
                    reinterpret_cast<const uint8_t*>(blocks_[i]) + sample->copied, n);
        sample->copied += n;
        budget -= n;
        if (sample->copied == sample->size) --missing_;
    }
    return true;
}

bool SongImage::matches(const Song& song) const {
    const Song& copy = *song_;
    if (std::memcmp(copy.sequences, song.sequences, sizeof copy.sequences) != 0) return false;
    if (std::memcmp(&copy.orderList, &song.orderList, sizeof copy.orderList) != 0) return false;
    // The rest of the header is filled in by prepareTnbHeader at a save, so comparing it would
    // report a change after saving alone.
    if (copy.header.tempo != song.header.tempo) return false;
    if (std::memcmp(copy.songFileName, song.songFileName, sizeof copy.songFileName) != 0)
        return false;
    for (int i = 0; i < SONG_SLOT_COUNT; ++i) {
        if (!sameSlot(copy.sampleTable[i], song.sampleTable[i])) return false;
        const SampleBlock* block = song.sampleBlocks[i];
        if (block != blocks_[i]) return false;
        if (block == nullptr) continue;
        if (sampleBlockNewSince(block, allocated_)) return false;
        // The header of a block (its loop) could be set again in place.
        if (std::memcmp(&headers_[i], block, sizeof(SampleBlock)) != 0) return false;
    }
    return true;
}

std::vector<uint8_t> SongImage::tnbBytes() const {
    // Writing sets header offsets and each slot's dataOffset, so it works on a second Song and
    // leaves the image unchanged. The sample pointers still lead to the image's buffers.
    auto copy = std::make_unique<Song>(*song_);
    prepareTnbHeader(*copy);
    MemoryOutput output;
    if (!writeTnbSong(output, *copy)) return {};
    return output.bytes();
}

}  // namespace tb
