// What tests put between the DOS services and the host: a disk that fills up or fails part-way,
// and a probe inside blocking host calls.
#pragma once

#include <cstdint>

namespace tb::dos::detail {

struct WriteAllowance {
    uint32_t count;  // bytes the write may put out
    bool hardError;  // the rest fails with an error rather than a full disk
};

// How much of a write of count bytes the simulation lets through.
WriteAllowance allowWrite(uint32_t count);
// Records bytes that were written.
void wrote(uint64_t bytes);
// False once a simulated hard error has struck.
bool commitAllowed();
uint64_t limitedFreeSpace(uint64_t bytes);

// Runs the probe a test has set, if any.
void probeBlockingCall();

}  // namespace tb::dos::detail
