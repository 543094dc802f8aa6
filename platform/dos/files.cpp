// File handles and the operations on named files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/dos/dos.h"
#include "platform/dos/host.h"
#include "platform/dos/release.h"
#include "platform/session/ending.h"

namespace tb::dos {

using namespace detail;

namespace {

OpenFile* fileOf(int handle) {
    auto& openFiles = state().openFiles;
    const int index = handle - FIRST_HANDLE;
    if (index < 0 || index >= static_cast<int>(openFiles.size()) || openFiles[index].fd < 0) {
        setError(ERR_INVALID_HANDLE);
        return nullptr;
    }
    return &openFiles[index];
}

bool fail(uint16_t code) {
    setError(code);
    return false;
}

int failHandle(uint16_t code) {
    setError(code);
    return -1;
}

bool isReadOnly(const ResolvedPath& path, const struct stat& st) {
    return attributesOf("", path.hostPath, st) & ATTR_READ_ONLY;
}

// Opens hostPath and takes a handle for it. Only regular files are opened: a FIFO or device
// would hang or misbehave where DOS only has files. O_NONBLOCK keeps the open itself from
// hanging on a FIFO before fstat can tell.
int openHandle(const std::string& hostPath, int flags, OpenMode mode) {
    auto& openFiles = state().openFiles;
    size_t slot = 0;
    while (slot < openFiles.size() && openFiles[slot].fd >= 0) ++slot;
    if (slot == openFiles.size()) return failHandle(ERR_TOO_MANY_OPEN_FILES);
    const int fd = ::open(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return failHandle(errorFromErrno(errno, ERR_ACCESS_DENIED));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failHandle(ERR_ACCESS_DENIED);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    openFiles[slot] = {fd, mode};
    setError(ERR_NONE);
    return FIRST_HANDLE + static_cast<int>(slot);
}

// Resolves a path to a single file name (no pattern, not a bare directory).
bool resolveFile(const char* dosPath, ResolvedPath& resolved) {
    if (!resolvePath(dosPath, false, resolved)) return false;
    if (resolved.dosName.empty()) return fail(ERR_ACCESS_DENIED);
    return true;
}

}  // namespace

void detail::forgetTemporary(const std::string& hostPath) {
    auto& temporaries = state().temporaries;
    for (auto entry = temporaries.begin(); entry != temporaries.end(); ++entry) {
        if (entry->first != hostPath) continue;
        ending::forgetTemporary(entry->second);
        temporaries.erase(entry);
        return;
    }
}

int open(const char* dosPath, OpenMode mode) {
    ResolvedPath resolved;
    if (!resolveFile(dosPath, resolved)) return -1;
    struct stat st;
    if (!resolved.exists || stat(resolved.hostPath.c_str(), &st) != 0)
        return failHandle(ERR_FILE_NOT_FOUND);
    if (!S_ISREG(st.st_mode)) return failHandle(ERR_ACCESS_DENIED);
    if (mode != OpenMode::Read && isReadOnly(resolved, st)) return failHandle(ERR_ACCESS_DENIED);
    const int flags = mode == OpenMode::Read    ? O_RDONLY
                      : mode == OpenMode::Write ? O_WRONLY
                                                : O_RDWR;
    return openHandle(resolved.hostPath, flags, mode);
}

int create(const char* dosPath) {
    ResolvedPath resolved;
    if (!resolveFile(dosPath, resolved)) return -1;
    struct stat st;
    if (resolved.exists && stat(resolved.hostPath.c_str(), &st) == 0 &&
        (!S_ISREG(st.st_mode) || isReadOnly(resolved, st)))
        return failHandle(ERR_ACCESS_DENIED);
    return openHandle(resolved.hostPath, O_RDWR | O_CREAT | O_TRUNC, OpenMode::ReadWrite);
}

int createTemporary(const char* directoryDosPath, std::string& dosPath) {
    // A new start every run, so that two programs saving side by side seldom meet.
    static uint32_t next = static_cast<uint32_t>(time(nullptr)) * 2654435761u ^
                           static_cast<uint32_t>(getpid()) * 40503u;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        next = next * 1664525u + 1013904223u;
        char name[16];
        std::snprintf(name, sizeof name, "TB%06X.TMP", (next >> 8) & 0xFFFFFF);
        const std::string candidate = std::string(directoryDosPath) + name;
        ResolvedPath resolved;
        if (!resolveFile(candidate.c_str(), resolved)) return -1;
        if (resolved.exists) continue;
        // O_EXCL: never a file someone else made meanwhile, nor the target of a link.
        const int handle =
            openHandle(resolved.hostPath, O_RDWR | O_CREAT | O_EXCL, OpenMode::ReadWrite);
        if (handle >= 0) {
            dosPath = candidate;
            state().temporaries.emplace_back(resolved.hostPath,
                                             ending::trackTemporary(resolved.hostPath.c_str()));
            return handle;
        }
        if (lastError() != ERR_FILE_EXISTS) return -1;
    }
    return failHandle(ERR_FILE_EXISTS);
}

int32_t read(int handle, void* buffer, uint32_t count) {
    OpenFile* file = fileOf(handle);
    if (!file) return -1;
    if (file->mode == OpenMode::Write) return failHandle(ERR_ACCESS_DENIED);
    if (count > INT32_MAX) count = INT32_MAX;
    auto* bytes = static_cast<char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const ssize_t got =
            whileReleased([&] { return host().read(file->fd, bytes + total, count - total); });
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (total > 0) break;
            return failHandle(ERR_READ_FAULT);
        }
        if (got == 0) break;
        total += static_cast<uint32_t>(got);
    }
    setError(ERR_NONE);
    return static_cast<int32_t>(total);
}

int32_t write(int handle, const void* buffer, uint32_t count) {
    OpenFile* file = fileOf(handle);
    if (!file) return -1;
    if (file->mode == OpenMode::Read) return failHandle(ERR_ACCESS_DENIED);
    if (count > INT32_MAX) count = INT32_MAX;
    const auto* bytes = static_cast<const char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const ssize_t put =
            whileReleased([&] { return host().write(file->fd, bytes + total, count - total); });
        if (put < 0 && errno == EINTR) continue;
        // A host that takes nothing without saying why has no room left.
        if (put == 0 || (put < 0 && (errno == ENOSPC || errno == EDQUOT))) {
            setError(ERR_DISK_FULL);
            return static_cast<int32_t>(total);
        }
        if (put < 0) return failHandle(ERR_WRITE_FAULT);
        total += static_cast<uint32_t>(put);
    }
    setError(ERR_NONE);
    return static_cast<int32_t>(total);
}

int64_t seek(int handle, int64_t offset, Origin origin) {
    OpenFile* file = fileOf(handle);
    if (!file) return -1;
    const int whence = origin == Origin::Begin     ? SEEK_SET
                       : origin == Origin::Current ? SEEK_CUR
                                                   : SEEK_END;
    const off_t position = lseek(file->fd, offset, whence);
    if (position < 0) return failHandle(ERR_SEEK);
    setError(ERR_NONE);
    return position;
}

bool close(int handle) {
    OpenFile* file = fileOf(handle);
    if (!file) return false;
    // The slot is free whatever close says; a failed close may mean data did not reach the
    // disk, so it is reported.
    const int result = ::close(file->fd);
    *file = {};
    if (result != 0 && errno != EINTR) return fail(ERR_WRITE_FAULT);
    setError(ERR_NONE);
    return true;
}

bool commit(int handle) {
    OpenFile* file = fileOf(handle);
    if (!file) return false;
    if (file->mode != OpenMode::Read && whileReleased([&] { return host().sync(file->fd); }) != 0)
        return fail(errorFromErrno(errno, ERR_WRITE_FAULT));
    setError(ERR_NONE);
    return true;
}

bool remove(const char* dosPath) {
    ResolvedPath resolved;
    if (!resolveFile(dosPath, resolved)) return false;
    struct stat st;
    if (!resolved.exists || lstat(resolved.hostPath.c_str(), &st) != 0)
        return fail(ERR_FILE_NOT_FOUND);
    // What the name leads to decides, as the listing shows it: a link to a directory is a
    // directory to DOS. A dangling link is only a name, and goes.
    if (stat(resolved.hostPath.c_str(), &st) == 0 &&
        (S_ISDIR(st.st_mode) || isReadOnly(resolved, st)))
        return fail(ERR_ACCESS_DENIED);
    if (unlink(resolved.hostPath.c_str()) != 0)
        return fail(errorFromErrno(errno, ERR_ACCESS_DENIED));
    forgetTemporary(resolved.hostPath);
    setError(ERR_NONE);
    return true;
}

bool rename(const char* fromDosPath, const char* toDosPath) {
    ResolvedPath from, to;
    if (!resolveFile(fromDosPath, from) || !resolveFile(toDosPath, to)) return false;
    if (!from.exists) return fail(ERR_FILE_NOT_FOUND);
    struct stat st;
    const bool replacing = to.exists && stat(to.hostPath.c_str(), &st) == 0;
    // Only a file is replaced: a device or pipe under the name (or at the end of its link)
    // would give way to a regular file.
    if (replacing && (!S_ISREG(st.st_mode) || isReadOnly(to, st))) return fail(ERR_ACCESS_DENIED);
    std::string target = to.hostPath;
    struct stat link;
    if (replacing && lstat(to.hostPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(to.hostPath.c_str(), nullptr);
        if (real == nullptr) return fail(errorFromErrno(errno, ERR_ACCESS_DENIED));
        target = real;
        std::free(real);
    }
    if (replacing) chmod(from.hostPath.c_str(), st.st_mode & 07777);
    if (::rename(from.hostPath.c_str(), target.c_str()) != 0)
        return fail(errorFromErrno(errno, ERR_ACCESS_DENIED));
    forgetTemporary(from.hostPath);
    // The new name lasts only once its directory is on the disk too.
    const std::string targetDirectory = target.substr(0, std::max<size_t>(target.rfind('/'), 1));
    const int directory = ::open(targetDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        whileReleased([&] { return host().sync(directory); });
        ::close(directory);
    }
    setError(ERR_NONE);
    return true;
}

bool getAttributes(const char* dosPath, uint8_t& attributes) {
    ResolvedPath resolved;
    if (!resolvePath(dosPath, false, resolved)) return false;
    struct stat st;
    if (!resolved.exists || stat(resolved.hostPath.c_str(), &st) != 0)
        return fail(ERR_FILE_NOT_FOUND);
    const std::string name = resolved.hostPath.substr(resolved.hostPath.rfind('/') + 1);
    attributes = attributesOf(name, resolved.hostPath, st);
    setError(ERR_NONE);
    return true;
}

}  // namespace tb::dos
