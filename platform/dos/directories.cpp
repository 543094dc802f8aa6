// Drives, the current directory, free space and the environment.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/dos/host.h"

namespace tb::dos {

using namespace detail;

uint8_t currentDrive() {
    return DRIVE_C;
}

bool setCurrentDrive(uint8_t drive) {
    setError(drive == DRIVE_C ? ERR_NONE : ERR_INVALID_DRIVE);
    return drive == DRIVE_C;
}

bool currentDirectory(std::string& path) {
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    if (!cwd) {
        setError(ERR_PATH_NOT_FOUND);
        return false;
    }
    path = dosPathOf(cwd.get());
    setError(ERR_NONE);
    return true;
}

bool programDirectory(std::string& path) {
    const std::string program = host().programFile();
    const size_t slash = program.rfind('/');
    if (program.empty() || program.front() != '/' || slash == std::string::npos) {
        setError(ERR_PATH_NOT_FOUND);
        return false;
    }
    path = dosPathOf(std::string_view(program).substr(0, slash));
    setError(ERR_NONE);
    return true;
}

bool changeDirectory(const char* dosPath) {
    ResolvedPath resolved;
    if (!resolvePath(dosPath, false, resolved)) return false;
    struct stat st;
    if (!resolved.exists || stat(resolved.hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setError(ERR_PATH_NOT_FOUND);
        return false;
    }
    if (chdir(resolved.hostPath.c_str()) != 0) {
        setError(errorFromErrno(errno, ERR_PATH_NOT_FOUND));
        return false;
    }
    setError(ERR_NONE);
    return true;
}

bool freeSpace(uint8_t drive, uint64_t& bytes) {
    if (drive != 0 && drive != DRIVE_C) {
        setError(ERR_INVALID_DRIVE);
        return false;
    }
    // All of C: is one host tree; the space that counts is where the current directory lies.
    if (!host().freeSpace(".", bytes) && !host().freeSpace("/", bytes)) {
        setError(ERR_INVALID_DRIVE);
        return false;
    }
    setError(ERR_NONE);
    return true;
}

const char* getEnvironment(const char* name) {
    return name == nullptr ? nullptr : host().environment(name);
}

}  // namespace tb::dos
