/*
 * Simulates a disk that fills up or fails after a set number of bytes, and holds a probe for
 * blocking calls. allowWrite only trims a request; the limit runs down when wrote reports what was
 * put out, so a writer has to call both.
 */
#include "platform/dos/test_hooks.h"

#include <algorithm>
#include <optional>

#include "platform/dos/dos.h"

namespace tb::dos::detail {
namespace {

struct Limit {
    uint64_t remaining;
    bool hardError;
    bool struck = false;  // a write was cut short by a hard error
};
std::optional<Limit> limit;
void (*blockingCallProbe)() = nullptr;

}  // namespace

WriteAllowance allowWrite(uint32_t count) {
    if (!limit) return {count, false};
    // With 100 bytes remaining, a write of 150 is cut to 100 and a hard error is marked.
    // commitAllowed then stays false until the limit is replaced or cleared.
    if (count > limit->remaining && limit->hardError) limit->struck = true;
    return {static_cast<uint32_t>(std::min<uint64_t>(count, limit->remaining)), limit->hardError};
}

void wrote(uint64_t bytes) {
    if (limit) limit->remaining -= std::min(bytes, limit->remaining);
}

bool commitAllowed() {
    return !limit || !limit->struck;
}

uint64_t limitedFreeSpace(uint64_t bytes) {
    return limit ? std::min(bytes, limit->remaining) : bytes;
}

void probeBlockingCall() {
    if (blockingCallProbe) blockingCallProbe();
}

}  // namespace tb::dos::detail

namespace tb::dos::testing {

void simulateWriteFailure(uint64_t bytes, bool hardError) {
    detail::limit = detail::Limit{bytes, hardError};
}

void clearWriteFailure() {
    detail::limit.reset();
}

void setBlockingCallProbe(void (*probe)()) {
    detail::blockingCallProbe = probe;
}

}  // namespace tb::dos::testing
