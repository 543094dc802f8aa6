// The Song as it stood at one moment, kept apart from it: what the recovery copy is written
// from on another thread, and what tells whether the Song has changed since. Taking one copies
// the Sequences, the OrderList and the slot table (about 136 KB) at once. The sample data is
// copied only for blocks that the image it follows does not hold already, as a block's data
// never changes (an edit makes a new block), and in slices over as many looks at the input as
// it takes, so that even a song of many megabytes never holds the program up for long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "song/song.h"

namespace tb {

class SongImage {
  public:
    // The Song now, without its sample data (enough for matches).
    static std::shared_ptr<SongImage> take(const Song& song);
    // The Song now; the data of the blocks that previous holds is shared with it, the rest is
    // still to be copied with copySamples.
    static std::shared_ptr<SongImage> begin(const Song& song, const SongImage* previous);

    // Copies up to budget bytes of the sample data still missing, from the Song's blocks.
    // False when the Song no longer has a block the image began with: the image is of no use
    // then. Takes any budget at all to the end.
    bool copySamples(const Song& song, size_t budget);
    bool complete() const { return missing_ == 0; }

    // The Song holds exactly what it held when this was taken (the offsets a save fills in
    // aside).
    bool matches(const Song& song) const;

    // The song file of this image, as SAVE would write it; any thread may call it. Only for a
    // complete image that began with begin.
    std::vector<uint8_t> tnbBytes() const;

  private:
    struct SampleCopy;
    std::unique_ptr<Song> song_;
    const SampleBlock* blocks_[SONG_SLOT_COUNT] = {};
    SampleBlock headers_[SONG_SLOT_COUNT] = {};
    std::shared_ptr<SampleCopy> samples_[SONG_SLOT_COUNT];
    uint64_t allocated_ = 0;
    int missing_ = 0;  // slots whose data is not all copied yet
};

}  // namespace tb
