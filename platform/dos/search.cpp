// Directory search, first and next, over a snapshot of the directory taken by findFirst.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/host.h"

namespace tb::dos {

using namespace detail;

struct FindData::Search {
    std::string hostDirectory;
    std::vector<NamePair> entries;  // "." and ".." first, then by DOS name
    // Index of the first entry not yet examined. It moves on before an entry is tested, so
    // rejected entries are not tried again.
    size_t next = 0;
    std::string pattern;
    uint8_t attributeMask = 0;
};

namespace {

constexpr uint8_t ATTR_ASKED_FOR = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY;

// The names come from the snapshot, but size, date and attributes are read from the host at each
// step, so they are current when returned.
bool advance(FindData& data) {
    FindData::Search& search = *data.search;
    while (search.next < search.entries.size()) {
        const NamePair& entry = search.entries[search.next++];
        if (!matchesPattern(search.pattern, entry.dos)) continue;
        const std::string hostPath = joinHost(search.hostDirectory, entry.host);
        struct stat st;
        if (stat(hostPath.c_str(), &st) != 0) continue;  // gone, or a dangling link
        const uint8_t attributes = attributesOf(entry.host, hostPath, st);
        // Skips an entry that has any of these bits without the caller asking for it: a hidden
        // directory needs both bits in the mask. Read-only entries are not held back.
        if (attributes & ATTR_ASKED_FOR & ~search.attributeMask) continue;
        std::memset(data.name, 0, sizeof data.name);
        // Copies at most one byte less than the field, so the zero fill always leaves a
        // terminator.
        std::memcpy(data.name, entry.dos.data(), std::min(entry.dos.size(), sizeof data.name - 1));
        data.attributes = attributes;
        // The DOS size has 32 bits, so larger files report UINT32_MAX instead of wrapping round.
        data.size = static_cast<uint32_t>(
            std::min<uint64_t>(S_ISREG(st.st_mode) ? st.st_size : 0, UINT32_MAX));
        packDateTime(st.st_mtime, data.date, data.time);
        setError(ERR_NONE);
        return true;
    }
    setError(ERR_NO_MORE_FILES);
    return false;
}

}  // namespace

bool findFirst(const char* pattern, uint8_t attributeMask, FindData& data) {
    // Dropping the old search first means that findNext after a failed findFirst reports no more
    // files instead of resuming it.
    data.search.reset();
    ResolvedPath resolved;
    if (!resolvePath(pattern, true, resolved)) return false;
    // A path that ends in a directory names no entry to look for.
    if (resolved.dosName.empty()) {
        setError(ERR_NO_MORE_FILES);
        return false;
    }
    auto search = std::make_shared<FindData::Search>();
    search->hostDirectory = resolved.hostDirectory;
    search->pattern = resolved.dosName;
    if (!listDirectory(resolved.hostDirectory, search->entries)) {
        setError(ERR_PATH_NOT_FOUND);
        return false;
    }
    std::sort(search->entries.begin(), search->entries.end(),
              [](const NamePair& a, const NamePair& b) { return a.dos < b.dos; });
    // Added after sorting because names starting with characters such as '!' would sort ahead of
    // the dots. The root has neither entry.
    if (resolved.hostDirectory != "/")
        search->entries.insert(search->entries.begin(), {{".", "."}, {"..", ".."}});
    search->attributeMask = attributeMask;
    data.search = std::move(search);
    return advance(data);
}

bool findNext(FindData& data) {
    if (!data.search) {
        setError(ERR_NO_MORE_FILES);
        return false;
    }
    return advance(data);
}

}  // namespace tb::dos
