// The DOS services the program uses, on the host file system.
//
// The program sees drive C: as the host's root directory and nothing but C:. The current
// directory is the host process's own. Names are 8.3 and upper case: a host name that is
// already a valid 8.3 name (once upper-cased, and when no other name in its directory
// upper-cases the same) appears as itself; any other host name appears under an alias such as
// MYSONG~1.TNB that opens the real file. Aliases are numbered per directory in the order of
// the host names, so they stay the same while the directory does not change. Patterns and
// lookups ignore case. Names DOS would refuse (invalid characters, longer than 8.3, device
// names such as CON or NUL) are refused with ERR_INVALID_NAME rather than turned into odd host
// files. ".." never leads above C:\.
//
// Every call is made from the program thread and acts on the current Dos (dos_state.h). Host
// reads, writes and flushes let go of the processor while they block, so that interrupts are
// delivered meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tb::dos {

// DOS error codes, as lastError() reports them.
enum Error : uint16_t {
    ERR_NONE = 0,
    ERR_INVALID_FUNCTION = 1,
    ERR_FILE_NOT_FOUND = 2,
    ERR_PATH_NOT_FOUND = 3,
    ERR_TOO_MANY_OPEN_FILES = 4,
    ERR_ACCESS_DENIED = 5,
    ERR_INVALID_HANDLE = 6,
    ERR_INVALID_DRIVE = 15,
    ERR_NO_MORE_FILES = 18,
    ERR_SEEK = 25,
    ERR_WRITE_FAULT = 29,
    ERR_READ_FAULT = 30,
    ERR_DISK_FULL = 39,
    ERR_FILE_EXISTS = 80,
    ERR_INVALID_NAME = 123,
};

// The code of the last call that failed or came up short; ERR_NONE after one that succeeded.
uint16_t lastError();

// Attribute bits of files and directories.
inline constexpr uint8_t ATTR_READ_ONLY = 0x01;  // we may not write it (host permissions)
inline constexpr uint8_t ATTR_HIDDEN = 0x02;     // host names starting with "."
inline constexpr uint8_t ATTR_SYSTEM = 0x04;     // host entries that are neither file nor directory
inline constexpr uint8_t ATTR_VOLUME = 0x08;     // never present: C: has no volume label
inline constexpr uint8_t ATTR_DIRECTORY = 0x10;
inline constexpr uint8_t ATTR_ARCHIVE = 0x20;

inline constexpr uint8_t DRIVE_C = 3;  // drive numbers: 1 = A, 2 = B, 3 = C

// --- Drives and directories ---

// The current drive, 1 = A. Always C: here.
uint8_t currentDrive();
// Makes a drive current; only C: exists, other drives fail with ERR_INVALID_DRIVE.
bool setCurrentDrive(uint8_t drive);
// The full current directory with its drive, e.g. "C:\HOME\USER\MUSIC", or "C:\" at the root.
// Directories on the way that have no 8.3 name appear under their aliases, so the text leads
// back to the same place through changeDirectory. It is as long as the host path needs.
bool currentDirectory(std::string& path);
// The directory the program's own file lies in, as a DOS path of the same kind.
bool programDirectory(std::string& path);
// Changes the current directory: relative or absolute, with or without "C:", "." and "..".
bool changeDirectory(const char* dosPath);

// Free space in bytes on a drive (0 = the current drive), as far as we may use it.
bool freeSpace(uint8_t drive, uint64_t& bytes);

// --- Files ---

enum class OpenMode : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };
enum class Origin : uint8_t { Begin = 0, Current = 1, End = 2 };

// Opens an existing file; a handle (5 and up), or -1. Opening a read-only file for writing
// fails with ERR_ACCESS_DENIED, as does opening a directory.
int open(const char* dosPath, OpenMode mode);
// Creates a file, or empties an existing one, open for reading and writing; a handle or -1.
int create(const char* dosPath);
// Creates a new file in a directory ("" for the current one, else a path ending in "\\" or
// ":"), under a name no entry there has, open for reading and writing, like DOS function 5Ah;
// its full DOS path goes to dosPath. The names are drawn from millions, so leftovers of earlier
// runs never use them up.
int createTemporary(const char* directoryDosPath, std::string& dosPath);
// Reads up to count bytes; the number read (less at the end of the file), or -1.
int32_t read(int handle, void* buffer, uint32_t count);
// Writes count bytes; the number written, or -1. A full disk gives a short count (possibly 0)
// and ERR_DISK_FULL. A count of 0 writes nothing (it does not cut the file).
int32_t write(int handle, const void* buffer, uint32_t count);
// Moves the file position; the new position from the start of the file, or -1.
int64_t seek(int handle, int64_t offset, Origin origin);
bool close(int handle);
// Puts what was written to the handle onto the disk.
bool commit(int handle);

// Deletes a file; a read-only one is refused with ERR_ACCESS_DENIED.
bool remove(const char* dosPath);
// Renames a file, replacing an existing target in one step, so that a save can write a new
// file beside the old one and then move it into place. A read-only target, or one that is not
// a regular file (a directory, a device, a pipe, or a link to one), is refused with
// ERR_ACCESS_DENIED. A replaced file hands its permissions on to the new one, and a
// target that is a host link stays one: the file it leads to is replaced, as editors do (on
// another host file system that fails with ERR_ACCESS_DENIED, and both files stay as they were).
bool rename(const char* fromDosPath, const char* toDosPath);
// The attribute byte of a file or directory.
bool getAttributes(const char* dosPath, uint8_t& attributes);

// --- Directory search ---

// One search result and the state of its search (the DOS disk transfer area). Copies share
// their search.
struct FindData {
    char name[13] = {};      // 8.3 name, upper case, NUL-terminated
    uint8_t attributes = 0;  // ATTR_* bits
    uint16_t time = 0;       // DOS packed time of the last change, local time
    uint16_t date = 0;       // DOS packed date
    uint32_t size = 0;       // bytes; larger files show 0xFFFFFFFF

    struct Search;
    std::shared_ptr<Search> search;
};

// Starts a search: pattern may carry a drive and directory ("C:\SONGS\*.TNB"); its last
// component is matched as DOS matches it ("*.*" all, "*.TNB", "?", "*" names without
// extension), without regard to case. Normal files are always found; entries that are hidden,
// system or directories only when attributeMask has those bits. "." and ".." come first in a
// subdirectory, as DOS lists them. Fails with ERR_NO_MORE_FILES when nothing matches.
bool findFirst(const char* pattern, uint8_t attributeMask, FindData& data);
// The next match of the search that data holds; false with ERR_NO_MORE_FILES at the end.
bool findNext(FindData& data);

// --- Environment ---

// The environment's value for name, or nullptr when it is not set.
const char* getEnvironment(const char* name);

}  // namespace tb::dos
