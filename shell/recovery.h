// The recovery copy of the song: kept up to date in the state folder while the program runs,
// brought up to date before an end by a signal, offered back at the next start when a run
// ended without the user's own end and left changes that were never saved.
#pragma once

#include <chrono>
#include <memory>

#include "platform/session/recovery_store.h"
#include "song/song_image.h"

namespace tb {

class SongRecovery {
  public:
    using Clock = std::chrono::steady_clock;
    // How often the Song is compared with the copy, and the least time between two copies:
    // a change is on the disk within both and the time a copy takes to write.
    static constexpr auto CHECK_EVERY = std::chrono::seconds(1);
    static constexpr auto WRITE_EVERY = std::chrono::seconds(3);
    // Sample data copied for a new image at one look at the input: under a millisecond. The
    // looks come at least 10 times a second, so 30 MB of samples are copied within 3 s.
    static constexpr size_t COPY_SLICE = 1 << 20;

    // The Song as it is now counts as saved (the start-up song).
    explicit SongRecovery(RecoveryStore& store);

    // At start-up: asks whether to restore an unfinished copy of an earlier run, and loads it
    // if the user says yes. True when a copy was restored; its folder goes to folder.
    bool offerRestore(std::string& folder);

    // At every look at the input: compares the Song with the copy once a CHECK_EVERY and hands
    // the writer a new image when it has changed.
    void poll(Clock::time_point now = Clock::now());
    // Before an end by a signal: the copy as the Song is now, on the disk before this returns,
    // when the Song holds changes that were never saved.
    void writeBeforeEnd();
    // The user's own end.
    void endCleanly();

  private:
    RecoveryInfo infoNow(bool unsaved) const;
    void submit(std::shared_ptr<SongImage> image);
    bool unsaved();

    RecoveryStore& store_;
    std::shared_ptr<const SongImage> saved_;
    std::shared_ptr<const SongImage> written_;
    // The next image while its sample data is still being copied.
    std::shared_ptr<SongImage> next_;
    uint64_t filed_ = 0;
    bool copyUnsaved_ = false;
    Clock::time_point nextCheck_{};
    Clock::time_point nextWrite_{};
};

}  // namespace tb
