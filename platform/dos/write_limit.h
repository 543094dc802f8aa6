// The simulated disk that tests use to make writes fail part-way.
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

}  // namespace tb::dos::detail
