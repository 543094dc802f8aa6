/*
 * Builds the note names at compile time and puts a Song into its empty state. What counts as in
 * use is judged from content, not from flags. The highest Sequence found in use goes into the
 * header and so decides how many a save writes.
 */
#include "song/song.h"

#include <cstring>

namespace tb {

Song song;

namespace {

struct NoteNames {
    char names[256][4] = {};

    constexpr NoteNames() {
        const char* classes[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                   "F#", "G-", "G#", "A-", "A#", "H-"};
        names[NOTE_EMPTY][0] = '-';
        names[NOTE_EMPTY][1] = '-';
        names[NOTE_EMPTY][2] = '-';
        // Value 48 lies 36 above the first note: class 0, octave 3, so "C-3".
        for (int v = NOTE_FIRST; v <= NOTE_LAST; ++v) {
            names[v][0] = classes[(v - 12) % 12][0];
            names[v][1] = classes[(v - 12) % 12][1];
            names[v][2] = static_cast<char>('0' + (v - 12) / 12);
        }
        const char* kof = "KOF";
        const char* end = "END";
        for (int i = 0; i < 3; ++i) {
            names[NOTE_KEY_OFF][i] = kof[i];
            names[NOTE_END][i] = end[i];
        }
    }
};

constexpr NoteNames noteNames;

}  // namespace

const char (&noteName)[256][4] = noteNames.names;

void setNewSong(Song& s) {
    std::memset(s.sequences, 0, sizeof s.sequences);
    std::memset(&s.orderList, 0, sizeof s.orderList);
    s.orderList.entries[0] = ORDER_END;
    std::memset(&s.header, 0, sizeof s.header);
    s.header.tempo = DEFAULT_TEMPO;
    std::memset(s.sampleTable, 0, sizeof s.sampleTable);
    // -1 means no loop; the 0 left by memset would be a loop from the start.
    for (int i = 0; i < SONG_SLOT_COUNT; ++i) s.sampleTable[i].loopStart = -1;
    for (SampleBlock*& block : s.sampleBlocks) block = nullptr;
    std::memset(s.songFileName, 0, sizeof s.songFileName);
    std::strcpy(s.songFileName, "NONAME.TNB");
}

// The name alone decides: a save skips a slot without one, even if it has a block.
bool slotInUse(const SampleSlot& slot) {
    return slot.name[0] != 0;
}

bool sequenceInUse(const Sequence& sequence) {
    for (const Step& step : sequence.steps)
        for (const Cell& cell : step.cells)
            if (cell.note != 0 || cell.velocity != 0 || cell.sample != 0) return true;
    return false;
}

uint8_t findLastSequence(const Song& s) {
    // Sequence 0 needs no test, as 0 is the answer either way.
    for (int q = SEQUENCE_COUNT - 1; q > 0; --q)
        if (sequenceInUse(s.sequences[q])) return static_cast<uint8_t>(q);
    return 0;
}

}  // namespace tb
