/*
 * Compares the live song with its last filed state and hands images of unsaved changes to the
 * recovery store. poll builds each image in slices in next_, and submit then keeps it as written_,
 * which later checks compare with and later images start from. writeBeforeEnd does the same work
 * in one go. copyUnsaved_ tells whether the info last handed over was marked unsaved.
 */
#include "shell/recovery.h"

#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/song_files.h"
#include "tui/dialogs.h"

namespace tb {

SongRecovery::SongRecovery(RecoveryStore& store)
    : store_(store), saved_(SongImage::take(song)), filed_(songFiledCount()) {}

RecoveryInfo SongRecovery::infoNow(bool unsaved) const {
    RecoveryInfo info;
    info.song = song.songFileName;
    info.folder = songFolder();
    info.unsaved = unsaved;
    return info;
}

bool SongRecovery::unsaved() {
    // A changed count means the song was filed since the last call, so its present content becomes
    // the state to compare with.
    if (songFiledCount() != filed_) {
        filed_ = songFiledCount();
        saved_ = SongImage::take(song);
    }
    return !saved_->matches(song);
}

bool SongRecovery::offerRestore(std::string& folder) {
    const std::optional<RecoveryCopy> copy = store_.unfinishedCopy();
    if (!copy) return false;
    const std::string name = "Recovery copy of " + copy->info.song;
    const std::string when = "of " + copy->written + " holds";
    const bool yes =
        askYesNo(name.c_str(), when.c_str(), "changes that were never saved.", "Restore it?") != 0;
    // Marked before the answer is looked at, so a refused or unreadable copy is marked too.
    store_.markOffered(*copy);
    if (!yes) return false;
    std::vector<uint8_t> bytes;
    if (!store_.readCopy(*copy, bytes) ||
        !loadRecoveredSong(bytes, copy->info.song.c_str(), copy->info.folder)) {
        showMessage(copy->info.song.c_str(), "", "The recovery copy could", "not be read!!!");
        return false;
    }
    folder = copy->info.folder;
    return true;
}

void SongRecovery::submit(std::shared_ptr<SongImage> image) {
    written_ = image;
    // The closure shares ownership, so the image outlives a later change of written_.
    store_.submit([image = std::move(image)] { return image->tnbBytes(); }, infoNow(true));
    copyUnsaved_ = true;
}

void SongRecovery::poll(Clock::time_point now) {
    if (!store_.isOpen()) return;
    if (next_) {
        // An image whose sample data is on its way: one slice a look.
        if (!next_->copySamples(song, COPY_SLICE)) {
            next_.reset();  // a sample went meanwhile: the next check starts again
        } else if (next_->complete()) {
            // The move empties next_, which sends the next poll back to the timed checks.
            submit(std::move(next_));
        }
        return;
    }
    if (now < nextCheck_) return;
    nextCheck_ = now + CHECK_EVERY;
    if (!unsaved()) {
        // Saved since the copy was written: nothing in it is lost any more.
        if (copyUnsaved_) store_.submitInfo(infoNow(false));
        copyUnsaved_ = false;
        return;
    }
    if (copyUnsaved_ && written_ && written_->matches(song)) return;
    if (now < nextWrite_) return;
    // Counted from the start of an image, not its end: one begun at 10 s lets the next begin at 13
    // s.
    nextWrite_ = now + WRITE_EVERY;
    next_ = SongImage::begin(song, written_.get());
    if (next_->copySamples(song, COPY_SLICE) && next_->complete()) submit(std::move(next_));
}

void SongRecovery::writeBeforeEnd() {
    if (!store_.isOpen() || !unsaved()) return;
    std::shared_ptr<SongImage> image = SongImage::begin(song, written_.get());
    // SIZE_MAX lifts the slice limit, and a half-copied next_ is not waited for.
    image->copySamples(song, SIZE_MAX);
    written_ = image;
    store_.writeNow(image->tnbBytes(), infoNow(true));
    copyUnsaved_ = true;
}

void SongRecovery::endCleanly() {
    store_.endCleanly();
}

}  // namespace tb
