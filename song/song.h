// The Song: the one document the program edits. Its byte layouts are binding: song files store
// Sequences, the OrderList, the header and the slot table exactly as they lie in memory, and the
// sound driver reads SampleBlock headers through its sample table (driver/abi.h holds the layouts
// and counts it shares with the driver).
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/abi.h"

namespace tb {

constexpr int SEQUENCE_COUNT = 128;
constexpr int STEP_COUNT = 64;
constexpr int ORDER_LIST_SIZE = 1024;
constexpr int SONG_SLOT_COUNT = 128;
constexpr int PREVIEW_SLOT = 128;

constexpr uint8_t NOTE_EMPTY = 0;
constexpr uint8_t NOTE_FIRST = 12;
constexpr uint8_t NOTE_BASE = 24;
constexpr uint8_t NOTE_LAST = 108;
constexpr uint8_t NOTE_KEY_OFF = 254;
constexpr uint8_t NOTE_END = 255;
constexpr uint8_t ORDER_END = 255;

// The note a MIDI keyboard's key enters: middle C (MIDI 60) is C-3, the note of the first note
// key at the default octave. -1 for a key outside the notes a Cell holds.
constexpr int cellNoteOfMidi(int midiNote) {
    const int note = midiNote - 12;
    return note >= NOTE_FIRST && note <= NOTE_LAST ? note : -1;
}

constexpr uint8_t DEFAULT_TEMPO = 120;

struct Cell {
    uint8_t note;
    uint8_t velocity;
    uint8_t sample;
    uint8_t reserved;
};

struct Step {
    Cell cells[TRACK_COUNT];
};

struct Sequence {
    Step steps[STEP_COUNT];
};

struct OrderList {
    uint8_t entries[ORDER_LIST_SIZE];
};

#pragma pack(push, 1)
struct SongHeader {
    char magic[12];
    uint16_t version;
    uint8_t tempo;
    uint8_t lastSequence;
    uint32_t orderListOffset;
    uint32_t sequencesOffset;
    uint32_t sampleTableOffset;
    uint32_t sampleDataOffset;
};

struct SampleSlot {
    char name[13];
    uint32_t dataOffset;
    uint32_t length;
    int32_t loopStart;
    uint32_t rate;
    int8_t transpose;
    int8_t finetune;
    uint8_t reserved;
};
#pragma pack(pop)

static_assert(sizeof(Cell) == 4);
static_assert(sizeof(Step) == 16);
static_assert(sizeof(Sequence) == 1024);
static_assert(sizeof(OrderList) == 1024);
static_assert(sizeof(SongHeader) == 32);
static_assert(offsetof(SongHeader, version) == 12);
static_assert(offsetof(SongHeader, tempo) == 14);
static_assert(offsetof(SongHeader, orderListOffset) == 16);
static_assert(offsetof(SongHeader, sampleDataOffset) == 28);
static_assert(sizeof(SampleSlot) == 32);
static_assert(offsetof(SampleSlot, dataOffset) == 13);
static_assert(offsetof(SampleSlot, length) == 17);
static_assert(offsetof(SampleSlot, loopStart) == 21);
static_assert(offsetof(SampleSlot, rate) == 25);
static_assert(offsetof(SampleSlot, transpose) == 29);
static_assert(offsetof(SampleSlot, finetune) == 30);

constexpr int SONG_FILE_NAME_SIZE = 13;  // 8.3 name and its terminator

struct Song {
    Sequence sequences[SEQUENCE_COUNT];
    OrderList orderList;
    SongHeader header;
    SampleSlot sampleTable[SLOT_COUNT];
    SampleBlock* sampleBlocks[SLOT_COUNT];
    char songFileName[SONG_FILE_NAME_SIZE];
};

// The program's one Song.
extern Song song;

// The state of a new song; sample blocks are not freed here, callers release them first.
void setNewSong(Song& s);

// The Cell of Sequence s, Step p, track t.
inline Cell& cellAt(Song& s, int sequence, int step, int track) {
    return s.sequences[sequence].steps[step].cells[track];
}

bool slotInUse(const SampleSlot& slot);
bool sequenceInUse(const Sequence& sequence);
// Highest Sequence in use, 0 when none is.
uint8_t findLastSequence(const Song& s);

// Names of note values, 3 characters and a terminator; empty for values that have none.
extern const char (&noteName)[256][4];

}  // namespace tb
