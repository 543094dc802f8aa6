/*
 * Keeps the one process-wide pointer through which the DOS services find their state, and gives
 * Host its default behaviour through plain system calls. A Dos has to be made current, by
 * setCurrentDos or a CurrentDos scope, before currentDos is called, which otherwise aborts.
 */
#include "platform/dos/dos_state.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/dos/host.h"
#include "platform/session/ending.h"

namespace tb::dos {

namespace {

std::atomic<Dos*> current{nullptr};

}  // namespace

ssize_t Host::read(int fd, void* buffer, size_t count) {
    return ::read(fd, buffer, count);
}

ssize_t Host::write(int fd, const void* buffer, size_t count) {
    return ::write(fd, buffer, count);
}

int Host::sync(int fd) {
    return ::fsync(fd);
}

bool Host::freeSpace(const char* hostPath, uint64_t& bytes) {
    struct statvfs fs;
    if (statvfs(hostPath, &fs) != 0) return false;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize; the cast makes
    // the product 64 bits wide.
    bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    return true;
}

const char* Host::environment(const char* name) {
    return std::getenv(name);
}

std::string Host::programFile() {
    std::error_code error;
    // With the error_code overload, a failed read yields an empty path instead of an exception.
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

Host& realHost() {
    static Host host;
    return host;
}

Dos::Dos(Host& host) : host_(host), data_(std::make_unique<detail::DosData>()) {}

Dos::~Dos() {
    for (detail::OpenFile& file : data_->openFiles)
        if (file.fd >= 0) ::close(file.fd);
    for (const auto& [path, slot] : data_->temporaries) ending::forgetTemporary(slot);
    // Clears the pointer only if it still names this object, so a different current Dos stays in
    // place.
    if (current.load() == this) current.store(nullptr);
}

Dos& currentDos() {
    Dos* found = current.load();
    if (found == nullptr) {
        std::fprintf(stderr,
                     "tonebird: no DOS state is current (build a tb::dos::Dos and make it "
                     "current with setCurrentDos or CurrentDos)\n");
        std::abort();
    }
    return *found;
}

void setCurrentDos(Dos* dos) {
    current.store(dos);
}

CurrentDos::CurrentDos(Dos& dos) : previous_(current.load()) {
    setCurrentDos(&dos);
}

// Restores without checking who is current, so nested scopes must end in reverse order.
CurrentDos::~CurrentDos() {
    setCurrentDos(previous_);
}

}  // namespace tb::dos
