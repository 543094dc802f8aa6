/*
 * Turns the setting into a choice, tests port names against it and picks note-ons out of raw
 * messages, all from the arguments alone with no state kept.
 */
#include "platform/midi/midi_ports.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tb {

namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for a negative char, which bytes above 127 can be, hence the unsigned
    // cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

MidiChoice midiChoiceOf(const char* setting) {
    const std::string value = setting != nullptr ? setting : "";
    const std::string lower = lowerCase(value);
    if (lower.empty() || lower == "all") return {MidiChoice::All, {}};
    if (lower == "off") return {MidiChoice::Off, {}};
    // The name keeps its typed case for the report; portChosen folds both sides when it compares.
    return {MidiChoice::Named, value};
}

bool portChosen(const MidiChoice& choice, const std::string& portName) {
    switch (choice.kind) {
        case MidiChoice::All:
            return true;
        case MidiChoice::Off:
            return false;
        case MidiChoice::Named:
            break;
    }
    return lowerCase(portName).find(lowerCase(choice.name)) != std::string::npos;
}

bool carriesAlsaPort(const std::string& jackPortName) {
    const std::string_view name = jackPortName;
    const size_t colon = name.find(':');
    // Without a colon the position is npos and the whole name counts as the client.
    const std::string_view client = name.substr(0, colon);
    return client == "a2j" || client == "Midi-Bridge" ||
           (client == "system" && name.find("midi_capture") != std::string_view::npos);
}

bool noteOnOf(const unsigned char* message, size_t size, NoteOn& note) {
    // Size is tested before any byte is read. The low four bits are the channel, so 0x90 to 0x9F
    // all pass.
    if (size < 3 || (message[0] & 0xF0) != 0x90) return false;
    if (message[1] > 127 || message[2] == 0 || message[2] > 127) return false;
    note.note = message[1];
    note.velocity = message[2];
    return true;
}

}  // namespace tb
