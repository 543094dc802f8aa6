// Bytes from a terminal (xterm, tmux, rxvt and the Linux console) turned into PC keystrokes
// and mouse states. Pure: the terminal frontend feeds it what it reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keystroke.h"
#include "platform/frontend/input_queue.h"

namespace tb {

class TerminalInputDecoder {
  public:
    // Characters get the scan codes of the keys that type them on the user's layout.
    explicit TerminalInputDecoder(KeyboardLayout layout = KeyboardLayout::German)
        : layout_(layout) {}

    // Decodes every complete input in the bytes given so far; a tail that may still grow into
    // a longer sequence (a lone Esc, half a UTF-8 character) waits for more bytes or flush.
    std::vector<InputEvent> feed(std::string_view bytes);
    // No more bytes came within the escape delay: what is left is taken as it stands, so a
    // lone Esc is the Esc key.
    std::vector<InputEvent> flush();
    bool pending() const { return !buffer_.empty(); }

  private:
    std::vector<InputEvent> decode(bool final);
    size_t decodeOne(std::string_view bytes, bool final, std::vector<InputEvent>& out);
    size_t decodeCsi(std::string_view bytes, bool final, std::vector<InputEvent>& out);
    size_t decodeSs3(std::string_view bytes, bool final, std::vector<InputEvent>& out);
    void mouse(int button, int column, int row, bool press, bool motion,
               std::vector<InputEvent>& out);

    KeyboardLayout layout_;
    std::string buffer_;
    uint16_t buttons_ = 0;
};

}  // namespace tb
