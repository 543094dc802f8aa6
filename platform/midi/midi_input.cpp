#include "platform/midi/midi_input.h"

#include <RtMidi.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace tb {

namespace {

constexpr char CLIENT_NAME[] = "Tonebird";
constexpr char PORT_NAME[] = "MIDI in";

// RtMidi and libjack print their troubles on standard error, where they would land on the
// program's screen; a missing MIDI system is no trouble to the user. libjack's are silenced
// for good (nothing else in the program uses JACK); RtMidi's through each object's error
// callback, and while an object is being made (before it has one) by taking std::cerr, which
// nothing else in the program writes.
void quiet(const char*) {}
void quietRtMidi(RtMidiError::Type, const std::string&, void*) {}
// The listing client's: what RtMidi says there is that it found no server.
void serverMissing(RtMidiError::Type, const std::string&, void* missing) {
    *static_cast<bool*>(missing) = true;
}

// Without a JACK server every look for one costs libjack a thread and a few sleeps: while there
// is none, it is looked for once in this many scans.
constexpr int JACK_LOOK_EVERY = 5;

class CerrSilenced {
  public:
    CerrSilenced() : saved_(std::cerr.rdbuf(discard_.rdbuf())) {}
    ~CerrSilenced() { std::cerr.rdbuf(saved_); }
    CerrSilenced(const CerrSilenced&) = delete;
    CerrSilenced& operator=(const CerrSilenced&) = delete;

  private:
    std::ostringstream discard_;
    std::streambuf* saved_;
};

const char* apiLabel(RtMidi::Api api) {
    return api == RtMidi::LINUX_ALSA ? "ALSA" : "JACK";
}

// A client of the API, quiet from the start; null when the API cannot be used. One at a time
// in the process, as std::cerr is taken meanwhile.
std::unique_ptr<RtMidiIn> makeClient(RtMidi::Api api) {
    static std::mutex making;
    std::lock_guard lock(making);
    CerrSilenced silenced;
    try {
        auto client = std::make_unique<RtMidiIn>(api, CLIENT_NAME);
        client->setErrorCallback(quietRtMidi);
        return client;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

std::vector<std::string> portNames(RtMidiIn& client) {
    std::vector<std::string> names;
    const unsigned count = client.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = client.getPortName(i);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

void takeNote(double, std::vector<unsigned char>* message, void* queue) {
    NoteOn note;
    if (message == nullptr || !noteOnOf(message->data(), message->size(), note)) return;
    note.arrival = std::chrono::steady_clock::now();
    static_cast<NoteQueue*>(queue)->push(note);
}

}  // namespace

struct MidiInput::Ports {
    struct Open {
        RtMidi::Api api;
        std::string name;
        std::unique_ptr<RtMidiIn> client;
    };
    // One client of each API lists its ports; each open port has a client of its own, as
    // RtMidi reads one port a client.
    std::unique_ptr<RtMidiIn> alsaList;
    std::unique_ptr<RtMidiIn> jackList;
    bool jackMissing = false;
    // An empty list from a listing client while ports are open, once: see run().
    bool alsaDoubted = false;
    bool jackDoubted = false;
    int scansWithoutJack = 0;
    std::vector<Open> open;
};

MidiInput::MidiInput(NoteQueue& notes, const char* setting, std::chrono::milliseconds scanInterval)
    : notes_(notes), choice_(midiChoiceOf(setting)), scanInterval_(scanInterval) {
    if (choice_.kind == MidiChoice::Off) return;
    ports_ = std::make_unique<Ports>();
    thread_ = std::thread([this] { run(); });
}

MidiInput::~MidiInput() {
    stop();
}

void MidiInput::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopRequested_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::vector<std::string> MidiInput::openPorts() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::string MidiInput::report() const {
    std::lock_guard lock(mutex_);
    if (opened_.empty()) {
        if (choice_.kind != MidiChoice::Named) return {};
        return "tonebird: no MIDI input port matched " + std::string(MIDI_SETTING) + "=" +
               choice_.name + ".";
    }
    std::string line = "tonebird: MIDI input from ";
    for (size_t i = 0; i < opened_.size(); ++i) line += (i > 0 ? ", " : "") + opened_[i];
    return line + ".";
}

void MidiInput::run() {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    Ports& p = *ports_;
    auto publish = [&] {
        std::lock_guard lock(mutex_);
        open_.clear();
        for (const Ports::Open& port : p.open) {
            std::string label = port.name + " (" + apiLabel(port.api) + ")";
            open_.push_back(label);
            if (std::find(opened_.begin(), opened_.end(), label) == opened_.end())
                opened_.push_back(label);
        }
    };
    for (;;) {
        // The sequencer's device may come and go with its kernel module; without it RtMidi would
        // only fail, and ALSA's library complain on standard error.
        const bool sequencer = access("/dev/snd/seq", R_OK | W_OK) == 0;
        if (!sequencer) p.alsaList.reset();
        if (sequencer && !p.alsaList) p.alsaList = makeClient(RtMidi::LINUX_ALSA);
        if (!p.jackList) {
            p.jackList = makeClient(RtMidi::UNIX_JACK);
            if (p.jackList) p.jackList->setErrorCallback(serverMissing, &p.jackMissing);
        }
        for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
            RtMidiIn* list = api == RtMidi::LINUX_ALSA ? p.alsaList.get() : p.jackList.get();
            if (api == RtMidi::UNIX_JACK) {
                if (p.jackMissing && ++p.scansWithoutJack < JACK_LOOK_EVERY) continue;
                p.jackMissing = false;
                p.scansWithoutJack = 0;
            }
            const std::vector<std::string> names =
                list != nullptr ? portNames(*list) : std::vector<std::string>{};
            // A listing client can outlive its server's view of it (thrown out of the graph, or a
            // server that was restarted) and then lists nothing for ever. An empty list while a
            // port of its system is open is not taken on trust: the client is made afresh, and
            // the next scan's list decides whether the port went.
            const bool anyOpen =
                std::any_of(p.open.begin(), p.open.end(),
                            [&](const Ports::Open& port) { return port.api == api; });
            bool& doubted = api == RtMidi::LINUX_ALSA ? p.alsaDoubted : p.jackDoubted;
            if (names.empty() && anyOpen && list != nullptr && !doubted) {
                doubted = true;
                (api == RtMidi::LINUX_ALSA ? p.alsaList : p.jackList).reset();
                continue;
            }
            doubted = false;
            auto listed = [&](const std::string& name) {
                return std::find(names.begin(), names.end(), name) != names.end();
            };
            // A port that went: its client lets go, and the port is opened afresh if it returns.
            std::erase_if(p.open, [&](const Ports::Open& port) {
                return port.api == api && !listed(port.name);
            });
            for (const std::string& name : names) {
                const bool isOpen = std::any_of(
                    p.open.begin(), p.open.end(),
                    [&](const Ports::Open& port) { return port.api == api && port.name == name; });
                if (isOpen || !portChosen(choice_, name)) continue;
                if (api == RtMidi::UNIX_JACK && p.alsaList && carriesAlsaPort(name)) continue;
                std::unique_ptr<RtMidiIn> client = makeClient(api);
                if (!client) continue;
                // Its own list, in case the ports changed since the listing client looked.
                const std::vector<std::string> own = portNames(*client);
                const auto at = std::find(own.begin(), own.end(), name);
                if (at == own.end()) continue;
                client->setCallback(takeNote, &notes_);
                client->ignoreTypes(true, true, true);
                client->openPort(static_cast<unsigned>(at - own.begin()), PORT_NAME);
                if (!client->isPortOpen()) continue;
                p.open.push_back({api, name, std::move(client)});
            }
        }
        publish();
        std::unique_lock lock(mutex_);
        if (stopRequested_.wait_for(lock, scanInterval_, [this] { return stopping_; })) break;
    }
    p.open.clear();
    p.alsaList.reset();
    p.jackList.reset();
    std::lock_guard lock(mutex_);
    open_.clear();
}

}  // namespace tb
