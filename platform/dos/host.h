// The host side of the DOS services: DOS paths resolved to host paths, host directories
// listed under their DOS names, host facts turned into attribute bytes.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/names.h"

namespace tb::dos::detail {

struct OpenFile {
    int fd = -1;
    OpenMode mode = OpenMode::Read;
};

// Handles 0-4 are the standard devices on DOS; files start at 5.
constexpr int FIRST_HANDLE = 5;
constexpr size_t MAX_OPEN_FILES = 64;

struct DosData {
    std::array<OpenFile, MAX_OPEN_FILES> openFiles;
    // Aliases handed out once stay with their host names for the Dos's whole life: the shell
    // keeps the start directory as a DOS path and must find the same directory at the end.
    std::unordered_map<std::string, AliasMemory> aliasesByDirectory;
    uint16_t error = ERR_NONE;
    // Temporary files made and not yet moved into place or removed (host path, ending slot):
    // an end by a signal removes them.
    std::vector<std::pair<std::string, int>> temporaries;
};

// The temporary at hostPath is done with: moved into place or removed.
void forgetTemporary(const std::string& hostPath);

// The current Dos's state and host.
inline DosData& state() {
    return currentDos().data();
}
inline Host& host() {
    return currentDos().host();
}

void setError(uint16_t code);
// The DOS code closest to a host errno, or fallback.
uint16_t errorFromErrno(int error, uint16_t fallback);

// The DOS names of a host directory's entries; false when it cannot be listed.
bool listDirectory(const std::string& hostDirectory, std::vector<NamePair>& names);

// The host path of the current directory; once it has been deleted, the path it had.
bool currentHostDirectory(std::string& path);

std::string joinHost(const std::string& directory, const std::string& name);

// The DOS path ("C:\\..." with aliases where a host name has no 8.3 form) of an absolute host
// path, so that it leads back to the same place.
std::string dosPathOf(std::string_view hostPath);

struct ResolvedPath {
    std::string hostDirectory;  // host directory that holds the last component
    std::string hostPath;       // the host path the DOS path stands for
    std::string dosName;        // canonical last component; empty when the path is a directory
    bool exists = false;        // the last component names an existing host entry
};

// Resolves a DOS path. A path that ends in a directory ("C:\", "..", "C:") gives that
// directory as hostPath and an empty dosName. With allowWildcards the last component may be a
// pattern, which is then not looked up. Sets the error and returns false when the drive is
// not C:, a directory on the way does not exist, or the last component is not a DOS name.
bool resolvePath(const char* dosPath, bool allowWildcards, ResolvedPath& resolved);

// The attribute byte of a host entry called hostName, described by st at hostPath.
uint8_t attributesOf(const std::string& hostName, const std::string& hostPath,
                     const struct stat& st);

// DOS packed date and time of a host time, in local time, kept to the years DOS can hold.
void packDateTime(time_t when, uint16_t& date, uint16_t& time);

}  // namespace tb::dos::detail
