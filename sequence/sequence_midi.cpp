#include <algorithm>

#include "sequence/sequence_page.h"
#include "sound/sequencer.h"
#include "sound/voices.h"

namespace tb {

namespace {

// The Step after which a playing Sequence starts again: the one before an END in track 1, or
// the last.
int lastStepOf(const Sequence& sequence) {
    for (int s = 1; s < STEP_COUNT; ++s)
        if (sequence.steps[s].cells[0].note == NOTE_END) return s - 1;
    return STEP_COUNT - 1;
}

}  // namespace

void SequencePage::playKey(const NoteOn& key) {
    const int note = cellNoteOfMidi(key.note);
    if (note < 0) return;
    const bool joins =
        chord.open && key.arrival >= chord.first && key.arrival - chord.first <= CHORD_WINDOW;
    if (!joins) startChord(key);
    Chord::Held* held;
    if (chord.count < chord.trackCount) {
        held = &chord.held[chord.count];
        held->voice = chord.tracks[chord.count++];
    } else {
        // Every track has a note: this one goes in only below the highest, which it replaces
        // in its Cell and on its voice.
        held = std::max_element(
            chord.held, chord.held + chord.count,
            [](const Chord::Held& a, const Chord::Held& b) { return a.note < b.note; });
        if (note >= held->note) return;
    }
    held->note = static_cast<uint8_t>(note);
    held->velocity = key.velocity;
    uint8_t velocity = key.velocity;
    uint8_t sample = static_cast<uint8_t>(defaultSample);
    if (chord.writes) {
        // Each note of a chord is a step of the history: undone, the Step is as the note found it.
        auto change = songHistory.change("note", chord.place,
                                         {field(song.sequences[chord.sequence].steps[chord.step])});
        const int track = writeChord(note);
        const Cell& cell = cellAt(song, chord.sequence, chord.step, track);
        velocity = cell.velocity;
        sample = cell.sample;
    }
    // Each note sounds at once on a voice of its own, whichever Cell its pitch went to.
    if (chord.sounds) playNote(held->voice, note, velocity, sample);
}

void SequencePage::startChord(const NoteOn& key) {
    chord = Chord{};
    chord.open = true;
    chord.first = key.arrival;
    chord.sequence = currentSequence;
    const int track = cursorTrack();
    chord.tracks[chord.trackCount++] = track;
    for (int t = track + 1; t < TRACK_COUNT; ++t)
        if (trackOn[t] != 0) chord.tracks[chord.trackCount++] = t;
    chord.writes = editMode == 1;
    if (!chord.writes) return;
    chord.place = place();
    if (followPlay == 1 && playerState.playing != 0 && playerState.currentStep >= 0) {
        chord.step = recordingStep(key.arrival, chord.sounds);
    } else {
        chord.step = cursorStep();
        moveDown();
    }
    for (int i = 0; i < chord.trackCount; ++i)
        chord.before[i] = cellAt(song, chord.sequence, chord.step, chord.tracks[i]);
}

// The chord's notes from low to high over its tracks, each Cell as a note key would leave it:
// an empty one takes the key's velocity and the default sample, a used one keeps its own. Gives
// the track whose Cell took note.
int SequencePage::writeChord(int note) {
    Chord::Held sorted[TRACK_COUNT];
    std::copy(chord.held, chord.held + chord.count, sorted);
    std::stable_sort(sorted, sorted + chord.count,
                     [](const Chord::Held& a, const Chord::Held& b) { return a.note < b.note; });
    int track = chord.tracks[0];
    for (int i = 0; i < chord.count; ++i) {
        Cell& cell = cellAt(song, chord.sequence, chord.step, chord.tracks[i]);
        const Cell& before = chord.before[i];
        cell.velocity = before.velocity;
        cell.sample = before.sample;
        if (before.note == NOTE_EMPTY) {
            cell.velocity = sorted[i].velocity;
            cell.sample = static_cast<uint8_t>(defaultSample);
        }
        cell.note = sorted[i].note;
        if (sorted[i].note == note) track = chord.tracks[i];
    }
    return track;
}

int SequencePage::recordingStep(std::chrono::steady_clock::time_point arrival,
                                bool& sounding) const {
    const PlayerState& p = playerState;
    const int next = p.currentStep;
    const int previous = next > 0 ? next - 1 : lastStepOf(song.sequences[currentSequence]);
    // How far the sounding Step had got when the note arrived, in Steps: what the sequencer
    // has counted since it began, less the time the note has waited since.
    const double since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - arrival).count();
    const double stepSeconds = static_cast<double>(p.stepLength) / CALLBACK_TIME / CALLBACK_RATE;
    const double into = static_cast<double>(p.stepAccumulator) / p.stepLength - since / stepSeconds;
    sounding = into < 0.5;
    return sounding ? previous : next;
}

}  // namespace tb
