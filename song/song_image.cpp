#include "song/song_image.h"

#include <cstring>

#include "song/tnb_format.h"
#include "sound/voices.h"

namespace tb {

struct SongImage::SampleCopy {
    const SampleBlock* source = nullptr;
    std::unique_ptr<uint8_t[]> bytes;  // the block's header, then its data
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

std::shared_ptr<const SongImage> SongImage::take(const Song& song, const SongImage* previous,
                                                 bool samples) {
    auto image = std::make_shared<SongImage>();
    image->song_ = std::make_unique<Song>();
    Song& copy = *image->song_;
    std::memcpy(copy.sequences, song.sequences, sizeof copy.sequences);
    copy.orderList = song.orderList;
    copy.header = song.header;
    std::memcpy(copy.sampleTable, song.sampleTable, sizeof copy.sampleTable);
    std::memcpy(copy.songFileName, song.songFileName, sizeof copy.songFileName);
    image->allocated_ = sampleBlocksAllocated();
    for (int i = 0; i < SONG_SLOT_COUNT; ++i) {
        copy.sampleBlocks[i] = nullptr;
        const SampleBlock* block = song.sampleBlocks[i];
        image->blocks_[i] = block;
        if (block != nullptr) image->headers_[i] = *block;
        if (!samples || block == nullptr) continue;
        if (previous != nullptr && previous->samples_[i] && previous->blocks_[i] == block &&
            !sampleBlockNewSince(block, previous->allocated_)) {
            image->samples_[i] = previous->samples_[i];
        } else {
            auto sample = std::make_shared<SampleCopy>();
            const size_t size = sizeof(SampleBlock) + block->length;
            sample->source = block;
            sample->bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
            std::memcpy(sample->bytes.get(), block, size);
            image->samples_[i] = std::move(sample);
        }
        copy.sampleBlocks[i] = image->samples_[i]->block();
    }
    copy.sampleBlocks[PREVIEW_SLOT] = nullptr;
    return image;
}

bool SongImage::matches(const Song& song) const {
    const Song& copy = *song_;
    if (std::memcmp(copy.sequences, song.sequences, sizeof copy.sequences) != 0) return false;
    if (std::memcmp(&copy.orderList, &song.orderList, sizeof copy.orderList) != 0) return false;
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
    auto copy = std::make_unique<Song>(*song_);
    prepareTnbHeader(*copy);
    MemoryOutput output;
    if (!writeTnbSong(output, *copy)) return {};
    return output.bytes();
}

}  // namespace tb
