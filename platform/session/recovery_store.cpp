/*
 * Keeps this run's recovery copy and its info file on disk under a name held by a lock, and finds
 * or clears away what earlier runs left. open has to succeed first, since submit, writeNow and
 * endCleanly do nothing without its lock. submit leaves a single job in pending_ for the thread in
 * run, while writeNow works on the caller's thread. Both end in write, where writing_ makes them
 * take turns and the job numbers stop an older job from replacing a newer one. mutex_ guards the
 * queue and the counters; where both mutexes are needed, writing_ is taken first.
 */
#include "platform/session/recovery_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/session/ending.h"

namespace tb {

namespace {

// copyNames cuts these extensions off by fixed lengths (4, 5 and 5), and prune spells out their
// .tmp forms, so a change here has to be made there too.
constexpr const char* COPY = ".tnb";
constexpr const char* INFO = ".info";
constexpr const char* LOCK = ".lock";

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool makeFolders(const std::string& path, std::string& error) {
    // Starting at 1 keeps the leading slash from being taken for a folder. For "/a/b" the cuts
    // fall at 2 and 4, which makes "/a" and then "/a/b".
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    // EEXIST also comes back when something other than a folder has the name, so the finished path
    // is checked once more.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + " is no folder";
        return false;
    }
    return true;
}

// A write may take only part of the bytes, so the loop moves on by what was accepted. An
// interrupted call is tried again; a result of 0 counts as a failure, or the loop might never end.
bool writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The fsync of a file does not cover its entry in the folder, so the rename is made lasting here.
// A failure is passed over, as the new file is already in place.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// As a save writes: a temporary file beside the final one, synced, then renamed over it. A
// temporary left by an end from a signal is removed on the way out.
bool replaceFile(const std::string& folder, const std::string& path, const void* data,
                 size_t size) {
    // Lies in the same folder so that the rename stays within one file system and swaps the file
    // in one step: a reader finds the old content or the new, never a part.
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The slot may be -1 when the path cannot be tracked; forgetTemporary ignores that value.
    const int slot = ending::trackTemporary(temporary.c_str());
    bool done = writeAll(fd, data, size) && fsync(fd) == 0;
    // The close stands before "&& done" so that the descriptor is closed after a failed write too.
    done = ::close(fd) == 0 && done;
    done = done && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!done) unlink(temporary.c_str());
    // Let go only after the rename or the unlink, so a signal before that still finds the
    // temporary file listed.
    ending::forgetTemporary(slot);
    if (done) syncFolder(folder);
    return done;
}

// Each line is a key, a space and a value, the form readInfo takes apart; the keys and the words
// "1" and "clean" must match there.
std::string infoText(const RecoveryInfo& info) {
    return "song " + info.song + "\nfolder " + info.folder + "\nunsaved " +
           (info.unsaved ? "1" : "0") + "\nended " + (info.endedCleanly ? "clean" : "no") +
           "\noffered " + (info.offered ? "1" : "0") + "\n";
}

bool readInfo(const std::string& path, RecoveryInfo& info) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return false;
    char line[4096];
    bool any = false;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // Only the first space splits, so a value may hold spaces itself, and "folder " with
        // nothing after it still counts as a line with an empty value.
        const size_t space = text.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = text.substr(0, space), value = text.substr(space + 1);
        any = true;
        if (key == "song") info.song = value;
        if (key == "folder") info.folder = value;
        if (key == "unsaved") info.unsaved = value == "1";
        if (key == "ended") info.endedCleanly = value == "clean";
        if (key == "offered") info.offered = value == "1";
    }
    std::fclose(file);
    return any;
}

// A run still going holds the lock on its lock file.
bool running(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB makes the trial fail at once when another holds the lock. If the trial succeeds, the
    // close below gives the lock back.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The names (without extension) of every copy in the folder, oldest first: the names start
// with the run's start time.
std::vector<std::string> copyNames(const std::string& folder) {
    // The set joins the files of one run into one name and sorts the names as text, which the
    // fixed-width stamp makes an order by time.
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (endsWith(name, COPY)) names.insert(name.substr(0, name.size() - 4));
            if (endsWith(name, INFO)) names.insert(name.substr(0, name.size() - 5));
            if (endsWith(name, LOCK)) names.insert(name.substr(0, name.size() - 5));
        }
        closedir(dir);
    }
    return {names.begin(), names.end()};
}

}  // namespace

std::string RecoveryStore::folderFromEnvironment() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative path is passed over as if it were not set, so the folder never depends on the
    // current directory.
    if (state != nullptr && state[0] == '/') return std::string(state) + "/tonebird";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/.local/state/tonebird";
}

RecoveryStore::RecoveryStore(std::string folder) : folder_(std::move(folder)) {}

RecoveryStore::~RecoveryStore() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
    // Closing releases the lock, but the lock file and the info stay as they are. Without
    // endCleanly the run therefore still counts as unfinished, and a later one can offer its copy.
    if (lock_ >= 0) ::close(lock_);
}

std::string RecoveryStore::pathOf(const std::string& name, const char* extension) const {
    return folder_ + "/" + name + extension;
}

std::string RecoveryStore::copyPath() const {
    return pathOf(name_, COPY);
}

bool RecoveryStore::open(std::string& error) {
    if (folder_.empty()) {
        error = "neither XDG_STATE_HOME nor HOME names a folder";
        return false;
    }
    if (!makeFolders(folder_, error)) return false;
    // Names sort by the start time (to the microsecond, fixed width): the newest is the last.
    timespec now{};
    // The stamp is in UTC, so a change to or from summer time cannot upset the order. 123456 ns
    // gives the ending "-000123".
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm utc {};
    gmtime_r(&now.tv_sec, &utc);
    char stamp[48];
    const size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::snprintf(stamp + length, sizeof stamp - length, "-%06ld", now.tv_nsec / 1000);
    for (int attempt = 0; attempt < 100 && lock_ < 0; ++attempt) {
        name_ = std::string(stamp) + "-" + std::to_string(getpid());
        if (attempt > 0) name_ += "-" + std::to_string(attempt);
        const std::string lock = pathOf(name_, LOCK);
        // O_EXCL: a name of its own, whatever another program took in the same second.
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = "cannot write in " + folder_ + ": " + std::strerror(errno);
            return false;
        }
        // Another program's call of running may hold this lock for a moment after the file
        // appears; the next attempt then uses a name with its number added.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        lock_ = fd;
    }
    if (lock_ < 0) {
        error = "no name of its own in " + folder_;
        return false;
    }
    prune();
    return true;
}

void RecoveryStore::prune() const {
    std::vector<std::string> names = copyNames(folder_);
    size_t kept = 0;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        // Runs still going are left alone and do not count towards the limit.
        if (*name == name_ || running(pathOf(*name, LOCK))) continue;
        // What a run killed while it wrote left behind.
        for (const char* extension : {".tnb.tmp", ".info.tmp"})
            unlink(pathOf(*name, extension).c_str());
        struct stat st;
        if (stat(pathOf(*name, COPY).c_str(), &st) != 0) {
            // A run that ended before its first copy: nothing of it to keep.
            for (const char* extension : {INFO, LOCK}) unlink(pathOf(*name, extension).c_str());
            continue;
        }
        // With KEPT_COPIES at 5, five older copies stay while this run has none of its own, and
        // four once it has, which makes five again.
        if (kept < KEPT_COPIES - (haveCopy_ ? 1 : 0)) {
            ++kept;
            continue;
        }
        for (const char* extension : {COPY, INFO, LOCK}) unlink(pathOf(*name, extension).c_str());
    }
}

std::optional<RecoveryCopy> RecoveryStore::unfinishedCopy() const {
    std::vector<std::string> names = copyNames(folder_);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (*name == name_ || running(pathOf(*name, LOCK))) continue;
        RecoveryCopy copy;
        copy.copyPath = pathOf(*name, COPY);
        copy.infoPath = pathOf(*name, INFO);
        struct stat st;
        // A copy without a readable info is passed over, since nothing tells whether it held
        // unsaved changes; the search goes on with the next older one.
        if (!readInfo(copy.infoPath, copy.info) || stat(copy.copyPath.c_str(), &st) != 0) continue;
        if (copy.info.endedCleanly || !copy.info.unsaved || copy.info.offered) continue;
        struct tm local {};
        localtime_r(&st.st_mtime, &local);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
        copy.written = when;
        return copy;
    }
    return std::nullopt;
}

bool RecoveryStore::readCopy(const RecoveryCopy& copy, std::vector<uint8_t>& bytes) const {
    const int fd = ::open(copy.copyPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    uint8_t chunk[1 << 16];
    ssize_t n;
    // Ends at 0, the end of the file, or at an error other than an interruption. After such an
    // error bytes holds what was read so far and the result is false.
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    ::close(fd);
    return n == 0;
}

void RecoveryStore::markOffered(const RecoveryCopy& copy) {
    RecoveryInfo info = copy.info;
    info.offered = true;
    const std::string text = infoText(info);
    replaceFile(folder_, copy.infoPath, text.data(), text.size());
}

// Called with mutex_ held, so two submits cannot both make the thread; it comes into being with
// the first job.
void RecoveryStore::start() {
    if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
}

void RecoveryStore::submit(std::function<std::vector<uint8_t>()> produce,
                           const RecoveryInfo& info) {
    if (!isOpen()) return;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Each number given out has to be counted in finished_, or waitUntilWritten would not
        // return. With job 1 being written and 2 waiting, job 3 raises finished_ to 1 for the
        // dropped 2; jobs 1 and 3 then bring it to 3.
        if (pending_) ++finished_;  // dropped for this one
        pending_ = Job{++submitted_, std::move(produce), info};
        start();
    }
    changed_.notify_all();
}

void RecoveryStore::submitInfo(const RecoveryInfo& info) {
    submit({}, info);
}

bool RecoveryStore::writeNow(const std::vector<uint8_t>& bytes, const RecoveryInfo& info) {
    if (!isOpen()) return false;
    Job job;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (pending_) ++finished_;
        pending_.reset();
        job.number = ++submitted_;
        job.info = info;
        // Counted here because this job never passes through run, which counts the others.
        ++finished_;
    }
    changed_.notify_all();
    const uint64_t failuresBefore = writeFailures();
    write(job, &bytes);
    return writeFailures() == failuresBefore;
}

void RecoveryStore::waitUntilWritten() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return finished_ == submitted_; });
}

void RecoveryStore::run() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        // stopping_ is looked at first, so a stop wins over a waiting job.
        changed_.wait(hold, [this] { return stopping_ || pending_.has_value(); });
        if (stopping_) return;
        Job job = std::move(*pending_);
        pending_.reset();
        // Let go while the bytes are made and written, so submit need not wait for the disk, and
        // because write locks mutex_ itself and would otherwise block forever.
        hold.unlock();
        if (job.produce) {
            const std::vector<uint8_t> bytes = job.produce();
            write(job, &bytes);
        } else {
            write(job, nullptr);
        }
        hold.lock();
        ++finished_;
        changed_.notify_all();
    }
}

void RecoveryStore::write(const Job& job, const std::vector<uint8_t>* bytes) {
    std::lock_guard<std::mutex> hold(writing_);
    // A newer copy went first (writeNow while this one was being made).
    if (job.number <= written_) return;
    // An info without a copy would describe nothing, so the job is only marked as dealt with.
    if (bytes == nullptr && !haveCopy_) {
        written_ = job.number;
        return;
    }
    bool done = true;
    if (bytes != nullptr) done = replaceFile(folder_, copyPath(), bytes->data(), bytes->size());
    const std::string text = infoText(job.info);
    // The info follows only after its copy is in place; if the copy fails, the old info stays with
    // the old copy.
    done = done && replaceFile(folder_, pathOf(name_, INFO), text.data(), text.size());
    bool first = false;
    {
        std::lock_guard<std::mutex> count(mutex_);
        if (!done) {
            ++failures_;
            return;
        }
        written_ = job.number;
        lastInfo_ = job.info;
        if (bytes != nullptr) {
            ++copies_;
            first = !haveCopy_;
            haveCopy_ = true;
        }
    }
    // This run's copy now counts among those kept.
    if (first) prune();
}

void RecoveryStore::endCleanly() {
    if (!isOpen()) return;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        if (pending_) ++finished_;
        pending_.reset();
    }
    changed_.notify_all();
    // The join lets a write in progress finish, so lastInfo_ below is that of the last job the
    // thread wrote.
    if (writer_.joinable()) writer_.join();
    std::lock_guard<std::mutex> hold(writing_);
    if (haveCopy_) {
        RecoveryInfo info = lastInfo_;
        info.endedCleanly = true;
        const std::string text = infoText(info);
        replaceFile(folder_, pathOf(name_, INFO), text.data(), text.size());
    }
    // The lock goes last: while it is held, other programs pass this run over, and by the time it
    // is free the info already says the end was clean.
    unlink(pathOf(name_, LOCK).c_str());
    ::close(lock_);
    // Makes isOpen false, so later jobs are ignored and the destructor does not close the
    // descriptor again.
    lock_ = -1;
}

uint64_t RecoveryStore::copiesWritten() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return copies_;
}

// Takes mutex_, which is not recursive, so writeNow calls it only after letting go of its own
// hold.
uint64_t RecoveryStore::writeFailures() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return failures_;
}

}  // namespace tb
