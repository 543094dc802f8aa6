// A MIDI keyboard for the end-to-end scripts: a JACK client of the current server (the script's
// own) named by its argument, with one output port, played by lines on standard input, each
// answered on standard output once done:
//   connected             "connected" once something reads the port ("not connected" after 30 s)
//   notes GAP KEY:VEL...  note-ons GAP ms apart (0: all in one cycle); "sent" once all have gone
//   out
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/jack_server.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CLIENT-NAME\n", argv[0]);
        return 2;
    }
    try {
        tb::test::JackMidiSender keys(argv[1]);
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command == "connected") {
                std::cout << (keys.waitConnected(std::chrono::seconds(30)) ? "connected"
                                                                           : "not connected")
                          << std::endl;
            } else if (command == "notes") {
                int gap = 0;
                words >> gap;
                std::vector<tb::test::MidiMessage> messages;
                std::string pair;
                while (words >> pair) {
                    const size_t colon = pair.find(':');
                    const int key = std::stoi(pair.substr(0, colon));
                    const int velocity = std::stoi(pair.substr(colon + 1));
                    messages.push_back(tb::test::noteOnMessage(static_cast<uint8_t>(key),
                                                               static_cast<uint8_t>(velocity)));
                }
                std::cout << (keys.send(messages, std::chrono::milliseconds(gap)) ? "sent"
                                                                                  : "not sent")
                          << std::endl;
            } else {
                std::cout << "unknown command " << command << std::endl;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
