// Running a shell command from a test and reading what it prints.
#pragma once

#include <string>

namespace tb::test {

// The command's standard output (add "2>&1" to the command for its errors too); empty when
// the shell cannot be started.
std::string commandOutput(const std::string& command);

// text as one word for the shell, whatever it holds.
std::string shellQuote(const std::string& text);

}  // namespace tb::test
