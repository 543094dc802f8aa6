// The TNB song file: reading it into the Song and writing the Song out, apart from any dialog.
// One reader serves LOAD, the render tool and the fuzz target, so every check against a
// malformed file lives here.
//
// Layout as written: header (32), OrderList (1024), Sequences 0 to lastSequence (1024 each),
// the PCM of every in-use slot in slot order, then the slot table of slots 0-127 (4096). The
// reader goes only by the offsets in the header, never by the order of the sections.
#pragma once

#include <cstdint>

#include "song/byte_io.h"
#include "song/song.h"

namespace tb {

inline constexpr char TNB_MAGIC[12] = {'T', 'O', 'N', 'E', 'B', 'I', 'R', 'D', ' ', '1', '.', '0'};
constexpr uint16_t TNB_VERSION = 1;
constexpr uint32_t TNB_SLOT_TABLE_SIZE = SONG_SLOT_COUNT * sizeof(SampleSlot);  // 4096
constexpr uint8_t SAMPLE_SILENCE = 128;

// How the reader gets sample blocks, registers them with the sound engine and gives them back.
struct SampleBlockOps {
    // A block of length + 16 bytes, or nullptr when it cannot be had.
    SampleBlock* (*allocate)(uint32_t length);
    void (*attach)(int slot, SampleBlock* block);
    // Unregisters the block, then frees it.
    void (*release)(int slot, SampleBlock* block);
};

// Every block of slots 0-127 unregistered and freed, its entry null; the preview slot stays.
void releaseSongBlocks(Song& target, const SampleBlockOps& ops);

enum class TnbHeaderCheck { Ok, NotTnb, BadVersion };

// The first 32 bytes; what cannot be read stays zero, so an unreadable file is "no TNB".
SongHeader readTnbHeader(ByteInput& input);
TnbHeaderCheck checkTnbHeader(const SongHeader& header);

enum class TnbReadResult { Ok, OutOfMemory };

// What a load lost to a file that ends before the bytes its header points to (a copy that
// stopped part-way): the reader keeps what is there, and the caller says what is not.
struct TnbShortfall {
    bool endedEarly = false;
    // The slot table is not all there: which samples the song had is not known.
    bool tableCut = false;
    // In-use samples whose PCM the file holds only in part or not at all.
    int samplesCut = 0;
};

// Replaces the Song by the file whose accepted header is given: the header is taken over, the
// old blocks of slots 0-127 are released, everything is cleared and then read at the header's
// offsets, and every in-use slot gets a registered block. Bytes the file does not hold read as
// zero, sample data as silence. When a block cannot be had, every block is released again and
// the Song is left cleared with the header as read, but at the default tempo. songFileName is
// the caller's. shortfall, when given, tells what the file did not hold.
TnbReadResult readTnbSong(ByteInput& input, const SongHeader& header, Song& target,
                          const SampleBlockOps& ops, TnbShortfall* shortfall = nullptr);

// Marks the header as a TNB of this version and finds lastSequence; the offsets become 0 until
// the song is written.
void prepareTnbHeader(Song& saved);

// Writes the prepared Song, filling in each in-use slot's dataOffset and the header's offsets as
// it goes, and writes the header again at the end with all of them. False when any write fails
// or the file would not fit the format's 32-bit offsets.
bool writeTnbSong(ByteOutput& output, Song& saved);

}  // namespace tb
