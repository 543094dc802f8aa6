/*
 * Asks the shell which programs it can find, and the environment whether this is a CI run.
 */
#include "tests/support/host_tools.h"

#include <cstdlib>
#include <cstring>

#include "tests/support/command_output.h"

namespace tb::test {

bool onPath(const std::string& program) {
    // command -v exits with 0 when it finds the program; its output is thrown away.
    return std::system(("command -v " + shellQuote(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string missingTools(std::initializer_list<const char*> tools) {
    std::string missing;
    for (const char* tool : tools)
        if (!onPath(tool)) missing += (missing.empty() ? "" : " ") + std::string(tool);
    return missing;
}

bool onCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace tb::test
