// The Song as it stood at one moment, kept apart from it: what the recovery copy is written
// from on another thread, and what tells whether the Song has changed since. Taking one copies
// the Sequences, the OrderList and the slot table (about 136 KB); the sample data is copied only
// for blocks not already held by the image it is taken after, as a block's data never changes
// (an edit makes a new block).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "song/song.h"

namespace tb {

class SongImage {
  public:
    // The Song now. With samples, each in-use block's data is copied, or shared with previous
    // where that holds the same block; without, only which blocks they are is kept (enough
    // for matches, not for tnbBytes).
    static std::shared_ptr<const SongImage> take(const Song& song, const SongImage* previous,
                                                 bool samples);

    // The Song holds exactly what it held when this was taken (the offsets a save fills in
    // aside).
    bool matches(const Song& song) const;

    // The song file of this image, as SAVE would write it; any thread may call it. Only for an
    // image taken with its samples.
    std::vector<uint8_t> tnbBytes() const;

  private:
    struct SampleCopy;
    std::unique_ptr<Song> song_;
    const SampleBlock* blocks_[SONG_SLOT_COUNT] = {};
    SampleBlock headers_[SONG_SLOT_COUNT] = {};
    std::shared_ptr<const SampleCopy> samples_[SONG_SLOT_COUNT];
    uint64_t allocated_ = 0;
};

}  // namespace tb
