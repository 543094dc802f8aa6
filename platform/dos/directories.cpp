// Drives, the current directory, free space and the environment.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/dos/host.h"
#include "platform/dos/test_hooks.h"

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
    // Each host directory on the way appears under the DOS name its parent lists it as.
    std::string dos = "C:";
    std::string host = "/";
    std::string_view rest = cwd.get();
    while (!rest.empty()) {
        const size_t start = rest.find_first_not_of('/');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::string name(rest.substr(0, rest.find('/')));
        rest.remove_prefix(name.size());
        std::vector<NamePair> names;
        std::string dosName;
        if (listDirectory(host, names)) {
            for (const auto& pair : names)
                if (pair.host == name) dosName = pair.dos;
        }
        if (dosName.empty()) dosName = assignDosNames({name}).front().dos;
        dos += "\\" + dosName;
        host = joinHost(host, name);
    }
    path = dos.size() == 2 ? "C:\\" : dos;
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
    struct statvfs fs;
    if (statvfs(".", &fs) != 0 && statvfs("/", &fs) != 0) {
        setError(ERR_INVALID_DRIVE);
        return false;
    }
    bytes = limitedFreeSpace(static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize);
    setError(ERR_NONE);
    return true;
}

const char* getEnvironment(const char* name) {
    return name == nullptr ? nullptr : std::getenv(name);
}

}  // namespace tb::dos
