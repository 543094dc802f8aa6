/*
 * Measures pitch by timing rising zero crossings.
 */
#include "tests/support/frequency.h"

namespace tb::test {

double frequencyOf(std::span<const int16_t> s, uint32_t rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            // Linear interpolation: from -100 to 300 the crossing lies 100/400, a quarter frame,
            // after i - 1.
            const double t = static_cast<double>(i - 1) +
                             static_cast<double>(-s[i - 1]) / static_cast<double>(s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    // n crossings enclose n - 1 periods.
    return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

}  // namespace tb::test
