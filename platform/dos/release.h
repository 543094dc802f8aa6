// Host calls that may block run with the processor released, so that the timer and the card
// keep interrupting while the disk works.
#pragma once

#include <utility>

#if TONEBIRD_DOS_RELEASES_PROCESSOR
#include "platform/machine/pc.h"
#endif

namespace tb::dos::detail {

template <class Call>
auto whileReleased(Call&& call) {
#if TONEBIRD_DOS_RELEASES_PROCESSOR
    ProcessorReleased released;
#endif
    return std::forward<Call>(call)();
}

}  // namespace tb::dos::detail
