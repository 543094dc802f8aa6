// The host side of the DOS services: DOS paths resolved to host paths, host directories
// listed under their DOS names, host facts turned into attribute bytes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/names.h"

namespace tb::dos::detail {

void setError(uint16_t code);
// The DOS code closest to a host errno, or fallback.
uint16_t errorFromErrno(int error, uint16_t fallback);

// The DOS names of a host directory's entries; false when it cannot be listed.
bool listDirectory(const std::string& hostDirectory, std::vector<NamePair>& names);

std::string joinHost(const std::string& directory, const std::string& name);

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
