// The DOS state as an object, as the Machine is one: the open file table, the aliases handed out
// and the last error belong to one Dos, and the free functions of dos.h act on the current one.
// The program makes one in main; every test makes its own, with a host of its own where it wants
// the disk to fill up or fail.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tb::dos {

namespace detail {
struct DosData;
}

// Where the DOS services meet the host for what a test may want to change: the calls that may
// block (the services make them with the processor released), the free space, the environment
// and where the program itself lies. The defaults are the real host; a test derives from Host
// and overrides what it needs.
class Host {
  public:
    virtual ~Host() = default;
    // As the POSIX calls of the same names: a count, or -1 with errno set.
    virtual ssize_t read(int fd, void* buffer, size_t count);
    virtual ssize_t write(int fd, const void* buffer, size_t count);
    // fsync: 0, or -1 with errno set.
    virtual int sync(int fd);
    // Bytes we may still use on the file system that holds hostPath; false when unknown.
    virtual bool freeSpace(const char* hostPath, uint64_t& bytes);
    // The environment's value for name, or nullptr.
    virtual const char* environment(const char* name);
    // The absolute host path of the running program's file; empty when unknown.
    virtual std::string programFile();
};

// The real host, shared: it holds no state.
Host& realHost();

class Dos {
  public:
    explicit Dos(Host& host = realHost());
    // Closes every file still open.
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    Host& host() { return host_; }
    detail::DosData& data() { return *data_; }

  private:
    Host& host_;
    std::unique_ptr<detail::DosData> data_;
};

// The Dos the services act on: the one set last; none stops the program with a message.
Dos& currentDos();
void setCurrentDos(Dos* dos);

// Makes a Dos current for the scope and puts the previous one back after it.
class CurrentDos {
  public:
    explicit CurrentDos(Dos& dos);
    ~CurrentDos();
    CurrentDos(const CurrentDos&) = delete;
    CurrentDos& operator=(const CurrentDos&) = delete;

  private:
    Dos* previous_;
};

}  // namespace tb::dos
