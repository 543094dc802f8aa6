// A host for the DOS services whose disk fills up or fails part-way, whose environment is the
// test's own, and which lets a test look inside every blocking call.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/dos/dos_state.h"

namespace tb::test {

class TestHost : public dos::Host {
  public:
    // From now on writes may put out `bytes` more bytes in all, on every handle. Past that a
    // write finds the disk full, or with hardError fails with an I/O error, after which every
    // sync fails too; free space is no more than is left.
    void failWritesAfter(uint64_t bytes, bool hardError = false) {
        limit_ = Limit{bytes, hardError};
    }
    void writeNormally() { limit_.reset(); }

    // Called inside every read, write and sync.
    std::function<void()> probe;
    // What the environment holds; nothing else of the real one shows through.
    std::map<std::string, std::string> environmentValues;
    // The program's file when set; the real one otherwise.
    std::optional<std::string> program;

    ssize_t read(int fd, void* buffer, size_t count) override {
        if (probe) probe();
        return Host::read(fd, buffer, count);
    }
    ssize_t write(int fd, const void* buffer, size_t count) override {
        if (probe) probe();
        if (!limit_) return Host::write(fd, buffer, count);
        if (limit_->remaining == 0) {
            limit_->struck = limit_->hardError;
            errno = limit_->hardError ? EIO : ENOSPC;
            return -1;
        }
        const ssize_t put = Host::write(fd, buffer, std::min<uint64_t>(count, limit_->remaining));
        if (put > 0) limit_->remaining -= static_cast<uint64_t>(put);
        return put;
    }
    int sync(int fd) override {
        if (probe) probe();
        if (limit_ && limit_->struck) {
            errno = EIO;
            return -1;
        }
        return Host::sync(fd);
    }
    bool freeSpace(const char* hostPath, uint64_t& bytes) override {
        if (!Host::freeSpace(hostPath, bytes)) return false;
        if (limit_) bytes = std::min(bytes, limit_->remaining);
        return true;
    }
    const char* environment(const char* name) override {
        const auto found = environmentValues.find(name);
        return found == environmentValues.end() ? nullptr : found->second.c_str();
    }
    std::string programFile() override { return program ? *program : Host::programFile(); }

  private:
    struct Limit {
        uint64_t remaining;
        bool hardError;
        bool struck = false;
    };
    std::optional<Limit> limit_;
};

// A fresh DOS state with a TestHost, current for the test's life.
struct TestDos {
    TestHost host;
    dos::Dos dos{host};
    dos::CurrentDos current{dos};
};

}  // namespace tb::test
