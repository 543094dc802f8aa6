// Drives, the current directory, free space and the environment.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/host.h"

namespace tb::dos {

using namespace detail;

uint8_t currentDrive() {
    return DRIVE_C;
}

// Stores nothing: C: is the one drive accepted, so a call changes only the last error.
bool setCurrentDrive(uint8_t drive) {
    setError(drive == DRIVE_C ? ERR_NONE : ERR_INVALID_DRIVE);
    return drive == DRIVE_C;
}

bool currentDirectory(std::string& path) {
    // Given a null buffer, getcwd allocates one as long as the path needs; the unique_ptr frees it
    // on each way out.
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
    // The cut falls at the last slash, so /opt/tb/run yields /opt/tb; an empty or relative name is
    // refused.
    if (program.empty() || program.front() != '/' || slash == std::string::npos) {
        setError(ERR_PATH_NOT_FOUND);
        return false;
    }
    path = dosPathOf(std::string_view(program).substr(0, slash));
    setError(ERR_NONE);
    return true;
}

namespace {

// A path of nothing but "..": the way up, which from a deleted directory goes on up to the
// nearest directory still there.
bool onlyUpward(std::string_view path) {
    // Stays false for an empty path, so "" does not count as a climb; empty parts from doubled or
    // trailing separators are skipped.
    bool any = false;
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find_first_of("\\/", at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            any = true;
        } else if (!part.empty()) {
            return false;
        }
        at = end + 1;
    }
    return any;
}

// Needs an absolute path. Last components are dropped until a directory is left: with only /a
// present, /a/b/c becomes /a/b, then /a. The lower bound of 1 keeps the root's own slash, and the
// loop ends at "/".
bool changeToNearestExisting(std::string hostPath) {
    struct stat st;
    while (hostPath.size() > 1 && (stat(hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        hostPath.erase(std::max<size_t>(hostPath.rfind('/'), 1));
    if (chdir(hostPath.c_str()) != 0) {
        setError(errorFromErrno(errno, ERR_PATH_NOT_FOUND));
        return false;
    }
    setError(ERR_NONE);
    return true;
}

}  // namespace

bool changeDirectory(const char* dosPath) {
    std::string cwd;
    if (dosPath != nullptr && onlyUpward(dosPath) && currentHostDirectory(cwd) &&
        access(cwd.c_str(), F_OK) != 0) {
        // Each ".." takes one name off the text of the path: from /a/b/c, "..\.." gives /a. The
        // extra step passes the second dot, so that no dot is counted twice.
        for (size_t up = 0; up < std::string_view(dosPath).size(); ++up) {
            if (std::string_view(dosPath).substr(up, 2) != "..") continue;
            cwd.erase(std::max<size_t>(cwd.rfind('/'), 1));
            ++up;
        }
        return changeToNearestExisting(cwd);
    }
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
        // Reached only when neither the current directory nor the root yields a figure.
        setError(ERR_INVALID_DRIVE);
        return false;
    }
    setError(ERR_NONE);
    return true;
}

// Leaves the last error untouched. The pointer is passed on as the host gave it, so it is not the
// caller's to free.
const char* getEnvironment(const char* name) {
    return name == nullptr ? nullptr : host().environment(name);
}

}  // namespace tb::dos
