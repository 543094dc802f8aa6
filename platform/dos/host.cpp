/*
 * Translates DOS paths to host paths and back, and turns host facts into DOS error codes,
 * attribute bytes and packed dates. A path is split into components, and each is put into
 * canonical form and looked up in the host directory reached so far, first by exact spelling and
 * then through that directory's DOS listing. Listings store the names they hand out in the current
 * Dos's state, keyed by the host directory's path, so later lookups lead to the same files. When
 * resolving fails, a DOS code is left in that state for lastError to read.
 */
#include "platform/dos/host.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <memory>

#include "platform/dos/dos.h"

namespace tb::dos::detail {

bool currentHostDirectory(std::string& path) {
    // With a null buffer and size 0, getcwd allocates the buffer itself, so the result must go
    // back to free on each way out.
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    if (cwd) {
        path = cwd.get();
        return true;
    }
    // Deleted under us: the host no longer names the directory, but ".." from it must still
    // lead somewhere. The kernel still knows where it was.
    if (errno != ENOENT) return false;
    // The extra 16 bytes leave room for the 10-character suffix behind a long path. readlink
    // writes no terminator, so n alone gives the length.
    char link[PATH_MAX + 16];
    const ssize_t n = readlink("/proc/self/cwd", link, sizeof link - 1);
    constexpr std::string_view DELETED = " (deleted)";
    if (n <= 0) return false;
    std::string_view where(link, static_cast<size_t>(n));
    // For a directory removed from /tmp/a the link reads "/tmp/a (deleted)" and the result is
    // "/tmp/a".
    if (where.front() != '/' || !where.ends_with(DELETED)) return false;
    where.remove_suffix(DELETED.size());
    path = where;
    return true;
}

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Runs of separators, and those at either end, give no empty parts: "/usr//lib/" becomes "usr" and
// "lib". A bare "/" gives an empty list, which hostPathOf turns back into "/".
std::vector<std::string> splitComponents(std::string_view path, bool (*separator)(char)) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (separator(c)) {
            if (!part.empty()) parts.push_back(std::move(part));
            // A moved-from string has an unspecified value, so it is emptied before the next part
            // is gathered.
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

bool hostSlash(char c) {
    return c == '/';
}

std::string hostPathOf(const std::vector<std::string>& components) {
    std::string path;
    for (const auto& c : components) path += "/" + c;
    return path.empty() ? "/" : path;
}

bool currentHostComponents(std::vector<std::string>& components) {
    std::string cwd;
    if (!currentHostDirectory(cwd)) {
        setError(ERR_PATH_NOT_FOUND);
        return false;
    }
    components = splitComponents(cwd, hostSlash);
    return true;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host name in directory that dosName (canonical) stands for.
bool findHostName(const std::string& directory, const std::string& dosName, std::string& host) {
    // A host name spelt exactly as the canonical DOS name always keeps it: no listing needed.
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as an entry of that name here,
    // while exists() would miss it.
    if (lstat(joinHost(directory, dosName).c_str(), &st) == 0) {
        host = dosName;
        return true;
    }
    std::vector<NamePair> names;
    // Once the directory could be listed, its listing is the final answer; the guesses further
    // down serve only when it could not.
    if (listDirectory(directory, names)) {
        for (const auto& pair : names) {
            if (pair.dos == dosName) {
                host = pair.host;
                return true;
            }
        }
        return false;
    }
    // A directory we may enter but not list: try the name as written, then in lower case.
    std::string lower = dosName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    for (const std::string& candidate : {dosName, lower}) {
        if (exists(joinHost(directory, candidate))) {
            host = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace

void setError(uint16_t code) {
    state().error = code;
}

uint16_t errorFromErrno(int error, uint16_t fallback) {
    switch (error) {
        case ENOENT:
            return ERR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return ERR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE:
            return ERR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
        case EDQUOT:
            return ERR_DISK_FULL;
        case EEXIST:
        case ENOTEMPTY:
            return ERR_FILE_EXISTS;
        case ENAMETOOLONG:
            return ERR_INVALID_NAME;
        default:
            return fallback;
    }
}

// Keeps the root from giving "//usr". Remembered aliases are keyed by the path's spelling, so a
// directory has to be spelt the same way each time.
std::string joinHost(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// Walks down from the root, listing each parent to learn the DOS name of the next component. If
// nothing clashes, "/home/My Documents" becomes "C:\HOME\MYDOCU~1".
std::string dosPathOf(std::string_view hostPath) {
    // Each host directory on the way appears under the DOS name its parent lists it as.
    std::string dos = "C:";
    std::string host = "/";
    for (const std::string& name : splitComponents(hostPath, hostSlash)) {
        std::vector<NamePair> names;
        std::string dosName;
        if (listDirectory(host, names)) {
            for (const auto& pair : names)
                if (pair.host == name) dosName = pair.dos;
        }
        // The parent could not be listed or does not hold the name, so the name is converted
        // alone, without regard to neighbours or remembered aliases; one that needs an alias gets
        // number 1.
        if (dosName.empty()) dosName = assignDosNames({name}).front().dos;
        dos += "\\" + dosName;
        host = joinHost(host, name);
    }
    return dos.size() == 2 ? "C:\\" : dos;
}

bool listDirectory(const std::string& hostDirectory, std::vector<NamePair>& names) {
    struct CloseDir {
        void operator()(DIR* dir) const { closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> dir(opendir(hostDirectory.c_str()));
    if (!dir) return false;
    std::vector<std::string> hostNames;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") hostNames.emplace_back(name);
    }
    AliasMemory& memory = state().aliasesByDirectory[hostDirectory];
    names = assignDosNames(std::move(hostNames), memory);
    // Plain upper-casing is remembered too, not just numbered aliases. If readme.txt was listed as
    // README.TXT and Readme.txt appears later, the first keeps its name and the newcomer becomes
    // README~1.TXT.
    for (const NamePair& pair : names)
        if (!pair.dos.empty() && pair.dos != pair.host) memory[pair.host] = pair.dos;
    return true;
}

// The vector host is a stack of real host names for the directory reached so far. A missing last
// component is still a success if its directory exists: from /srv/data, "..\NEW.TXT" gives
// hostPath "/srv/NEW.TXT" with exists false.
bool resolvePath(const char* dosPath, bool allowWildcards, ResolvedPath& resolved) {
    if (dosPath == nullptr) {
        setError(ERR_PATH_NOT_FOUND);
        return false;
    }
    std::string_view path = dosPath;
    if (path.size() >= 2 && path[1] == ':') {
        if (path[0] != 'C' && path[0] != 'c') {
            setError(ERR_INVALID_DRIVE);
            return false;
        }
        path.remove_prefix(2);
    }
    std::vector<std::string> host;
    // Only a leading separator starts at the root. "X", "C:X" and an empty path all start from the
    // current directory.
    if (path.empty() || !isSeparator(path.front())) {
        if (!currentHostComponents(host)) return false;
    }
    const std::vector<std::string> parts = splitComponents(path, isSeparator);
    // An empty dosName tells callers that the path is a directory, so nothing from an earlier use
    // may remain.
    resolved = {};
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (parts[i] == ".") continue;
        if (parts[i] == "..") {
            // ".." is worked out on the names alone: at the root it does nothing, and after a
            // linked directory it returns to the directory holding the link.
            if (!host.empty()) host.pop_back();
            continue;
        }
        std::string canonical;
        // Wildcards are accepted in the last component only; in an earlier one they make the path
        // not found.
        if (!canonicalName(parts[i], last && allowWildcards, canonical)) {
            setError(last ? ERR_INVALID_NAME : ERR_PATH_NOT_FOUND);
            return false;
        }
        const std::string directory = hostPathOf(host);
        if (last) {
            resolved.hostDirectory = directory;
            resolved.dosName = canonical;
            const bool pattern = canonical.find_first_of("*?") != std::string::npos;
            std::string hostName;
            resolved.exists = !pattern && findHostName(directory, canonical, hostName);
            resolved.hostPath = joinHost(directory, resolved.exists ? hostName : canonical);
            // Catches a file used as a directory: in "A.TXT\B" the first part is found and pushed,
            // and the mistake shows only here.
            if (!resolved.exists && !isDirectory(directory)) {
                setError(ERR_PATH_NOT_FOUND);
                return false;
            }
            return true;
        }
        std::string hostName;
        if (!findHostName(directory, canonical, hostName)) {
            setError(ERR_PATH_NOT_FOUND);
            return false;
        }
        host.push_back(std::move(hostName));
    }
    // The path ends in a directory.
    resolved.hostPath = hostPathOf(host);
    if (!host.empty()) host.pop_back();
    resolved.hostDirectory = hostPathOf(host);
    // The current directory may have been deleted while its old path is still known, so "." can
    // fail here while ".." succeeds.
    resolved.exists = exists(resolved.hostPath);
    if (!resolved.exists) {
        setError(ERR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

uint8_t attributesOf(const std::string& hostName, const std::string& hostPath,
                     const struct stat& st) {
    uint8_t attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= ATTR_DIRECTORY;
    else if (!S_ISREG(st.st_mode))
        attributes |= ATTR_SYSTEM;
    if (!hostName.empty() && hostName.front() == '.' && hostName != "." && hostName != "..")
        attributes |= ATTR_HIDDEN;
    // access() lets the superuser write anything; a file nobody may write is read-only even so.
    const bool writable =
        access(hostPath.c_str(), W_OK) == 0 && (geteuid() != 0 || (st.st_mode & 0222) != 0);
    if (!writable) attributes |= ATTR_READ_ONLY;
    return attributes;
}

// The date holds the year since 1980 from bit 9, the month from bit 5 and the day below; the time
// holds hours from bit 11, minutes from bit 5 and two-second units. 15 March 2024, 14:30:45 packs
// to 0x586F and 0x73D6.
void packDateTime(time_t when, uint16_t& date, uint16_t& time) {
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
        date = (1 << 5) | 1;  // 1 January 1980
        time = 0;
        return;
    }
    // Seven bits of year end at 2107, so later times become the last moment that fits, 31 December
    // 2107, 23:59:58.
    if (local.tm_year > 80 + 127) {
        date = (127 << 9) | (12 << 5) | 31;
        time = (23 << 11) | (59 << 5) | 29;
        return;
    }
    date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                 local.tm_mday);
    // A leap second may arrive as 60; capping at 59 keeps the stored unit at 29 or below.
    time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                 (std::min(local.tm_sec, 59) / 2));
}

}  // namespace tb::dos::detail

namespace tb::dos {
// A successful resolvePath leaves an older code standing, so this value alone does not show
// whether a call succeeded.
uint16_t lastError() {
    return detail::state().error;
}
}  // namespace tb::dos
