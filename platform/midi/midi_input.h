// MIDI input from the host through RtMidi, from ALSA's sequencer and from JACK: note-ons from
// the ports TONEBIRD_MIDI chooses go into a console's note queue as they arrive. A thread of its
// own opens the chosen ports and looks again now and then, opening the ports that have appeared
// and letting go of those that went; the notes come on RtMidi's threads (the ALSA reader's, the
// JACK client's), which only put them in the queue and wake the frontend. With no MIDI system
// there is nothing to open, and nothing is said.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/note_queue.h"
#include "platform/midi/midi_ports.h"

namespace tb {

class MidiInput {
  public:
    static constexpr std::chrono::milliseconds SCAN_INTERVAL{1000};

    // Starts at once with the setting's value (TONEBIRD_MIDI's, null when unset); "off" starts
    // nothing.
    MidiInput(NoteQueue& notes, const char* setting,
              std::chrono::milliseconds scanInterval = SCAN_INTERVAL);
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // Closes every port and ends the threads; no note arrives after it. The record of what was
    // opened stays for report().
    void stop();

    // The ports open now, each as "name (ALSA)" or "name (JACK)".
    std::vector<std::string> openPorts() const;
    // The line to say after the program has ended: the ports it read from, or, when a name was
    // asked for and nothing matched, that; empty when there is nothing to say.
    std::string report() const;

  private:
    struct Ports;
    void run();

    NoteQueue& notes_;
    const MidiChoice choice_;
    const std::chrono::milliseconds scanInterval_;
    mutable std::mutex mutex_;
    std::condition_variable stopRequested_;
    bool stopping_ = false;
    std::vector<std::string> open_;    // as openPorts gives them
    std::vector<std::string> opened_;  // every port opened during the run, in order
    std::unique_ptr<Ports> ports_;     // the MIDI thread's own
    std::thread thread_;
};

}  // namespace tb
