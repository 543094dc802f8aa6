// The pitch of a rendered signal, for tests of what the mixer, the chain and the render tool
// play.
#pragma once

#include <cstdint>
#include <span>

namespace tb::test {

// The frequency in Hz of a mono signal at rate frames a second, from its rising zero crossings,
// each placed between its two frames; 0 with fewer than two crossings.
double frequencyOf(std::span<const int16_t> signal, uint32_t rate);

}  // namespace tb::test
