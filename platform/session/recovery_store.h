// Where recovery copies of the song live: the state folder ($XDG_STATE_HOME/tonebird, or
// ~/.local/state/tonebird), never the user's song folder. Each running program has its own
// copy, named by its start time and process id and held by a lock on a file of the same name
// for as long as it runs, so two programs never write the same one. Beside each copy (NAME.tnb,
// an ordinary song file) lies NAME.info: the song it belongs to, whether it holds changes that
// were never saved, whether its run ended with the user's own end, whether it was offered back.
// The five newest copies are kept.
//
// Copies are written as saves are (a temporary file, synced, renamed) by a thread of the
// store's own, from bytes that a job given to submit makes on that thread, so the program
// thread never waits for the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tb {

// What a copy's info says.
struct RecoveryInfo {
    std::string song;    // the song's name, e.g. "MYSONG.TNB"
    std::string folder;  // the DOS folder it was loaded from or saved to, or empty
    bool unsaved = false;
    bool endedCleanly = false;
    bool offered = false;
};

// A copy left by an earlier run.
struct RecoveryCopy {
    std::string copyPath;  // host path of the song file
    std::string infoPath;
    RecoveryInfo info;
    std::string written;  // when the copy was written, local time, "2026-12-25 10:41"
};

class RecoveryStore {
  public:
    static constexpr size_t KEPT_COPIES = 5;

    // The state folder the environment names; empty when neither XDG_STATE_HOME nor HOME
    // leads to one.
    static std::string folderFromEnvironment();

    explicit RecoveryStore(std::string folder);
    // Stops the writer; a job not yet started is dropped.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // Makes the folder (for the user alone), takes this run's name and lock, and removes what
    // is older than the newest copies kept. False with the reason when the folder is unusable.
    bool open(std::string& error);
    bool isOpen() const { return lock_ >= 0; }
    const std::string& folder() const { return folder_; }
    // This run's copy, whether or not it has been written yet.
    std::string copyPath() const;

    // The newest copy of a run that has ended without the user's own end, holds changes that
    // were never saved, and has not been offered back before; never one of a running program.
    std::optional<RecoveryCopy> unfinishedCopy() const;
    bool readCopy(const RecoveryCopy& copy, std::vector<uint8_t>& bytes) const;
    // The copy is not offered again; it stays in the folder.
    void markOffered(const RecoveryCopy& copy);

    // Queues a new copy: produce makes its bytes on the writer's thread. A job that has not
    // started when the next comes is dropped for it.
    void submit(std::function<std::vector<uint8_t>()> produce, const RecoveryInfo& info);
    // Queues a new info for the copy already written (after a save: no unsaved changes).
    void submitInfo(const RecoveryInfo& info);
    // Writes a copy now, on the caller's thread, after any write in progress; what was queued
    // before is dropped. False when it could not be written.
    bool writeNow(const std::vector<uint8_t>& bytes, const RecoveryInfo& info);
    // Waits until everything queued so far is written (or failed).
    void waitUntilWritten();
    // The user's own end: the info says so, so the next start asks nothing; the lock goes.
    void endCleanly();

    // Copies written and failed so far, for the tests and the benchmark.
    uint64_t copiesWritten() const;
    uint64_t writeFailures() const;

  private:
    struct Job {
        uint64_t number = 0;
        std::function<std::vector<uint8_t>()> produce;  // empty: the info only
        RecoveryInfo info;
    };
    void run();
    void start();
    void write(const Job& job, const std::vector<uint8_t>* bytes);
    std::string pathOf(const std::string& name, const char* extension) const;
    void prune() const;

    std::string folder_;
    std::string name_;
    int lock_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Job> pending_;
    bool stopping_ = false;
    uint64_t submitted_ = 0;
    uint64_t finished_ = 0;  // jobs taken off the queue and done or dropped
    std::thread writer_;

    // Held while a copy goes to the disk: the writer and writeNow take turns.
    std::mutex writing_;
    uint64_t written_ = 0;  // number of the last job written
    bool haveCopy_ = false;
    RecoveryInfo lastInfo_;
    uint64_t copies_ = 0;
    uint64_t failures_ = 0;
};

}  // namespace tb
