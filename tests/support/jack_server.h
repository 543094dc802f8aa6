// A JACK server of a test's own, with the dummy backend (no sound card): a unique server name
// and runtime folder, so that tests running at the same time never share one, made the current
// server of this process (JACK_DEFAULT_SERVER) and ended by its process id when it goes. And a
// JACK client with one MIDI output port that sends what the test says, as a keyboard would.
#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace tb::test {

class JackServer {
  public:
    // Starts jackd and waits until it takes clients; throws with the reason when it does not.
    JackServer();
    // Ends the server by its process id, whatever the test did.
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return name_; }

  private:
    TempFolder folder_;
    std::string name_;
    pid_t pid_ = -1;
};

using MidiMessage = std::vector<uint8_t>;

class JackMidiSender {
  public:
    // A client named name of the current server, with the output port name:out; throws when the
    // server refuses it.
    explicit JackMidiSender(const std::string& name);
    ~JackMidiSender();
    JackMidiSender(const JackMidiSender&) = delete;
    JackMidiSender& operator=(const JackMidiSender&) = delete;

    std::string portName() const;
    // Until something reads the port, and the server passes on what is sent to it; false when
    // nothing has within the timeout.
    bool waitConnected(std::chrono::milliseconds timeout);
    bool connected() const { return jack_port_connected(port_) > 0; }
    // The messages, each in a process cycle of its own, gap apart (with no gap, all in one
    // cycle); true once all have gone out.
    // lastOut, when given, is when the process thread put the last one out.
    bool send(const std::vector<MidiMessage>& messages,
              std::chrono::milliseconds gap = std::chrono::milliseconds(0),
              std::chrono::steady_clock::time_point* lastOut = nullptr);

  private:
    static int process(jack_nframes_t frames, void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    // Handed to the process thread, which only tries the lock: a cycle that finds it taken
    // sends the message in the next one.
    std::mutex pendingLock_;
    std::deque<MidiMessage> pending_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> cycles_{0};
    std::atomic<int64_t> writtenAt_{0};  // steady_clock ticks of the last message put out
    uint64_t queued_ = 0;
};

MidiMessage noteOnMessage(uint8_t note, uint8_t velocity, uint8_t channel = 0);

}  // namespace tb::test
