// Which MIDI input ports the program opens, and what it takes from them: the pieces of the MIDI
// input that need no MIDI system, kept apart so they can be tried on their own.
#pragma once

#include <cstddef>
#include <string>

#include "platform/console/note_queue.h"

namespace tb {

// The setting that chooses the ports: unset or "all" every input port, "off" none, anything
// else the ports whose names contain it (letters compared without regard to case).
inline constexpr char MIDI_SETTING[] = "TONEBIRD_MIDI";

struct MidiChoice {
    enum Kind { All, Named, Off } kind = All;
    std::string name;  // Named: the part of a port's name to look for
};

MidiChoice midiChoiceOf(const char* setting);
bool portChosen(const MidiChoice& choice, const std::string& portName);

// A JACK port that only carries an ALSA sequencer port into JACK (jackd's own MIDI driver, the
// a2j bridge, PipeWire's): while the sequencer is read directly, opening it too would play every
// note twice.
bool carriesAlsaPort(const std::string& jackPortName);

// A note-on in a whole MIDI message, arrival left as it is; false for anything else. A note-on
// at velocity 0 is a note-off, as the MIDI standard says.
bool noteOnOf(const unsigned char* message, size_t size, NoteOn& note);

}  // namespace tb
