// LOAD and SAVE of the File page: the dialogs, checks and messages around the TNB format.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "song/tnb_format.h"

namespace tb {

// Asks, then replaces the Song by the song file of that name in the current directory; 1 when a
// song was loaded, 0 when the user said no, the file was refused or memory ran out (each with
// its message). An empty name returns 0 at once.
int loadSong(const char* fileName);

// Asks for a name and saves the Song as NAME.TNB in the current directory. The new file is
// written beside the old one and takes its place only once all of it is on the disk, so a
// failed save leaves the old file as it was.
void saveSong();

// Counts the moments the Song became what a song file holds, or a new song: each load, save
// and NEW. The recovery copy takes the Song as saved at each.
uint64_t songFiledCount();
void noteSongFiled();
// The DOS folder the song was last loaded from or saved to; empty for a new song.
const std::string& songFolder();

// Replaces the Song by a recovery copy (a song file's bytes) as an unsaved song named name,
// which belongs in folder. False, with the Song left new, when the copy is no song or does not
// fit in memory.
bool loadRecoveredSong(std::span<const uint8_t> bytes, const char* name, const std::string& folder);

// The blocks of a loaded song come from the sound engine's heap and are registered with the
// driver; the render tool reads songs the same way.
extern const SampleBlockOps engineSampleBlocks;

}  // namespace tb
